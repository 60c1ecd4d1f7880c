// The Settings page: disc image, graphics, folders and the launcher's own options.
import { state, hooks, discOk, isActive, refreshView } from '../state.js';
import { saveConfig, inspectDisc, runChecks, loadMemcards } from '../backend.js';
import { escapeHtml, uiText } from '../text.js';
import { icon } from '../icons.js';
import { switchControl, segmentedControl } from '../controls.js';
import { renderInto, $ } from '../render.js';
import { showNotice } from '../notice.js';
import { openDialog } from '../transport.js';
import { UI_SCALES, readUiScale, storeUiScale, applyUiScale } from '../uiscale.js';

export const SETTINGS_SECTIONS = [
  { id: 'game', label: 'Game' },
  { id: 'graphics', label: 'Graphics' },
  { id: 'folders', label: 'Folders' },
  { id: 'launcher', label: 'Launcher' },
];

export const PATH_ROWS = {
  iso: { label: 'Disc image', help: 'Your Manhunt (USA) disc image (SLUS_208.27). It is only read, never changed.', chooser: 'file' },
  dataDir: { label: 'Data folder', help: 'Memory cards and logs.', chooser: 'folder', open: 'data' },
  cacheDir: { label: 'Cache folder', help: 'The extracted disc, generated code and the native build. Needs about 20 GB.', chooser: 'folder', open: 'cache' },
};

const GRAPHICS_ROWS = [
  { key: 'frameRate', label: 'Frame rate', desc: 'Manhunt runs at 30 FPS. 60 FPS lowers its own frame limiter; it needs a fast PC and may change game speed in places.', options: [{ value: '30', label: '30 FPS (original)' }, { value: '60', label: '60 FPS (experimental)' }] },
  { key: 'fpsCounter', label: 'Show FPS counter', desc: 'Frames the game shows each second, in the top-left corner.' },
  { key: 'fullscreen', label: 'Fullscreen', desc: 'Borderless fullscreen on the current monitor.' },
  { key: 'windowScale', label: 'Window size', desc: 'The starting window size. The window can still be resized.', options: [{ value: '1', label: '640×480' }, { value: '2', label: '1280×960' }, { value: '3', label: '1920×1440' }] },
  { key: 'aspect', label: 'Aspect ratio', desc: 'Keep the original 4:3 picture or stretch it to fill the window.', options: [{ value: '4:3', label: '4:3' }, { value: 'stretch', label: 'Stretch' }] },
  { key: 'smooth', label: 'Smooth scaling', desc: 'Smooth the picture when it is enlarged. Off keeps sharp pixels.' },
  { key: 'vsync', label: 'VSync', desc: 'Wait for the monitor to avoid tearing.' },
];

function row(key, label, desc, control, extraClass = '') {
  return (
    `<div class="setting-row${extraClass}" data-row-key="${escapeHtml(key)}"><div class="setting-text">` +
    `<div class="setting-label">${uiText(label)}</div>${desc ? `<div class="setting-desc">${escapeHtml(desc)}</div>` : ''}</div>` +
    `<div class="setting-control-cell">${control}</div></div>`
  );
}

function pathState(key) {
  const value = state.config.paths[key];
  if (key === 'iso') {
    if (!value) return { dot: 'warn', text: 'Not chosen' };
    if (state.discChecking) return { dot: 'hollow', text: 'Checking…' };
    if (discOk()) return { dot: 'ok', text: 'Supported' };
    return { dot: 'warn', text: state.discError || 'Not supported' };
  }
  return value ? { dot: 'ok', text: 'Custom' } : { dot: 'hollow', text: 'Default' };
}

function pathRow(key) {
  const spec = PATH_ROWS[key];
  const value = state.config.paths[key] ?? '';
  const placeholder = key === 'iso' ? 'Choose a .iso file' : (state.boot.defaults && state.boot.defaults[key]) ?? '';
  const st = pathState(key);
  const tone = st.dot === 'ok' || st.dot === 'warn' ? ` is-${st.dot}` : '';
  const clear = spec.chooser === 'folder' && value
    ? `<button type="button" class="btn quiet icon-only" title="Use the default" aria-label="Use the default" data-clear-path="${key}">${icon('close')}</button>`
    : '';
  const open = spec.open
    ? `<button type="button" class="btn sm" data-open-folder="${spec.open}">${uiText('Open')}</button>`
    : '';
  return (
    `<div class="setting-row is-path-row" data-row-key="${key}"><div class="path-head"><span class="dot ${st.dot}"></span>` +
    `<label class="setting-label" for="path-${key}">${uiText(spec.label)}</label>` +
    `<span class="path-state-inline${tone}" id="path-state-${key}">${escapeHtml(st.text)}</span>` +
    `<div class="setting-desc">${uiText(spec.help)}</div></div>` +
    `<div class="input-group"><input class="input" type="text" id="path-${key}" data-path="${key}" dir="ltr" spellcheck="false" autocomplete="off"` +
    ` value="${escapeHtml(value)}" placeholder="${escapeHtml(placeholder)}" title="${escapeHtml(value || placeholder)}">` +
    `${clear}${open}<button type="button" class="btn sm" id="browse-${key}" data-pick="${key}">${icon('folder')}<span>${uiText('Browse')}</span></button></div></div>`
  );
}

