#!/usr/bin/env node
// Measures the launcher's Logs console in a browser, through the fake launcher
// host, beside a plain <pre> that only appends the text (the yardstick):
//
//   flood    FLOOD lines in batches of 256 (the back end's batch size), spread
//            evenly over FLOOD_MS with the Logs page shown. Each batch is its own
//            task, as the host's events are. Prints the longest gap between the
//            ticks of a 4 ms timer in the page (how long a click would wait), the
//            longest animation frame, and when the last line was on screen.
//   open     10,000 lines arrive while the Play page is shown, then Logs is opened
//            (five times): the time from the click to the next painted frame.
//   steady   LINES lines, one batch per frame: how long each batch blocks the
//            page (its event plus the render it causes), and the page's memory.
//
// With --against REV the same cases run on the page of git revision REV too
// (built from a scratch copy of its launcher/ui), printed beside this tree's.
//
// Usage: node bench/logs_bench.mjs [--against REV] [--flood N] [--flood-ms MS] [--lines N]
//        (defaults: 200,000 flood lines in 1,000 ms, 100,000 steady lines)
// Needs: `npm ci` in launcher/ui and chromium on PATH.
import { execFileSync } from 'node:child_process';
import { mkdtemp, rm, symlink } from 'node:fs/promises';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { parseArgs } from 'node:util';
import { startSuite } from '../launcher/ui/test/browser/harness.mjs';
import { replies } from '../launcher/ui/test/browser/fixtures.mjs';

const { values: opts } = parseArgs({
  options: {
    against: { type: 'string' },
    flood: { type: 'string', default: '200000' },
    'flood-ms': { type: 'string', default: '1000' },
    lines: { type: 'string', default: '100000' },
  },
});
const BATCH = 256;
const FLOOD = Number(opts.flood);
const FLOOD_MS = Number(opts['flood-ms']);
const STEADY = Number(opts.lines);
const OPEN_LINES = 10_000;
const OPENS = 5;
const CHECKPOINTS = [10_000, 25_000, 50_000, 75_000, 100_000].filter((n) => n <= STEADY);

const repo = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');

// Installed in every page: the lines, the two ways of taking a batch, and a
// wait for the end of the next painted frame.
function installBench() {
  const line = (i) => ({
    source: i % 7 === 0 ? 'stderr' : 'stdout',
    text: `[osprey] recompile: function ${i.toString(16).padStart(8, '0')} emitted to out/func_${i}.cpp (${i % 97} instructions)`,
    category: i % 5 === 0 ? 'game' : 'recompile',
    level: i % 50 === 0 ? 'warn' : i % 333 === 0 ? 'error' : 'info',
  });
  const batches = (total, size) => {
    const out = [];
    for (let sent = 0; sent < total; sent += size) {
      out.push(Array.from({ length: Math.min(size, total - sent) }, (_, k) => line(sent + k)));
    }
    return out;
  };
  // The yardstick: a <pre> holding the same newest 8,000 lines as plain text,
  // rewritten once per frame.
  let pre = null;
  let kept = [];
  const usePre = () => {
    document.body.innerHTML = '<pre id="plain" style="height:500px;overflow:auto;margin:0"></pre>';
    pre = document.getElementById('plain');
  };
  const textOf = (lines) => lines.map((l) => `${l.text}\n`).join('');
  const showPre = () => {
    pre.textContent = textOf(kept);
    pre.scrollTop = pre.scrollHeight;
  };
  let prePending = false;
  const deliver = (batch) => {
    if (!pre) {
      window.__fake.emit('process-log', batch);
      return;
    }
    kept = kept.concat(structuredClone(batch)).slice(-8000);
    if (prePending) return;
    prePending = true;
    requestAnimationFrame(() => { prePending = false; showPre(); });
  };
  // A message posted from a frame callback runs after that frame is painted.
  const painted = () => new Promise((resolve) => requestAnimationFrame(() => {
    const channel = new MessageChannel();
    channel.port1.onmessage = () => resolve();
    channel.port2.postMessage(null);
  }));
  window.__bench = { batches, usePre, showPre, deliver, painted, frame: () => new Promise((r) => requestAnimationFrame(r)) };
}

