// The person records of the Guided home and the people screen: which to show, read again in
// full, and what their cards say; and the recent-activity entries the Guided home names.
import { useEffect, useState } from 'react';
import { backend } from '../../api/backend';
import { text, type RecordView } from '../../records/views';
import { formatLocale, translate } from '../../words/words';
import { capitalise } from '../home/derive';

export type PeopleSelector = (list: RecordView[]) => RecordView[];

/** The first item of a record answer, else the list item itself. */
async function readAgain(item: RecordView): Promise<RecordView> {
  try {
    const answer: unknown = await backend.record(item.id);
    return Array.isArray(answer) && answer.length > 0 ? (answer[0] as RecordView) : item;
  } catch {
    return item;
  }
}

/** The person records chosen by the selector, each read again; undefined until known. */
export function usePeople(selector: PeopleSelector): RecordView[] | undefined {
  const [people, setPeople] = useState<RecordView[] | undefined>(undefined);
  useEffect(() => {
    let live = true;
    (async () => {
      let list: RecordView[];
      try {
        const answer: unknown = await backend.records({ area: 'people', type: 'person' });
        list = Array.isArray(answer) ? (answer as RecordView[]) : [];
      } catch {
        list = [];
      }
      const read = await Promise.all(selector(list).map(readAgain));
      if (live) setPeople(read);
    })();
    return () => {
      live = false;
    };
  }, [selector]);
  return people;
}

const byTitle = (a: RecordView, b: RecordView) => a.title.localeCompare(b.title, formatLocale());

export function isClose(record: RecordView): boolean {
  const tags = record.meta.tags;
  return Array.isArray(tags) && tags.includes('close');
}

export const HOME_PEOPLE = 8;

/** Those tagged close, by title; when none is, those with a relation line, by title, at most 8. */
export const peopleForHome: PeopleSelector = (list) => {
  const close = list.filter(isClose).sort(byTitle);
  if (close.length > 0) return close;
  return list.filter((r) => relationLine(r) !== undefined).sort(byTitle).slice(0, HOME_PEOPLE);
};

/** Everyone: those tagged close first, then the others, each group by title. */
export const closeFirst: PeopleSelector = (list) => [
  ...list.filter(isClose).sort(byTitle),
  ...list.filter((r) => !isClose(r)).sort(byTitle),
];

export function isSerbian(record: Pick<RecordView, 'meta'>): boolean {
  return (text(record.meta.language) ?? '').startsWith('sr');
}

/** "Your sister"; a Serbian record's own relation with a capital first letter; none without one. */
export function relationLine(record: RecordView): string | undefined {
  const relation = (text(record.meta.relationship) ?? '').trim();
  if (relation === '') return undefined;
  if (isSerbian(record)) return capitalise(relation);
  return translate('me.yourRelation', { relation });
}

const WHO_HEADING = /^##\s+Who they are/;

/** The first plain paragraph of the Who they are section, else of the body below its title. */
export function whoTheyAre(body: string | null | undefined): string | undefined {
  if (!body) return undefined;
  const lines = body.split(/\r?\n/);
  const at = lines.findIndex((line) => WHO_HEADING.test(line));
  let part: string[];
  if (at >= 0) {
    const rest = lines.slice(at + 1);
    const end = rest.findIndex((line) => line.startsWith('##'));
    part = end >= 0 ? rest.slice(0, end) : rest;
  } else {
    part = lines[0]?.startsWith('# ') ? lines.slice(1) : lines;
  }
  for (const paragraph of part.join('\n').split(/\n[ \t]*\n/)) {
    const trimmed = paragraph.trim();
    if (trimmed === '' || trimmed.startsWith('#') || trimmed.startsWith('<!--')) continue;
    const plain = trimmed.replace(/\s+/g, ' ').replace(/[*_`]/g, '').trim();
    return plain === '' ? undefined : plain;
  }
  return undefined;
}

/** The upper-case first letters of the first two words of a title. */
export function initials(title: string): string {
  return title
    .split(/\s+/)
    .filter((w) => w !== '')
    .slice(0, 2)
    .map((w) => Array.from(w)[0]!.toLocaleUpperCase(formatLocale()))
    .join('');
}

export interface HistoryEntry {
  ts: string;
  action: string;
  id: string | null;
  title: string | null;
}

export const DoneWords: Record<string, string> = {
  verify: 'attention.youChecked',
  update: 'attention.youChanged',
  create: 'attention.youWrote',
  supersede: 'attention.youWroteANewerVersion',
  attach: 'attention.youAddedAPictureTo',
  'run-finish': 'attention.youFinished',
  'run-step': 'attention.youStarted',
};

/** In the order received: entries with an id, a title and a known action, first per record, at most three. */
export function recentDone(entries: HistoryEntry[]): HistoryEntry[] {
  const seen = new Set<string>();
  const out: HistoryEntry[] = [];
  for (const entry of entries) {
    if (out.length === 3) break;
    if (!entry.id || !entry.title || !Object.prototype.hasOwnProperty.call(DoneWords, entry.action)) continue;
    if (seen.has(entry.id)) continue;
    seen.add(entry.id);
    out.push(entry);
  }
  return out;
}
