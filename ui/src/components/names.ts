// Display names of areas, record types and statements, translated once when the screens load,
// and the rewriting of shown names in a search text back into the English the back end matches.
import { translate, translateEnglish } from '../words/words';

export const AreaWords: Record<string, string> = {
  myself: 'format.aboutMe',
  people: 'format.people',
  projects: 'format.projects',
  infrastructure: 'format.equipmentAndServices',
  accounts: 'format.accounts',
  documents: 'format.documents',
  finances: 'format.finances',
  administration: 'format.administration',
  obligations: 'format.obligations',
  procedures: 'format.procedures',
  wishes: 'format.wishes',
  legacy: 'format.legacy',
};

export const TypeWords: Record<string, string> = {
  note: 'format.note',
  decision: 'format.decision',
  wish: 'format.wish',
  person: 'format.person',
  project: 'format.project',
  account: 'format.account',
  infrastructure: 'format.equipmentOrService',
  document: 'format.document',
  obligation: 'format.obligation',
  procedure: 'format.procedure',
  'about-me': 'format.aboutMe',
  event: 'format.event',
};

const translated = (table: Record<string, string>): Record<string, string> =>
  Object.fromEntries(Object.entries(table).map(([key, id]) => [key, translate(id)]));

const AreaNames = translated(AreaWords);
const TypeNames = translated(TypeWords);

export const StatementNames: Record<string, string> = {
  fact: translate('format.fact'),
  decision: translate('format.decisionWish'),
  historical: translate('format.historical'),
};

const own = (table: Record<string, string>, key: string) => Object.prototype.hasOwnProperty.call(table, key);

/** An area's display name; a key outside the table as it is. */
export function areaName(key: string): string {
  return own(AreaNames, key) ? AreaNames[key]! : key;
}

/** A record type's display name; another key as it is, none as "Record". */
export function typeName(key: string | null | undefined): string {
  if (key === null || key === undefined || key === '') return translate('format.record');
  return own(TypeNames, key) ? TypeNames[key]! : key;
}

// Shown name → English name, longest shown name first; names the same in both are left out.
const SearchPairs: [string, string][] = [...new Set([...Object.values(AreaWords), ...Object.values(TypeWords)])]
  .map((id): [string, string] => [translate(id), translateEnglish(id)])
  .filter(([shown, english]) => shown !== english && shown !== '')
  .sort((a, b) => b[0].length - a[0].length);

/** Replaces the first occurrence of each shown area or type name (any case) with its English name. */
export function searchTextToEnglish(text: string): string {
  let out = text;
  for (const [shown, english] of SearchPairs) {
    const at = out.toLocaleLowerCase().indexOf(shown.toLocaleLowerCase());
    if (at < 0) continue;
    out = out.slice(0, at) + english + out.slice(at + shown.length);
  }
  return out;
}
