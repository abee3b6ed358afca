// Checks every words table file against the id catalogue and the markup rules.
import { describe, expect, it } from 'vitest';
import { catalogue } from './catalogue.fixture';
import type { PluralWord, WordTable, WordValue } from './words';

const files = import.meta.glob<{ default: WordTable }>('./*.json', { eager: true });
const tables = Object.entries(files).map(([path, mod]) => [path.replace(/^.*\//, '').replace(/\.json$/, ''), mod.default] as const);
const english = tables.find(([tag]) => tag === 'en')?.[1] ?? {};

const allIds = catalogue.flatMap((a) => a.names.map((n) => `${a.area}.${n}`));
const pluralIds = new Set(catalogue.flatMap((a) => a.plurals.map((n) => `${a.area}.${n}`)));
const forms = (v: WordValue): string[] => (typeof v === 'string' ? [v] : Object.values(v).filter((f): f is string => f !== undefined));
const placeholders = (text: string) => new Set([...text.matchAll(/\{([A-Za-z]+)\}/g)].map((m) => m[1]));
const boldRuns = (text: string) => text.split('<b>').length - 1;
const COUNT_NAMES = new Set(['count', 'number', 'Number']);
// The plural keys each table may use: one and other always, few in Serbian, exact counts anywhere.
const PLURAL_KEY = /^(one|other|few|=\d+)$/;

// How many plurals of each table carry which keys (sorted, joined by spaces).
const PLURAL_KEY_SETS: Record<string, Record<string, number>> = {
  en: { 'one other': 57 },
  es: { 'one other': 43, '=1 one other': 14 },
  'pt-BR': { 'one other': 43, '=1 one other': 14 },
  'sr-Cyrl': { 'few one other': 30, '=1 few one other': 27 },
};

describe('the catalogue fixture', () => {
  it('has 31 areas, 1,171 ids and 57 plurals, each area at its count', () => {
    expect(catalogue).toHaveLength(31);
    for (const area of catalogue) {
      expect(area.names, area.area).toHaveLength(area.count);
      for (const p of area.plurals) expect(area.names, `${area.area}.${p}`).toContain(p);
    }
    expect(new Set(allIds).size).toBe(1171);
    expect(pluralIds.size).toBe(57);
  });
});

describe.each(tables)('the %s table', (tag, table) => {
  it('holds exactly the catalogue ids in catalogue order', () => {
    expect(Object.keys(table)).toEqual(allIds);
  });

  it('has plural values exactly at the 57 plural ids, each with one and other', () => {
    const plurals = Object.entries(table).filter(([, v]) => typeof v !== 'string');
    expect(new Set(plurals.map(([id]) => id))).toEqual(pluralIds);
    for (const [id, value] of plurals) {
      const word = value as PluralWord;
      expect(typeof word.one, id).toBe('string');
      expect(typeof word.other, id).toBe('string');
      for (const key of Object.keys(word)) expect(key, id).toMatch(PLURAL_KEY);
      if (!tag.startsWith('sr')) expect(word.few, id).toBeUndefined();
    }
  });

  it('has the plural key sets of its language', () => {
    const expected = PLURAL_KEY_SETS[tag];
    if (!expected) return;
    const sets = new Map<string, number>();
    for (const id of pluralIds) {
      const keys = Object.keys(table[id] as PluralWord).sort().join(' ');
      sets.set(keys, (sets.get(keys) ?? 0) + 1);
    }
    expect(Object.fromEntries(sets)).toEqual(expected);
  });

  it('keeps the placeholders and bold runs of English, with no line break and balanced bold', () => {
    for (const id of allIds) {
      const value = table[id];
      const reference = english[id];
      if (value === undefined || reference === undefined) continue;
      const englishForms = forms(reference);
      const englishNames = new Set(englishForms.flatMap((f) => [...placeholders(f)]));
      const englishBold = boldRuns(typeof reference === 'string' ? reference : reference.other);
      for (const form of forms(value)) {
        expect(form, id).not.toMatch(/[\r\n]/);
        expect(boldRuns(form), id).toBe(englishBold);
        expect(form.split('</b>').length - 1, id).toBe(boldRuns(form));
        expect(form, id).not.toMatch(/<b>[^<]*<b>/);
        const names = placeholders(form);
        for (const name of names) {
          // A plural form may name the count in any of its three spellings, whichever the language needs.
          if (typeof value !== 'string' && COUNT_NAMES.has(name!)) continue;
          expect(englishNames.has(name!), `${id} uses {${name}}`).toBe(true);
        }
        for (const name of englishNames) {
          if (typeof value !== 'string' && COUNT_NAMES.has(name!)) continue;
          expect(names.has(name), `${id} keeps {${name}}`).toBe(true);
        }
      }
    }
  });

  it('has no messages plural and a messages text for all 67 codes', () => {
    const messages = Object.keys(table).filter((id) => id.startsWith('messages.'));
    expect(messages).toHaveLength(67);
    for (const id of messages) expect(typeof table[id], id).toBe('string');
  });
});

describe('the English table', () => {
  const values = Object.entries(english);
  it('has 31 texts with bold, 42 with the product name and 11 ids that hold it', () => {
    expect(values.filter(([, v]) => forms(v).some((f) => f.includes('<b>')))).toHaveLength(31);
    expect(values.filter(([, v]) => forms(v).some((f) => f.includes('Quenmarrow')))).toHaveLength(42);
    const ids = values.map(([id]) => id).filter((id) => /[a-z]Quenmarrow|\.quenmarrow/.test(id));
    expect(ids).toHaveLength(11);
  });

  it('writes every plural with one and other only, and the number words and months', () => {
    for (const id of pluralIds) expect(Object.keys(english[id] as PluralWord).sort(), id).toEqual(['one', 'other']);
    expect(Array.from({ length: 11 }, (_, i) => english[`numbers.${i}`])).toEqual(
      'no one two three four five six seven eight nine ten'.split(' '),
    );
    expect(english['timeline.january']).toBe('January');
    expect(english['timeline.december']).toBe('December');
    expect(english['language.name']).toBe('English');
  });
});
