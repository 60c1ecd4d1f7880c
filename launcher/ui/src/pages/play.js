// The Play page: headline, guided setup, recompile progress and the build card.
import {
  state, discOk, isBuilt, blockingChecks, isRecompiling, isPlaying, canPlay, canRecompile, cliError,
} from '../state.js';
import { escapeHtml, uiText, formatElapsed, formatText } from '../text.js';
import { icon } from '../icons.js';
import { $ } from '../render.js';

export const RECOMPILE_STEPS = [
  { id: 'disc', label: 'Check the disc' },
  { id: 'extract', label: 'Extract the disc' },
  { id: 'ghidra', label: 'Find functions with Ghidra' },
  { id: 'map', label: 'Build the function map' },
  { id: 'recompile', label: 'Generate C++' },
  { id: 'stage', label: 'Stage the build' },
  { id: 'build', label: 'Compile the game' },
];

export function needsSetup(s = state) {
  return !s.config.paths.iso || !discOk(s) || !(isBuilt(s) || isRecompiling(s) || isPlaying(s));
}

const versionOf = (disc) => (disc && disc.version ? disc.version : '?');

export function playHeadline(s = state) {
  if (isPlaying(s)) return { title: 'Playing', sub: 'Manhunt is running in its own window.' };
  if (isRecompiling(s)) {
    return {
      title: 'Recompiling',
      sub: s.playAfter ? 'Manhunt starts when the recompile finishes.' : 'You can keep using the launcher while it runs.',
    };
  }
  if (!s.config.paths.iso) return { title: 'Set up OSPREY PROJECT', sub: 'Choose your Manhunt disc image to begin.' };
  if (!discOk(s)) {
    return { title: 'Set up OSPREY PROJECT', sub: s.discChecking ? 'Checking the disc…' : 'Choose a supported disc image.' };
  }
  if (!isBuilt(s)) return { title: 'Recompile Manhunt', sub: 'Turn your disc into a native Windows build. This runs once.' };
  const g = s.disc.game;
  return { title: 'Ready to play', sub: `${[g.title, g.region, g.serial].join(' · ')} v${versionOf(s.disc)}` };
}

/** round(done × 100 / total), or null without a total. */
export function progressPercent(status) {
  if (!status || !status.total) return null;
  return Math.round(((Number(status.done) || 0) * 100) / Number(status.total));
}

function elapsedText(status, now = Date.now()) {
  return status && status.startedAt ? formatElapsed(now - Number(status.startedAt)) : '00:00';
}

function track(pct, label, id = '') {
  const idAttr = id ? ` id="${id}"` : '';
  if (pct === null) {
    return `<div class="progress-track indeterminate"${idAttr} role="progressbar" aria-label="${uiText(label)}"><div class="progress-fill"></div></div>`;
  }
  return (
    `<div class="progress-track"${idAttr} role="progressbar" aria-label="${uiText(label)}" aria-valuemin="0" aria-valuemax="100" aria-valuenow="${pct}">` +
    `<div class="progress-fill" data-width="${pct}"></div></div>`
  );
}

/** Sets fill widths from their data-width (markup carries no inline style). */
export function applyFills(root) {
  for (const fill of root.querySelectorAll('.progress-fill[data-width]')) {
    fill.style.width = `${fill.dataset.width}%`;
  }
}

function drawerMarkup(s = state) {
  const st = s.process ?? {};
  const pct = progressPercent(st);
  const at = RECOMPILE_STEPS.findIndex((r) => r.id === st.step);
  const steps = RECOMPILE_STEPS.map((row, i) => {
    let cls = '';
    let dot = 'hollow';
    if (at >= 0 && i < at) { cls = 'done'; dot = 'ok'; }
    else if (at >= 0 && i === at) { cls = 'now'; dot = 'live'; }
    return `<li class="${cls}"><span class="dot ${dot}"></span><span>${uiText(row.label)}</span></li>`;
  }).join('');
  return (
    `<section class="shader-drawer recompile-drawer" id="recompile-drawer" aria-label="Recompile progress">` +
    `<div class="drawer-top"><span class="recompile-msg" id="recompile-msg">${escapeHtml(st.message || 'Starting…')}</span>` +
    `<span class="recompile-elapsed" id="recompile-elapsed">${elapsedText(st)}</span></div>` +
    track(pct, 'Step progress') +
    `<div class="recompile-detail" id="recompile-detail">${escapeHtml(st.detail ?? '')}</div>` +
    `<ol class="recompile-steps" id="recompile-steps">${steps}</ol></section>`
  );
}

