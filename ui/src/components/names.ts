// Display names of areas, translated once when the screens load.
import { translate } from '../words/words';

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

const AreaNames: Record<string, string> = Object.fromEntries(
  Object.entries(AreaWords).map(([key, id]) => [key, translate(id)]),
);

/** An area's display name; a key outside the table as it is. */
export function areaName(key: string): string {
  return Object.prototype.hasOwnProperty.call(AreaNames, key) ? AreaNames[key]! : key;
}
