import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startSuite, settled, calls, clipboardWritten } from './harness.mjs';
import { replies } from './fixtures.mjs';

let suite;
before(async () => { suite = await startSuite(); });
after(async () => { await suite.close(); });

const T0 = new Date('2026-03-01T10:00:00Z').getTime();
const INK_UPPER = {
  bg: '#000000', surface: '#111111', fg: '#FFFFFF', accent: '#FFFFFF', 'bg-elevated': '#080808', 'surface-hover': '#1D1D1D',
  border: '#2C2C2C', 'border-strong': '#686868', 'fg-muted': '#C2C2C2', 'fg-subtle': '#808080', 'accent-fg': '#000000',
  ok: '#FFFFFF', warn: '#B8B8B8', danger: '#FFFFFF',
};

async function openStudio(page) {
  // Stop the clock so that only runFor moves it.
  await page.clock.pauseAt(T0 + 60_000);
  await page.click('#tab-Settings');
  await page.click('#category-launcher');
  await page.click('[data-action="open-palette"]');
}

const rootVar = (page, name) => page.evaluate((n) => getComputedStyle(document.documentElement).getPropertyValue(n).trim(), name);

test('an Ink configuration in upper case shows as Ink; an edit keeps the other Ink colours as overrides', async () => {
  const r = replies();
  r.bootstrap.config.theme = { preset: 'obsidian', colors: INK_UPPER };
  const { page } = await suite.open({ replies: r }, { clock: T0 });
  await settled(page);
  assert.equal(await page.getAttribute('html', 'data-theme'), 'ink');
  await openStudio(page);
  assert.equal(await page.getAttribute('#preset-ink', 'aria-pressed'), 'true');
  assert.equal(await page.textContent('#palette-reset-btn'), 'Reset Default');
  assert.equal(await page.isDisabled('#palette-reset-btn'), false);
  await page.fill('[data-swatch-hex="bg"]', '#202020');
  assert.equal(await page.getAttribute('html', 'data-theme'), 'obsidian');
  assert.equal(await page.locator('.preset-card[aria-pressed="true"]').count(), 0);
  assert.equal(await page.textContent('#palette-reset-btn'), 'Reset Overrides');
  assert.equal(await rootVar(page, '--bg'), '#202020');
  assert.equal(await rootVar(page, '--accent'), '#ffffff');
  await page.clock.runFor(400);
  await page.waitForFunction(() => window.__fake.callsOf('save_config').length === 1);
  const [save] = await calls(page, 'save_config');
  assert.equal(save.args.config.theme.preset, 'obsidian');
  assert.equal(Object.keys(save.args.config.theme.colors).length, 14);
  assert.equal(save.args.config.theme.colors.bg, '#202020');
  assert.equal(save.args.config.theme.colors.danger, '#ffffff');
  // Reset goes back to the shown preset without overrides.
  await page.click('#palette-reset-btn');
  assert.equal(await page.getAttribute('#preset-obsidian', 'aria-pressed'), 'true');
  assert.deepEqual((await calls(page, 'save_config')).at(-1).args.config.theme, { preset: 'obsidian', colors: {} });
});

test('five quick colour edits make one save, and the accent edit sets the accent text', async () => {
  const { page } = await suite.open({ replies: replies() }, { clock: T0 });
  await settled(page);
  await openStudio(page);
  assert.equal(await page.textContent('#palette-reset-btn'), 'Reset Default');
  assert.equal(await page.isDisabled('#palette-reset-btn'), true);
  for (const value of ['#ff0000', '#ff8800', '#ffff00']) {
    await page.fill('[data-swatch-hex="accent"]', value);
    await page.clock.runFor(150);
  }
  await page.locator('.swatch-grid [data-swatch-picker="surface"]').fill('#222222');
  await page.clock.runFor(399);
  await page.fill('[data-swatch-hex="fg"]', '#eeeeee');
  await page.clock.runFor(399);
  assert.equal((await calls(page, 'save_config')).length, 0);
  await page.clock.runFor(1);
  await page.waitForFunction(() => window.__fake.callsOf('save_config').length === 1);
  await page.clock.runFor(2000);
  const saves = await calls(page, 'save_config');
  assert.equal(saves.length, 1);
  assert.deepEqual(saves[0].args.config.theme.colors, { accent: '#ffff00', 'accent-fg': '#0c0c0c', surface: '#222222', fg: '#eeeeee' });
  assert.equal(await page.inputValue('[data-swatch-hex="surface"]'), '#222222');
  await page.click('#palette-tokens summary');
  assert.equal(await page.inputValue('.token-list [data-swatch-hex="accent-fg"]'), '#0c0c0c');
  assert.equal(await rootVar(page, '--accent-fg'), '#0c0c0c');
  await page.fill('.token-list [data-swatch-hex="accent"]', '#1a1a1a');
  assert.equal(await page.inputValue('.token-list [data-swatch-hex="accent-fg"]'), '#ffffff');
});

