// The delegated input handlers on #app: every control is found by its data attributes.
import { state } from './state.js';
import { openFolder } from './backend.js';
import { showNotice, clearNotice } from './notice.js';
import { launch } from './runs.js';
import { switchTab, runAction } from './frame.js';
import {
  chooseGraphics, chooseUiScale, selectSection, setPath, pickPath, toggleSetting,
} from './pages/settings.js';
import { setLogFilter, setAutoScroll } from './pages/logs.js';
import { closePalette, choosePreset, colorInput, hexCommitted } from './palette.js';

async function onClick(event) {
  if (event.target.closest('#drawer-backdrop')) {
    closePalette();
    return;
  }
  const b = event.target.closest('button');
  if (!b || b.disabled) return;
  const d = b.dataset;
  if (d.uiScale !== undefined) return chooseUiScale(d.uiScale);
  if (d.segKind === 'setting' && d.segKey !== undefined) return chooseGraphics(d.segKey, d.segValue);
  if (d.settingsTab !== undefined) return selectSection(d.settingsTab);
  if (d.jumpSettings !== undefined) {
    switchTab('Settings');
    return selectSection(d.jumpSettings);
  }
  if (d.tab !== undefined) return switchTab(d.tab, b.getAttribute('role') !== 'tab');
  if (d.pick !== undefined) return pickPath(d.pick);
  if (d.clearPath !== undefined) return setPath(d.clearPath, '');
  if (d.openFolder !== undefined) return openFolder(d.openFolder);
  if (d.process !== undefined) return launch(d.process, d.playAfter === 'true');
  if (d.logFilter !== undefined) return setLogFilter(d.logFilter, b);
  if (d.preset !== undefined) return choosePreset(d.preset);
  if (d.action === 'show-logs') {
    clearNotice();
    return switchTab('Logs');
  }
  if (d.action !== undefined) return runAction(d.action, b);
  return undefined;
}

function onChange(event) {
  const el = event.target;
  const d = el.dataset ?? {};
  if (d.autoscroll !== undefined) return setAutoScroll(el.checked);
  if (d.graphics !== undefined) return toggleSetting('graphics', d.graphics, el.checked);
  if (d.launcher !== undefined) return toggleSetting('launcher', d.launcher, el.checked);
  if (d.path !== undefined) return setPath(d.path, el.value.trim());
  if (d.swatchHex !== undefined) return hexCommitted(el);
  return undefined;
}

function onInput(event) {
  const d = event.target.dataset ?? {};
  if (d.swatchPicker !== undefined || d.swatchHex !== undefined) colorInput(event.target);
}

function onToggle(event) {
  if (event.target.id === 'palette-tokens') state.tokensOpen = event.target.open;
}

/** Runs a handler and shows what it throws as an error notice. */
const guarded = (handler) => (event) => {
  try {
    Promise.resolve(handler(event)).catch((failure) => showNotice(failure, true));
  } catch (failure) {
    showNotice(failure, true);
  }
};

export function installInputHandlers(app) {
  app.addEventListener('click', guarded(onClick));
  app.addEventListener('change', guarded(onChange));
  app.addEventListener('input', guarded(onInput));
  // toggle does not bubble: listen in the capture phase.
  app.addEventListener('toggle', onToggle, true);
}
