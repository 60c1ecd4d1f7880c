import { test } from 'node:test';
import assert from 'node:assert/strict';
import { shortGpuName, neededForTag, hardwareRows } from '../../src/pages/system.js';
import { progressPercent } from '../../src/pages/play.js';
import { autoScaleFor, readUiScale, storeUiScale, UI_SCALE_KEY } from '../../src/uiscale.js';

test('shortGpuName drops the maker and trade marks', () => {
  const cases = [
    ['Intel(R) UHD Graphics 770', 'UHD Graphics 770'],
    ['NVIDIA GeForce RTX 4070', 'GeForce RTX 4070'],
    ['AMD Radeon(TM) RX 6600', 'Radeon(TM) RX 6600'],
    ['amd Radeon RX 7900 XT (TM)', 'Radeon RX 7900 XT'],
    ['nvidia  Quadro(R) P1000', 'Quadro P1000'],
    ['Microsoft Basic Render Driver', 'Microsoft Basic Render Driver'],
  ];
  for (const [name, expected] of cases) assert.equal(shortGpuName(name), expected, name);
});

test('neededFor tags, with an empty tag for unknown values', () => {
  const cases = [['prepare', 'Needed to recompile'], ['run', 'Needed to play'], ['both', 'Needed to recompile and play'], ['toString', ''], ['', '']];
  for (const [value, expected] of cases) assert.equal(neededForTag(value), expected, value);
});

test('hardware rows show Detecting while pending and Not reported after', () => {
  const noAdapter = { gpu: null, vendorId: null, vramBytes: null, logicalCores: 8, os: 'Windows 10', driver: null };
  assert.deepEqual(hardwareRows(noAdapter, true).map((r) => r.value), ['Detecting…', 'Detecting…', 'Detecting…', '8 threads', 'Windows 10']);
  assert.deepEqual(hardwareRows(noAdapter, false).map((r) => r.value), ['Not reported', 'Not reported', 'Not reported', '8 threads', 'Windows 10']);
  assert.deepEqual(hardwareRows(null, false).map((r) => r.label), ['Graphics', 'Video memory', 'Driver', 'CPU', 'OS']);
  const full = { gpu: 'Intel(R) Arc A770', vramBytes: 17179869184, driver: '32.0', logicalCores: 12, os: 'Windows 11' };
  assert.deepEqual(hardwareRows(full, false).map((r) => r.value), ['Arc A770', '16 GiB', '32.0', '12 threads', 'Windows 11']);
});

test('progress is a rounded percentage only with a non-zero total', () => {
  const cases = [[{ done: 3, total: 7 }, 43], [{ done: 0, total: 1 }, 0], [{ done: null, total: 4 }, 0], [{ done: 5, total: 0 }, null], [{ done: 1, total: null }, null], [null, null]];
  for (const [status, expected] of cases) assert.equal(progressPercent(status), expected, JSON.stringify(status));
});

test('the automatic interface size follows the window and its limits', () => {
  const cases = [[1040, 700, 1, 1], [2560, 1440, 1, 1.5], [900, 560, 1, 0.85], [2080, 1400, 2, 1], [1300, 875, 1, 1.25], [0, 0, 0, 1]];
  for (const [w, h, f, expected] of cases) assert.equal(autoScaleFor(w, h, f), expected, `${w}x${h}@${f}`);
});

test('the stored interface size is one of the five values, else auto', () => {
  const storage = (value) => ({ getItem: (k) => (k === UI_SCALE_KEY ? value : null), setItem() {} });
  const cases = [['1.15', '1.15'], ['auto', 'auto'], ['1.5', 'auto'], [null, 'auto'], ['0.90', 'auto']];
  for (const [value, expected] of cases) assert.equal(readUiScale(storage(value)), expected, String(value));
  const broken = { getItem() { throw new Error('denied'); }, setItem() { throw new Error('denied'); } };
  assert.equal(readUiScale(broken), 'auto');
  assert.doesNotThrow(() => storeUiScale('1', broken));
});
