// Long unbroken texts (a disc title, a version, a save name) wrap inside the
// page column instead of running off the window's edge.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import path from 'node:path';
import { startSuite, settled, ARTIFACTS, MIN_SIZE } from './harness.mjs';
import { replies, supportedDisc } from './fixtures.mjs';

let suite;
before(async () => { suite = await startSuite(); });
after(async () => { await suite.close(); });

const TITLE = `Manhunt${'X'.repeat(200)}`;
const VERSION = `1.02${'9'.repeat(120)}`;
const SAVE = `BASLUS-20827${'M'.repeat(200)}`;

function longTexts() {
  const r = replies({ inspect_iso: { ...supportedDisc(), version: VERSION, game: { title: TITLE, region: 'USA', serial: 'SLUS_208.27' } } });
  r.list_memcards = { ...r.list_memcards, saves: [{ name: SAVE, files: 3, bytes: 58368, modified: 1766300000000 }] };
  return r;
}

// For each element of the selector: whether it and its text stay inside the
// page column (text that overflows its box makes the box scroll wider).
function insideColumn(page, selector) {
  return page.$$eval(selector, (elements) => {
    const column = document.querySelector('.page');
    const right = column.getBoundingClientRect().right - parseFloat(getComputedStyle(column).paddingRight);
    return elements.map((el) => ({
      text: el.textContent.slice(0, 20),
      inside: el.getBoundingClientRect().right <= right + 0.5 && el.scrollWidth <= el.clientWidth + 1,
    }));
  });
}

test('the header line, the facts bar and the save titles wrap long unbroken texts', async () => {
  const { page, errors } = await suite.open({ replies: longTexts() }, { size: MIN_SIZE });
  await settled(page);
  await page.waitForFunction((title) => document.getElementById('topbar-meta').textContent.includes(title), TITLE);
  assert.match(await page.textContent('#topbar-meta'), new RegExp(`v${VERSION}$`));
  for (const selector of ['#topbar-meta', '.fact-item']) {
    for (const item of await insideColumn(page, selector)) assert.ok(item.inside, `${selector} "${item.text}…" runs off the page`);
  }
  await page.evaluate(() => document.fonts.ready);
  await page.screenshot({ path: path.join(ARTIFACTS, 'wrapping-play-min.png') });

  await page.click('#tab-Saves');
  await page.waitForSelector('.save-row .runtime-name');
  assert.equal(await page.textContent('.save-row .runtime-name'), SAVE);
  for (const selector of ['.runtime-title', '.runtime-name']) {
    for (const item of await insideColumn(page, selector)) assert.ok(item.inside, `${selector} "${item.text}…" runs off the page`);
  }
  // Nothing needs the canvas to scroll sideways.
  assert.equal(await page.$eval('#canvas', (c) => c.scrollWidth <= c.clientWidth), true);
  await page.screenshot({ path: path.join(ARTIFACTS, 'wrapping-saves-min.png') });
  assert.deepEqual(errors, []);
});
