// The window frame: title bar, rail with the tabs, page header, notice, action
// bar and the drawer's container.
import {
  state, hooks, isActive, isBusy, isBuilt, isRecompiling, isPlaying, canPlay, canRecompile, discOk,
  refreshIf,
} from './state.js';
import { runChecks, loadMemcards } from './backend.js';
import { escapeHtml, uiText, formatText, formatElapsed } from './text.js';
import { icon } from './icons.js';
import { renderInto, $ } from './render.js';
import { renderNotice, clearNotice, showNotice } from './notice.js';
import { appWindow } from './transport.js';
import { launch, requestStop } from './runs.js';
import {
  playPage, playHeadline, updateFacts, progressPercent, updateDrawer,
} from './pages/play.js';
import { settingsPage, settingsMeta } from './pages/settings.js';
import { savesPage } from './pages/saves.js';
import { systemPage } from './pages/system.js';
import { logsPage, jumpLatest, copyLogs, clearLogs } from './pages/logs.js';
import {
  drawerMarkup, togglePalette, closePalette, updatePresetMarks, resetPalette, copyPalette,
} from './palette.js';

export const TABS = [
  { id: 'Play', label: 'Play', icon: 'play', page: playPage },
  { id: 'Settings', label: 'Settings', icon: 'settings', page: settingsPage },
  { id: 'Saves', label: 'Saves', icon: 'folder', page: savesPage },
  { id: 'System', label: 'System', icon: 'setup', page: systemPage },
  { id: 'Logs', label: 'Logs', icon: 'console', page: logsPage },
];

const currentPage = () => (TABS.find((t) => t.id === state.tab) ?? TABS[0]).page;

const META = {
  Saves: 'Your PS2 memory card for the recompiled game.',
  System: 'What recompiling and playing need on this PC.',
};

function titlebar() {
  return (
    `<header class="titlebar" data-drag-region><div class="win-controls" role="group" aria-label="Window controls">` +
    `<button type="button" class="win-btn" title="Minimize" aria-label="Minimize window" data-action="win-min">${icon('winMin')}</button>` +
    `<button type="button" class="win-btn" id="win-max-btn" title="Maximize" aria-label="Maximize window" data-action="win-max">${icon('winMax')}</button>` +
    `<button type="button" class="win-btn close" title="Close" aria-label="Close window" data-action="win-close">${icon('winClose')}</button>` +
    `</div></header>`
  );
}

function rail() {
  const tabs = TABS.map((t) => {
    let meta = '';
    if (t.id === 'System') meta = `<span class="nav-meta"><span class="nav-badge" id="nav-badge-system" hidden>0</span></span>`;
    if (t.id === 'Logs') meta = `<span class="nav-meta"><span class="nav-dot" id="nav-dot-console" hidden></span></span>`;
    return (
      `<button type="button" class="nav-item" id="tab-${t.id}" role="tab" data-tab="${t.id}" title="${uiText(t.label)}"` +
      ` aria-controls="pane" aria-selected="false" tabindex="-1">${icon(t.icon)}<span class="nav-label">${uiText(t.label)}</span>${meta}</button>`
    );
  }).join('');
  return (
    `<nav class="rail" aria-label="Launcher navigation">` +
    `<div class="wordmark" data-drag-region role="img" aria-label="OSPREY PROJECT"><span class="wordmark-name" aria-hidden="true">OSPREY</span><span class="wordmark-tag" aria-hidden="true">PROJECT</span></div>` +
    `<div class="rail-nav" role="tablist" aria-orientation="vertical" aria-label="Primary views">${tabs}</div>` +
    `<div class="rail-foot"><strong>${uiText('Manhunt (PS2)')}</strong><small>v${escapeHtml(state.boot.appVersion)} · launcher based on MORAY by wexan</small></div>` +
    `</nav>`
  );
}

