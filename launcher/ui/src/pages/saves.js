// The Saves page: the memory card's saves.
import { state } from '../state.js';
import { escapeHtml, uiText, formatBytes, formatText } from '../text.js';
import { icon } from '../icons.js';

function modifiedText(ms) {
  if (!ms) return 'Unknown';
  return new Date(Number(ms)).toLocaleString();
}

function render() {
  const list = state.memcards;
  let body;
  if (!list) body = `<p class="saves-loading" role="status">${uiText('Loading…')}</p>`;
  else if (!list.saves || list.saves.length === 0) {
    body = `<p class="empty-state">${uiText('No saves yet. They appear here after you save in game.')}</p>`;
  } else {
    body = list.saves.map((s) => (
      `<div class="runtime-row save-row"><div class="runtime-text"><div class="runtime-title"><span class="dot ok"></span>` +
      `<span class="runtime-name" dir="auto">${escapeHtml(s.name)}</span></div>` +
      `<div class="runtime-detail">${escapeHtml(formatText('{0} · {1} files · changed {2}', formatBytes(s.bytes), s.files, modifiedText(s.modified)))}</div></div></div>`
    )).join('');
  }
  return (
    `<div class="runtimes-stack"><section class="saves-section" aria-labelledby="saves-heading"><div class="card-head">` +
    `<h2 class="card-title" id="saves-heading" tabindex="-1">${uiText('Memory card (slot 1)')}</h2>` +
    `<button type="button" class="btn sm" data-action="saves-refresh">${icon('refresh')}<span>${uiText('Refresh')}</span></button>` +
    `<button type="button" class="btn sm" data-open-folder="memcards">${icon('folder')}<span>${uiText('Open folder')}</span></button></div>` +
    `<p class="saves-intro">${uiText('The recompiled game keeps its memory card as a folder, one subfolder per save. Back it up by copying the folder.')}</p>` +
    (state.memcardsError ? `<p class="danger-text" role="alert">${escapeHtml(state.memcardsError)}</p>` : '') +
    `<div class="saves-list">${body}</div>` +
    (list ? `<p class="folder-note" dir="ltr">${escapeHtml(list.dir)}</p>` : '') +
    `</section></div>`
  );
}

export const savesPage = { render };
