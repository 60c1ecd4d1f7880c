// Inline pictures: 16-unit drawings in the current text colour, hidden from
// assistive technology.

const S = 'fill="none" stroke="currentColor" stroke-width="1.5" stroke-linecap="round" stroke-linejoin="round"';

const PATHS = {
  play: '<path d="M4.5 2.8v10.4a.6.6 0 0 0 .9.5l8.2-5.2a.6.6 0 0 0 0-1L5.4 2.3a.6.6 0 0 0-.9.5z" fill="currentColor"/>',
  stop: '<rect x="3.5" y="3.5" width="9" height="9" rx="2" fill="currentColor"/>',
  shaders: `<g ${S}><path d="M8 1.8 13.5 5v6L8 14.2 2.5 11V5z"/><path d="M2.5 5 8 8.2 13.5 5M8 8.2v6"/></g>`,
  settings: `<g ${S}><path d="M2.5 4h11M2.5 8h11M2.5 12h11"/><circle cx="5.5" cy="4" r="1.4" fill="currentColor"/><circle cx="10.5" cy="8" r="1.4" fill="currentColor"/><circle cx="7" cy="12" r="1.4" fill="currentColor"/></g>`,
  setup: `<g ${S}><path d="M8 1.8 13 3.8v4c0 3-2.2 5.3-5 6.4-2.8-1.1-5-3.4-5-6.4v-4z"/><path d="m5.6 8 1.7 1.7 3.2-3.3"/></g>`,
  console: `<g ${S}><rect x="1.8" y="2.8" width="12.4" height="10.4" rx="2"/><path d="m4.6 6.4 2 1.6-2 1.6M8.4 10h3"/></g>`,
  palette: `<g ${S}><circle cx="8" cy="8" r="5.8"/></g><path d="M8 2.2a5.8 5.8 0 0 0 0 11.6z" fill="currentColor"/>`,
  search: `<g ${S}><circle cx="7" cy="7" r="4.3"/><path d="m10.2 10.2 3.4 3.4"/></g>`,
  folder: `<g ${S}><path d="M1.8 4.5c0-.8.6-1.4 1.4-1.4h3l1.5 1.7h5.1c.8 0 1.4.6 1.4 1.4v5.6c0 .8-.6 1.4-1.4 1.4H3.2c-.8 0-1.4-.6-1.4-1.4z"/></g>`,
  copy: `<g ${S}><rect x="5.3" y="5.3" width="8.4" height="8.4" rx="1.8"/><path d="M10.7 5.3V4A1.7 1.7 0 0 0 9 2.3H4A1.7 1.7 0 0 0 2.3 4v5A1.7 1.7 0 0 0 4 10.7h1.3"/></g>`,
  check: `<g ${S}><path d="m3.2 8.4 3 3 6.6-6.8"/></g>`,
  chevron: `<g ${S}><path d="m4 6 4 4 4-4"/></g>`,
  close: `<g ${S}><path d="m4 4 8 8M12 4l-8 8"/></g>`,
  refresh: `<g ${S}><path d="M13.2 8A5.2 5.2 0 1 1 11.6 4.3"/><path d="M13.3 2.4v3.2h-3.2"/></g>`,
  arrowRight: `<g ${S}><path d="M3 8h10M9 4l4 4-4 4"/></g>`,
  winMin: `<g ${S}><path d="M3.5 8h9"/></g>`,
  winMax: `<g ${S}><rect x="3.5" y="3.5" width="9" height="9" rx="1"/></g>`,
  winRestore: `<g ${S}><rect x="3" y="5.5" width="7.5" height="7.5" rx="1"/><path d="M5.5 5.5V4a1 1 0 0 1 1-1H12a1 1 0 0 1 1 1v5.5a1 1 0 0 1-1 1h-1.5"/></g>`,
  winClose: `<g ${S}><path d="m3.5 3.5 9 9M12.5 3.5l-9 9"/></g>`,
};

/** The markup of one icon. */
export function icon(name, className = '') {
  const cls = className ? `icon ${className}` : 'icon';
  return `<svg class="${cls}" viewBox="0 0 16 16" width="15" height="15" aria-hidden="true" focusable="false">${PATHS[name] ?? ''}</svg>`;
}

export const ICON_NAMES = Object.keys(PATHS);
