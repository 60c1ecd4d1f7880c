import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startSuite, settled, calls } from './harness.mjs';
import { replies, idleStatus, checks } from './fixtures.mjs';

let suite;
before(async () => { suite = await startSuite(); });
after(async () => { await suite.close(); });

const T0 = new Date('2026-03-01T10:00:00Z').getTime();
const status = (changes) => ({ ...idleStatus(), ...changes });
const emit = (page, s) => page.evaluate((p) => window.__fake.emit('process-status', p), s);

test('a recompile with play-after starts Play once the recompile finished and the build is there', async () => {
  const { page, errors } = await suite.open({ replies: replies({ system_checks: checks({ built: false }) }) });
  await settled(page);
  assert.equal(await page.textContent('#topbar-launch'), 'Recompile & play');
  assert.equal(await page.textContent('#rail-status-text'), 'Recompile needed');
  await page.evaluate(() => window.__fake.hold('start_process'));
  await page.click('#topbar-launch');
  assert.equal(await page.textContent('#topbar-launch'), 'Starting…');
  assert.equal(await page.isDisabled('#topbar-launch'), true);
  assert.deepEqual((await calls(page, 'start_process')).map((c) => c.args.kind), ['recompile']);
  await emit(page, status({ kind: 'recompile', active: true, message: 'Starting the recompile…', startedAt: Date.now() }));
  await page.evaluate(() => window.__fake.release('start_process'));
  await page.waitForFunction(() => document.getElementById('topbar-launch').textContent === 'Cancel');
  assert.equal(await page.isChecked('#play-after'), true);
  assert.equal(await page.textContent('#topbar-meta'), 'Manhunt starts when the recompile finishes.');
  await emit(page, status({ kind: 'recompile', active: true, message: 'Step 7 of 7 · Compile the game', step: 'build', done: 6, total: 7, startedAt: Date.now() }));
  assert.equal(await page.textContent('#foot-eta'), ' · 86%');
  // Once finished the checks report the build, and Play starts.
  await page.evaluate((c) => { window.__fake.replies.system_checks = c; window.__fake.hold('system_checks'); }, checks({ built: true }));
  await emit(page, status({ kind: 'recompile', active: false, message: 'Recompile finished', step: 'build', done: 7, total: 7, exitCode: 0 }));
  assert.equal(await page.textContent('#notice .notice-text'), 'Recompile finished. Starting Manhunt…');
  assert.equal((await calls(page, 'start_process')).length, 1);
  await page.evaluate(() => window.__fake.release('system_checks'));
  await page.waitForFunction(() => window.__fake.callsOf('start_process').length === 2);
  assert.deepEqual((await calls(page, 'start_process')).map((c) => c.args.kind), ['recompile', 'play']);
  assert.deepEqual(errors, []);
});

test('without play-after a finished recompile only says the game is ready', async () => {
  const { page } = await suite.open({ replies: replies({ system_checks: checks({ built: false }) }) });
  await settled(page);
  await page.click('#launch-more');
  await page.click('#launch-menu [data-process="recompile"]:not([data-play-after])');
  assert.equal(await page.evaluate(() => document.activeElement.id), 'launch-more');
  assert.equal(await page.isHidden('#launch-menu'), true);
  await page.waitForFunction(() => window.__fake.callsOf('start_process').length === 1);
  await emit(page, status({ kind: 'recompile', active: true, message: 'Starting the recompile…' }));
  await page.check('#play-after');
  await page.uncheck('#play-after');
  await emit(page, status({ kind: 'recompile', active: false, message: 'Recompile finished', exitCode: 0 }));
  assert.equal(await page.textContent('#notice .notice-text'), 'Recompile finished. Manhunt is ready to play.');
  await page.waitForFunction(() => window.__fake.callsOf('system_checks').length >= 2);
  await page.waitForTimeout(100);
  assert.equal((await calls(page, 'start_process')).length, 1);
});

