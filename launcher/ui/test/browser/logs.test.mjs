import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startSuite, settled, clipboardWritten } from './harness.mjs';
import { replies } from './fixtures.mjs';

let suite;
before(async () => { suite = await startSuite(); });
after(async () => { await suite.close(); });

const emitLines = (page, lines) => page.evaluate((l) => window.__fake.emit('process-log', l), lines);
const nextFrame = (page) => page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
const rowIndices = (page) => page.$$eval('#log-rows .log-row', (rows) => rows.map((r) => Number(r.dataset.index)));

function lines(n, from = 0, category = 'recompile', level = 'info') {
  return Array.from({ length: n }, (_, i) => ({ source: 'stdout', text: `line ${from + i}`, category, level }));
}

test('a 10,000-line batch keeps the newest 8,000; a later batch drops rows from the top', async () => {
  const { page, errors } = await suite.open({ replies: replies() });
  await settled(page);
  await page.click('#tab-Logs');
  assert.equal(await page.textContent('#log-empty'), 'No logs yet. Recompile or start the game.');
  assert.equal(await page.isDisabled('#copy-logs-btn'), true);
  assert.equal(await page.isDisabled('#clear-logs-btn'), true);
  await emitLines(page, lines(10000));
  await nextFrame(page);
  const shown = await rowIndices(page);
  assert.equal(shown.length, 8000);
  assert.equal(shown[0], 2000);
  assert.equal(shown.at(-1), 9999);
  assert.equal(await page.textContent('#log-count-all'), '8000');
  assert.equal(await page.textContent('#log-count-recompile'), '8000');
  assert.equal(await page.isHidden('#log-empty'), true);
  // Auto-scroll keeps the end in view.
  assert.ok(await page.$eval('#log-console', (c) => c.scrollHeight - c.scrollTop - c.clientHeight <= 2));
  await emitLines(page, lines(15, 10000, 'game', 'warn'));
  await emitLines(page, lines(5, 10015, 'launcher', 'error'));
  await nextFrame(page);
  const after20 = await rowIndices(page);
  assert.equal(after20.length, 8000);
  assert.equal(after20[0], 2020);
  assert.equal(after20.at(-1), 10019);
  assert.equal(await page.textContent('#log-count-problems'), '20');
  assert.equal(await page.textContent('#log-count-game'), '15');
  assert.equal(await page.locator('.log-row[data-level="error"] .log-severity[aria-label="Error"]').count(), 5);
  // Clear: indices run on, counts start again.
  await page.click('#clear-logs-btn');
  assert.equal(await page.textContent('#log-count-all'), '0');
  await emitLines(page, lines(1, 0, 'game'));
  await nextFrame(page);
  assert.deepEqual(await rowIndices(page), [10020]);
  assert.equal(await page.textContent('#log-count-game'), '1');
  assert.deepEqual(errors, []);
});

test('search is literal, ignores case and marks the matches; copy takes what the filter shows', async () => {
  const { page } = await suite.open({ replies: replies() });
  await settled(page);
  await emitLines(page, [
    { source: 'stdout', text: 'PROGRESS 3/7 ghidra: (a+b)*[c] found', category: 'recompile', level: 'info' },
    { source: 'stderr', text: 'texture (A+B)*[C] missing', category: 'game', level: 'warn' },
    { source: 'stdout', text: 'abc+bc c', category: 'game', level: 'info' },
    { source: 'launcher', text: 'Manhunt closed', category: 'launcher', level: 'info' },
  ]);
  // Lines that came while another page was shown are there when Logs opens.
  await page.click('#tab-Logs');
  assert.equal((await rowIndices(page)).length, 4);
  await page.fill('#log-search', '(a+b)*[c]');
  assert.deepEqual(await rowIndices(page), [0, 1]);
  assert.deepEqual(await page.$$eval('#log-rows mark', (ms) => ms.map((m) => m.textContent)), ['(a+b)*[c]', '(A+B)*[C]']);
  await page.click('[data-log-filter="game"]');
  assert.deepEqual(await rowIndices(page), [1]);
  await page.click('#copy-logs-btn');
  await clipboardWritten(page, 1);
  const copied = await page.evaluate(() => navigator.clipboard.readText());
  assert.match(copied, /^\[\d\d:\d\d:\d\d\] \[game\] texture \(A\+B\)\*\[C\] missing\n$/);
  assert.equal(await page.textContent('#copy-logs-btn'), 'Copied');
  await page.click('[data-log-filter="problems"]');
  await page.fill('#log-search', 'closed');
  assert.equal(await page.textContent('#log-empty'), 'No lines match.');
  assert.equal(await page.isDisabled('#copy-logs-btn'), true);
  // Leaving and coming back keeps filter, search and lines.
  await page.click('#tab-Play');
  await page.click('#tab-Logs');
  assert.equal(await page.inputValue('#log-search'), 'closed');
  assert.equal(await page.getAttribute('[data-log-filter="problems"]', 'aria-checked'), 'true');
  await page.click('[data-log-filter="all"]');
  assert.deepEqual(await rowIndices(page), [3]);
});

test('scrolling back shows Jump to latest; it returns to the end without turning auto-scroll on', async () => {
  const { page } = await suite.open({ replies: replies() });
  await settled(page);
  await page.click('#tab-Logs');
  await emitLines(page, lines(300));
  await nextFrame(page);
  await page.click('#autoscroll-logs');
  assert.equal(await page.isChecked('#autoscroll-logs'), false);
  await page.$eval('#log-console', (c) => { c.scrollTop = 0; c.dispatchEvent(new Event('scroll')); });
  await page.waitForSelector('#jump-latest:not([hidden])');
  await emitLines(page, lines(10, 300));
  await nextFrame(page);
  assert.equal(await page.$eval('#log-console', (c) => c.scrollTop), 0);
  await page.click('#jump-latest');
  await page.waitForFunction(() => {
    const c = document.getElementById('log-console');
    return c.scrollHeight - c.scrollTop - c.clientHeight <= 2 && document.getElementById('jump-latest').hidden;
  });
  assert.equal(await page.isChecked('#autoscroll-logs'), false);
});
