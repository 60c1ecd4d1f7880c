// Shared form controls: the switch and the segmented radio group.
import { escapeHtml, uiText } from './text.js';

export function switchControl(kind, key, label, on, disabled = false) {
  const id = `${kind}-${key}`;
  return (
    `<span class="switch"><input type="checkbox" role="switch" id="${escapeHtml(id)}" data-${kind}="${escapeHtml(key)}"` +
    ` aria-label="${uiText(label)}"${on ? ' checked' : ''}${disabled ? ' disabled' : ''}>` +
    `<span class="switch-track" aria-hidden="true"></span></span>`
  );
}

/** The index of the selected option: the first whose `matches` holds the value, else whose value equals it. */
export function selectedOption(options, current) {
  const value = current === undefined || current === null ? '' : String(current);
  const byMatch = options.findIndex((o) => (o.matches ?? []).map(String).includes(value));
  if (byMatch >= 0) return byMatch;
  return options.findIndex((o) => String(o.value) === value);
}

export function segmentedControl(kind, key, label, current, options, disabled = false) {
  const selected = selectedOption(options, current);
  const enabled = (i) => !disabled && !options[i].disabled;
  let tabStop = -1;
  if (!disabled) {
    tabStop = selected >= 0 && enabled(selected) ? selected : options.findIndex((_, i) => enabled(i));
  }
  const buttons = options
    .map((o, i) => {
      const attrs =
        kind === 'setting' || kind === 'option'
          ? ` data-seg-kind="${escapeHtml(kind)}" data-seg-key="${escapeHtml(key)}" data-seg-value="${escapeHtml(o.value)}"`
          : ` data-${kind}="${escapeHtml(o.value)}"`;
      const count =
        o.count === undefined
          ? ''
          : `<span class="filter-pill-count" id="log-count-${escapeHtml(o.value)}">${escapeHtml(o.count)}</span>`;
      return (
        `<button type="button" class="seg-btn" role="radio" id="${escapeHtml(`${kind}-${key}-${i}`)}"${attrs}` +
        ` aria-checked="${i === selected}" tabindex="${i === tabStop ? 0 : -1}"` +
        `${o.title ? ` title="${uiText(o.title)}"` : ''}${enabled(i) ? '' : ' disabled'}>` +
        `<span>${uiText(o.label)}</span>${count}</button>`
      );
    })
    .join('');
  return `<div class="segmented" role="radiogroup" aria-label="${uiText(label)}">${buttons}</div>`;
}
