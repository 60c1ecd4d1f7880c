// Start-up: subscribe, load the launcher's state, build the frame and follow runs.
import './styles/app.css';
import { state, hooks, isActive, refreshView } from './state.js';
import { invoke, listen, appWindow } from './transport.js';
import { inspectDisc, runChecks, loadMemcards } from './backend.js';
import { showNotice } from './notice.js';
import { applyTheme } from './theme.js';
import { renderFrame, renderPane, refreshMaximized, updateStatus, CLOSE_BLOCKED } from './frame.js';
import { installInputHandlers } from './input.js';
import { onKeyDown } from './keyboard.js';
import { onProcessStatus } from './runs.js';
import { appendLogs } from './pages/logs.js';
import { updateElapsed } from './pages/play.js';
import { applyUiScale } from './uiscale.js';
import { $ } from './render.js';

const TICK_MS = 1000;

async function start(app) {
  let ready = false;
  const queued = [];
  await listen('process-status', (status) => {
    if (ready) onProcessStatus(status);
    else queued.push(status);
  });

  const boot = await invoke('bootstrap', {});
  state.boot = boot;
  state.config = boot.config;
  if (boot.status && boot.status.kind) state.process = boot.status;

  applyTheme(state.config.theme);
  renderFrame(app);

  await listen('process-log', (batch) => appendLogs(batch));
  await listen('close-blocked', () => showNotice(CLOSE_BLOCKED, true));

  installInputHandlers(app);
  document.addEventListener('keydown', onKeyDown, true);
  setInterval(() => {
    if (!isActive()) return;
    updateStatus();
    updateElapsed();
  }, TICK_MS);
  renderPane();

  ready = true;
  for (const status of queued.splice(0)) onProcessStatus(status);

  const onWindowChange = () => {
    refreshMaximized();
    applyUiScale();
  };
  onWindowChange();
  appWindow.onResized(onWindowChange).catch(() => {});

  if (boot.notice) showNotice(`${boot.notice}\n${boot.configPath}`, true);
  else if (boot.osprey && typeof boot.osprey.Err === 'string') showNotice(boot.osprey.Err, true);

  invoke('hardware_info', {})
    .then((hw) => { state.hardware = hw; }, () => {})
    .finally(() => {
      state.hardwarePending = false;
      if (state.tab === 'System') hooks.renderPane();
    });

  if (state.config.paths.iso) state.discChecking = true;
  state.checksLoading = true;
  hooks.renderPane();
  await inspectDisc();
  await runChecks();
  refreshView();
  loadMemcards();
}

function failStartup(app, failure) {
  if (!$('notice')) app.innerHTML = '<div class="notice error" id="notice" role="status"></div>';
  showNotice(failure, true);
}

const app = document.getElementById('app');
start(app).catch((failure) => failStartup(app, failure));
