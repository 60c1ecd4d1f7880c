// The Logs console: a bounded buffer rendered incrementally, filtered and searched.
import { state } from '../state.js';
import { uiText, escapeHtml, clockStamp } from '../text.js';
import { icon } from '../icons.js';
import { segmentedControl, switchControl } from '../controls.js';
import { $, showCopied } from '../render.js';
import {
  LogBuffer, LOG_FILTERS, searchPattern, passesFilter, splitMatches, copyText,
} from '../logbuffer.js';

export const logBuffer = new LogBuffer();

let renderMarker = 0;
let framePending = false;

const SVG_NS = 'http://www.w3.org/2000/svg';

function severityPicture(level) {
  const svg = document.createElementNS(SVG_NS, 'svg');
  svg.setAttribute('class', 'log-severity');
  svg.setAttribute('viewBox', '0 0 16 16');
  svg.setAttribute('role', 'img');
  const word = level === 'error' ? 'Error' : 'Warning';
  svg.setAttribute('aria-label', word);
  const title = document.createElementNS(SVG_NS, 'title');
  title.textContent = word;
  svg.append(title);
  const path = document.createElementNS(SVG_NS, 'path');
  path.setAttribute('fill', 'none');
  path.setAttribute('stroke', 'currentColor');
  path.setAttribute('stroke-width', '1.5');
  path.setAttribute('stroke-linecap', 'round');
  path.setAttribute('stroke-linejoin', 'round');
  path.setAttribute('d', level === 'error'
    ? 'M8 2.2a5.8 5.8 0 1 1 0 11.6A5.8 5.8 0 0 1 8 2.2zM5.9 5.9l4.2 4.2M10.1 5.9l-4.2 4.2'
    : 'M8 2.3 14 13H2zM8 6.6v3M8 11.4v.1');
  svg.append(path);
  return svg;
}

let rowTemplate = null;

function rowFor(entry, pattern) {
  if (!rowTemplate) {
    rowTemplate = document.createElement('div');
    rowTemplate.className = 'log-row';
    for (const cls of ['log-time', 'log-src', 'log-msg']) {
      const cell = document.createElement('span');
      cell.className = cls;
      rowTemplate.append(cell);
    }
  }
  const row = rowTemplate.cloneNode(true);
  row.dataset.index = String(entry.index);
  row.dataset.level = entry.level;
  const [time, src, msg] = row.children;
  time.textContent = entry.timestamp;
  src.title = entry.source;
  src.textContent = entry.category;
  if (entry.level === 'warn' || entry.level === 'error') src.append(severityPicture(entry.level));
  if (!pattern) {
    msg.textContent = entry.text;
    return row;
  }
  for (const part of splitMatches(entry.text, pattern)) {
    if (part.match) {
      const mark = document.createElement('mark');
      mark.textContent = part.text;
      msg.append(mark);
    } else {
      msg.append(part.text);
    }
  }
  return row;
}

function atEnd(consoleEl) {
  return consoleEl.scrollHeight - consoleEl.scrollTop - consoleEl.clientHeight <= 2;
}

function updateJump() {
  const consoleEl = $('log-console');
  const jump = $('jump-latest');
  if (!consoleEl || !jump) return;
  jump.hidden = state.autoScroll || atEnd(consoleEl);
}

function scrollToEnd() {
  const consoleEl = $('log-console');
  if (consoleEl) consoleEl.scrollTop = consoleEl.scrollHeight;
}

// Rows are kept in chunks so that the browser lays out and paints only the
// chunks in view: a console of thousands of rows stays cheap to append to.
const CHUNK_ROWS = 32;
// One line of 12 px text at line height 1.55 and 1 px padding above and
// below, in the 1/64 px steps that layout rounds to.
const ROW_HEIGHT_PX = 20.59375;

function sizeChunk(chunk) {
  chunk.style.containIntrinsicSize = `${chunk.childElementCount * ROW_HEIGHT_PX}px`;
}

function appendRows(rows, newRows) {
  let chunk = rows.lastElementChild;
  let i = 0;
  while (i < newRows.length) {
    if (!chunk || chunk.childElementCount >= CHUNK_ROWS) {
      chunk = document.createElement('div');
      chunk.className = 'log-chunk';
      rows.append(chunk);
    }
    const take = Math.min(CHUNK_ROWS - chunk.childElementCount, newRows.length - i);
    chunk.append(...newRows.slice(i, i + take));
    sizeChunk(chunk);
    i += take;
  }
}

function removeRowsBelow(rows, oldest) {
  for (let chunk = rows.firstElementChild; chunk; chunk = rows.firstElementChild) {
    if (Number(chunk.lastElementChild.dataset.index) < oldest) {
      chunk.remove();
      continue;
    }
    let row = chunk.firstElementChild;
    while (Number(row.dataset.index) < oldest) {
      row.remove();
      row = chunk.firstElementChild;
    }
    sizeChunk(chunk);
    return;
  }
}