function pcClear(s = state) {
  return s.checks.length > 0 && blockingChecks(s).length === 0;
}

function setupMarkup(s = state) {
  const ok = discOk(s);
  const clear = pcClear(s);
  const built = isBuilt(s);
  let discText;
  if (s.discChecking) discText = `<span class="step-small">${uiText('Checking the disc…')}</span>`;
  else if (s.discError) discText = `<span class="step-small danger" role="alert">${escapeHtml(s.discError)}</span>`;
  else if (ok) {
    const g = s.disc.game;
    discText = `<span class="step-small">${escapeHtml(`${g.title} (${[g.region, g.serial, `v${versionOf(s.disc)}`].join(', ')})`)}</span>`;
  } else discText = `<span class="step-small">${uiText('Your own copy of Manhunt (USA) as a .iso file. OSPREY only reads it.')}</span>`;

  let pcText;
  const blocking = blockingChecks(s);
  if (s.checksLoading) pcText = `<span class="step-small">${uiText('Checking…')}</span>`;
  else if (s.checksError) pcText = `<span class="step-small danger">${escapeHtml(s.checksError)}</span>`;
  else if (blocking.length) pcText = `<span class="step-small danger">${escapeHtml(blocking.map((c) => c.title).join(', '))}</span>`;
  else pcText = `<span class="step-small">${uiText('Visual Studio C++ tools, Ghidra, Java, PS2Recomp and free space.')}</span>`;

  const steps = [
    {
      title: 'Choose your disc image',
      state: ok ? 'done' : 'now',
      small: discText,
      button: `<button type="button" class="btn sm ${ok ? 'quiet' : 'primary'}" data-pick="iso">${icon('folder')}<span>${uiText(s.config.paths.iso ? 'Change' : 'Browse')}</span></button>`,
    },
    {
      title: 'Check this PC',
      state: clear ? 'done' : ok ? 'now' : 'later',
      small: pcText,
      button: `<button type="button" class="btn sm" data-tab="System">${uiText('Review')}</button>`,
    },
    {
      title: 'Recompile the game',
      state: built ? 'done' : ok && clear ? 'now' : 'later',
      small: `<span class="step-small">${uiText('The first run takes a while: Ghidra maps the code, then about 76,000 generated files compile. Later runs reuse the cache.')}</span>`,
      button: `<button type="button" class="btn sm primary" data-process="recompile" data-play-after="true"${canRecompile(s) ? '' : ' disabled'}>${icon('shaders')}<span>${uiText('Recompile & play')}</span></button>`,
    },
  ];
  const items = steps.map((st, i) => (
    `<li class="setup-step ${st.state}"${st.state === 'now' ? ' aria-current="step"' : ''}>` +
    `<span class="step-num">${st.state === 'done' ? icon('check') : i + 1}</span>` +
    `<div class="step-text"><strong>${uiText(st.title)}</strong>${st.small}</div>` +
    `<div class="step-action">${st.button}</div></li>`
  )).join('');
  return `<section class="onboarding-card guided-setup" aria-label="Set up OSPREY PROJECT"><ol class="setup-steps">${items}</ol></section>`;
}

function cardMarkup(s = state) {
  return (
    `<section class="quick-card" aria-label="About this build">` +
    `<div class="quick-head"><h2 class="section-title">${uiText('Native build')}</h2>` +
    `<button type="button" class="link-btn" data-tab="Saves">${uiText('Memory card')}${icon('arrowRight')}</button></div>` +
    `<p class="quick-text">${uiText('Manhunt runs as a native Windows program, recompiled from your disc by PS2Recomp. This is early work: the intro, menus, saves and the first level run, but later parts of the game are untested and some effects may be missing.')}</p>` +
    `<div class="quick-actions"><button type="button" class="btn sm" data-process="recompile"${canRecompile(s) ? '' : ' disabled'}>${icon('refresh')}<span>${uiText('Recompile again')}</span></button>` +
    `<button type="button" class="btn sm quiet" data-tab="Logs">${icon('console')}<span>${uiText('Logs')}</span></button></div></section>`
  );
}

