#!/usr/bin/env node
// Feeds the launcher's Logs console 100,000 lines in batches through the fake
// launcher host and prints how long each batch blocks the page (the event
// handler plus the render it schedules) and the page's memory, beside the same
// numbers for appending the lines to a plain <pre>.
//
// Usage: node bench/logs_bench.mjs [total-lines] [batch-size]
//        (default 100000 lines in batches of 256, the back end's batch size)
// Needs: `npm ci` in launcher/ui and chromium on PATH.
import { startSuite } from '../launcher/ui/test/browser/harness.mjs';
import { replies } from '../launcher/ui/test/browser/fixtures.mjs';

const total = Number(process.argv[2] ?? 100_000);
const batchSize = Number(process.argv[3] ?? 256);
const CHECKPOINTS = [10_000, 25_000, 50_000, 75_000, 100_000].filter((n) => n <= total);

// Runs inside the page: one measured loop over all batches.
async function feed({ total: n, batchSize: size, checkpoints, mode }) {
  const frame = () => new Promise((r) => requestAnimationFrame(r));
  const line = (i) => ({
    source: i % 7 === 0 ? 'stderr' : 'stdout',
    text: `[osprey] recompile: function ${i.toString(16).padStart(8, '0')} emitted to out/func_${i}.cpp (${i % 97} instructions)`,
    category: i % 5 === 0 ? 'game' : 'recompile',
    level: i % 50 === 0 ? 'warn' : i % 333 === 0 ? 'error' : 'info',
  });
  let pre = null;
  if (mode === 'pre') {
    document.body.innerHTML = '<pre id="plain" style="height:500px;overflow:auto;margin:0"></pre>';
    pre = document.getElementById('plain');
  }
  const times = [];
  let sent = 0;
  while (sent < n) {
    const count = Math.min(size, n - sent);
    const batch = Array.from({ length: count }, (_, k) => line(sent + k));
    await frame();
    let renderStart = 0;
    let renderEnd = 0;
    // Callbacks run in the order they were asked for: this one runs just before
    // the page's render, the one asked for after the event just after it.
    requestAnimationFrame(() => { renderStart = performance.now(); });
    const t0 = performance.now();
    if (mode === 'pre') {
      pre.append(batch.map((l) => `${l.text}\n`).join(''));
    } else {
      window.__fake.emit('process-log', batch);
    }
    const handler = performance.now() - t0;
    await new Promise((resolve) => requestAnimationFrame(() => {
      if (mode === 'pre') pre.scrollTop = pre.scrollHeight;
      renderEnd = performance.now();
      resolve();
    }));
    times.push(handler + (renderEnd - renderStart));
    const before = sent;
    sent += count;
    const crossed = checkpoints.find((c) => before < c && sent >= c);
    if (crossed !== undefined) await window.__benchMark(sent);
  }
  return times;
}

function summary(times) {
  const sorted = [...times].sort((a, b) => a - b);
  const at = (q) => sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];
  const mean = times.reduce((s, t) => s + t, 0) / times.length;
  const over = times.filter((t) => t > 16).length;
  return { mean, p50: at(0.5), p95: at(0.95), max: sorted.at(-1), over };
}

async function run(suite, mode) {
  const { page, context } = await suite.open({ replies: replies() });
  await page.waitForFunction(() => window.__fake.callsOf('list_memcards').length > 0);
  if (mode === 'console') await page.click('#tab-Logs');
  const cdp = await context.newCDPSession(page);
  await cdp.send('Performance.enable');
  const memory = [];
  await page.exposeFunction('__benchMark', async (lines) => {
    await cdp.send('HeapProfiler.collectGarbage');
    const { metrics } = await cdp.send('Performance.getMetrics');
    const get = (name) => metrics.find((m) => m.name === name)?.value ?? 0;
    memory.push({ lines, heapMiB: get('JSHeapUsedSize') / 2 ** 20, nodes: get('Nodes') });
  });
  const times = await page.evaluate(feed, { total, batchSize, checkpoints: CHECKPOINTS, mode });
  await context.close();
  return { times, memory };
}

function report(label, { times, memory }) {
  const s = summary(times);
  console.log(`\n${label}: ${times.length} batches of ${batchSize} lines`);
  console.log(`  blocking per batch (ms): mean ${s.mean.toFixed(2)}  p50 ${s.p50.toFixed(2)}  p95 ${s.p95.toFixed(2)}  max ${s.max.toFixed(2)}  over 16 ms: ${s.over}`);
  console.log('  lines fed   JS heap (MiB)   DOM nodes');
  for (const m of memory) {
    console.log(`  ${String(m.lines).padStart(9)}   ${m.heapMiB.toFixed(1).padStart(13)}   ${String(m.nodes).padStart(9)}`);
  }
}

const suite = await startSuite();
try {
  report('Logs console', await run(suite, 'console'));
  report('Plain <pre> append (yardstick)', await run(suite, 'pre'));
} finally {
  await suite.close();
}
