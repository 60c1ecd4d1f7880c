import { test } from 'node:test';
import assert from 'node:assert/strict';
import { LogBuffer, MAX_LOG_LINES, searchPattern, passesFilter, splitMatches, copyText } from '../../src/logbuffer.js';

const line = (i, category = 'recompile', level = 'info') => ({ source: 'stdout', text: `line ${i}`, category, level });
const batch = (n, from = 0, category, level) => Array.from({ length: n }, (_, i) => line(from + i, category, level));

test('one batch of 10,000 lines keeps the newest 8,000 with indices 2,000 to 9,999', () => {
  const b = new LogBuffer();
  b.append(batch(10000), '10:00:00');
  assert.equal(MAX_LOG_LINES, 8000);
  assert.equal(b.lines.length, 8000);
  assert.equal(b.lines[0].index, 2000);
  assert.equal(b.lines[0].text, 'line 2000');
  assert.equal(b.lines.at(-1).index, 9999);
  assert.equal(b.nextIndex, 10000);
  assert.deepEqual(b.counts, { all: 8000, game: 0, recompile: 8000, launcher: 0, problems: 0 });
});

test('a batch over a nearly full buffer drops the oldest entries and their counts', () => {
  const b = new LogBuffer();
  b.append(batch(7990, 0, 'game', 'warn'), 'a');
  b.append(batch(20, 7990, 'recompile', 'info'), 'b');
  assert.equal(b.lines.length, 8000);
  assert.equal(b.oldestIndex, 10);
  assert.equal(b.at(10).text, 'line 10');
  assert.equal(b.at(9), undefined);
  assert.deepEqual(b.counts, { all: 8000, game: 7980, recompile: 20, launcher: 0, problems: 7980 });
  assert.equal(b.lines.at(-1).timestamp, 'b');
});

test('clear keeps counting indices and resets every count', () => {
  const b = new LogBuffer();
  b.append(batch(5, 0, 'launcher', 'error'), 't');
  b.clear();
  assert.deepEqual(b.counts, { all: 0, game: 0, recompile: 0, launcher: 0, problems: 0 });
  b.append([line(5, 'game')], 't');
  assert.equal(b.lines[0].index, 5);
  assert.equal(b.oldestIndex, 5);
  assert.equal(b.counts.game, 1);
});

test('an unknown category counts only in all, and missing fields become text', () => {
  const b = new LogBuffer();
  b.append([{ text: 'x', category: 'weird', level: 'warn' }, {}], 't');
  assert.deepEqual(b.counts, { all: 2, game: 0, recompile: 0, launcher: 0, problems: 1 });
  assert.equal(b.lines[1].text, '');
});

test('the filter passes categories and problems, and the search text is literal and ignores case', () => {
  const entries = [
    { text: 'Found 3 functions (a+b)*[c]', category: 'recompile', level: 'info' },
    { text: 'GAME: Texture missing $1.50?', category: 'game', level: 'warn' },
    { text: 'Recompile failed (exit code 1)', category: 'launcher', level: 'error' },
    { text: 'ÉCOLE straße', category: 'game', level: 'info' },
  ];
  const rows = [
    ['all', '', [0, 1, 2, 3]],
    ['problems', '', [1, 2]],
    ['game', '', [1, 3]],
    ['launcher', '', [2]],
    ['all', '(A+B)*[C]', [0]],
    ['all', '$1.50?', [1]],
    ['all', '.', [1]],
    ['all', 'école', [3]],
    ['problems', 'exit code', [2]],
    ['recompile', 'texture', []],
  ];
  for (const [filter, search, expected] of rows) {
    const pattern = searchPattern(search);
    const passed = entries.map((e, i) => (passesFilter(e, filter, pattern) ? i : -1)).filter((i) => i >= 0);
    assert.deepEqual(passed, expected, `${filter} "${search}"`);
  }
});

test('splitMatches marks every match of the search', () => {
  assert.deepEqual(splitMatches('a.b A.B x', searchPattern('a.b')), [
    { text: 'a.b', match: true }, { text: ' ', match: false }, { text: 'A.B', match: true }, { text: ' x', match: false },
  ]);
  assert.deepEqual(splitMatches('abc', null), [{ text: 'abc', match: false }]);
  assert.deepEqual(splitMatches('abc', searchPattern('zz')), [{ text: 'abc', match: false }]);
});

test('copyText writes one bracketed line per entry', () => {
  assert.equal(
    copyText([{ timestamp: '12:00:01', category: 'game', text: 'hello' }, { timestamp: '12:00:02', category: 'launcher', text: 'Manhunt closed' }]),
    '[12:00:01] [game] hello\n[12:00:02] [launcher] Manhunt closed\n',
  );
  assert.equal(copyText([]), '');
});