function workspace() {
  return (
    `<div class="workspace"><div class="canvas" id="canvas"><div class="page">` +
    `<div class="page-head" id="page-head"><div class="page-head-text"><h1 class="topbar-title" id="topbar-title">Play</h1>` +
    `<p class="topbar-meta" id="topbar-meta" hidden></p></div>` +
    `<div class="console-actions" id="log-header-actions" hidden><button type="button" class="btn sm" data-open-folder="logs">${icon('folder')}<span>${uiText('Open Logs Folder')}</span></button></div>` +
    `<button type="button" class="btn sm" id="setup-recheck" data-action="setup-recheck" hidden>${icon('refresh')}<span>${uiText('Recheck all')}</span></button>` +
    `<div class="play-facts" id="play-facts" hidden></div></div>` +
    `<div class="notice" id="notice" role="status" hidden></div>` +
    `<div class="pane" id="pane" role="tabpanel"></div>` +
    `</div></div></div>`
  );
}

function actionbar() {
  return (
    `<footer class="actionbar" id="actionbar">` +
    `<button type="button" class="foot-status" id="foot-status" data-action="rail-status" title="Show details" hidden><span class="dot" id="rail-status-dot"></span><span class="rail-status-text" id="rail-status-text"></span></button>` +
    `<div class="foot-progress" id="foot-progress" hidden><div class="foot-line"><span class="foot-pct" id="foot-pct"></span><span class="foot-eta" id="foot-eta"></span></div>` +
    `<div class="progress-track indeterminate" id="foot-track" role="progressbar" aria-label="Recompile progress"><div class="progress-fill" id="foot-fill"></div></div></div>` +
    `<label class="play-after-label" id="play-after-label" hidden><input type="checkbox" id="play-after"><span>${uiText('Play when done')}</span></label>` +
    `<div class="launch-group"><button type="button" class="btn primary btn-launch" id="topbar-launch" data-action="topbar-launch" disabled>${icon('play')}<span>Play</span></button>` +
    `<button type="button" class="btn primary launch-more" id="launch-more" aria-label="More launch options" title="More launch options" aria-haspopup="true" aria-expanded="false" aria-controls="launch-menu">${icon('chevron')}</button>` +
    `<div class="launch-menu" id="launch-menu" hidden role="group" aria-label="More launch options">` +
    `<button type="button" class="menu-item" data-process="play">${icon('play')}<span>${uiText('Play')}</span></button>` +
    `<button type="button" class="menu-item" data-process="recompile" data-play-after="true">${icon('shaders')}<span>${uiText('Recompile & play')}</span></button>` +
    `<button type="button" class="menu-item" data-process="recompile">${icon('shaders')}<span>${uiText('Recompile only')}</span></button>` +
    `<button type="button" class="menu-item" data-jump-settings="game">${icon('settings')}<span>${uiText('Disc image')}</span></button>` +
    `</div></div></footer>`
  );
}

export function renderFrame(app) {
  app.innerHTML =
    `<div class="app-frame" id="app-frame">${titlebar()}<div class="shell">${rail()}${workspace()}</div>${actionbar()}</div>` +
    drawerMarkup();
  hooks.renderPane = renderPane;
  hooks.updateChrome = updateChrome;
  hooks.updateDrawer = updateDrawer;
  $('play-after').addEventListener('change', (event) => {
    state.playAfter = event.target.checked;
    updateChrome();
  });
  $('launch-more').addEventListener('click', () => {
    if ($('launch-menu').hidden) openMenu();
    else closeMenu();
  });
  document.addEventListener('pointerdown', (event) => {
    if (!event.target.closest('#launch-menu, #launch-more')) closeMenu();
  });
  // Any click on a menu button closes the menu and gives the focus back.
  $('launch-menu').addEventListener('click', (event) => {
    if (!event.target.closest('button')) return;
    closeMenu();
    $('launch-more').focus({ preventScroll: true });
  }, true);
  renderNotice();
}

