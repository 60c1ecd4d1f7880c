import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { startSuite, settled, clipboardWritten } from './harness.mjs';
import { replies } from './fixtures.mjs';

let suite;
before(async () => { suite = await startSuite(); });
after(async () => { await suite.close(); });

/** A fresh page, started up, with the Logs page shown. */
async function openConsole() {
  const opened = await suite.open({ replies: replies() });
  await settled(opened.page);
  await opened.page.click('#tab-Logs');
  return opened;
}

const emitLines = (page, lines) => page.evaluate((l) => window.__fake.emit('process-log', l), lines);
const nextFrame = (page) => page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
const rowIndices = (page) => page.$$eval('#log-rows .log-row', (rows) => rows.map((r) => Number(r.dataset.index)));

function lines(n, from = 0, category = 'recompile', level = 'info') {
  return Array.from({ length: n }, (_, i) => ({ source: 'stdout', text: `line ${from + i}`, category, level }));
}

// Lines of every category and level: line i is of CATEGORIES[i % 3], warns when
// i % 7 is 0 and fails when i % 11 is 0.
const CATEGORIES = ['recompile', 'game', 'launcher'];
const mixedLevel = (i) => (i % 11 === 0 ? 'error' : i % 7 === 0 ? 'warn' : 'info');
function mixed(n, from = 0) {
  return Array.from({ length: n }, (_, k) => {
    const i = from + k;
    return { source: 'stderr', text: `mixed ${i}`, category: CATEGORIES[i % 3], level: mixedLevel(i) };
  });
}

/** The pill counts of the mixed lines with these running indices. */
function mixedCounts(indices) {
  const counts = { all: indices.length, recompile: 0, game: 0, launcher: 0, problems: 0 };
  for (const i of indices) {
    counts[CATEGORIES[i % 3]] += 1;
    if (mixedLevel(i) !== 'info') counts.problems += 1;
  }
  return counts;
}

const range = (from, to) => Array.from({ length: to - from }, (_, k) => from + k);

/** Sends each batch as a task of its own, as the host's events come; resolves when all are in. */
const emitFlood = (page, batches) => page.evaluate((all) => new Promise((resolve) => {
  let left = all.length;
  for (const batch of all) {
    setTimeout(() => {
      window.__fake.emit('process-log', batch);
      left -= 1;
      if (left === 0) resolve();
    }, 0);
  }
}), batches);

/** Emits lines in one task and gives the row indices after the frame that follows, whose render runs first. */
const emitAndTakeFrame = (page, batch) => page.evaluate((lines) => {
  window.__fake.emit('process-log', lines);
  return new Promise((resolve) => requestAnimationFrame(() => {
    resolve([...document.querySelectorAll('#log-rows .log-row')].map((r) => Number(r.dataset.index)));
  }));
}, batch);

const floodOf = (count, size, make) => Array.from({ length: count }, (_, b) => make(size, b * size));

/** Waits until the console's rows have not changed for three frames. */
const consoleSettled = (page) => page.evaluate(() => new Promise((resolve) => {
  let quiet = 0;
  const observer = new MutationObserver(() => { quiet = 0; });
  observer.observe(document.getElementById('log-rows'), { childList: true, subtree: true });
  const frame = () => requestAnimationFrame(() => {
    quiet += 1;
    if (quiet < 3) return frame();
    observer.disconnect();
    return resolve();
  });
  frame();
}));

async function pillCounts(page) {
  const counts = {};
  for (const f of ['all', 'recompile', 'game', 'launcher', 'problems']) counts[f] = Number(await page.textContent(`#log-count-${f}`));
  return counts;
}

/** Samples the console at every frame until stopped: its size and whether its rows and chunks are in order. */
const startSampling = (page) => page.evaluate(() => {
  const samples = [];
  const sample = () => {
    const chunks = [...document.querySelectorAll('#log-rows > .log-chunk')];
    const indices = [...document.querySelectorAll('#log-rows .log-row')].map((r) => Number(r.dataset.index));
    samples.push({
      rows: indices.length,
      ordered: indices.every((v, k) => k === 0 || v > indices[k - 1]),
      chunked: chunks.every((c) => c.childElementCount >= 1 && c.childElementCount <= 32),
    });
    if (!window.__stopSampling) requestAnimationFrame(sample);
  };
  window.__samples = samples;
  requestAnimationFrame(sample);
});
const stopSampling = (page) => page.evaluate(() => { window.__stopSampling = true; return window.__samples; });

