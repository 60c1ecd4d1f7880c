import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startSuite, settled, calls } from './harness.mjs';
import { replies, withBoot, idleStatus, checks } from './fixtures.mjs';

let suite;
before(async () => { suite = await startSuite(); });
after(async () => { await suite.close(); });

const recompileStatus = (changes = {}) => ({
  ...idleStatus(), kind: 'recompile', active: true, message: 'Step 3 of 7 · Find functions with Ghidra',
  step: 'ghidra', done: 3, total: 7, detail: 'analyzing SLUS_208.27', startedAt: Date.now(), ...changes,
});

test('start-up subscribes first and handles statuses that arrive while bootstrap is held, in order', async () => {
  const { page, errors } = await suite.open({ replies: replies(), hold: ['bootstrap'] });
  await page.waitForFunction(() => window.__fake.pending.length === 1);
  assert.deepEqual((await page.evaluate(() => window.__fake.calls.map((c) => c.cmd))), ['listen:process-status', 'bootstrap']);
  await page.evaluate((statuses) => statuses.forEach((s) => window.__fake.emit('process-status', s)), [
    recompileStatus({ step: 'extract', done: 1, message: 'Step 2 of 7 · Extract the disc' }),
    recompileStatus(),
  ]);
  assert.equal(await page.locator('#topbar-launch').count(), 0);
  await page.evaluate(() => window.__fake.release('bootstrap'));
  await settled(page);
  const order = await page.evaluate(() => window.__fake.calls.map((c) => c.cmd));
  assert.deepEqual(order.slice(0, 4), ['listen:process-status', 'bootstrap', 'listen:process-log', 'listen:close-blocked']);
  assert.ok(order.indexOf('inspect_iso') < order.indexOf('system_checks'));
  assert.ok(order.indexOf('system_checks') < order.indexOf('list_memcards'));
  // The later of the two queued statuses is the one shown.
  assert.equal(await page.textContent('#topbar-title'), 'Recompiling');
  assert.equal(await page.textContent('#recompile-msg'), 'Step 3 of 7 · Find functions with Ghidra');
  assert.deepEqual(await page.$$eval('#recompile-steps li', (lis) => lis.map((li) => li.className)), ['done', 'done', 'now', '', '', '', '']);
  assert.equal(await page.textContent('#foot-eta'), ' · 43%');
  assert.equal(await page.textContent('#topbar-launch'), 'Cancel');
  assert.equal(await page.isHidden('#launch-more'), true);
  assert.deepEqual(errors, []);
});

test('with the console program missing no checks are asked for and the reason is shown', async () => {
  const { page } = await suite.open({ replies: withBoot({ osprey: { Err: 'osprey.exe was not found next to the launcher' } }) });
  await page.waitForFunction(() => window.__fake.callsOf('list_memcards').length > 0);
  assert.equal((await calls(page, 'system_checks')).length, 0);
  assert.equal(await page.textContent('#notice .notice-text'), 'osprey.exe was not found next to the launcher');
  assert.equal(await page.getAttribute('#notice', 'class'), 'notice error');
  const first = page.locator('.play-stack > :first-child');
  assert.match(await first.textContent(), /^osprey\.exe is missing/);
  assert.equal(await page.isDisabled('#topbar-launch'), true);
});

test('a rejected bootstrap leaves an error notice and nothing else', async () => {
  const { page } = await suite.open({ replies: replies({ bootstrap: { __error: 'The pool task was cancelled' } }) });
  await page.waitForSelector('#notice:not([hidden])');
  assert.equal(await page.textContent('#notice .notice-text'), 'The pool task was cancelled');
  assert.equal(await page.locator('#app-frame').count(), 0);
});

test('a configuration notice shows the reason and the settings file path', async () => {
  const { page } = await suite.open({ replies: withBoot({ notice: 'Reading C:\\x\\launcher-config.json: expected value at line 1' }) });
  await settled(page);
  assert.equal(await page.textContent('#notice .notice-text'), 'Reading C:\\x\\launcher-config.json: expected value at line 1\nC:\\Users\\me\\AppData\\Local\\osprey\\launcher-config.json');
});

const XSS = '<img src=x onerror="window.__pwned=(window.__pwned||0)+1">';

test('markup in a disc label, a log line, a configuration value and a palette name shows as text', async () => {
  const r = replies();
  r.inspect_iso = { ...r.inspect_iso, game: { title: XSS, region: XSS, serial: XSS } };
  r.bootstrap.config.paths.dataDir = `C:\\${XSS}`;
  r.bootstrap.config.theme = { preset: XSS, colors: { [XSS]: '#ffffff', accent: `#fff" onload="x` } };
  r.system_checks = checks({ failing: { ghidra: { detail: XSS, neededFor: XSS } } });
  r.list_memcards.saves[0].name = XSS;
  r.hardware_info.gpu = XSS;
  const { page, errors } = await suite.open({ replies: r });
  await settled(page);
  await page.evaluate((text) => window.__fake.emit('process-log', [{ source: 'stdout', text, category: 'game', level: 'error' }]), XSS);
  assert.match(await page.textContent('#fact-disc'), /<img src=x onerror/);
  for (const tab of ['Settings', 'Saves', 'System', 'Logs']) {
    await page.click(`#tab-${tab}`);
    if (tab === 'Settings') {
      await page.click('#category-folders');
      assert.equal(await page.inputValue('#path-dataDir'), `C:\\${XSS}`);
    }
    await page.waitForTimeout(50);
  }
  assert.match(await page.textContent('#log-rows'), /<img src=x onerror/);
  await page.click('#tab-Settings');
  await page.click('#category-launcher');
  await page.click('[data-action="open-palette"]');
  assert.equal(await page.getAttribute('html', 'data-theme'), 'ember');
  assert.equal(await page.evaluate(() => document.documentElement.style.getPropertyValue('--accent')), '');
  assert.equal(await page.locator('#app img').count(), 0);
  assert.equal(await page.evaluate(() => window.__pwned ?? 0), 0);
  assert.deepEqual(errors, []);
});

