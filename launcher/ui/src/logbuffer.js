// The log console's bounded buffer and its line filters.

export const MAX_LOG_LINES = 8000;

export const LOG_FILTERS = [
  { value: 'all', label: 'All' },
  { value: 'recompile', label: 'Recompile' },
  { value: 'game', label: 'Game' },
  { value: 'launcher', label: 'Launcher' },
  { value: 'problems', label: 'Problems' },
];

const isProblem = (entry) => entry.level === 'warn' || entry.level === 'error';

const emptyCounts = () => ({ all: 0, game: 0, recompile: 0, launcher: 0, problems: 0 });

export class LogBuffer {
  constructor(max = MAX_LOG_LINES) {
    this.max = max;
    this.lines = [];
    this.counts = emptyCounts();
    this.nextIndex = 0;
  }

  /** The index of the oldest kept entry. */
  get oldestIndex() {
    return this.nextIndex - this.lines.length;
  }

  #count(entry, delta) {
    this.counts.all += delta;
    if (entry.category in this.counts && entry.category !== 'all' && entry.category !== 'problems') {
      this.counts[entry.category] += delta;
    }
    if (isProblem(entry)) this.counts.problems += delta;
  }

  append(batch, timestamp) {
    const lines = Array.isArray(batch) ? batch : [];
    const excess = this.lines.length + lines.length - this.max;
    if (excess > 0) {
      const dropped = this.lines.splice(0, Math.min(excess, this.lines.length));
      for (const entry of dropped) this.#count(entry, -1);
    }
    const skip = lines.length - this.max;
    const start = skip > 0 ? skip : 0;
    this.nextIndex += start;
    for (let i = start; i < lines.length; i++) {
      const line = lines[i] ?? {};
      const entry = {
        source: String(line.source ?? ''),
        text: String(line.text ?? ''),
        category: String(line.category ?? ''),
        level: String(line.level ?? ''),
        timestamp,
        index: this.nextIndex++,
      };
      this.lines.push(entry);
      this.#count(entry, 1);
    }
  }

  clear() {
    this.lines = [];
    this.counts = emptyCounts();
  }

  /** The kept entry with this running index, if any. */
  at(index) {
    return this.lines[index - this.oldestIndex];
  }
}

/** A case-insensitive pattern matching the search text literally; null for an empty search. */
export function searchPattern(search) {
  if (!search) return null;
  const escaped = search.replace(/[.*+?^${}()|[\]\\/]/g, '\\$&');
  return new RegExp(escaped, 'giu');
}

export function passesFilter(entry, filter, pattern) {
  if (filter === 'problems') {
    if (!isProblem(entry)) return false;
  } else if (filter !== 'all' && entry.category !== filter) {
    return false;
  }
  if (pattern) {
    pattern.lastIndex = 0;
    return pattern.test(entry.text);
  }
  return true;
}

/** Splits a text into plain and matched parts for highlighting. */
export function splitMatches(text, pattern) {
  if (!pattern) return [{ text, match: false }];
  const parts = [];
  let last = 0;
  pattern.lastIndex = 0;
  for (const m of text.matchAll(pattern)) {
    if (m[0].length === 0) break;
    if (m.index > last) parts.push({ text: text.slice(last, m.index), match: false });
    parts.push({ text: m[0], match: true });
    last = m.index + m[0].length;
  }
  if (last < text.length) parts.push({ text: text.slice(last), match: false });
  return parts;
}

/** The clipboard text of these entries. */
export function copyText(entries) {
  return entries.map((e) => `[${e.timestamp}] [${e.category}] ${e.text}\n`).join('');
}
