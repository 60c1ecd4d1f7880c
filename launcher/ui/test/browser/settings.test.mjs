import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startSuite, settled, calls, DEFAULT_SIZE } from './harness.mjs';
import { replies, ISO } from './fixtures.mjs';

let suite;
before(async () => { suite = await startSuite(); });
after(async () => { await suite.close(); });

test('two quick setting changes save in order, each with its own configuration, before a start', async () => {
  const { page } = await suite.open({ replies: replies() });
  await settled(page);
  await page.click('#tab-Settings');
  await page.click('#category-graphics');
  await page.evaluate(() => window.__fake.hold('save_config'));
  await page.click('[data-seg-key="frameRate"][data-seg-value="60"]');
  await page.click('#graphics-fullscreen');
  await page.click('#topbar-launch');
  await page.waitForFunction(() => window.__fake.callsOf('save_config').length === 1);
  // The second save and the start wait for the first save.
  assert.equal((await calls(page, 'save_config')).length, 1);
  assert.equal((await calls(page, 'start_process')).length, 0);
  await page.evaluate(() => window.__fake.release('save_config', { error: 'disk full' }));
  await page.waitForFunction(() => window.__fake.callsOf('save_config').length === 2);
  assert.equal((await calls(page, 'start_process')).length, 0);
  await page.evaluate(() => window.__fake.release('save_config'));
  await page.waitForFunction(() => window.__fake.callsOf('start_process').length === 1);
  const saves = await calls(page, 'save_config');
  assert.deepEqual(saves.map((s) => [s.args.config.graphics.frameRate, s.args.config.graphics.fullscreen]), [[60, false], [60, true]]);
  const [start] = await calls(page, 'start_process');
  assert.equal(start.args.config.graphics.fullscreen, true);
  assert.equal(await page.getAttribute('[data-seg-key="frameRate"][data-seg-value="60"]', 'aria-checked'), 'true');
  // The failed first save is reported, and its value stays in the working configuration.
  assert.equal(await page.textContent('#notice .notice-text'), 'disk full');
});

test('a refused disc path is rolled back and a committed unchanged path does nothing', async () => {
  const { page } = await suite.open({ replies: replies({ save_config: { __error: 'Choose a .iso disc image' } }) });
  await settled(page);
  await page.click('#tab-Settings');
  await page.fill('#path-iso', `  ${ISO}  `);
  await page.press('#path-iso', 'Enter');
  await page.locator('#path-iso').blur();
  assert.equal((await calls(page, 'save_config')).length, 0);
  await page.fill('#path-iso', 'C:\\Games\\readme.txt');
  await page.locator('#path-iso').blur();
  await page.waitForSelector('#notice:not([hidden])');
  assert.equal(await page.textContent('#notice .notice-text'), 'Choose a .iso disc image');
  assert.equal(await page.inputValue('#path-iso'), ISO);
  const [save] = await calls(page, 'save_config');
  assert.equal(save.args.config.paths.iso, 'C:\\Games\\readme.txt');
  assert.equal((await calls(page, 'inspect_iso')).length, 1);
  assert.equal(await page.textContent('#path-state-iso'), 'Supported');
});

test('a chosen disc image is saved, inspected and checked; the dialog asks for .iso files', async () => {
  const other = 'D:\\Other\\game.iso';
  const r = replies();
  const { page } = await suite.open({ replies: r, dialogAnswer: other });
  await settled(page);
  await page.evaluate(() => { window.__fake.replies.inspect_iso = { ...window.__fake.replies.inspect_iso, game: null, problems: ['This is not the supported game'] }; });
  await page.click('#tab-Settings');
  await page.click('#browse-iso');
  await page.waitForFunction(() => window.__fake.callsOf('system_checks').length === 2);
  const [dialog] = await page.evaluate(() => window.__fake.dialogs);
  assert.deepEqual(dialog, { title: 'Choose your Manhunt (USA) disc image', directory: false, defaultPath: ISO, filters: [{ name: 'PS2 disc image', extensions: ['iso'] }] });
  const inspects = await calls(page, 'inspect_iso');
  assert.equal(inspects.at(-1).args.path, other);
  await page.waitForFunction(() => document.getElementById('path-state-iso').textContent !== 'Checking…');
  assert.equal(await page.textContent('#path-state-iso'), 'This disc is not Manhunt (USA). OSPREY PROJECT supports SLUS_208.27 only.');
  assert.equal(await page.inputValue('#path-iso'), other);
});

