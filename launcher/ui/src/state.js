// The page's one state object, the hooks that connect pages to the frame, and
// the rules derived from the state that every view uses.

export function createState() {
  return {
    boot: null,
    config: null,
    tab: 'Play',
    process: null,
    starting: false,
    stopping: false,
    playAfter: false,
    disc: null,
    discError: null,
    discChecking: false,
    checks: [],
    checksLoading: false,
    checksError: null,
    checksRequest: 0,
    hardware: null,
    hardwarePending: true,
    memcards: null,
    memcardsError: null,
    notice: null,
    logFilter: 'all',
    logSearch: '',
    autoScroll: true,
    settingsSection: 'game',
    paletteOpen: false,
    tokensOpen: false,
    passedChecksOpen: false,
    configQueue: Promise.resolve(),
  };
}

export const state = createState();

/** Filled in when the frame is built; sealed, so that every hook is declared here. */
export const hooks = Object.seal({
  renderPane: () => {},
  updateChrome: () => {},
  updateDrawer: () => {},
  renderSettingsSection: () => {},
});

/** The text of a failure: an Error's message, or the value itself. */
export function errorText(failure) {
  if (failure instanceof Error) return failure.message;
  return failure === undefined || failure === null ? '' : String(failure);
}

export function cliPath(s = state) {
  const found = s.boot && s.boot.osprey;
  return found && typeof found.Ok === 'string' ? found.Ok : null;
}

export function cliError(s = state) {
  const found = s.boot && s.boot.osprey;
  return found && typeof found.Err === 'string' ? found.Err : null;
}

export function discOk(s = state) {
  return Boolean(s.disc && s.disc.game && Array.isArray(s.disc.problems) && s.disc.problems.length === 0);
}

export function isBuilt(s = state) {
  return s.checks.some((c) => c.id === 'build' && c.state === 'ok');
}

export function blockingChecks(s = state) {
  return s.checks.filter(
    (c) => c.state === 'error' && c.id !== 'build' && c.id !== 'disc' && c.neededFor !== 'run',
  );
}

export function isActive(s = state) {
  return Boolean(s.process && s.process.active);
}

export function isBusy(s = state) {
  return s.starting || s.stopping || isActive(s);
}

export function isRecompiling(s = state) {
  return isActive(s) && s.process.kind === 'recompile';
}

export function isPlaying(s = state) {
  return isActive(s) && s.process.kind === 'play';
}

export function canRecompile(s = state) {
  return !isBusy(s) && cliPath(s) !== null && discOk(s) && !s.checksLoading && blockingChecks(s).length === 0;
}

export function canPlay(s = state) {
  return !isBusy(s) && cliPath(s) !== null && discOk(s) && isBuilt(s);
}

/** Re-renders what a change of shared state touches on the shown page. */
export function refreshView() {
  if (state.tab === 'Settings') {
    hooks.renderSettingsSection();
    hooks.updateChrome();
  } else if (state.tab === 'Logs') {
    hooks.updateChrome();
  } else {
    hooks.renderPane();
  }
}

/** A callback that re-renders `tab` when it is still shown, else only the chrome. */
export function refreshIf(tab) {
  return () => {
    if (state.tab === tab) hooks.renderPane();
    else hooks.updateChrome();
  };
}
