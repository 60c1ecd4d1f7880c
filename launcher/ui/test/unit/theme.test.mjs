import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFile } from 'node:fs/promises';
import {
  THEME_TOKENS, THEME_PRESETS, TOKEN_KEYS, uiPresetId, hasOverrides, themeForPreset, effectiveColors,
  accentText, normalizeColor, withColor, paletteExport, presetById,
} from '../../src/theme.js';

const INK = presetById('ink').colors;
const upper = (colors) => Object.fromEntries(Object.entries(colors).map(([k, v]) => [k, v.toUpperCase()]));

test('uiPresetId and hasOverrides read Ink, the stored presets and unknown ones', () => {
  const cases = [
    [{ preset: 'ember', colors: {} }, 'ember', false],
    [{ preset: 'paper', colors: {} }, 'paper', false],
    [{ preset: 'obsidian', colors: {} }, 'obsidian', false],
    [{ preset: 'obsidian', colors: upper(INK) }, 'ink', false],
    [{ preset: 'obsidian', colors: { ...INK, ok: '#00ff00' } }, 'obsidian', true],
    [{ preset: 'zinc', colors: { ...INK } }, 'zinc', true],
    [{ preset: 'ink', colors: {} }, 'ember', false],
    [{ preset: '<img src=x onerror=alert(1)>', colors: {} }, 'ember', false],
    [{ preset: 'chalk', colors: { accent: '#123456' } }, 'chalk', true],
  ];
  for (const [theme, id, overrides] of cases) {
    assert.equal(uiPresetId(theme), id, JSON.stringify(theme));
    assert.equal(hasOverrides(theme), overrides, JSON.stringify(theme));
  }
});

test('themeForPreset stores Ink as obsidian with its 14 colours', () => {
  assert.deepEqual(themeForPreset('ink'), { preset: 'obsidian', colors: INK });
  assert.equal(Object.keys(themeForPreset('ink').colors).length, 14);
  assert.deepEqual(themeForPreset('zinc'), { preset: 'zinc', colors: {} });
  assert.deepEqual(themeForPreset('nope'), { preset: 'ember', colors: {} });
});

test('colour values are trimmed, lower-cased and otherwise refused', () => {
  const cases = [[' #AbCdEf ', '#abcdef'], ['#abc', null], ['abcdef', null], ['#abcdefg', null], ['#ggg000', null], [null, null], ['#0c0b0a', '#0c0b0a']];
  for (const [value, expected] of cases) assert.equal(normalizeColor(value), expected, String(value));
});

test('effectiveColors applies valid overrides of known tokens only', () => {
  const colors = effectiveColors({ preset: 'ember', colors: { accent: ' #FFFF00', fg: 'red', nope: '#000000' } });
  assert.equal(colors.accent, '#ffff00');
  assert.equal(colors.fg, '#f5f2ee');
  assert.equal('nope' in colors, false);
});

test('accentText picks dark text on light accents', () => {
  const cases = [['#ffff00', '#0c0c0c'], ['#1a1a1a', '#ffffff'], ['#f97316', '#ffffff'], ['#ffffff', '#0c0c0c'], ['#808080', '#ffffff'], ['#8a8a8a', '#0c0c0c']];
  for (const [color, expected] of cases) assert.equal(accentText(color), expected, color);
});

test('an edit of an Ink theme keeps the other 13 Ink colours as overrides', () => {
  const edited = withColor(themeForPreset('ink'), 'ok', '#00FF00', false);
  assert.equal(edited.preset, 'obsidian');
  assert.equal(uiPresetId(edited), 'obsidian');
  assert.equal(hasOverrides(edited), true);
  for (const key of TOKEN_KEYS) assert.equal(edited.colors[key], key === 'ok' ? '#00ff00' : INK[key], key);
  assert.equal(withColor(themeForPreset('ink'), 'ok', '#00', false), null);
  const accent = withColor({ preset: 'ember', colors: {} }, 'accent', '#ffff00', true);
  assert.deepEqual(accent.colors, { accent: '#ffff00', 'accent-fg': '#0c0c0c' });
  assert.deepEqual(withColor({ preset: 'ember', colors: {} }, 'accent', '#ffff00', false).colors, { accent: '#ffff00' });
});

test('the export of Ember without overrides', () => {
  assert.equal(paletteExport({ preset: 'ember', colors: {} }), [
    '/* MORAY Launcher \u2014 Ember Palette */',
    ':root {',
    '  color-scheme: dark;',
    '  --bg: #0c0b0a;',
    '  --surface: #1c1917;',
    '  --fg: #f5f2ee;',
    '  --accent: #f97316;',
    '  --bg-elevated: #141210;',
    '  --surface-hover: #26221f;',
    '  --border: #2a2522;',
    '  --border-strong: #433b35;',
    '  --fg-muted: #a89f96;',
    '  --fg-subtle: #736a62;',
    '  --accent-fg: #140900;',
    '  --ok: #4ade80;',
    '  --warn: #fbbf24;',
    '  --danger: #f87171;',
    '}',
    '',
  ].join('\n'));
});

test('the export names the shown preset and its scheme, with overrides in lower case', () => {
  const text = paletteExport({ preset: 'paper', colors: { danger: '#AA0000' } });
  const lines = text.split('\n');
  assert.equal(lines[0], '/* MORAY Launcher \u2014 Paper Palette */');
  assert.equal(lines[2], '  color-scheme: light;');
  assert.equal(lines[16], '  --danger: #aa0000;');
  assert.equal(paletteExport({ preset: 'obsidian', colors: INK }).split('\n')[0], '/* MORAY Launcher \u2014 Ink Palette */');
});

test('the style sheet holds the same six palettes as the preset table', async () => {
  const css = await readFile(new URL('../../src/styles/themes.css', import.meta.url), 'utf8');
  for (const preset of THEME_PRESETS) {
    const selector = preset.id === 'ember' ? ":root[data-theme='ember'] {" : `:root[data-theme='${preset.id}'] {`;
    const start = css.indexOf(selector);
    assert.ok(start >= 0, preset.id);
    const block = css.slice(start, css.indexOf('}', start));
    assert.match(block, new RegExp(`color-scheme: ${preset.scheme};`));
    for (const token of THEME_TOKENS) {
      assert.match(block, new RegExp(`--${token.key}: ${preset.colors[token.key]};`), `${preset.id} ${token.key}`);
    }
  }
});
