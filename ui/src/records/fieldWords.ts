// How the record screen words a front-matter field it has no place of its own for.
import { formatFuzzyDate } from '../components/format';
import { translate } from '../words/words';
import { RecordTypeCatalog, optionLabel, type FieldKind } from './catalog';

/** Keys the record screen shows elsewhere (or not at all), left out of the other fields. */
export const ShownElsewhereKeys: readonly string[] = [
  'schema_version', 'id', 'type', 'statement', 'area', 'title', 'created', 'last_verified', 'review_interval',
  'valid_from', 'valid_until', 'superseded_by', 'supersedes', 'do_not_touch', 'do_not_touch_note', 'compartment',
  'links', 'files', 'language',
];

function fieldDef(type: string | null | undefined, key: string) {
  if (!type || !Object.prototype.hasOwnProperty.call(RecordTypeCatalog, type)) return undefined;
  return RecordTypeCatalog[type]!.fields.find((field) => field.key === key);
}

/** The catalogue's label of the field, else the key with spaces and a capital first letter. */
export function fieldLabel(type: string | null | undefined, key: string): string {
  const def = fieldDef(type, key);
  if (def) return def.label;
  const spaced = key.replace(/_/g, ' ');
  return spaced.charAt(0).toUpperCase() + spaced.slice(1);
}

const DURATION = /^P(\d+)([DWMY])$/;
const DURATION_WORDS: Record<string, string> = {
  D: 'record.everyDays',
  W: 'record.everyWeeks',
  M: 'record.everyMonths',
  Y: 'record.everyYears',
};
const FUZZY = /^\d{4}(-\d{2}(-\d{2})?)?$/;

/** A value without a field kind: empty, list, yes or no, object, or its text. */
export function plainValueText(value: unknown): string {
  if (value === null || value === undefined || value === '') return translate('record.notRecorded');
  if (Array.isArray(value)) return value.length === 0 ? translate('record.none') : value.map(plainValueText).join(', ');
  if (typeof value === 'boolean') return translate(value ? 'record.yes' : 'record.no');
  if (typeof value === 'object') return JSON.stringify(value);
  return String(value);
}

/** A field's value in words, by the kind the catalogue gives the field for this record type. */
export function fieldValueText(type: string | null | undefined, key: string, value: unknown): string {
  if (value === 'unknown') return translate('record.notKnown');
  const kind: FieldKind | undefined = fieldDef(type, key)?.spec.kind;
  if (kind === 'enum' && typeof value === 'string') return optionLabel(key, value);
  if (kind === 'enumList' && Array.isArray(value)) {
    return value.length === 0 ? translate('record.none') : value.map((v) => optionLabel(key, String(v))).join(', ');
  }
  if ((kind === 'ids' || kind === 'id') && value !== null && value !== undefined) {
    const count = Array.isArray(value) ? value.length : 1;
    return count === 0 ? translate('record.none') : translate('record.linkedRecords', { count });
  }
  if (kind === 'duration' && typeof value === 'string') {
    const match = DURATION.exec(value);
    if (match) return translate(DURATION_WORDS[match[2]!]!, { count: Number(match[1]) });
  }
  if ((kind === 'date' || kind === 'fuzzy') && typeof value === 'string' && FUZZY.test(value)) return formatFuzzyDate(value);
  return plainValueText(value);
}
