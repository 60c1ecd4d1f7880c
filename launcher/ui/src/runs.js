// Starting and stopping runs, and following their status events.
import {
  state, hooks, isBusy, isActive, canPlay, canRecompile, refreshIf,
} from './state.js';
import { startProcess, stopProcess, runChecks, loadMemcards } from './backend.js';
import { showNotice, clearNotice } from './notice.js';

export async function launch(kind, playAfter = false) {
  if (isBusy()) return;
  if (kind === 'play' ? !canPlay() : !canRecompile()) return;
  state.playAfter = kind === 'recompile' && playAfter;
  clearNotice();
  const start = startProcess(kind);
  hooks.updateChrome();
  try {
    await start;
  } catch (failure) {
    state.playAfter = false;
    showNotice(failure, true);
  } finally {
    hooks.updateChrome();
  }
}

export async function requestStop() {
  if (state.stopping || !isActive()) return;
  state.playAfter = false;
  const stop = stopProcess();
  hooks.updateChrome();
  try {
    await stop;
  } catch (failure) {
    showNotice(failure, true);
  } finally {
    hooks.updateChrome();
  }
}

export function onProcessStatus(status) {
  const wasActive = isActive();
  const previous = state.process;
  state.process = status;
  if (status && status.active) {
    state.stopping = false;
    if (!wasActive && state.tab === 'Play') hooks.renderPane();
    else if (status.kind === 'recompile' && state.tab === 'Play') hooks.updateDrawer();
    hooks.updateChrome();
    return;
  }
  state.stopping = false;
  if (!wasActive) {
    hooks.updateChrome();
    return;
  }
  const kind = (status && status.kind) ?? (previous && previous.kind);
  const failed = Boolean(status && status.failed);
  const cancelled = Boolean(status && status.cancelled);
  const playAfter = state.playAfter && kind === 'recompile' && !failed && !cancelled;
  state.playAfter = false;

  if (failed) {
    showNotice(status.message, true, [{ label: 'Open Logs', action: 'show-logs', primary: true }]);
  } else if (kind === 'recompile' && !cancelled) {
    showNotice(playAfter ? 'Recompile finished. Starting Manhunt…' : 'Recompile finished. Manhunt is ready to play.');
  }

  runChecks().then(() => {
    if (kind === 'play') loadMemcards().then(refreshIf('Saves'));
    if (state.tab === 'Play' || state.tab === 'System') hooks.renderPane();
    else hooks.updateChrome();
    if (playAfter) launch('play');
  });

  if (state.tab === 'Play') hooks.renderPane();
  else hooks.updateChrome();
}
