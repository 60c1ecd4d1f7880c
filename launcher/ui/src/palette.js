// The Palette Studio drawer: presets, quick swatches, all tokens and the export.
import { state } from './state.js';
import { saveConfig } from './backend.js';
import { showNotice } from './notice.js';
import { uiText } from './text.js';
import { icon } from './icons.js';
import { $, showCopied } from './render.js';
import {
  THEME_TOKENS, THEME_PRESETS, QUICK_SWATCHES, uiPresetId, hasOverrides, themeForPreset,
  effectiveColors, applyTheme, withColor, normalizeColor, paletteExport,
} from './theme.js';

export const SAVE_DELAY_MS = 400;
let saveTimer = null;

const tokenLabel = (key) => THEME_TOKENS.find((t) => t.key === key).label;

export function drawerMarkup() {
  return (
    `<div class="drawer-backdrop" id="drawer-backdrop"></div>` +
    `<aside class="palette-drawer" id="palette-drawer" role="dialog" aria-modal="true" aria-label="Palette Studio" aria-hidden="true">` +
    `<div class="drawer-head"><span class="drawer-title">${icon('palette')}<span>${uiText('Palette Studio')}</span></span>` +
    `<button type="button" class="btn quiet icon-only" aria-label="Close Palette Studio" title="Close Palette Studio" data-action="close-palette">${icon('close')}</button></div>` +
    `<div class="palette-drawer-body" id="palette-drawer-body"></div>` +
    `<div class="drawer-foot"><button type="button" class="btn sm" id="palette-reset-btn" data-action="palette-reset">${uiText('Reset')}</button>` +
    `<button type="button" class="btn sm primary" data-action="palette-copy">${icon('copy')}<span>${uiText('Copy CSS Tokens')}</span></button></div></aside>`
  );
}

function swatchField(key, color, quick) {
  const label = tokenLabel(key);
  const picker = `<input type="color" class="swatch-picker" data-swatch-picker="${key}" value="${color}" aria-label="${uiText(quick ? '{0} color picker' : '{0} picker', label)}">`;
  const hex = `<input type="text" class="swatch-hex" data-swatch-hex="${key}" value="${color}" maxlength="7" spellcheck="false" autocomplete="off" aria-label="${uiText('{0} hex', label)}">`;
  if (quick) return `<label class="swatch-field"><span class="swatch-label">${uiText(label)}</span><span class="swatch-inputs">${picker}${hex}</span></label>`;
  return `<div class="token-row"><span class="token-label" title="--${key}">${uiText(label)}</span>${picker}${hex}</div>`;
}

function bodyMarkup() {
  const theme = state.config.theme;
  const colors = effectiveColors(theme);
  const cards = THEME_PRESETS.map((p) => (
    `<button type="button" class="preset-card" id="preset-${p.id}" data-preset="${p.id}" aria-pressed="false">` +
    `<span class="preset-chip chip-${p.id}" aria-hidden="true"><span></span><span></span><span></span></span>` +
    `<span class="preset-text"><span class="preset-name">${uiText(p.name)}</span><span class="preset-tagline">${uiText(p.tagline)}</span></span>` +
    `${icon('check', 'preset-check')}</button>`
  )).join('');
  const quick = QUICK_SWATCHES.map((k) => swatchField(k, colors[k], true)).join('');
  const tokens = THEME_TOKENS.map((t) => swatchField(t.key, colors[t.key], false)).join('');
  return (
    `<div class="palette-section"><div class="palette-label">${uiText('Color Presets')}</div><div class="preset-list">${cards}</div></div>` +
    `<div class="palette-section"><div class="palette-label">${uiText('Quick Swatches')}</div><div class="swatch-grid">${quick}</div></div>` +
    `<details class="palette-tokens-disclosure" id="palette-tokens"${state.tokensOpen ? ' open' : ''}><summary>${uiText('All 14 CSS Tokens')}${icon('chevron', 'disclosure-chevron')}</summary>` +
    `<div class="token-list">${tokens}</div></details>`
  );
}