test('arrow keys move through the rail tabs, wrap around and ignore Shift', async () => {
  const { page } = await suite.open({ replies: replies() });
  await settled(page);
  await page.focus('#tab-Play');
  await page.keyboard.press('ArrowDown');
  assert.equal(await page.evaluate(() => document.activeElement.id), 'tab-Settings');
  assert.equal(await page.getAttribute('#tab-Settings', 'aria-selected'), 'true');
  assert.equal(await page.textContent('#topbar-title'), 'Settings');
  await page.keyboard.press('End');
  assert.equal(await page.textContent('#topbar-title'), 'Logs');
  await page.keyboard.press('ArrowDown');
  assert.equal(await page.textContent('#topbar-title'), 'Ready to play');
  assert.equal(await page.evaluate(() => document.activeElement.id), 'tab-Play');
  await page.keyboard.press('Shift+ArrowDown');
  assert.equal(await page.evaluate(() => document.activeElement.id), 'tab-Play');
  await page.keyboard.press('ArrowUp');
  assert.equal(await page.textContent('#topbar-title'), 'Logs');
  assert.deepEqual(await page.$$eval('.rail-nav [role=tab]', (tabs) => tabs.map((t) => t.tabIndex)), [-1, -1, -1, -1, 0]);
  // Inside a segmented control the arrows select as they move.
  await page.focus('#log-filter-logs-0');
  await page.keyboard.press('ArrowRight');
  assert.equal(await page.getAttribute('#log-filter-logs-1', 'aria-checked'), 'true');
  assert.equal(await page.evaluate(() => document.activeElement.id), 'log-filter-logs-1');
});

test('while the Palette Studio is open arrows stay put and Escape closes it', async () => {
  const { page } = await suite.open({ replies: replies() });
  await settled(page);
  await page.click('#tab-Settings');
  await page.click('#category-launcher');
  await page.click('[data-action="open-palette"]');
  assert.equal(await page.getAttribute('#palette-drawer', 'aria-hidden'), 'false');
  assert.equal(await page.evaluate(() => document.getElementById('app-frame').inert), true);
  await page.keyboard.press('ArrowDown');
  assert.equal(await page.textContent('#topbar-title'), 'Settings');
  await page.keyboard.press('Escape');
  assert.equal(await page.getAttribute('#palette-drawer', 'aria-hidden'), 'true');
  assert.equal(await page.evaluate(() => document.getElementById('app-frame').inert), false);
});

test('the close button refuses to close during a run; close-blocked shows the same notice', async () => {
  const { page } = await suite.open({ replies: replies() });
  await settled(page);
  await page.evaluate((s) => window.__fake.emit('process-status', s), { ...recompileStatus(), kind: 'play' });
  await page.click('[data-action="win-close"]');
  assert.equal(await page.textContent('#notice .notice-text'), 'Stop the game or the recompile before closing the launcher.');
  assert.deepEqual(await page.evaluate(() => window.__fake.windowCalls), []);
  await page.click('[data-action="dismiss-notice"]');
  assert.equal(await page.isHidden('#notice'), true);
  await page.evaluate(() => window.__fake.emit('close-blocked', null));
  assert.equal(await page.textContent('#notice .notice-text'), 'Stop the game or the recompile before closing the launcher.');
  await page.click('[data-action="win-max"]');
  await page.waitForFunction(() => document.getElementById('app-frame').classList.contains('is-maximized'));
  assert.equal(await page.getAttribute('#win-max-btn', 'aria-label'), 'Restore window');
});

test('a checks answer of a superseded request changes nothing and loading lasts until the newest answers', async () => {
  const { page } = await suite.open({ replies: replies(), hold: ['system_checks'] });
  await page.waitForFunction(() => window.__fake.pending.length === 1);
  await page.click('#tab-System');
  await page.waitForFunction(() => window.__fake.pending.length === 2);
  const stale = checks({ failing: { java: { detail: 'stale answer' } } });
  await page.evaluate((c) => window.__fake.release('system_checks', { value: c }), stale);
  await page.waitForTimeout(50);
  assert.equal(await page.textContent('.checks-loading'), 'Checking…');
  assert.equal(await page.isDisabled('#setup-recheck'), true);
  assert.equal(await page.locator('.runtime-row[data-status="bad"]').count(), 0);
  await page.evaluate(() => window.__fake.release('system_checks'));
  await page.waitForFunction(() => !document.querySelector('.checks-loading'));
  assert.equal(await page.locator('.runtime-row[data-status="bad"]').count(), 0);
  assert.equal(await page.textContent('.passed-count'), '8 checks passed');
  assert.equal(await page.getAttribute('#passed-checks', 'open'), '');
  assert.equal(await page.isDisabled('#setup-recheck'), false);
});
