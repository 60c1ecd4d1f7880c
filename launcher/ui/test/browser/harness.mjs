// Browser test harness: builds the page once, serves it on 127.0.0.1 and
// drives Debian's chromium through playwright-core with a fake host.
import { createServer } from 'node:http';
import { mkdtemp, readFile, rm, mkdir } from 'node:fs/promises';
import { existsSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';
import { chromium } from 'playwright-core';
import { installFakeHost } from './fake-backend.js';

const here = path.dirname(fileURLToPath(import.meta.url));
const UI_ROOT = path.resolve(here, '../..');
export const ARTIFACTS = path.resolve(here, '../../test-artifacts');

export const MIN_SIZE = { width: 820, height: 560 };
export const DEFAULT_SIZE = { width: 1040, height: 700 };

const TYPES = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css', '.woff2': 'font/woff2' };

function findOnPath(name) {
  for (const dir of (process.env.PATH ?? '').split(path.delimiter)) {
    const candidate = path.join(dir, name);
    if (dir && existsSync(candidate)) return candidate;
  }
  throw new Error(`${name} is not on PATH`);
}

function serve(root) {
  const server = createServer(async (req, res) => {
    const url = new URL(req.url, 'http://127.0.0.1');
    if (url.pathname === '/favicon.ico') {
      res.writeHead(204).end();
      return;
    }
    const rel = url.pathname === '/' ? 'index.html' : decodeURIComponent(url.pathname.slice(1));
    const file = path.resolve(root, rel);
    if (!file.startsWith(root + path.sep)) {
      res.writeHead(403).end();
      return;
    }
    try {
      const body = await readFile(file);
      res.writeHead(200, {
        'content-type': TYPES[path.extname(file)] ?? 'application/octet-stream',
        // The launcher's own policy: no inline script, styles from the page's origin.
        'content-security-policy': "default-src 'self'; style-src 'self' 'unsafe-inline'",
      });
      res.end(body);
    } catch {
      res.writeHead(404).end();
    }
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server)));
}

/** One browser and server for a test file; `uiRoot` builds the page of another checkout (benchmarks). */
export async function startSuite({ uiRoot = UI_ROOT } = {}) {
  const dist = await mkdtemp(path.join(os.tmpdir(), 'osprey-ui-'));
  const { build } = await import(pathToFileURL(path.join(uiRoot, 'build.mjs')).href);
  await build(dist);
  const server = await serve(dist);
  const origin = `http://127.0.0.1:${server.address().port}`;
  // Playwright gives every launch a fresh --user-data-dir of its own.
  const browser = await chromium.launch({
    executablePath: findOnPath('chromium'),
    headless: true,
    chromiumSandbox: typeof process.getuid === 'function' && process.getuid() !== 0,
    args: [
      '--headless', '--disable-gpu', '--disable-quic', '--no-first-run',
      '--disable-background-networking', '--disable-component-update', '--disable-sync',
    ],
  });
  await mkdir(ARTIFACTS, { recursive: true });
  const suite = {
    origin,
    browser,
    /** A fresh page with the fake host; `clock` installs a fixed clock first. */
    async open(fakeConfig, { size = DEFAULT_SIZE, clock = null, context = null, goto = true } = {}) {
      const ctx = context ?? (await browser.newContext({ viewport: size }));
      await ctx.grantPermissions(['clipboard-read', 'clipboard-write'], { origin });
      const page = await ctx.newPage();
      const errors = [];
      page.on('pageerror', (e) => errors.push(e));
      page.on('console', (m) => { if (m.type() === 'error') errors.push(new Error(m.text())); });
      if (clock !== null) await page.clock.install({ time: clock });
      await page.addInitScript(installFakeHost, fakeConfig);
      if (goto) await page.goto(`${origin}/index.html`);
      return { page, context: ctx, errors };
    },
    async close() {
      await browser.close();
      await new Promise((resolve) => server.close(resolve));
      await rm(dist, { recursive: true, force: true });
    },
  };
  return suite;
}

/** Waits until the start-up sequence has asked for the checks and rendered. */
export async function settled(page) {
  await page.waitForFunction(() => window.__fake.callsOf('system_checks').length > 0 || window.__fake.callsOf('list_memcards').length > 0);
  await page.waitForFunction(() => window.__fake.callsOf('list_memcards').length > 0);
}

/** Waits until `count` clipboard writes have finished (and the page's reaction, a microtask later). */
export async function clipboardWritten(page, count) {
  await page.waitForFunction((n) => window.__fake.clipboardWrites >= n, count);
}

export const calls = (page, cmd) => page.evaluate((c) => window.__fake.callsOf(c), cmd);