test('the interface size is kept across a reload, and the CSS zoom stands in when the zoom is refused', async () => {
  const context = await suite.browser.newContext({ viewport: DEFAULT_SIZE });
  const first = await suite.open({ replies: replies() }, { context });
  await settled(first.page);
  assert.deepEqual(await first.page.evaluate(() => window.__fake.zoomCalls), [1]);
  await first.page.click('#tab-Settings');
  await first.page.click('#category-launcher');
  assert.equal(await first.page.getAttribute('[data-ui-scale="auto"]', 'aria-checked'), 'true');
  await first.page.click('[data-ui-scale="1.15"]');
  assert.deepEqual(await first.page.evaluate(() => window.__fake.zoomCalls), [1, 1.15]);
  assert.equal(await first.page.getAttribute('[data-ui-scale="1.15"]', 'tabindex'), '0');
  assert.equal(await first.page.evaluate(() => localStorage.getItem('osprey.uiScale')), '1.15');
  await first.page.close();

  const second = await suite.open({ replies: replies(), zoomRefused: true }, { context });
  await settled(second.page);
  assert.deepEqual(await second.page.evaluate(() => window.__fake.zoomCalls), [1.15]);
  assert.equal(await second.page.evaluate(() => document.documentElement.style.zoom), '1.15');
  await second.page.click('#tab-Settings');
  await second.page.click('#category-launcher');
  assert.equal(await second.page.getAttribute('[data-ui-scale="1.15"]', 'aria-checked'), 'true');
  await context.close();
});

test('a stored window size of 4 selects no option; a path row and the portable row', async () => {
  const r = replies();
  r.bootstrap.config.graphics.windowScale = 4;
  r.bootstrap.config.paths.cacheDir = 'E:\\osprey-cache';
  r.bootstrap.defaults.portable = true;
  const { page } = await suite.open({ replies: r });
  await settled(page);
  await page.click('#fact-disc');
  assert.equal(await page.textContent('#topbar-title'), 'Settings');
  await page.click('#category-graphics');
  assert.deepEqual(await page.$$eval('[data-seg-key="windowScale"]', (bs) => bs.map((b) => b.getAttribute('aria-checked'))), ['false', 'false', 'false']);
  assert.deepEqual(await page.$$eval('[data-seg-key="windowScale"]', (bs) => bs.map((b) => b.tabIndex)), [0, -1, -1]);
  await page.click('#category-folders');
  assert.equal(await page.getAttribute('#path-dataDir', 'placeholder'), 'C:\\Users\\me\\AppData\\Local\\osprey\\data');
  assert.equal(await page.textContent('#path-state-cacheDir'), 'Custom');
  assert.equal(await page.textContent('#path-state-dataDir'), 'Default');
  assert.equal(await page.locator('[data-row-key="portable"]').count(), 1);
  await page.click('[data-clear-path="cacheDir"]');
  await page.waitForFunction(() => window.__fake.callsOf('save_config').length === 1);
  assert.equal((await calls(page, 'save_config'))[0].args.config.paths.cacheDir, '');
  await page.waitForFunction(() => document.getElementById('path-state-cacheDir')?.textContent === 'Default');
});

test('an inspection answer for a path that was replaced meanwhile is dropped', async () => {
  const { page } = await suite.open({ replies: replies() });
  await settled(page);
  await page.click('#tab-Settings');
  await page.evaluate(() => window.__fake.hold('inspect_iso'));
  await page.fill('#path-iso', 'D:\\old.iso');
  await page.locator('#path-iso').blur();
  await page.waitForFunction(() => window.__fake.pending.length === 1);
  await page.fill('#path-iso', 'D:\\new.iso');
  await page.locator('#path-iso').blur();
  await page.waitForFunction(() => window.__fake.pending.length === 2);
  // The newer path answers first; the older answer that follows must not replace it.
  await page.evaluate(() => window.__fake.release('inspect_iso', { newest: true }));
  await page.waitForFunction(() => document.getElementById('path-state-iso').textContent === 'Supported');
  await page.evaluate(() => window.__fake.release('inspect_iso', { value: { ...window.__fake.replies.inspect_iso, game: null, problems: ['not it'] } }));
  await page.waitForTimeout(100);
  assert.equal(await page.textContent('#path-state-iso'), 'Supported');
  assert.equal(await page.isDisabled('#topbar-launch'), false);
  assert.deepEqual((await calls(page, 'inspect_iso')).slice(-2).map((c) => c.args.path), ['D:\\old.iso', 'D:\\new.iso']);
});
