// Screenshots of every page at the minimum and the default window size, kept
// under test-artifacts/ for people to look at.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import path from 'node:path';
import { startSuite, settled, ARTIFACTS, MIN_SIZE, DEFAULT_SIZE } from './harness.mjs';
import { replies, checks, idleStatus } from './fixtures.mjs';

let suite;
before(async () => { suite = await startSuite(); });
after(async () => { await suite.close(); });

const SIZES = { min: MIN_SIZE, default: DEFAULT_SIZE };

function fixture() {
  return replies({
    system_checks: checks({ built: true, failing: { space: { state: 'warn', detail: '38 GB free on C:, 40 GB recommended' } } }),
  });
}

async function shoot(page, name, sizeName) {
  await page.evaluate(() => document.fonts.ready);
  await page.screenshot({ path: path.join(ARTIFACTS, `${name}-${sizeName}.png`) });
}

for (const [sizeName, size] of Object.entries(SIZES)) {
  test(`every page at the ${sizeName} window size`, async () => {
    const { page, errors } = await suite.open({ replies: fixture() }, { size });
    await settled(page);
    await page.evaluate(() => window.__fake.emit('process-log', [
      { source: 'stdout', text: 'PROGRESS 1/7 extract: 1450 files', category: 'recompile', level: 'info' },
      { source: 'stderr', text: 'warning: function 0x00123450 overlaps the previous one', category: 'recompile', level: 'warn' },
      { source: 'stderr', text: 'error: cmake exited with exit code: 1', category: 'recompile', level: 'error' },
      { source: 'launcher', text: 'Recompile failed (exit code 1)', category: 'launcher', level: 'error' },
    ]));
    // Archivo must be the face in use, not a fallback.
    assert.equal(await page.evaluate(() => document.fonts.check('700 16px Archivo')), true);
    await page.waitForFunction(() => [...document.fonts].some((f) => f.family.replace(/"/g, '') === 'Archivo' && f.status === 'loaded'));
    await shoot(page, 'play', sizeName);
    for (const tab of ['Settings', 'Saves', 'System', 'Logs']) {
      await page.click(`#tab-${tab}`);
      await page.waitForTimeout(60);
      await shoot(page, tab.toLowerCase(), sizeName);
    }
    await page.click('#tab-Settings');
    await page.click('#category-graphics');
    await shoot(page, 'settings-graphics', sizeName);
    await page.click('#category-launcher');
    await page.click('[data-action="open-palette"]');
    await page.waitForTimeout(250);
    await shoot(page, 'palette', sizeName);
    await page.keyboard.press('Escape');
    // The closed drawer slides out: the next picture is taken once it is gone.
    await page.waitForFunction(() => getComputedStyle(document.getElementById('palette-drawer')).visibility === 'hidden');
    await page.click('#tab-Play');
    await page.evaluate((s) => window.__fake.emit('process-status', s), {
      ...idleStatus(), kind: 'recompile', active: true, message: 'Step 3 of 7 · Find functions with Ghidra',
      step: 'ghidra', done: 3, total: 7, detail: 'analyzeHeadless: 41,220 functions so far', startedAt: Date.now() - 83000,
    });
    await shoot(page, 'play-recompiling', sizeName);
    assert.deepEqual(errors, []);
  });
}

test('the guided setup of a first start', async () => {
  const r = replies({ system_checks: checks({ built: false, failing: { ghidra: { detail: 'Ghidra 11.x was not found' } } }) });
  r.bootstrap.config.paths.iso = '';
  const { page } = await suite.open({ replies: r }, { size: DEFAULT_SIZE });
  await settled(page);
  await shoot(page, 'play-setup', 'default');
  await page.setViewportSize(MIN_SIZE);
  await shoot(page, 'play-setup', 'min');
});