function openMenu() {
  $('launch-menu').hidden = false;
  $('launch-more').setAttribute('aria-expanded', 'true');
}

function closeMenu() {
  $('launch-menu').hidden = true;
  $('launch-more').setAttribute('aria-expanded', 'false');
}

export function renderPane() {
  $('canvas').classList.toggle('is-console', state.tab === 'Logs');
  const pane = $('pane');
  pane.setAttribute('aria-labelledby', `tab-${state.tab}`);
  const page = currentPage();
  renderInto(pane, page.render());
  if (page.mounted) page.mounted();
  updateChrome();
  if (state.tab === 'Play') updateFacts();
}
playPage.rerender = renderPane;

function statusText() {
  if (state.stopping) return 'Stopping…';
  if (isActive()) {
    const started = state.process.startedAt;
    const elapsed = started ? formatElapsed(Date.now() - Number(started)) : '00:00';
    return formatText(state.process.kind === 'play' ? 'Running · {0}' : 'Recompiling · {0}', elapsed);
  }
  if (state.starting) return 'Starting…';
  if (!state.config.paths.iso) return 'Choose your disc image';
  if (state.discChecking) return 'Checking the disc…';
  if (!discOk()) return 'Disc not supported';
  if (!isBuilt() && !state.checksLoading) return 'Recompile needed';
  return '';
}

export function updateStatus() {
  const text = statusText();
  $('rail-status-text').textContent = text;
  $('foot-status').hidden = text === '';
  $('rail-status-dot').className = isActive() && !state.stopping ? 'dot live' : 'dot warn';

  const recompiling = isRecompiling();
  $('foot-progress').hidden = !recompiling;
  $('play-after-label').hidden = !recompiling;
  $('play-after').checked = state.playAfter;
  if (recompiling) {
    const st = state.process;
    $('foot-pct').textContent = st.message || 'Recompiling…';
    const pct = progressPercent(st);
    const trackEl = $('foot-track');
    const fill = $('foot-fill');
    if (pct === null) {
      $('foot-eta').textContent = '';
      trackEl.classList.add('indeterminate');
      trackEl.removeAttribute('aria-valuenow');
      fill.style.removeProperty('width');
    } else {
      $('foot-eta').textContent = ` · ${pct}%`;
      trackEl.classList.remove('indeterminate');
      trackEl.setAttribute('aria-valuemin', '0');
      trackEl.setAttribute('aria-valuemax', '100');
      trackEl.setAttribute('aria-valuenow', String(pct));
      fill.style.width = `${pct}%`;
    }
  }
}

function updateLaunch() {
  const button = $('topbar-launch');
  const active = isActive();
  let picture;
  let label;
  let enabled;
  if (active && state.stopping) { picture = 'stop'; label = 'Stopping…'; enabled = false; }
  else if (isPlaying()) { picture = 'stop'; label = 'Stop game'; enabled = !state.starting; }
  else if (isRecompiling()) { picture = 'stop'; label = 'Cancel'; enabled = !state.starting; }
  else if (state.starting) { picture = isBuilt() ? 'play' : 'shaders'; label = 'Starting…'; enabled = false; }
  else if (isBuilt()) { picture = 'play'; label = 'Play'; enabled = canPlay(); }
  else { picture = 'shaders'; label = 'Recompile & play'; enabled = canRecompile(); }
  const markup = `${icon(picture)}<span>${uiText(label)}</span>`;
  if (button.innerHTML !== markup) button.innerHTML = markup;
  button.disabled = !enabled;
  button.classList.toggle('is-running', active);

  const more = $('launch-more');
  if (active) closeMenu();
  more.hidden = active;
  more.disabled = isBusy();
  button.classList.toggle('has-more', !active);
  for (const item of document.querySelectorAll('#launch-menu [data-process]')) {
    item.disabled = item.dataset.process === 'play' ? !canPlay() : !canRecompile();
  }
}

