// The notice above the page: one message, optionally an error, with actions.
import { state, errorText } from './state.js';
import { escapeHtml, uiText } from './text.js';
import { icon } from './icons.js';
import { $ } from './render.js';

export function showNotice(message, error = false, actions = undefined) {
  const text = message instanceof Error ? message.message : errorText(message);
  state.notice = text ? { text, error: Boolean(error), actions: actions ?? [] } : null;
  renderNotice();
}

export function clearNotice() {
  showNotice(null);
}

export function renderNotice() {
  const el = $('notice');
  if (!el) return;
  const notice = state.notice;
  if (!notice) {
    el.hidden = true;
    el.classList.remove('error');
    el.innerHTML = '';
    return;
  }
  el.hidden = false;
  el.classList.toggle('error', notice.error);
  const actions = (notice.actions ?? [])
    .map(
      (a) =>
        `<button type="button" class="btn sm${a.primary ? ' primary' : ''}" data-action="${escapeHtml(a.action)}">${uiText(a.label)}</button>`,
    )
    .join('');
  el.innerHTML =
    `<div class="notice-body"><div class="notice-text">${escapeHtml(notice.text)}</div>` +
    (actions ? `<div class="notice-actions">${actions}</div>` : '') +
    `</div><button type="button" class="btn quiet icon-only notice-close" aria-label="Dismiss notice" title="Dismiss notice" data-action="dismiss-notice">${icon('close')}</button>`;
}
