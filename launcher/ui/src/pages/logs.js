// The Logs console: a bounded buffer rendered incrementally, filtered and searched.
import { state } from '../state.js';
import { uiText, escapeHtml, clockStamp } from '../text.js';
import { icon } from '../icons.js';
import { segmentedControl, switchControl } from '../controls.js';
import { $, showCopied } from '../render.js';
import { LogBuffer, LOG_FILTERS, searchPattern, passesFilter, copyText } from '../logbuffer.js';
import { rowFor, appendRows, prependRows, removeRowsBelow } from '../logrows.js';

export const logBuffer = new LogBuffer();

// A render in a frame takes at most this many entries, so that no frame holds
// the page up for long when a flood brings more. A following console (auto-
// scroll, or a jump to the latest line) shows the newest lines at once and the
// next frames fill in the older kept lines above them; a console scrolled back
// keeps its rows and the next frames append the rest in order. A full render
// (opening the page, a filter, a search, Clear) takes everything at once.
const FRAME_ENTRIES = 1000;

// On screen: a row for every entry in [shownFrom, renderMarker) that passes
// the filter and the search.
let renderMarker = 0;
let shownFrom = 0;
let framePending = false;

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

/** The rows of the kept entries in [from, to) that pass the filter and the search. */
function rowsOf(from, to, pattern) {
  const rows = [];
  for (let i = from; i < to; i++) {
    const entry = logBuffer.at(i);
    if (passesFilter(entry, state.logFilter, pattern)) rows.push(rowFor(entry, pattern));
  }
  return rows;
}

/** Brings the rows up to the buffer; returns how many rows of new entries went in. */
function updateRows(rows, full, following) {
  const pattern = searchPattern(state.logSearch);
  const oldest = logBuffer.oldestIndex;
  const newest = logBuffer.nextIndex;
  if (full) {
    const all = rowsOf(oldest, newest, pattern);
    rows.replaceChildren();
    appendRows(rows, all);
    shownFrom = oldest;
    renderMarker = newest;
    return all.length;
  }
  // Everything shown has left the buffer, or more came than a frame takes:
  // a following console starts again from the newest entry, filling in downwards.
  const restart = following && (renderMarker <= oldest || newest - renderMarker > FRAME_ENTRIES);
  if (restart) {
    rows.replaceChildren();
    renderMarker = newest;
    shownFrom = newest;
  }
  removeRowsBelow(rows, oldest);
  renderMarker = Math.max(renderMarker, oldest);
  shownFrom = Math.max(shownFrom, oldest);
  const to = following ? newest : Math.min(newest, renderMarker + FRAME_ENTRIES);
  const fresh = rowsOf(renderMarker, to, pattern);
  appendRows(rows, fresh);
  const room = FRAME_ENTRIES - (to - renderMarker);
  renderMarker = to;
  const from = Math.max(oldest, shownFrom - room);
  const older = rowsOf(from, shownFrom, pattern);
  prependRows(rows, older);
  shownFrom = from;
  // After a restart every row is of an entry that came since the last render.
  return fresh.length + (restart ? older.length : 0);
}

function requestRender() {
  if (framePending) return;
  framePending = true;
  requestAnimationFrame(() => {
    framePending = false;
    if (state.tab === 'Logs') renderLogs(false);
  });
}

/** Renders new entries (or all of them, when full) into the console. */
export function renderLogs(full = false) {
  const rows = $('log-rows');
  if (state.tab !== 'Logs' || !rows) return;
  for (const f of LOG_FILTERS) {
    const count = $(`log-count-${f.value}`);
    if (count) count.textContent = String(logBuffer.counts[f.value]);
  }
  // New lines end a jump's following: only auto-scroll follows them.
  if (updateRows(rows, full, state.autoScroll || followEnd) > 0) followEnd = false;
  const filling = shownFrom > logBuffer.oldestIndex || renderMarker < logBuffer.nextIndex;
  if (filling) requestRender();

  const empty = $('log-empty');
  const shown = rows.firstElementChild !== null;
  if (empty) {
    // Lines still to be filled in may match: "No lines match." waits for them.
    empty.hidden = shown || filling;
    empty.textContent = logBuffer.lines.length ? 'No lines match.' : 'No logs yet. Recompile or start the game.';
  }
  const copy = $('copy-logs-btn');
  if (copy) copy.disabled = !shown;
  const clear = $('clear-logs-btn');
  if (clear) clear.disabled = logBuffer.lines.length === 0;
  if (state.autoScroll) scrollToEnd();
  updateJump();
}

/** The `process-log` handler: the batch goes into the buffer, and the console is drawn at the next frame. */
export function appendLogs(batch) {
  logBuffer.append(batch, clockStamp());
  if (state.tab === 'Logs') requestRender();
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
