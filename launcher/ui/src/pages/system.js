// The System page: PC facts, the PC checks and the launcher's folders.
import { state } from '../state.js';
import { escapeHtml, uiText, formatBytes, formatText } from '../text.js';
import { icon } from '../icons.js';
import { $ } from '../render.js';

export const NEEDED_FOR_TAGS = {
  prepare: 'Needed to recompile',
  run: 'Needed to play',
  both: 'Needed to recompile and play',
};

export function neededForTag(value) {
  return Object.hasOwn(NEEDED_FOR_TAGS, value) ? NEEDED_FOR_TAGS[value] : '';
}

/** The adapter name without the maker's prefix and trade marks. */
export function shortGpuName(name) {
  return String(name ?? '')
    .replace(/^(?:NVIDIA|AMD|Intel\(R\))\s*/i, '')
    .replace(/\(R\)/g, '')
    .replace(/\s+\(TM\)/g, '');
}

export function hardwareRows(hw, pending) {
  const shown = (value) => (value === undefined || value === null || value === '' || value === 0 ? null : value);
  const rows = [
    ['Graphics', shown(hw && hw.gpu) === null ? null : shortGpuName(hw.gpu)],
    ['Video memory', shown(hw && hw.vramBytes) === null ? null : formatBytes(hw.vramBytes)],
    ['Driver', shown(hw && hw.driver)],
    ['CPU', shown(hw && hw.logicalCores) === null ? null : formatText('{0} threads', hw.logicalCores)],
    ['OS', shown(hw && hw.os)],
  ];
  return rows.map(([label, value]) => ({ label, value: value ?? (pending ? 'Detecting…' : 'Not reported') }));
}

function checkRow(c) {
  const status = c.state === 'error' ? 'bad' : c.state;
  let tag = '';
  if (c.state === 'error') tag = `<span class="setup-tag setup-tag-bad">${escapeHtml(neededForTag(c.neededFor))}</span>`;
  else if (c.state === 'warn') tag = `<span class="setup-tag">${uiText('Check')}</span>`;
  return (
    `<div class="runtime-row setup-row" data-status="${escapeHtml(status)}"><div class="runtime-text"><div class="runtime-title">` +
    `<span class="dot ${c.state === 'ok' ? 'ok' : 'warn'}"></span><span class="runtime-name">${escapeHtml(c.title)}</span>${tag}</div>` +
    `<div class="runtime-detail" dir="auto">${escapeHtml(c.detail)}</div></div></div>`
  );
}

function render() {
  const hw = hardwareRows(state.hardware, state.hardwarePending)
    .map((r) => `<div class="hw-item"><dt>${uiText(r.label)}</dt><dd dir="auto">${escapeHtml(r.value)}</dd></div>`)
    .join('');
  const failing = state.checks.filter((c) => c.state !== 'ok');
  const passed = state.checks.filter((c) => c.state === 'ok');
  const open = state.passedChecksOpen || failing.length === 0;
  const summary = passed.length === 1 ? '1 check passed' : formatText('{0} checks passed', passed.length);
  const disclosure = passed.length
    ? `<details class="passed-checks" id="passed-checks"${open ? ' open' : ''}><summary>${icon('check', 'passed-icon')}` +
      `<span class="passed-count">${escapeHtml(summary)}</span><span class="passed-toggle">${uiText(open ? 'Hide' : 'Show')}</span></summary>` +
      `${passed.map(checkRow).join('')}</details>`
    : '';
  return (
    `<div class="runtimes-stack system-page"><dl class="system-hardware" id="system-hardware">${hw}</dl>` +
    `<section class="checks-section" aria-labelledby="checks-heading"><div class="card-head"><h2 class="card-title" id="checks-heading">${uiText('Recompile and play checks')}</h2>` +
    `${state.checksLoading ? `<span class="checks-loading" role="status">${uiText('Checking…')}</span>` : ''}</div>` +
    (state.checksError ? `<p class="danger-text" role="alert">${escapeHtml(state.checksError)}</p>` : '') +
    `${failing.map(checkRow).join('')}${disclosure}</section>` +
    `<section class="folders-section" aria-labelledby="folders-heading"><div class="card-head"><h2 class="card-title" id="folders-heading">${uiText('Folders')}</h2></div>` +
    `<div class="folder-buttons">` +
    ['cache', 'data', 'logs'].map((k, i) => `<button type="button" class="btn sm" data-open-folder="${k}">${icon('folder')}<span>${uiText(['Cache', 'Data', 'Logs'][i])}</span></button>`).join('') +
    `</div></section></div>`
  );
}

function mounted() {
  const details = $('passed-checks');
  if (!details) return;
  details.addEventListener('toggle', () => {
    if (state.tab !== 'System') return;
    state.passedChecksOpen = details.open;
    const word = details.querySelector('.passed-toggle');
    if (word) word.textContent = details.open ? 'Hide' : 'Show';
  });
}

export const systemPage = { render, mounted };