async function floodCase({ total, ms, size, plain }) {
  const b = window.__bench;
  if (plain) b.usePre();
  const batches = b.batches(total, size);
  await b.painted();
  const period = ms / batches.length;
  let maxGap = 0;
  let lastTick = performance.now();
  const ticker = setInterval(() => {
    const now = performance.now();
    maxGap = Math.max(maxGap, now - lastTick);
    lastTick = now;
  }, 4);
  const frames = new PerformanceObserver(() => {});
  frames.observe({ type: 'long-animation-frame' });
  const t0 = performance.now();
  await new Promise((resolve) => {
    let left = batches.length;
    batches.forEach((batch, k) => setTimeout(() => {
      b.deliver(batch);
      if (--left === 0) resolve();
    }, k * period));
  });
  const fed = performance.now() - t0;
  await b.painted();
  await b.painted();
  const drawn = performance.now() - t0;
  clearInterval(ticker);
  const longest = frames.takeRecords().reduce((m, e) => Math.max(m, e.duration), 0);
  frames.disconnect();
  const rows = plain ? null : document.querySelectorAll('#log-rows .log-row').length;
  return { maxGap, longest, fed, drawn, rows };
}

async function openCase({ lines, opens, plain }) {
  const b = window.__bench;
  const times = [];
  if (plain) b.usePre();
  for (const batch of b.batches(lines, 256)) b.deliver(batch);
  if (plain) {
    for (let i = 0; i < opens; i++) {
      document.getElementById('plain').textContent = '';
      await b.painted();
      const t0 = performance.now();
      b.showPre();
      await b.painted();
      times.push(performance.now() - t0);
    }
    return times;
  }
  for (let i = 0; i < opens; i++) {
    document.getElementById('tab-Play').click();
    await b.painted();
    const t0 = performance.now();
    document.getElementById('tab-Logs').click();
    await b.painted();
    times.push(performance.now() - t0);
  }
  return times;
}

// One batch per frame, each timed from its event to the end of the render it caused.
async function steadyCase({ total, size, checkpoints, plain }) {
  const b = window.__bench;
  if (plain) b.usePre();
  const times = [];
  let sent = 0;
  while (sent < total) {
    const count = Math.min(size, total - sent);
    const [batch] = b.batches(count, count);
    await b.frame();
    let renderStart = 0;
    let renderEnd = 0;
    // Frame callbacks run in the order they were asked for: this one runs just
    // before the page's render, the one asked for after the event just after it.
    requestAnimationFrame(() => { renderStart = performance.now(); });
    const t0 = performance.now();
    b.deliver(batch);
    const handler = performance.now() - t0;
    await new Promise((resolve) => requestAnimationFrame(() => { renderEnd = performance.now(); resolve(); }));
    times.push(handler + (renderEnd - renderStart));
    const before = sent;
    sent += count;
    const crossed = checkpoints.find((c) => before < c && sent >= c);
    if (crossed !== undefined) await window.__benchMark(sent);
  }
  return times;
}

async function openPage(suite, { logs }) {
  const { page, context } = await suite.open({ replies: replies() });
  await page.waitForFunction(() => window.__fake.callsOf('list_memcards').length > 0);
  await page.evaluate(installBench);
  if (logs) await page.click('#tab-Logs');
  return { page, context };
}

async function measure(suite, plain) {
  const result = {};
  {
    const { page, context } = await openPage(suite, { logs: true });
    result.flood = await page.evaluate(floodCase, { total: FLOOD, ms: FLOOD_MS, size: BATCH, plain });
    await context.close();
  }
  {
    const { page, context } = await openPage(suite, { logs: false });
    result.open = await page.evaluate(openCase, { lines: OPEN_LINES, opens: OPENS, plain });
    await context.close();
  }
  {
    const { page, context } = await openPage(suite, { logs: true });
    const cdp = await context.newCDPSession(page);
    await cdp.send('Performance.enable');
    result.memory = [];
    await page.exposeFunction('__benchMark', async (lines) => {
      await cdp.send('HeapProfiler.collectGarbage');
      const { metrics } = await cdp.send('Performance.getMetrics');
      const get = (name) => metrics.find((m) => m.name === name)?.value ?? 0;
      result.memory.push({ lines, heapMiB: get('JSHeapUsedSize') / 2 ** 20, nodes: get('Nodes') });
    });
    result.steady = await page.evaluate(steadyCase, { total: STEADY, size: BATCH, checkpoints: CHECKPOINTS, plain });
    await context.close();
  }
  return result;
}

