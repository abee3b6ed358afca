// The pure parts of the search screen: state classes, ordering, the split by matched words,
// the close-word summary, excerpts and the marking of found words. Marking builds text nodes and
// mark elements, never HTML, so a body word such as <img onerror> stays text.
import { Fragment, type ReactNode } from 'react';
import { useTheme } from '@mui/material/styles';
import type { RecordView } from '../../records/views';

export type StateClass = 'current' | 'stale' | 'superseded';

const PAST_STATES = ['SUPERSEDED', 'ENDED', 'HISTORICAL', 'NOT_YET_VALID'];

export function stateClass(record: Pick<RecordView, 'status'>): StateClass {
  if (PAST_STATES.includes(record.status.state)) return 'superseded';
  return record.status.stale ? 'stale' : 'current';
}

const PERSONAL = ['myself', 'people', 'wishes'];

/** The records of the personal areas first, the order otherwise kept. */
export function personalFirst<T extends { area: string }>(list: T[]): T[] {
  return [...list.filter((r) => PERSONAL.includes(r.area)), ...list.filter((r) => !PERSONAL.includes(r.area))];
}

/** All-word matches (area browsing included) and some-word matches, each in the given order. */
export function splitMatches(list: RecordView[]): { all: RecordView[]; some: RecordView[] } {
  return {
    all: list.filter((r) => r.found?.allWords !== false),
    some: list.filter((r) => r.found?.allWords === false),
  };
}

export interface CloseSummary {
  typed: string;
  found: string[];
}

/** For each close word of the best result, the found words over all shown results: at most five, each once. */
export function closeSummary(list: RecordView[]): CloseSummary[] {
  const { all, some } = splitMatches(list);
  const best = all[0] ?? some[0];
  if (!best?.found) return [];
  const out: CloseSummary[] = [];
  for (const { typed } of best.found.close) {
    if (out.some((s) => s.typed === typed)) continue;
    const found: string[] = [];
    for (const record of list) {
      for (const pair of record.found?.close ?? []) {
        if (pair.typed === typed && !found.includes(pair.found) && found.length < 5) found.push(pair.found);
      }
    }
    out.push({ typed, found });
  }
  return out.filter((s) => s.found.length > 0);
}

/** The body as plain text, cut to a window that starts a third of its length before the first found word. */
export function searchExcerpt(body: string, words: string, length: number): string {
  const clean = body
    .replace(/^#+\s*/gm, '')
    .replace(/[*_`>]/g, '')
    .replace(/\s+/g, ' ')
    .trim();
  const lower = clean.toLowerCase();
  let first = -1;
  for (const word of words.toLowerCase().split(/\s+/).filter(Boolean)) {
    const at = lower.indexOf(word);
    if (at >= 0 && (first < 0 || at < first)) first = at;
  }
  const start = first < 0 ? 0 : Math.max(0, first - Math.floor(length / 3));
  const end = start + length;
  return `${start > 0 ? '…' : ''}${clean.slice(start, end)}${end < clean.length ? '…' : ''}`;
}

export interface MarkedRun {
  text: string;
  marked: boolean;
}

/** The text split into plain and marked runs: words of two characters or more, first-listed word first. */
export function markRuns(text: string, words: string): MarkedRun[] {
  const list = words.toLowerCase().split(/\s+/).filter((w) => w.length > 1);
  if (list.length === 0) return text === '' ? [] : [{ text, marked: false }];
  const runs: MarkedRun[] = [];
  let plain = '';
  let i = 0;
  while (i < text.length) {
    const word = list.find((w) => text.slice(i, i + w.length).toLowerCase() === w);
    if (word === undefined) {
      plain += text[i];
      i += 1;
      continue;
    }
    if (plain !== '') runs.push({ text: plain, marked: false });
    plain = '';
    runs.push({ text: text.slice(i, i + word.length), marked: true });
    i += word.length;
  }
  if (plain !== '') runs.push({ text: plain, marked: false });
  return runs;
}

export function MarkedText({ text, words }: { text: string; words: string }): ReactNode {
  const theme = useTheme();
  return (
    <>
      {markRuns(text, words).map((run, i) =>
        run.marked ? (
          <mark
            key={i}
            style={{
              background: theme.palette.highlight,
              color: theme.palette.text.primary,
              fontWeight: 700,
              paddingInline: 2,
              borderRadius: 3,
            }}
          >
            {run.text}
          </mark>
        ) : (
          <Fragment key={i}>{run.text}</Fragment>
        ),
      )}
    </>
  );
}