test('an incomplete hex value is marked and changes nothing; leaving the field restores it', async () => {
  const { page } = await suite.open({ replies: replies() }, { clock: T0 });
  await settled(page);
  await openStudio(page);
  await page.fill('[data-swatch-hex="accent"]', '#12');
  assert.equal(await page.getAttribute('[data-swatch-hex="accent"]', 'aria-invalid'), 'true');
  assert.equal(await rootVar(page, '--accent'), '#f97316');
  await page.locator('.swatch-grid [data-swatch-hex="accent"]').blur();
  assert.equal(await page.inputValue('[data-swatch-hex="accent"]'), '#f97316');
  assert.equal(await page.getAttribute('[data-swatch-hex="accent"]', 'aria-invalid'), null);
  await page.clock.runFor(1000);
  assert.equal((await calls(page, 'save_config')).length, 0);
});

test('choosing a preset applies and saves it; the export text is copied exactly', async () => {
  const { page } = await suite.open({ replies: replies() }, { clock: T0 });
  await settled(page);
  await openStudio(page);
  await page.click('#preset-paper');
  assert.equal(await page.getAttribute('html', 'data-theme'), 'paper');
  assert.equal(await page.getAttribute('#preset-paper', 'aria-pressed'), 'true');
  await page.waitForFunction(() => window.__fake.callsOf('save_config').length === 1);
  assert.deepEqual((await calls(page, 'save_config'))[0].args.config.theme, { preset: 'paper', colors: {} });
  await page.click('#palette-tokens summary');
  await page.fill('[data-swatch-hex="danger"]', '#AA0000');
  await page.click('[data-action="palette-copy"]');
  await clipboardWritten(page, 1);
  assert.equal(await page.textContent('[data-action="palette-copy"]'), 'Copied');
  const text = await page.evaluate(() => navigator.clipboard.readText());
  assert.equal(text, [
    '/* MORAY Launcher \u2014 Paper Palette */', ':root {', '  color-scheme: light;',
    '  --bg: #f7f6f3;', '  --surface: #efede8;', '  --fg: #141413;', '  --accent: #141413;',
    '  --bg-elevated: #fdfdfc;', '  --surface-hover: #e5e2db;', '  --border: #dedbd4;', '  --border-strong: #b5b0a6;',
    '  --fg-muted: #52504c;', '  --fg-subtle: #827f78;', '  --accent-fg: #fdfdfc;', '  --ok: #3f6b4b;', '  --warn: #7e5b20;',
    '  --danger: #aa0000;', '}', '',
  ].join('\n'));
  // A second click within the feedback time restarts it and still restores the first content.
  await page.clock.runFor(1000);
  await page.click('[data-action="palette-copy"]');
  await clipboardWritten(page, 2);
  await page.clock.runFor(1000);
  assert.equal(await page.textContent('[data-action="palette-copy"]'), 'Copied');
  await page.clock.runFor(600);
  assert.equal(await page.textContent('[data-action="palette-copy"]'), 'Copy CSS Tokens');
  await page.click('#drawer-backdrop', { position: { x: 20, y: 300 } });
  assert.equal(await page.getAttribute('#palette-drawer', 'aria-hidden'), 'true');
});