/** Renders new entries (or all of them, when full) into the console. */
export function renderLogs(full = false) {
  const rows = $('log-rows');
  if (state.tab !== 'Logs' || !rows) return;
  const oldest = logBuffer.oldestIndex;
  if (full) {
    rows.replaceChildren();
    renderMarker = oldest;
  }
  for (const f of LOG_FILTERS) {
    const count = $(`log-count-${f.value}`);
    if (count) count.textContent = String(logBuffer.counts[f.value]);
  }
  removeRowsBelow(rows, oldest);
  const pattern = searchPattern(state.logSearch);
  const fresh = [];
  for (let i = Math.max(renderMarker, oldest); i < logBuffer.nextIndex; i++) {
    const entry = logBuffer.at(i);
    if (entry && passesFilter(entry, state.logFilter, pattern)) fresh.push(rowFor(entry, pattern));
  }
  appendRows(rows, fresh);
  renderMarker = logBuffer.nextIndex;
  // New lines end a jump's following: only auto-scroll follows them.
  if (fresh.length > 0) followEnd = false;

  const empty = $('log-empty');
  const shown = rows.firstElementChild !== null;
  if (empty) {
    empty.hidden = shown;
    empty.textContent = logBuffer.lines.length ? 'No lines match.' : 'No logs yet. Recompile or start the game.';
  }
  const copy = $('copy-logs-btn');
  if (copy) copy.disabled = !shown;
  const clear = $('clear-logs-btn');
  if (clear) clear.disabled = logBuffer.lines.length === 0;
  if (state.autoScroll) scrollToEnd();
  updateJump();
}

/** The `process-log` handler. */
export function appendLogs(batch) {
  logBuffer.append(batch, clockStamp());
  if (state.tab === 'Logs' && !framePending) {
    framePending = true;
    requestAnimationFrame(() => {
      framePending = false;
      if (state.tab === 'Logs') renderLogs(false);
    });
  }
}

function render() {
  const pills = LOG_FILTERS.map((f) => ({ ...f, count: logBuffer.counts[f.value] }));
  return (
    `<div class="console-shell"><div class="console-toolbar">` +
    segmentedControl('log-filter', 'logs', 'Log filter', state.logFilter, pills) +
    `<div class="search-wrap">${icon('search')}<input class="input" type="search" id="log-search" value="${escapeHtml(state.logSearch)}"` +
    ` placeholder="${uiText('Filter lines…')}" aria-label="${uiText('Filter log lines')}" autocomplete="off" spellcheck="false"></div></div>` +
    `<div class="console-surface"><div class="console-output" id="log-console" role="log" aria-label="Process output" tabindex="0">` +
    `<div class="console-empty" id="log-empty" hidden></div><div id="log-rows"></div></div>` +
    `<button type="button" class="btn sm primary" id="jump-latest" data-action="jump-latest" hidden>${uiText('Jump to latest')}</button></div>` +
    `<div class="console-actions log-footer"><label class="autoscroll-label">${uiText('Auto-scroll')}` +
    switchControl('autoscroll', 'logs', 'Auto-scroll', state.autoScroll) + `</label>` +
    `<button type="button" class="btn sm" id="copy-logs-btn" data-action="copy-logs">${icon('copy')}<span>${uiText('Copy')}</span></button>` +
    `<button type="button" class="btn sm" id="clear-logs-btn" data-action="clear-logs">${uiText('Clear')}</button></div></div>`
  );
}

// Chunks out of view are sized by estimate; once the browser lays them out
// for real the end may move. A following console (auto-scroll, or a jump to
// the latest line until the user scrolls himself) follows it.
let rowsObserver = null;
let followEnd = false;

function mounted() {
  followEnd = false;
  rowsObserver?.disconnect();
  rowsObserver = new ResizeObserver(() => {
    if (state.tab === 'Logs' && (state.autoScroll || followEnd)) scrollToEnd();
    updateJump();
  });
  rowsObserver.observe($('log-rows'));
  const consoleEl = $('log-console');
  for (const type of ['wheel', 'pointerdown', 'keydown']) {
    consoleEl.addEventListener(type, () => { followEnd = false; }, { passive: true });
  }
  renderLogs(true);
  $('log-console').addEventListener('scroll', updateJump, { passive: true });
  $('log-search').addEventListener('input', (event) => {
    state.logSearch = event.target.value;
    renderLogs(true);
  });
}

export function setLogFilter(value, button) {
  state.logFilter = value;
  const group = button ? button.closest('[role="radiogroup"]') : null;
  if (group) {
    for (const b of group.querySelectorAll('[data-log-filter]')) {
      const on = b === button;
      b.setAttribute('aria-checked', String(on));
      b.tabIndex = on ? 0 : -1;
    }
  }
  renderLogs(true);
}

export function setAutoScroll(on) {
  state.autoScroll = on;
  if (on) scrollToEnd();
  updateJump();
}

export function jumpLatest() {
  followEnd = true;
  scrollToEnd();
  updateJump();
}

export async function copyLogs(button) {
  const pattern = searchPattern(state.logSearch);
  const shown = logBuffer.lines.filter((e) => passesFilter(e, state.logFilter, pattern));
  await navigator.clipboard.writeText(copyText(shown));
  showCopied(button);
}

export function clearLogs() {
  logBuffer.clear();
  renderLogs(true);
}

export const logsPage = { render, mounted };