test('Stop game asks once, shows Stopping and a stopped run shows no notice', async () => {
  const { page } = await suite.open({ replies: replies() }, { clock: T0 });
  await settled(page);
  await page.clock.pauseAt(T0 + 60_000);
  await emit(page, status({ kind: 'play', active: true, message: 'Starting Manhunt…', startedAt: T0 + 60_000 }));
  assert.equal(await page.textContent('#rail-status-text'), 'Running · 00:00');
  await page.clock.runFor(5000);
  assert.equal(await page.textContent('#rail-status-text'), 'Running · 00:05');
  assert.equal(await page.textContent('#topbar-launch'), 'Stop game');
  assert.equal(await page.isHidden('#launch-more'), true);
  assert.equal(await page.isHidden('#nav-dot-console'), false);
  await page.evaluate(() => window.__fake.hold('stop_process'));
  await page.click('#topbar-launch');
  assert.equal(await page.textContent('#topbar-launch'), 'Stopping…');
  assert.equal(await page.textContent('#rail-status-text'), 'Stopping…');
  assert.equal(await page.isDisabled('#topbar-launch'), true);
  await page.evaluate(() => window.__fake.release('stop_process'));
  await emit(page, status({ kind: 'play', active: false, cancelled: true, message: 'Manhunt was stopped', startedAt: T0 }));
  assert.equal(await page.isHidden('#notice'), true);
  assert.equal(await page.textContent('#topbar-launch'), 'Play');
  assert.equal((await calls(page, 'stop_process')).length, 1);
  // After a Play run the saves are read again.
  await page.waitForFunction(() => window.__fake.callsOf('list_memcards').length === 2);
});

test('a cancelled recompile shows the result callout without the logs line', async () => {
  const { page } = await suite.open({ replies: replies({ system_checks: checks({ built: false }) }) });
  await settled(page);
  await emit(page, status({ kind: 'recompile', active: true, message: 'Step 3 of 7', step: 'ghidra', done: 3, total: 7 }));
  await page.click('#topbar-launch');
  await emit(page, status({ kind: 'recompile', active: false, cancelled: true, message: 'Recompile stopped', step: 'ghidra' }));
  assert.equal(await page.isHidden('#notice'), true);
  assert.equal(await page.textContent('#process-result .callout-text'), 'Recompile stopped');
  assert.equal(await page.getAttribute('#process-result', 'class'), 'callout');
});

test('a failed Play run shows its message with Open Logs, which switches to the Logs page', async () => {
  const { page } = await suite.open({ replies: replies() });
  await settled(page);
  await emit(page, status({ kind: 'play', active: true, message: 'Starting Manhunt…' }));
  await emit(page, status({ kind: 'play', active: false, failed: true, message: 'Manhunt stopped with an error (exit code 0xC0000005)', exitCode: -1073741819 }));
  assert.equal(await page.textContent('#notice .notice-text'), 'Manhunt stopped with an error (exit code 0xC0000005)');
  assert.equal(await page.textContent('#notice .btn.primary'), 'Open Logs');
  assert.match(await page.textContent('#process-result'), /The Logs page has the full output\./);
  await page.click('#notice [data-action="show-logs"]');
  assert.equal(await page.textContent('#topbar-title'), 'Logs');
  assert.equal(await page.isHidden('#notice'), true);
});

test('a refused start and a refused stop show the back end text', async () => {
  const r = replies({ start_process: { __error: 'OSPREY is already busy. Stop it first.' }, stop_process: { __error: 'Nothing is running.' } });
  const { page } = await suite.open({ replies: r });
  await settled(page);
  await page.click('#topbar-launch');
  await page.waitForSelector('#notice:not([hidden])');
  assert.equal(await page.textContent('#notice .notice-text'), 'OSPREY is already busy. Stop it first.');
  assert.equal(await page.textContent('#topbar-launch'), 'Play');
  await emit(page, status({ kind: 'play', active: true, message: 'Starting Manhunt…' }));
  await page.click('#topbar-launch');
  await page.waitForFunction(() => document.querySelector('#notice .notice-text').textContent === 'Nothing is running.');
  assert.equal(await page.textContent('#topbar-launch'), 'Stop game');
  assert.equal(await page.isDisabled('#topbar-launch'), false);
});
