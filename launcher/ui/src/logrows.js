// The rows of the log console: built as elements with text content, kept in
// chunks that the browser skips while they are out of view, and put into the
// page a few insertions at a time, whatever their number.
import { splitMatches } from './logbuffer.js';

const SVG_NS = 'http://www.w3.org/2000/svg';

// Rows are kept in chunks so that the browser lays out and paints only the
// chunks in view: a console of thousands of rows stays cheap to append to.
const CHUNK_ROWS = 32;
// One line of 12 px text at line height 1.55 and 1 px padding above and
// below, in the 1/64 px steps that layout rounds to.
const ROW_HEIGHT_PX = 20.59375;

function severityPicture(level) {
  const svg = document.createElementNS(SVG_NS, 'svg');
  svg.setAttribute('class', 'log-severity');
  svg.setAttribute('viewBox', '0 0 16 16');
  svg.setAttribute('role', 'img');
  const word = level === 'error' ? 'Error' : 'Warning';
  svg.setAttribute('aria-label', word);
  const title = document.createElementNS(SVG_NS, 'title');
  title.textContent = word;
  svg.append(title);
  const path = document.createElementNS(SVG_NS, 'path');
  path.setAttribute('fill', 'none');
  path.setAttribute('stroke', 'currentColor');
  path.setAttribute('stroke-width', '1.5');
  path.setAttribute('stroke-linecap', 'round');
  path.setAttribute('stroke-linejoin', 'round');
  path.setAttribute('d', level === 'error'
    ? 'M8 2.2a5.8 5.8 0 1 1 0 11.6A5.8 5.8 0 0 1 8 2.2zM5.9 5.9l4.2 4.2M10.1 5.9l-4.2 4.2'
    : 'M8 2.3 14 13H2zM8 6.6v3M8 11.4v.1');
  svg.append(path);
  return svg;
}

function emptyRow() {
  const row = document.createElement('div');
  row.className = 'log-row';
  for (const cls of ['log-time', 'log-src', 'log-msg']) {
    const cell = document.createElement('span');
    cell.className = cls;
    row.append(cell);
  }
  return row;
}

// Rows and pictures are cloned from templates made once: a flood builds
// thousands of rows, and a clone costs a fraction of building one.
const templates = new Map();

function fromTemplate(key, make) {
  let node = templates.get(key);
  if (!node) {
    node = make();
    templates.set(key, node);
  }
  return node.cloneNode(true);
}

/** The row of an entry; with a search pattern, every match is marked. */
export function rowFor(entry, pattern) {
  const row = fromTemplate('row', emptyRow);
  row.setAttribute('data-index', String(entry.index));
  row.setAttribute('data-level', entry.level);
  const time = row.firstChild;
  const src = time.nextSibling;
  const msg = src.nextSibling;
  time.textContent = entry.timestamp;
  src.title = entry.source;
  src.textContent = entry.category;
  if (entry.level === 'warn' || entry.level === 'error') {
    src.append(fromTemplate(entry.level, () => severityPicture(entry.level)));
  }
  if (!pattern) {
    msg.textContent = entry.text;
    return row;
  }
  for (const part of splitMatches(entry.text, pattern)) {
    if (part.match) {
      const mark = document.createElement('mark');
      mark.textContent = part.text;
      msg.append(mark);
    } else {
      msg.append(part.text);
    }
  }
  return row;
}

const indexOf = (row) => Number(row.getAttribute('data-index'));

function sizeChunk(chunk) {
  chunk.style.containIntrinsicSize = `${chunk.childElementCount * ROW_HEIGHT_PX}px`;
}

function chunkOf(rows) {
  const chunk = document.createElement('div');
  chunk.className = 'log-chunk';
  chunk.append(...rows);
  sizeChunk(chunk);
  return chunk;
}

/** Full chunks of `rows`, in order; with `partialFirst` the short one leads, else it ends. */
function chunksOf(rows, partialFirst) {
  const fragment = document.createDocumentFragment();
  const head = partialFirst ? rows.length % CHUNK_ROWS : 0;
  if (head > 0) fragment.append(chunkOf(rows.slice(0, head)));
  for (let i = head; i < rows.length; i += CHUNK_ROWS) fragment.append(chunkOf(rows.slice(i, i + CHUNK_ROWS)));
  return fragment;
}

/** Appends rows after the last one: the last chunk is filled up first. */
export function appendRows(container, rows) {
  if (rows.length === 0) return;
  const last = container.lastElementChild;
  const room = last ? CHUNK_ROWS - last.childElementCount : 0;
  if (room > 0) {
    last.append(...rows.slice(0, room));
    sizeChunk(last);
  }
  if (rows.length > room) container.append(chunksOf(rows.slice(room), false));
}

/** Puts rows before the first one: the first chunk is filled up first. */
export function prependRows(container, rows) {
  if (rows.length === 0) return;
  const first = container.firstElementChild;
  const room = first ? Math.min(CHUNK_ROWS - first.childElementCount, rows.length) : 0;
  if (room > 0) {
    first.prepend(...rows.slice(rows.length - room));
    sizeChunk(first);
  }
  if (rows.length > room) container.prepend(chunksOf(rows.slice(0, rows.length - room), true));
}

/** Removes the rows of entries below the running index `oldest`. */
export function removeRowsBelow(container, oldest) {
  for (let chunk = container.firstElementChild; chunk; chunk = container.firstElementChild) {
    if (indexOf(chunk.lastElementChild) < oldest) {
      chunk.remove();
      continue;
    }
    let row = chunk.firstElementChild;
    while (indexOf(row) < oldest) {
      row.remove();
      row = chunk.firstElementChild;
    }
    sizeChunk(chunk);
    return;
  }
}
