// Putting markup into the page without losing the keyboard focus, and the
// "Copied" feedback of copy buttons.
import { icon } from './icons.js';

/** Assigns markup to a container; a focused element inside it keeps the focus by its id. */
export function renderInto(container, markup) {
  if (!container) return;
  const focused = document.activeElement;
  const focusId = focused && focused !== document.body && container.contains(focused) ? focused.id : '';
  container.innerHTML = markup;
  if (focusId) {
    const again = document.getElementById(focusId);
    if (again) again.focus({ preventScroll: true });
  }
}

export const COPIED_MS = 1600;
const copyTimers = new WeakMap();

/** Shows the check icon and "Copied" on a button for a while, then its old content. */
export function showCopied(button) {
  if (!button) return;
  const running = copyTimers.get(button);
  const original = running ? running.original : button.innerHTML;
  if (running) clearTimeout(running.timer);
  button.innerHTML = `${icon('check')}<span>Copied</span>`;
  const timer = setTimeout(() => {
    button.innerHTML = original;
    copyTimers.delete(button);
  }, COPIED_MS);
  copyTimers.set(button, { original, timer });
}

export const $ = (id) => document.getElementById(id);
