// Text helpers shared by every view: the one formatter for UI texts, markup
// escaping and the number and time formats.

/** Replaces each {n} by the n-th argument; a missing or null argument leaves its placeholder. */
export function formatText(text, ...args) {
  if (args.length === 0) return text;
  return String(text).replace(/\{(\d+)\}/g, (whole, n) => {
    const value = args[Number(n)];
    return value === undefined || value === null ? whole : String(value);
  });
}

const ESCAPES = { '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;', "'": '&#39;' };

/** Escapes a value for markup text and quoted attribute values. */
export function escapeHtml(value) {
  if (value === undefined || value === null) return '';
  return String(value).replace(/[&<>"']/g, (c) => ESCAPES[c]);
}

/** A UI text, formatted and escaped for a template. */
export function uiText(text, ...args) {
  return escapeHtml(formatText(text, ...args));
}

const KIB = 1024;
const MIB = KIB * 1024;
const GIB = MIB * 1024;

function oneDecimal(value) {
  return value.toFixed(1).replace(/\.0$/, '');
}

export function formatBytes(bytes) {
  const n = Number(bytes) || 0;
  if (n >= GIB) return formatText('{0} GiB', oneDecimal(n / GIB));
  if (n >= MIB) return formatText('{0} MiB', oneDecimal(n / MIB));
  if (n >= KIB) return formatText('{0} KiB', Math.round(n / KIB));
  return formatText('{0} B', n);
}

const two = (n) => String(n).padStart(2, '0');

/** mm:ss, or hh:mm:ss from one hour on; negative times count as zero. */
export function formatElapsed(ms) {
  const total = Math.max(0, Math.floor((Number(ms) || 0) / 1000));
  const h = Math.floor(total / 3600);
  const m = Math.floor((total % 3600) / 60);
  const s = total % 60;
  return h > 0 ? `${two(h)}:${two(m)}:${two(s)}` : `${two(m)}:${two(s)}`;
}

/** The local time of day as hh:mm:ss. */
export function clockStamp(date = new Date()) {
  return `${two(date.getHours())}:${two(date.getMinutes())}:${two(date.getSeconds())}`;
}
