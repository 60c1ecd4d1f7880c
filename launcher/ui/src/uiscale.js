// The interface size: kept in local storage, applied as the web view's zoom.
import { appWindow, setZoom } from './transport.js';

export const UI_SCALE_KEY = 'osprey.uiScale';

export const UI_SCALES = [
  { value: 'auto', label: 'Auto' },
  { value: '0.9', label: '90%' },
  { value: '1', label: '100%' },
  { value: '1.15', label: '115%' },
  { value: '1.3', label: '130%' },
];

const DEFAULT_WIDTH = 1040;
const DEFAULT_HEIGHT = 700;

export function readUiScale(storage = globalThis.localStorage) {
  try {
    const value = storage.getItem(UI_SCALE_KEY);
    return UI_SCALES.some((s) => s.value === value) ? value : 'auto';
  } catch {
    return 'auto';
  }
}

export function storeUiScale(value, storage = globalThis.localStorage) {
  try {
    storage.setItem(UI_SCALE_KEY, value);
  } catch {
    // A page without storage keeps the size for this session only.
  }
}

/** The automatic size for a window of this physical size and scale factor. */
export function autoScaleFor(width, height, scaleFactor) {
  const s = Math.min(width / scaleFactor / DEFAULT_WIDTH, height / scaleFactor / DEFAULT_HEIGHT);
  if (!Number.isFinite(s)) return 1;
  const rounded = Math.round(s * 20) / 20;
  return Math.min(1.5, Math.max(0.85, rounded));
}

export async function autoUiScale() {
  try {
    const [size, factor] = await Promise.all([appWindow.innerSize(), appWindow.scaleFactor()]);
    return autoScaleFor(Number(size.width), Number(size.height), Number(factor));
  } catch {
    return 1;
  }
}

let appliedZoom = 0;

export async function applyUiScale() {
  const stored = readUiScale();
  const zoom = stored === 'auto' ? await autoUiScale() : Number(stored);
  if (!Number.isFinite(zoom) || Math.abs(zoom - appliedZoom) < 0.001) return;
  appliedZoom = zoom;
  try {
    await setZoom(zoom);
    document.documentElement.style.removeProperty('zoom');
  } catch {
    document.documentElement.style.zoom = String(zoom);
  }
}