async function withSuite(options, fn) {
  const suite = await startSuite(options);
  try {
    return await fn(suite);
  } finally {
    await suite.close();
  }
}

/** The launcher/ui folder of a revision, in a scratch copy that uses this tree's node_modules. */
async function checkout(rev) {
  const dir = await mkdtemp(path.join(os.tmpdir(), 'osprey-ui-rev-'));
  const tar = execFileSync('git', ['archive', '--format=tar', rev, 'launcher/ui'], { cwd: repo, maxBuffer: 1 << 30 });
  execFileSync('tar', ['-x', '-C', dir], { input: tar });
  const ui = path.join(dir, 'launcher', 'ui');
  await symlink(path.join(repo, 'launcher', 'ui', 'node_modules'), path.join(ui, 'node_modules'), 'dir');
  return { ui, remove: () => rm(dir, { recursive: true, force: true }) };
}

function sorted(times) {
  const s = [...times].sort((a, b) => a - b);
  const at = (q) => s[Math.min(s.length - 1, Math.floor(q * s.length))];
  return { mean: times.reduce((t, x) => t + x, 0) / times.length, p50: at(0.5), p95: at(0.95), max: s.at(-1) };
}

const ms = (v) => (v === null || v === undefined ? '-' : `${v.toFixed(1)} ms`);

function table(title, columns, rows) {
  console.log(`\n${title}`);
  const width = Math.max(...rows.map(([label]) => label.length));
  console.log(`  ${''.padEnd(width)}  ${columns.map((c) => c.padStart(14)).join('')}`);
  for (const [label, ...cells] of rows) {
    console.log(`  ${label.padEnd(width)}  ${cells.map((c) => String(c).padStart(14)).join('')}`);
  }
}

function report(columns, results) {
  const each = (fn) => results.map(fn);
  table(`Flood: ${FLOOD} lines in batches of ${BATCH} over ${FLOOD_MS} ms, Logs shown`, columns, [
    ['longest gap of a 4 ms timer', ...each((r) => ms(r.flood.maxGap))],
    ['longest animation frame', ...each((r) => (r.flood.longest ? ms(r.flood.longest) : 'none > 50 ms'))],
    ['last batch delivered at', ...each((r) => ms(r.flood.fed))],
    ['last line on screen at', ...each((r) => ms(r.flood.drawn))],
    ['rows on screen', ...each((r) => r.flood.rows ?? '-')],
  ]);
  table(`Open Logs holding ${OPEN_LINES} lines (8,000 kept), click to painted frame, ${OPENS} times`, columns, [
    ['median', ...each((r) => ms(sorted(r.open).p50))],
    ['max', ...each((r) => ms(sorted(r.open).max))],
  ]);
  table(`Steady: ${STEADY} lines, one batch of ${BATCH} per frame, blocking per batch`, columns, [
    ['mean', ...each((r) => ms(sorted(r.steady).mean))],
    ['p95', ...each((r) => ms(sorted(r.steady).p95))],
    ['max', ...each((r) => ms(sorted(r.steady).max))],
    ['batches over 16 ms', ...each((r) => r.steady.filter((t) => t > 16).length)],
    ...results[0].memory.flatMap((m, i) => [
      [`JS heap at ${m.lines} lines`, ...each((r) => `${r.memory[i].heapMiB.toFixed(1)} MiB`)],
      [`DOM nodes at ${m.lines} lines`, ...each((r) => r.memory[i].nodes)],
    ]),
  ]);
}

const columns = [];
const results = [];
if (opts.against) {
  const base = await checkout(opts.against);
  try {
    results.push(await withSuite({ uiRoot: base.ui }, (suite) => measure(suite, false)));
    columns.push(opts.against);
  } finally {
    await base.remove();
  }
}
await withSuite({}, async (suite) => {
  results.push(await measure(suite, false));
  columns.push('this tree');
  results.push(await measure(suite, true));
  columns.push('plain <pre>');
});
report(columns, results);