function render(s = state) {
  const blocks = [];
  const missing = cliError(s);
  if (missing !== null) {
    blocks.push(`<div class="callout is-error" role="alert"><div class="callout-text"><strong>${uiText('osprey.exe is missing')}</strong><br>${escapeHtml(missing)}</div></div>`);
  }
  const last = s.process;
  if (last && !last.active && (last.failed || last.cancelled)) {
    blocks.push(
      `<div class="callout${last.failed ? ' is-error' : ''}" id="process-result" role="status"><div class="callout-text"><strong>${escapeHtml(last.message)}</strong>` +
      `${last.failed ? `<br>${uiText('The Logs page has the full output.')}` : ''}</div>` +
      `<div class="callout-actions"><button type="button" class="btn sm" data-tab="Logs">${icon('console')}<span>${uiText('Open Logs')}</span></button></div></div>`,
    );
  }
  const recompiling = isRecompiling(s);
  if (recompiling) blocks.push(drawerMarkup(s));
  else if (needsSetup(s)) blocks.push(setupMarkup(s));
  else blocks.push(cardMarkup(s));
  return `<div class="play-stack">${blocks.join('')}</div>`;
}

function factsMarkup(s = state) {
  const game = s.disc && s.disc.game;
  const discText = game ? formatText('{0} · {1}', game.title, game.serial) : 'Disc image';
  const buildDot = isRecompiling(s) ? 'live' : isBuilt(s) ? 'ok' : 'hollow';
  const buildText = isRecompiling(s) ? 'Recompiling…' : isBuilt(s) ? 'Native build ready' : 'Not recompiled yet';
  const others = s.checks.filter((c) => c.id !== 'build');
  const errors = others.filter((c) => c.state === 'error').length;
  const warns = s.checks.filter((c) => c.state === 'warn').length;
  const pcDot = errors > 0 ? 'warn' : s.checks.length ? 'ok' : 'hollow';
  let pcText;
  if (s.checksLoading && s.checks.length === 0) pcText = 'Checking this PC…';
  else if (errors + warns !== 0) pcText = formatText('PC checks · {0}', errors + warns);
  else pcText = 'PC ready';
  const fact = (id, dot, text, target, title = '') =>
    `<button type="button" class="fact-item clickable" id="fact-${id}" ${target}${title ? ` title="${escapeHtml(title)}"` : ''}><span class="dot ${dot}"></span><span>${escapeHtml(text)}</span></button>`;
  return (
    fact('disc', discOk(s) ? 'ok' : 'warn', discText, 'data-jump-settings="game"', s.config.paths.iso) +
    fact('build', buildDot, buildText, 'data-tab="System"') +
    fact('pc', pcDot, pcText, 'data-tab="System"')
  );
}

export function updateFacts() {
  const bar = $('play-facts');
  if (!bar) return;
  const hide = state.tab !== 'Play' || needsSetup();
  bar.hidden = hide;
  if (!hide) bar.innerHTML = factsMarkup();
}

function update() {
  updateFacts();
  for (const button of document.querySelectorAll('#pane [data-process]')) {
    button.disabled = button.dataset.process === 'play' ? !canPlay() : !canRecompile();
  }
}

export function updateDrawer() {
  const drawer = $('recompile-drawer');
  if (!drawer) {
    if (isRecompiling() && state.tab === 'Play') playPage.rerender();
    return;
  }
  const holder = document.createElement('div');
  holder.innerHTML = drawerMarkup();
  const fresh = holder.firstElementChild;
  applyFills(fresh);
  drawer.replaceWith(fresh);
}

export function updateElapsed() {
  const el = $('recompile-elapsed');
  if (el && state.process) el.textContent = elapsedText(state.process);
}

export const playPage = {
  render: () => render(),
  mounted: () => applyFills($('pane')),
  update,
  rerender: () => {},
};
