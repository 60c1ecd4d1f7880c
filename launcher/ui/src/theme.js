// Colour themes: the 14 tokens, the six presets, overrides and the export text.

export const THEME_TOKENS = [
  { key: 'bg', label: 'Base', group: 'core' },
  { key: 'surface', label: 'Surface', group: 'core' },
  { key: 'fg', label: 'Text', group: 'core' },
  { key: 'accent', label: 'Accent', group: 'core' },
  { key: 'bg-elevated', label: 'Panel', group: 'detail' },
  { key: 'surface-hover', label: 'Surface Hover', group: 'detail' },
  { key: 'border', label: 'Hairline', group: 'detail' },
  { key: 'border-strong', label: 'Strong Border', group: 'detail' },
  { key: 'fg-muted', label: 'Muted Text', group: 'detail' },
  { key: 'fg-subtle', label: 'Subtle Text', group: 'detail' },
  { key: 'accent-fg', label: 'Accent Text', group: 'detail' },
  { key: 'ok', label: 'Ready / OK', group: 'detail' },
  { key: 'warn', label: 'Caution', group: 'detail' },
  { key: 'danger', label: 'Error', group: 'detail' },
];

export const TOKEN_KEYS = THEME_TOKENS.map((t) => t.key);

export const QUICK_SWATCHES = ['bg', 'surface', 'fg', 'accent'];

// Colours in THEME_TOKENS order.
const palette = (...values) => Object.fromEntries(TOKEN_KEYS.map((k, i) => [k, values[i]]));

export const THEME_PRESETS = [
  {
    id: 'ember', stored: 'ember', name: 'Ember', tagline: 'Dark volcanic charcoal & orange', scheme: 'dark',
    colors: palette('#0c0b0a', '#1c1917', '#f5f2ee', '#f97316', '#141210', '#26221f', '#2a2522', '#433b35', '#a89f96', '#736a62', '#140900', '#4ade80', '#fbbf24', '#f87171'),
  },
  {
    id: 'obsidian', stored: 'obsidian', name: 'Obsidian', tagline: 'Deep matte black', scheme: 'dark',
    colors: palette('#0c0c0c', '#181818', '#f2f2f2', '#f5f5f5', '#121212', '#222222', '#262626', '#3e3e3e', '#a3a3a3', '#6e6e6e', '#0c0c0c', '#7fa68a', '#bfa06c', '#bf7575'),
  },
  {
    id: 'paper', stored: 'paper', name: 'Paper', tagline: 'Warm editorial white', scheme: 'light',
    colors: palette('#f7f6f3', '#efede8', '#141413', '#141413', '#fdfdfc', '#e5e2db', '#dedbd4', '#b5b0a6', '#52504c', '#827f78', '#fdfdfc', '#3f6b4b', '#7e5b20', '#943d3d'),
  },
  {
    id: 'zinc', stored: 'zinc', name: 'Zinc', tagline: 'Cool neutral dark', scheme: 'dark',
    colors: palette('#18181b', '#27272c', '#f4f4f6', '#f4f4f6', '#1f1f23', '#313138', '#32323a', '#4d4d59', '#a1a1aa', '#71717a', '#18181b', '#7ea68d', '#c2a46e', '#c67d81'),
  },
  {
    id: 'chalk', stored: 'chalk', name: 'Chalk', tagline: 'Crisp studio gray', scheme: 'light',
    colors: palette('#e6e6e4', '#dcdcd9', '#171717', '#1a1a1a', '#f0f0ee', '#d0d0cc', '#c4c4c0', '#92928d', '#4a4a48', '#72726f', '#f5f5f3', '#386144', '#755318', '#8c3838'),
  },
  {
    id: 'ink', stored: 'obsidian', name: 'Ink', tagline: 'Pure high-contrast B&W', scheme: 'dark',
    colors: palette('#000000', '#111111', '#ffffff', '#ffffff', '#080808', '#1d1d1d', '#2c2c2c', '#686868', '#c2c2c2', '#808080', '#000000', '#ffffff', '#b8b8b8', '#ffffff'),
  },
];

export const presetById = (id) => THEME_PRESETS.find((p) => p.id === id) ?? THEME_PRESETS[0];

const INK = presetById('ink');

/** A colour in its stored form ("#" and six lower-case digits), or null when invalid. */
export function normalizeColor(value) {
  if (typeof value !== 'string') return null;
  const trimmed = value.trim();
  return /^#[0-9a-fA-F]{6}$/.test(trimmed) ? trimmed.toLowerCase() : null;
}

function isInk(theme) {
  if (!theme || theme.preset !== 'obsidian') return false;
  const colors = theme.colors ?? {};
  return TOKEN_KEYS.every(
    (k) => typeof colors[k] === 'string' && colors[k].toLowerCase() === INK.colors[k],
  );
}

export function uiPresetId(theme) {
  if (isInk(theme)) return 'ink';
  const found = THEME_PRESETS.find((p) => p.id !== 'ink' && theme && p.stored === theme.preset);
  return found ? found.id : 'ember';
}

export function hasOverrides(theme) {
  if (isInk(theme)) return false;
  return Object.keys((theme && theme.colors) ?? {}).length > 0;
}

export function themeForPreset(id) {
  const preset = presetById(id);
  if (preset.id === 'ink') return { preset: 'obsidian', colors: { ...INK.colors } };
  return { preset: preset.stored, colors: {} };
}

export function effectiveColors(theme) {
  const colors = { ...presetById(uiPresetId(theme)).colors };
  for (const [key, value] of Object.entries((theme && theme.colors) ?? {})) {
    const color = normalizeColor(value);
    if (color && TOKEN_KEYS.includes(key)) colors[key] = color;
  }
  return colors;
}

/** The text colour that reads on an accent of this colour. */
export function accentText(color) {
  const c = normalizeColor(color) ?? '#000000';
  const r = parseInt(c.slice(1, 3), 16);
  const g = parseInt(c.slice(3, 5), 16);
  const b = parseInt(c.slice(5, 7), 16);
  const luminance = (0.2126 * r + 0.7152 * g + 0.0722 * b) / 255;
  return luminance > 0.54 ? '#0c0c0c' : '#ffffff';
}

/** The theme after one colour edit, or null when the value is not a colour. */
export function withColor(theme, key, value, linkAccentText) {
  const color = normalizeColor(value);
  if (!color) return null;
  const colors = isInk(theme) ? { ...INK.colors } : { ...((theme && theme.colors) ?? {}) };
  colors[key] = color;
  if (linkAccentText && key === 'accent') colors['accent-fg'] = accentText(color);
  return { preset: theme ? theme.preset : 'ember', colors };
}

export function paletteExport(theme) {
  const preset = presetById(uiPresetId(theme));
  const colors = effectiveColors(theme);
  const lines = [
    `/* MORAY Launcher \u2014 ${preset.name} Palette */`,
    ':root {',
    `  color-scheme: ${preset.scheme};`,
    ...TOKEN_KEYS.map((k) => `  --${k}: ${colors[k].toLowerCase()};`),
    '}',
  ];
  return `${lines.join('\n')}\n`;
}

/** Sets the root's theme attribute and the inline overrides. */
export function applyTheme(theme, root = document.documentElement) {
  root.setAttribute('data-theme', uiPresetId(theme));
  const colors = (theme && theme.colors) ?? {};
  for (const key of TOKEN_KEYS) {
    const color = normalizeColor(colors[key]);
    if (color) root.style.setProperty(`--${key}`, color);
    else root.style.removeProperty(`--${key}`);
  }
}
