// Keyboard movement inside tab lists and radio groups.
import { state } from './state.js';
import { closePalette } from './palette.js';

/** The new position for a key among n candidates, or null. */
export function rovingIndex(key, position, count) {
  if (count <= 0 || position < 0 || position >= count) return null;
  switch (key) {
    case 'Home': return 0;
    case 'End': return count - 1;
    case 'ArrowUp':
    case 'ArrowLeft': return (position - 1 + count) % count;
    case 'ArrowDown':
    case 'ArrowRight': return (position + 1) % count;
    default: return null;
  }
}

export function onKeyDown(event) {
  if (state.paletteOpen) {
    if (event.key === 'Escape') {
      event.preventDefault();
      closePalette();
    }
    return;
  }
  if (event.altKey || event.ctrlKey || event.metaKey || event.shiftKey) return;
  const target = event.target instanceof Element ? event.target.closest('button') : null;
  if (!target) return;
  const group = target.closest('[role="tablist"], [role="radiogroup"]');
  if (!group) return;
  const candidates = [...group.querySelectorAll('button')].filter((b) => !b.disabled);
  const next = rovingIndex(event.key, candidates.indexOf(target), candidates.length);
  if (next === null) return;
  event.preventDefault();
  const button = candidates[next];
  if (button !== target) {
    button.focus();
    button.click();
  }
}
