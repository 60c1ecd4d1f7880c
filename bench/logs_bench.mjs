#!/usr/bin/env node
// Measures the launcher's Logs console in a browser, through the fake launcher
// host, beside a plain <pre> that holds the same newest 8,000 lines as text and
// is rewritten once per frame (the yardstick):
//
//   flood    FLOOD lines in batches of 256 (the back end's batch size), spread
//            evenly over FLOOD_MS, with the Logs page shown. Each batch is sent
//            as a script of its own, as the host sends its events. Prints the
//            longest wait of a task that arrived during the flood (the longest
//            gap between the ticks of a message loop in the page), the longest
//            task and animation frame the browser reports (it reports those
//            over 50 ms), and when the newest and all kept lines were on screen.
//   open     10,000 lines arrive while the Play page is shown, then Logs is opened
//            five times: the time from the click to the next painted frame.
//   steady   LINES lines, one batch per frame: how long each batch blocks the
//            page (its event plus the render it causes), and the page's memory.
//
// With --against REV the same cases run on the page of git revision REV too
// (built from a scratch copy of its launcher/ui), printed beside this tree's.
// --cpu-slowdown N runs the pages N times slower (a slower PC).
//
// Usage: node bench/logs_bench.mjs [--against REV] [--flood N] [--flood-ms MS]
//                                  [--lines N] [--cpu-slowdown N]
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
    'cpu-slowdown': { type: 'string', default: '1' },
  },
});
const BATCH = 256;
const KEPT = 8000;
const FLOOD = Number(opts.flood);
const FLOOD_MS = Number(opts['flood-ms']);
const STEADY = Number(opts.lines);
const SLOWDOWN = Number(opts['cpu-slowdown']);
const OPEN_LINES = 10_000;
const OPENS = 5;
const CHECKPOINTS = [10_000, 25_000, 50_000, 75_000, 100_000].filter((n) => n <= STEADY);

const repo = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');

// One line of the measured output, in node and in the page.
function line(i) {
  return {
    source: i % 7 === 0 ? 'stderr' : 'stdout',
    text: `[osprey] recompile: function ${i.toString(16).padStart(8, '0')} emitted to out/func_${i}.cpp (${i % 97} instructions)`,
    category: i % 5 === 0 ? 'game' : 'recompile',
    level: i % 50 === 0 ? 'warn' : i % 333 === 0 ? 'error' : 'info',
  };
}

function batchesOf(total, size) {
  const out = [];
  for (let sent = 0; sent < total; sent += size) {
    out.push(Array.from({ length: Math.min(size, total - sent) }, (_, k) => line(sent + k)));
  }
  return out;
}