function sectionMarkup(id) {
  const g = state.config.graphics;
  switch (id) {
    case 'game':
      return pathRow('iso');
    case 'graphics':
      return GRAPHICS_ROWS.map((r) => row(
        r.key, r.label, r.desc,
        r.options
          ? segmentedControl('setting', r.key, r.label, g[r.key] === undefined ? '' : String(g[r.key]), r.options)
          : switchControl('graphics', r.key, r.label, Boolean(g[r.key])),
        r.options ? '' : ' has-switch',
      )).join('') + `<p class="graphics-note">${uiText('Changes apply the next time you press Play.')}</p>`;
    case 'folders':
      return pathRow('dataDir') + pathRow('cacheDir') +
        (state.boot.defaults && state.boot.defaults.portable
          ? row('portable', 'Portable install', 'Folders default to the ones beside the launcher.', '')
          : '');
    case 'launcher':
    default:
      return (
        row('rememberWindowState', 'Remember window size and maximized state', '',
          switchControl('launcher', 'rememberWindowState', 'Remember window size and maximized state', state.config.rememberWindowState), ' has-switch') +
        row('uiScale', 'Interface size', '', segmentedControl('ui-scale', 'launcher', 'Interface size', readUiScale(), UI_SCALES)) +
        row('theme', 'Color theme', 'Presets and colors in the Palette Studio.',
          `<button type="button" class="btn sm" data-action="open-palette">${icon('palette')}<span>${uiText('Open Palette Studio')}</span></button>`) +
        row('configFolder', 'Launcher settings file', state.boot.configPath,
          `<button type="button" class="btn sm" data-open-folder="config">${icon('folder')}<span>${uiText('Open')}</span></button>`)
      );
  }
}

export function renderSection() {
  const content = $('settings-content');
  if (!content) return;
  for (const tab of document.querySelectorAll('[data-settings-tab]')) {
    const on = tab.dataset.settingsTab === state.settingsSection;
    tab.setAttribute('aria-selected', String(on));
    tab.tabIndex = on ? 0 : -1;
  }
  renderInto(content, `<section class="settings-group" aria-labelledby="category-${state.settingsSection}">${sectionMarkup(state.settingsSection)}</section>`);
}

export function selectSection(id) {
  if (!SETTINGS_SECTIONS.some((s) => s.id === id)) return;
  state.settingsSection = id;
  renderSection();
}

function render() {
  const tabs = SETTINGS_SECTIONS.map((s) => (
    `<button type="button" class="settings-tab" role="tab" id="category-${s.id}" data-settings-tab="${s.id}" aria-controls="settings-content"` +
    ` aria-selected="${s.id === state.settingsSection}" tabindex="${s.id === state.settingsSection ? 0 : -1}">${uiText(s.label)}</button>`
  )).join('');
  return (
    `<div class="settings-page"><div class="settings-layout"><nav class="settings-sections" role="tablist" aria-orientation="vertical" aria-label="Settings categories">${tabs}</nav>` +
    `<div class="settings-content" id="settings-content" role="tabpanel"></div></div></div>`
  );
}

export const settingsPage = { render, mounted: renderSection };

/** A graphics choice was clicked. */
export async function chooseGraphics(key, value) {
  const g = state.config.graphics;
  if (key === 'frameRate') g.frameRate = value === '60' ? 60 : 30;
  else if (key === 'windowScale') {
    const n = Number(value);
    g.windowScale = Math.min(4, Math.max(1, Number.isFinite(n) && n !== 0 ? Math.trunc(n) : 2));
  } else if (key === 'aspect') g.aspect = value === 'stretch' ? 'stretch' : '4:3';
  else return;
  renderSection();
  await saveConfig();
}

export function chooseUiScale(value) {
  storeUiScale(value);
  const group = document.querySelectorAll('[data-ui-scale]');
  for (const button of group) {
    const on = button.dataset.uiScale === value;
    button.setAttribute('aria-checked', String(on));
    button.tabIndex = on ? 0 : -1;
  }
  return applyUiScale();
}

/** A switch of the kind graphics or launcher changed. */
export function toggleSetting(kind, key, on) {
  if (kind === 'graphics') state.config.graphics[key] = on;
  else if (kind === 'launcher' && key === 'rememberWindowState') state.config.rememberWindowState = on;
  else return;
  saveConfig().catch((failure) => showNotice(failure, true));
}

export async function setPath(key, value) {
  if (!(key in PATH_ROWS)) return;
  const old = state.config.paths[key] ?? '';
  if (value === old) return;
  state.config.paths[key] = value;
  try {
    await saveConfig();
  } catch (failure) {
    state.config.paths[key] = old;
    showNotice(failure, true);
    if (state.tab === 'Settings') renderSection();
    return;
  }
  if (key === 'iso') {
    if (value) state.discChecking = true;
    refreshView();
    await inspectDisc();
  }
  await runChecks();
  if (key === 'dataDir') await loadMemcards();
  refreshView();
}

export async function pickPath(key) {
  const spec = PATH_ROWS[key];
  if (!spec) return;
  const current = state.config.paths[key] || undefined;
  const options = spec.chooser === 'file'
    ? { title: 'Choose your Manhunt (USA) disc image', directory: false, defaultPath: current, filters: [{ name: 'PS2 disc image', extensions: ['iso'] }] }
    : { title: 'Choose a folder', directory: true, defaultPath: current };
  const chosen = await openDialog(options);
  if (typeof chosen === 'string' && chosen !== '') await setPath(key, chosen);
}

export function settingsMeta() {
  return isActive() ? 'Folder changes apply to the next run.' : '';
}

hooks.renderSettingsSection = renderSection;