test('a 10,000-line batch keeps the newest 8,000; a later batch drops rows from the top', async () => {
  const { page, errors } = await openConsole();
  assert.equal(await page.textContent('#log-empty'), 'No logs yet. Recompile or start the game.');
  assert.equal(await page.isDisabled('#copy-logs-btn'), true);
  assert.equal(await page.isDisabled('#clear-logs-btn'), true);
  await emitLines(page, lines(10000));
  await consoleSettled(page);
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
  const { page } = await openConsole();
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

test('a flood is taken batch by batch and drawn once per frame, never over 8,000 rows, all of them in the end', async () => {
  const { page, errors } = await openConsole();
  // Batches that come within one task are counted at once and drawn at the next frame.
  const sameTask = await page.evaluate((batches) => {
    for (const batch of batches) window.__fake.emit('process-log', batch);
    return { rows: document.querySelectorAll('#log-rows .log-row').length, all: document.getElementById('log-count-all').textContent };
  }, floodOf(4, 256, mixed));
  assert.deepEqual(sameTask, { rows: 0, all: '0' });
  await consoleSettled(page);
  assert.deepEqual(await rowIndices(page), range(0, 1024));

  await startSampling(page);
  await emitFlood(page, floodOf(120, 256, (n, from) => mixed(n, 1024 + from)));
  await consoleSettled(page);
  const samples = await stopSampling(page);
  const newest = 1024 + 120 * 256;
  assert.deepEqual(await rowIndices(page), range(newest - 8000, newest));
  assert.deepEqual(await pillCounts(page), mixedCounts(range(newest - 8000, newest)));
  assert.ok(samples.length > 2);
  assert.ok(samples.every((s) => s.rows <= 8000 && s.ordered && s.chunked), JSON.stringify(samples.filter((s) => s.rows > 8000 || !s.ordered || !s.chunked)));
  assert.ok(await page.$eval('#log-console', (c) => c.scrollHeight - c.scrollTop - c.clientHeight <= 2));
  assert.deepEqual(errors, []);
});

test('more lines than a frame takes show the newest at once and the older ones above them in the next frames', async () => {
  const { page } = await openConsole();
  await emitLines(page, lines(300));
  await consoleSettled(page);
  const first = await emitAndTakeFrame(page, mixed(5000, 300));
  assert.equal(first.at(-1), 5299);
  assert.ok(first.length < 5000, `${first.length} rows at once`);
  assert.deepEqual(first, range(5300 - first.length, 5300));
  assert.equal(await page.isHidden('#log-empty'), true);
  await consoleSettled(page);
  assert.deepEqual(await rowIndices(page), range(0, 5300));
  assert.equal(await page.locator('.log-row[data-level="error"] .log-severity[aria-label="Error"]').count(), range(300, 5300).filter((i) => mixedLevel(i) === 'error').length);
});

test('a console scrolled back keeps its place while more lines than a frame takes go in below, in order', async () => {
  const { page } = await openConsole();
  await emitLines(page, lines(3000));
  await consoleSettled(page);
  await page.click('#autoscroll-logs');
  await page.$eval('#log-console', (c) => { c.scrollTop = 0; c.dispatchEvent(new Event('scroll')); });
  const first = await emitAndTakeFrame(page, mixed(2500, 3000));
  assert.ok(first.length > 3000 && first.length < 5500, `${first.length} rows`);
  assert.deepEqual(first, range(0, first.length));
  assert.equal(await page.$eval('#log-console', (c) => c.scrollTop), 0);
  await consoleSettled(page);
  assert.deepEqual(await rowIndices(page), range(0, 5500));
  assert.equal(await page.$eval('#log-console', (c) => c.scrollTop), 0);
  // Lines that leave the buffer leave the screen; the rest still comes in order.
  await emitLines(page, mixed(6000, 5500));
  await consoleSettled(page);
  assert.deepEqual(await rowIndices(page), range(3500, 11500));
  assert.equal(await page.isVisible('#jump-latest'), true);
});

test('a flood while another page is shown is all there, with its counts, when Logs opens', async () => {
  const { page } = await suite.open({ replies: replies() });
  await settled(page);
  await emitFlood(page, floodOf(50, 256, mixed));
  assert.equal(await page.locator('#log-rows').count(), 0);
  await page.click('#tab-Logs');
  // Opening renders the whole buffer at once.
  const kept = range(50 * 256 - 8000, 50 * 256);
  assert.deepEqual(await rowIndices(page), kept);
  assert.deepEqual(await pillCounts(page), mixedCounts(kept));
  await page.click('[data-log-filter="problems"]');
  assert.deepEqual(await rowIndices(page), kept.filter((i) => mixedLevel(i) !== 'info'));
});

test('a flood under a filter and a search shows only the kept lines that pass, and every count', async () => {
  const { page } = await openConsole();
  await page.click('[data-log-filter="game"]');
  await page.fill('#log-search', 'MIXED 1');
  await emitFlood(page, floodOf(60, 256, mixed));
  await consoleSettled(page);
  const kept = range(60 * 256 - 8000, 60 * 256);
  assert.deepEqual(await rowIndices(page), kept.filter((i) => i % 3 === 1 && String(i).startsWith('1')));
  assert.deepEqual(await pillCounts(page), mixedCounts(kept));
  assert.equal(await page.$eval('#log-rows .log-row mark', (m) => m.textContent), 'mixed 1');
  // A search cleared right after more lines shows every kept game line at once.
  await emitFlood(page, floodOf(20, 256, (n, from) => mixed(n, 60 * 256 + from)));
  await page.fill('#log-search', '');
  const after = range(80 * 256 - 8000, 80 * 256);
  assert.deepEqual(await rowIndices(page), after.filter((i) => i % 3 === 1));
  assert.deepEqual(await pillCounts(page), mixedCounts(after));
});