// Installed in every page: the two ways of taking a batch (the console, or the
// yardstick) and a wait for the end of the next painted frame.
function installBench(kept) {
  let pre = null;
  let lines = [];
  const usePre = () => {
    document.body.innerHTML = '<pre id="plain" style="height:500px;overflow:auto;margin:0"></pre>';
    pre = document.getElementById('plain');
  };
  const showPre = () => {
    pre.textContent = lines.map((l) => `${l.text}\n`).join('');
    pre.scrollTop = pre.scrollHeight;
  };
  let prePending = false;
  const deliver = (batch) => {
    if (!pre) {
      window.__fake.emit('process-log', batch);
      return;
    }
    lines = lines.concat(structuredClone(batch)).slice(-kept);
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
  const frame = () => new Promise((resolve) => requestAnimationFrame(resolve));
  window.__bench = { batches: window.__benchBatches, usePre, showPre, deliver, painted, frame };
}

// Meanwhile a message loop ticks, each tick posting the next: the longest gap
// between two ticks is the longest that a task arriving then had to wait.
function startFlood(plain) {
  const b = window.__bench;
  if (plain) b.usePre();
  const flood = { gap: 0, longtask: 0, 'long-animation-frame': 0, t0: performance.now(), fed: 0, done: false };
  let lastTick = flood.t0;
  const channel = new MessageChannel();
  channel.port1.onmessage = () => {
    const now = performance.now();
    flood.gap = Math.max(flood.gap, now - lastTick);
    lastTick = now;
    if (!flood.done) channel.port2.postMessage(null);
  };
  channel.port2.postMessage(null);
  flood.observers = ['longtask', 'long-animation-frame'].map((type) => {
    const take = (entries) => {
      for (const e of entries) flood[type] = Math.max(flood[type], e.duration);
    };
    const observer = new PerformanceObserver((list) => take(list.getEntries()));
    observer.observe({ type });
    return () => {
      take(observer.takeRecords());
      observer.disconnect();
    };
  });
  window.__floodBatch = (batch) => {
    b.deliver(batch);
    flood.fed = performance.now() - flood.t0;
  };
  window.__flood = flood;
}

async function finishFlood({ plain, kept }) {
  const b = window.__bench;
  const flood = window.__flood;
  await b.painted();
  const newest = performance.now() - flood.t0;
  flood.done = true;
  const rowCount = () => document.querySelectorAll('#log-rows .log-row').length;
  for (let frames = 0; !plain && rowCount() < kept && frames < 600; frames++) await b.painted();
  const all = performance.now() - flood.t0;
  for (const stop of flood.observers) stop();
  return {
    gap: flood.gap, task: flood.longtask, frame: flood['long-animation-frame'], fed: flood.fed, newest,
    all: plain ? null : all, rows: plain ? null : rowCount(),
  };
}

const sleep = (t) => new Promise((r) => setTimeout(r, t));

/** Sends the flood's batches from outside the page, each at its time and as a script of its own. */
async function flood(page, cdp, plain) {
  const scripts = batchesOf(FLOOD, BATCH).map((batch) => `window.__floodBatch(${JSON.stringify(batch)})`);
  await page.evaluate(startFlood, plain);
  const period = FLOOD_MS / scripts.length;
  const start = performance.now();
  const sent = [];
  while (sent.length < scripts.length) {
    const due = Math.min(scripts.length, Math.floor((performance.now() - start) / period) + 1);
    while (sent.length < due) sent.push(cdp.send('Runtime.evaluate', { expression: scripts[sent.length] }));
    await sleep(1);
  }
  await Promise.all(sent);
  return page.evaluate(finishFlood, { plain, kept: Math.min(FLOOD, KEPT) });
}

async function openCase({ lines, size, opens, plain }) {
  const b = window.__bench;
  const times = [];
  if (plain) b.usePre();
  for (const batch of b.batches(lines, size)) b.deliver(batch);
  for (let i = 0; i < opens; i++) {
    if (plain) document.getElementById('plain').textContent = '';
    else document.getElementById('tab-Play').click();
    await b.painted();
    const t0 = performance.now();
    if (plain) b.showPre();
    else document.getElementById('tab-Logs').click();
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
  await page.evaluate(`window.__benchBatches = ((line) => ${batchesOf})(${line});`);
  await page.evaluate(installBench, KEPT);
  if (logs) await page.click('#tab-Logs');
  const cdp = await context.newCDPSession(page);
  if (SLOWDOWN !== 1) await cdp.send('Emulation.setCPUThrottlingRate', { rate: SLOWDOWN });
  return { page, context, cdp };
}

async function measure(suite, plain) {
  const result = {};
  {
    const { page, context, cdp } = await openPage(suite, { logs: true });
    result.flood = await flood(page, cdp, plain);
    await context.close();
  }
  {
    const { page, context } = await openPage(suite, { logs: false });
    result.open = await page.evaluate(openCase, { lines: OPEN_LINES, size: BATCH, opens: OPENS, plain });
    await context.close();
  }
  {
    const { page, context, cdp } = await openPage(suite, { logs: true });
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
const reported = (v) => (v > 0 ? ms(v) : 'none > 50 ms');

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
  const slower = SLOWDOWN !== 1 ? `, CPU ${SLOWDOWN} times slower` : '';
  table(`Flood: ${FLOOD} lines in batches of ${BATCH} over ${FLOOD_MS} ms, Logs shown${slower}`, columns, [
    ['longest wait of a task', ...each((r) => ms(r.flood.gap))],
    ['longest task', ...each((r) => reported(r.flood.task))],
    ['longest animation frame', ...each((r) => reported(r.flood.frame))],
    ['last batch taken at', ...each((r) => ms(r.flood.fed))],
    ['newest line on screen at', ...each((r) => ms(r.flood.newest))],
    ['all kept lines on screen at', ...each((r) => ms(r.flood.all))],
    ['rows on screen then', ...each((r) => r.flood.rows ?? '-')],
  ]);
  table(`Open Logs holding ${OPEN_LINES} lines (${KEPT} kept), click to painted frame, ${OPENS} times${slower}`, columns, [
    ['median', ...each((r) => ms(sorted(r.open).p50))],
    ['max', ...each((r) => ms(sorted(r.open).max))],
  ]);
  table(`Steady: ${STEADY} lines, one batch of ${BATCH} per frame, blocking per batch${slower}`, columns, [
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