export function renderPaletteBody() {
  const body = $('palette-drawer-body');
  if (body) body.innerHTML = bodyMarkup();
  updatePresetMarks();
}

export function updatePresetMarks() {
  const theme = state.config && state.config.theme;
  if (!theme) return;
  const current = uiPresetId(theme);
  const overrides = hasOverrides(theme);
  for (const card of document.querySelectorAll('[data-preset]')) {
    card.setAttribute('aria-pressed', String(!overrides && card.dataset.preset === current));
  }
  const reset = $('palette-reset-btn');
  if (reset && $('palette-drawer-body').childElementCount > 0) {
    reset.textContent = overrides ? 'Reset Overrides' : 'Reset Default';
    reset.disabled = !overrides && current === 'ember';
  }
}

export function openPalette() {
  state.paletteOpen = true;
  $('app-frame').inert = true;
  $('drawer-backdrop').classList.add('open');
  const drawer = $('palette-drawer');
  drawer.classList.add('open');
  drawer.setAttribute('aria-hidden', 'false');
  renderPaletteBody();
  const first = drawer.querySelector('#palette-drawer-body button, #palette-drawer-body input');
  if (first) first.focus({ preventScroll: true });
}

export function closePalette() {
  state.paletteOpen = false;
  $('app-frame').inert = false;
  $('drawer-backdrop').classList.remove('open');
  const drawer = $('palette-drawer');
  drawer.classList.remove('open');
  drawer.setAttribute('aria-hidden', 'true');
}

export function togglePalette() {
  if (state.paletteOpen) closePalette();
  else openPalette();
}

async function commitTheme(theme) {
  state.config.theme = theme;
  applyTheme(theme);
  renderPaletteBody();
  try {
    await saveConfig();
  } catch (failure) {
    showNotice(failure, true);
  }
}

export function choosePreset(id) {
  return commitTheme(themeForPreset(id));
}

export function resetPalette() {
  const theme = state.config.theme;
  return commitTheme(themeForPreset(hasOverrides(theme) ? uiPresetId(theme) : 'ember'));
}

function showColor(key, color, except) {
  for (const el of document.querySelectorAll(`[data-swatch-picker="${key}"], [data-swatch-hex="${key}"]`)) {
    if (el === except) continue;
    el.value = color;
    el.removeAttribute('aria-invalid');
  }
}

/** One colour edit from a picker or hex field; saved once the edits pause. */
export function setColor(key, value, linkAccentText, source = null) {
  const next = withColor(state.config.theme, key, value, linkAccentText);
  if (!next) return;
  state.config.theme = next;
  if (linkAccentText && key === 'accent') showColor('accent-fg', next.colors['accent-fg'], null);
  showColor(key, next.colors[key], source);
  applyTheme(next);
  updatePresetMarks();
  clearTimeout(saveTimer);
  saveTimer = setTimeout(() => {
    saveTimer = null;
    saveConfig().catch((failure) => showNotice(failure, true));
  }, SAVE_DELAY_MS);
}

/** An input event on a picker or hex field. */
export function colorInput(el) {
  const key = el.dataset.swatchPicker ?? el.dataset.swatchHex;
  if (el.dataset.swatchHex !== undefined && !normalizeColor(el.value)) {
    el.setAttribute('aria-invalid', 'true');
    return;
  }
  el.removeAttribute('aria-invalid');
  setColor(key, el.value, QUICK_SWATCHES.includes(key), el);
}

/** A committed hex field: an invalid text shows the effective colour again. */
export function hexCommitted(el) {
  if (normalizeColor(el.value)) return;
  el.value = effectiveColors(state.config.theme)[el.dataset.swatchHex];
  el.removeAttribute('aria-invalid');
}

export async function copyPalette(button) {
  await navigator.clipboard.writeText(paletteExport(state.config.theme));
  showCopied(button);
}