export function updateChrome() {
  for (const t of TABS) {
    const tab = $(`tab-${t.id}`);
    const on = t.id === state.tab;
    tab.setAttribute('aria-selected', String(on));
    tab.tabIndex = on ? 0 : -1;
  }
  const failing = state.checks.filter((c) => c.state !== 'ok' && c.id !== 'build').length;
  const badge = $('nav-badge-system');
  badge.textContent = String(failing);
  badge.hidden = failing === 0;
  $('nav-dot-console').hidden = !isActive();

  let title = state.tab;
  let meta = '';
  if (state.tab === 'Play') {
    const head = playHeadline();
    title = head.title;
    meta = head.sub;
  } else if (state.tab === 'Settings') meta = settingsMeta();
  else meta = META[state.tab] ?? '';
  $('topbar-title').textContent = title;
  const metaEl = $('topbar-meta');
  metaEl.textContent = meta;
  metaEl.hidden = meta === '';
  $('log-header-actions').hidden = state.tab !== 'Logs';
  const recheck = $('setup-recheck');
  recheck.hidden = state.tab !== 'System';
  recheck.disabled = state.checksLoading;
  $('page-head').classList.toggle('is-system', state.tab === 'System');
  if (state.tab !== 'Play') $('play-facts').hidden = true;

  updateLaunch();
  updateStatus();
  const page = currentPage();
  if (page.update) page.update();
  updatePresetMarks();
}

export function switchTab(id, focus = false) {
  const tab = TABS.some((t) => t.id === id) ? id : 'Play';
  if (tab !== state.tab) {
    state.tab = tab;
    if (state.notice && !state.notice.error) clearNotice();
    renderPane();
    $('canvas').scrollTop = 0;
    if (tab === 'System') runChecks().then(refreshIf('System'));
    if (tab === 'Saves') loadMemcards().then(refreshIf('Saves'));
  }
  if (focus) $(`tab-${tab}`).focus();
}

/** Reads the maximised state and shows it on the frame. */
export async function refreshMaximized() {
  let maximized;
  try {
    maximized = await appWindow.isMaximized();
  } catch {
    return;
  }
  $('app-frame').classList.toggle('is-maximized', Boolean(maximized));
  const button = $('win-max-btn');
  button.innerHTML = icon(maximized ? 'winRestore' : 'winMax');
  button.setAttribute('aria-label', maximized ? 'Restore window' : 'Maximize window');
  button.title = maximized ? 'Restore' : 'Maximize';
}

const CLOSE_BLOCKED = 'Stop the game or the recompile before closing the launcher.';
export { CLOSE_BLOCKED };

export async function runAction(action, button) {
  switch (action) {
    case 'dismiss-notice':
      clearNotice();
      return;
    case 'topbar-launch':
      if (isActive()) return requestStop();
      if (isBuilt()) return launch('play');
      return launch('recompile', true);
    case 'rail-status':
      if (isActive()) return switchTab(state.process.kind === 'recompile' ? 'Play' : 'Logs');
      return switchTab(discOk() ? 'Play' : 'Settings');
    case 'setup-recheck':
      await runChecks();
      return refreshIf('System')();
    case 'saves-refresh':
      await loadMemcards();
      return refreshIf('Saves')();
    case 'open-palette':
      return togglePalette();
    case 'close-palette':
      return closePalette();
    case 'palette-reset':
      return resetPalette();
    case 'palette-copy':
      return copyPalette(button);
    case 'win-min':
      return appWindow.minimize();
    case 'win-max':
      await appWindow.toggleMaximize();
      return refreshMaximized();
    case 'win-close':
      if (isActive()) return showNotice(CLOSE_BLOCKED, true);
      return appWindow.close();
    case 'jump-latest':
      return jumpLatest();
    case 'copy-logs':
      return copyLogs(button);
    case 'clear-logs':
      return clearLogs();
    default:
      return undefined;
  }
}

