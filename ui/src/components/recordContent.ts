// The mark on record content (titles, bodies, box labels taken from body headings, field values,
// excerpts and notes): the owner's own words, shown as written in every interface language.
// Checks of the page's own words pass over marked elements and everything inside them.
export const RECORD_CONTENT_ATTRIBUTE = 'data-record-content';

/** Spread on the element that shows record content: `<span {...recordContent}>`. */
export const recordContent = { [RECORD_CONTENT_ATTRIBUTE]: '' } as const;
