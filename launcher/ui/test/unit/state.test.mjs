import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  createState, cliPath, cliError, discOk, isBuilt, blockingChecks, isBusy, isRecompiling, isPlaying,
  canRecompile, canPlay, hooks,
} from '../../src/state.js';
import { rovingIndex } from '../../src/keyboard.js';
import { selectedOption } from '../../src/controls.js';

const game = { title: 'Manhunt', region: 'USA', serial: 'SLUS_208.27' };
const check = (id, state, neededFor = 'prepare') => ({ id, title: id, state, detail: '', neededFor });

function ready(changes = {}) {
  return Object.assign(createState(), {
    boot: { osprey: { Ok: 'C:\\osprey.exe' } },
    config: { paths: { iso: 'C:\\m.iso' } },
    disc: { game, problems: [] },
    checks: [check('build', 'ok', 'run'), check('msvc', 'ok')],
  }, changes);
}

test('the console program is found or missing by the Ok/Err member', () => {
  assert.equal(cliPath(ready()), 'C:\\osprey.exe');
  assert.equal(cliError(ready()), null);
  const missing = ready({ boot: { osprey: { Err: 'osprey.exe was not found' } } });
  assert.equal(cliPath(missing), null);
  assert.equal(cliError(missing), 'osprey.exe was not found');
});

test('the hooks are declared in one place and take no undeclared one', () => {
  for (const name of ['renderPane', 'updateChrome', 'updateDrawer', 'renderSettingsSection']) {
    assert.equal(typeof hooks[name], 'function', name);
  }
  assert.throws(() => { hooks.updateDrawers = () => {}; }, TypeError);
});

test('discOk needs a game and no problems', () => {
  const cases = [
    [null, false],
    [{ game: null, problems: [] }, false],
    [{ game, problems: ['version 1.00 is not supported'] }, false],
    [{ game, problems: [] }, true],
  ];
  for (const [disc, expected] of cases) assert.equal(discOk(ready({ disc })), expected, JSON.stringify(disc));
});

test('blockingChecks keeps errors needed to recompile, never build or disc', () => {
  const checks = [
    check('build', 'error', 'both'), check('disc', 'error', 'both'), check('java', 'error', 'run'),
    check('ghidra', 'error', 'prepare'), check('msvc', 'error', 'both'), check('space', 'warn', 'prepare'),
    check('odd', 'error', 'something'),
  ];
  assert.deepEqual(blockingChecks(ready({ checks })).map((c) => c.id), ['ghidra', 'msvc', 'odd']);
  assert.equal(isBuilt(ready({ checks })), false);
});

test('run rules follow the busy flags, the process and the checks', () => {
  const rows = [
    // changes, canRecompile, canPlay, isBusy
    [{}, true, true, false],
    [{ starting: true }, false, false, true],
    [{ stopping: true }, false, false, true],
    [{ process: { kind: 'play', active: true } }, false, false, true],
    [{ process: { kind: 'recompile', active: false, failed: true } }, true, true, false],
    [{ checksLoading: true }, false, true, false],
    [{ boot: { osprey: { Err: 'missing' } } }, false, false, false],
    [{ disc: { game: null, problems: [] } }, false, false, false],
    [{ checks: [check('build', 'warn', 'run')] }, true, false, false],
    [{ checks: [check('build', 'ok', 'run'), check('ghidra', 'error')] }, false, true, false],
  ];
  for (const [changes, recompile, play, busy] of rows) {
    const s = ready(changes);
    const name = JSON.stringify(changes);
    assert.equal(canRecompile(s), recompile, `canRecompile ${name}`);
    assert.equal(canPlay(s), play, `canPlay ${name}`);
    assert.equal(isBusy(s), busy, `isBusy ${name}`);
  }
  assert.equal(isRecompiling(ready({ process: { kind: 'recompile', active: true } })), true);
  assert.equal(isPlaying(ready({ process: { kind: 'recompile', active: true } })), false);
  assert.equal(isPlaying(ready({ process: { kind: 'play', active: false } })), false);
});

test('rovingIndex moves with wrap-around and ignores other keys', () => {
  const cases = [
    ['Home', 3, 5, 0], ['End', 0, 5, 4], ['ArrowDown', 4, 5, 0], ['ArrowRight', 1, 5, 2],
    ['ArrowUp', 0, 5, 4], ['ArrowLeft', 2, 5, 1], ['Enter', 1, 5, null], ['ArrowDown', -1, 5, null],
    ['ArrowDown', 0, 0, null], ['ArrowDown', 0, 1, 0],
  ];
  for (const [key, pos, n, expected] of cases) assert.equal(rovingIndex(key, pos, n), expected, `${key} ${pos}/${n}`);
});

test('the selected option is the first matching one, else the equal value, else none', () => {
  const options = [{ value: '1' }, { value: '2', matches: ['4'] }, { value: '3' }];
  assert.equal(selectedOption(options, '3'), 2);
  assert.equal(selectedOption(options, '4'), 1);
  assert.equal(selectedOption(options, '5'), -1);
  assert.equal(selectedOption([{ value: '1' }, { value: '2' }], 4), -1);
});
