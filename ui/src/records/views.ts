// The shapes of the reading commands' answers that the record, search and timeline screens use.
import type { Meta } from './catalog';

export type RecordState =
  | 'IN_EFFECT'
  | 'IN_EFFECT_DATES_UNKNOWN'
  | 'SUPERSEDED'
  | 'ENDED'
  | 'NOT_YET_VALID'
  | 'HISTORICAL';

export interface RecordStatus {
  state: RecordState | string;
  stale: boolean;
  staleSince: string | null;
}

export interface CloseWord {
  typed: string;
  found: string;
}

export interface SearchMatch {
  allWords: boolean;
  close: CloseWord[];
}

export interface RecordView {
  id: string;
  title: string;
  type: string | null;
  statement: string | null;
  area: string;
  source: string;
  status: RecordStatus;
  asOf: string;
  problems: string[];
  meta: Meta;
  body: string | null;
  sha256: string;
  found?: SearchMatch;
}

export interface VersionEntry {
  ts: string;
  action: string;
  version: string | null;
}

export interface AddedPicture {
  id: string;
  source: string;
  sha256: string;
  file: string;
}

/** Replaced: its state says so, or a newer record is named in it. */
export function isReplaced(record: Pick<RecordView, 'status' | 'meta'>): boolean {
  return record.status.state === 'SUPERSEDED' || typeof record.meta.superseded_by === 'string';
}

/** Serbian in either script: the title and body carry the language "sr". */
export function recordLang(record: Pick<RecordView, 'meta'>): string | undefined {
  const language = record.meta.language;
  return language === 'sr-Cyrl' || language === 'sr-Latn' ? 'sr' : undefined;
}

export const text = (value: unknown): string | undefined => (typeof value === 'string' ? value : undefined);
