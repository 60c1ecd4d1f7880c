import { test } from 'node:test';
import assert from 'node:assert/strict';
import { formatText, escapeHtml, uiText, formatBytes, formatElapsed, clockStamp } from '../../src/text.js';

test('formatText replaces numbered placeholders and keeps those without an argument', () => {
  const cases = [
    [['Step {0} of {1}'], 'Step {0} of {1}'],
    [['Step {0} of {1}', 3], 'Step 3 of {1}'],
    [['Step {0} of {1}', 3, 7], 'Step 3 of 7'],
    [['{1}{0}{1}', 'a', 'b'], 'bab'],
    [['{0} and {1}', null, 'x'], '{0} and x'],
    [['{0}', 0], '0'],
    [['{10}', ...Array(11).fill('z')], 'z'],
    [['{0}', '{1}', 'no'], '{1}'],
  ];
  for (const [args, expected] of cases) assert.equal(formatText(...args), expected, JSON.stringify(args));
});

test('escapeHtml escapes the five markup characters and blanks a missing value', () => {
  assert.equal(escapeHtml(`<img src=x onerror="alert('1')">&`), '&lt;img src=x onerror=&quot;alert(&#39;1&#39;)&quot;&gt;&amp;');
  assert.equal(escapeHtml(undefined), '');
  assert.equal(escapeHtml(null), '');
  assert.equal(escapeHtml(0), '0');
  assert.equal(uiText('{0} hex', '<b>'), '&lt;b&gt; hex');
});

test('formatBytes picks the unit and its rounding', () => {
  const cases = [
    [0, '0 B'], [1023, '1023 B'], [1024, '1 KiB'], [1536, '2 KiB'], [1024 * 1024 - 1, '1024 KiB'],
    [1024 ** 2, '1 MiB'], [1.25 * 1024 ** 2, '1.3 MiB'], [1073741824, '1 GiB'], [1610612736, '1.5 GiB'],
    [12884901888, '12 GiB'],
  ];
  for (const [bytes, expected] of cases) assert.equal(formatBytes(bytes), expected, String(bytes));
});

test('formatElapsed shows minutes and seconds, hours from one hour on, never below zero', () => {
  const cases = [[0, '00:00'], [-5000, '00:00'], [5999, '00:05'], [65000, '01:05'], [3599999, '59:59'], [3600000, '01:00:00'], [3723000, '01:02:03']];
  for (const [ms, expected] of cases) assert.equal(formatElapsed(ms), expected, String(ms));
});

test('clockStamp is the local time with two digits per field', () => {
  assert.equal(clockStamp(new Date(2026, 0, 2, 3, 4, 5)), '03:04:05');
  assert.equal(clockStamp(new Date(2026, 0, 2, 23, 59, 9)), '23:59:09');
});
