// Wrappers around the back-end commands: they keep the state's loading flags,
// order the configuration saves and drop superseded answers.
import { invoke } from './transport.js';
import { state, cliPath, errorText } from './state.js';

export const NOT_MANHUNT = 'This disc is not Manhunt (USA). OSPREY PROJECT supports SLUS_208.27 only.';

/** Queues a save of the configuration as it is now; saves run one after another. */
export function saveConfig() {
  const snapshot = structuredClone(state.config);
  const result = state.configQueue.then(() => invoke('save_config', { config: snapshot }));
  state.configQueue = result.then(
    () => undefined,
    () => undefined,
  );
  return result;
}

export async function inspectDisc() {
  state.disc = null;
  state.discError = null;
  const path = state.config.paths.iso;
  if (!path) {
    // No disc to check: an inspection still under way is for a path that is gone.
    state.discChecking = false;
    return;
  }
  state.discChecking = true;
  let disc = null;
  let failure = null;
  try {
    disc = await invoke('inspect_iso', { config: structuredClone(state.config), path });
  } catch (caught) {
    failure = caught;
  }
  // The answer for a path that is no longer configured would describe the
  // wrong disc: the inspection of the configured path brings (or brought) the
  // right one, and keeps the checking flag as it needs.
  if (state.config.paths.iso !== path) return;
  if (failure !== null) state.discError = errorText(failure);
  else {
    state.disc = disc;
    if (!disc || !disc.game) state.discError = NOT_MANHUNT;
    else if (disc.problems && disc.problems.length > 0) state.discError = disc.problems.join(' ');
  }
  state.discChecking = false;
}

export async function runChecks() {
  if (cliPath() === null) {
    state.checksLoading = false;
    return;
  }
  const request = ++state.checksRequest;
  state.checksLoading = true;
  try {
    const checks = await invoke('system_checks', { config: structuredClone(state.config) });
    if (request !== state.checksRequest) return;
    state.checks = Array.isArray(checks) ? checks : [];
    state.checksError = null;
  } catch (failure) {
    if (request !== state.checksRequest) return;
    state.checksError = errorText(failure);
  } finally {
    if (request === state.checksRequest) state.checksLoading = false;
  }
}

export async function loadMemcards() {
  try {
    state.memcards = await invoke('list_memcards', { config: structuredClone(state.config) });
    state.memcardsError = null;
  } catch (failure) {
    state.memcardsError = errorText(failure);
  }
}

export async function startProcess(kind) {
  state.starting = true;
  try {
    await state.configQueue;
    await invoke('start_process', { config: structuredClone(state.config), kind });
  } finally {
    state.starting = false;
  }
}

export async function stopProcess() {
  state.stopping = true;
  try {
    await invoke('stop_process', {});
  } catch (failure) {
    state.stopping = false;
    throw failure;
  }
}

export function openFolder(which) {
  return invoke('open_folder', { config: structuredClone(state.config), which });
}
