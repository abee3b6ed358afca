import { afterEach, describe, expect, it } from 'vitest';
import {
  chooseWordTable,
  currentLanguage,
  formatLocale,
  formatWords,
  languageList,
  messageForCode,
  pickLanguage,
  pickPluralForm,
  toSerbianLatin,
  translate,
  translateEnglish,
  englishText,
  useTablesForTest,
  type WordTable,
} from './words';

const en: WordTable = {
  'language.name': 'English',
  'x.steps': { one: '{count} step', other: '{count} steps' },
  'x.bold': 'Press <b>Save now</b> to keep it.',
  'messages.passwordTooShort': 'A password needs at least {minimum} characters.',
};
const es: WordTable = {
  'language.name': 'Español',
  'x.steps': { '=1': 'El único paso.', one: '{count} paso', other: '{count} pasos' },
};
const pt: WordTable = { 'language.name': 'Português (Brasil)', 'x.steps': { one: 'um', other: 'muitos' } };
const sr: WordTable = {
  'language.name': 'Српски',
  'x.steps': { one: '{count} корак', few: '{count} корака', other: '{count} корака.' },
  'x.people': 'Људи',
};
const fixture = { en, es, 'pt-BR': pt, 'sr-Cyrl': sr };

afterEach(() => useTablesForTest(null));

describe('pickPluralForm', () => {
  const serbian = new Intl.PluralRules('sr-Cyrl');
  const word = { '=1': 'exactly one', one: 'one', few: 'few', other: 'other' };
  it.each([
    ['"=1" wins over one', word, 1, serbian, 'exactly one'],
    ['Serbian 21 is one', word, 21, serbian, 'one'],
    ['Serbian 22 is few', word, 22, serbian, 'few'],
    ['Serbian 25 is other', word, 25, serbian, 'other'],
    ['a missing category falls back to other', { one: 'one', other: 'other' }, 22, serbian, 'other'],
    ['English 1 is one', { one: 'one', other: 'other' }, 1, new Intl.PluralRules('en'), 'one'],
  ])('%s', (_name, value, count, rules, expected) => {
    expect(pickPluralForm(value, { count }, rules)).toBe(expected);
  });
  it('returns a text unchanged', () => expect(pickPluralForm('plain', {})).toBe('plain'));
  it.each([[undefined], [{}], [{ count: '3' }]])('fails without a numeric count: %j', (values) => {
    expect(() => pickPluralForm({ one: 'a', other: 'b' }, values)).toThrow('A word with plural forms needs a count.');
  });
});

describe('formatWords', () => {
  it.each([
    ['three runs around a bold middle', 'Press <b>Save {what}</b> now.', { what: 'it' },
      [{ text: 'Press ', bold: false }, { text: 'Save it', bold: true }, { text: ' now.', bold: false }]],
    ['a missing placeholder stays literal', 'At {place} now', {}, [{ text: 'At {place} now', bold: false }]],
    ['an undefined value stays literal', 'At {place}', { place: undefined }, [{ text: 'At {place}', bold: false }]],
    ['an empty value removes it', '{a}<b>{b}</b> end', { a: '', b: '' }, [{ text: ' end', bold: false }]],
    ['1500 has no separator', '{count} records', { count: 1500 }, [{ text: '1500 records', bold: false }]],
    ['a value holding <b> stays text', 'Name: {name}', { name: '<b>x</b>' }, [{ text: 'Name: <b>x</b>', bold: false }]],
    ['an empty bold run is dropped', 'a<b></b>b', {}, [{ text: 'ab', bold: false }]],
    ['a value ending in a full stop does not double the sentence\'s', 'Danas je {date}.', { date: '27. decembar 2026.' },
      [{ text: 'Danas je 27. decembar 2026.', bold: false }]],
    ['nor across a bold mark', 'Do <b>{what}</b>.', { what: 'it.' }, [{ text: 'Do ', bold: false }, { text: 'it', bold: true }, { text: '.', bold: false }]],
    ['a full stop inside the sentence stays', '{a} and more.', { a: 'etc.' }, [{ text: 'etc. and more.', bold: false }]],
  ])('%s', (_name, text, values, runs) => {
    expect(formatWords(text, values)).toEqual(runs);
  });

  it('writes numbers without grouping in every language', () => {
    useTablesForTest(fixture);
    for (const tag of ['en', 'es', 'pt-BR', 'sr-Cyrl', 'sr-Latn']) {
      chooseWordTable(tag);
      expect(formatWords('{count}', { count: 1234567 })[0]?.text).toBe('1234567');
    }
  });
});

describe('toSerbianLatin', () => {
  it.each([
    ['Људи', 'Ljudi'],
    ['ЉУДИ', 'LJUDI'],
    ['ЏАК Џ', 'DŽAK Dž'],
    ['ПАЏ КО', 'PADŽ KO'],
    ['ПАЏ', 'PADŽ'],
    ['Џеп', 'Džep'],
    ['Љ', 'Lj'],
    ['шума ћилим ђак', 'šuma ćilim đak'],
    ['Quenmarrow 2025 ы!', 'Quenmarrow 2025 ы!'],
  ])('%s → %s', (cyrillic, latin) => expect(toSerbianLatin(cyrillic)).toBe(latin));
});

describe('pickLanguage', () => {
  it.each([
    ['a saved known tag', 'pt-BR', ['en-US'], 'pt-BR'],
    ['sr-Latn-RS from the browser', null, ['sr-Latn-RS'], 'sr-Latn'],
    ['de-DE then pt-PT', null, ['de-DE', 'pt-PT'], 'pt-BR'],
    ['only de', null, ['de'], 'en'],
    ['a saved tag in another case is not taken', 'sr-latn', ['es-MX'], 'es'],
    ['a saved tag without a table is ignored', 'de', ['sr'], 'sr-Cyrl'],
    ['sr-RS gives Cyrillic', undefined, ['sr-RS'], 'sr-Cyrl'],
    ['case-insensitive exact match', null, ['PT-br'], 'pt-BR'],
    ['en-US', null, ['en-US'], 'en'],
    ['nothing at all', null, [], 'en'],
  ])('%s', (_name, saved, browser, expected) => {
    useTablesForTest(fixture);
    expect(pickLanguage(saved, browser)).toBe(expected);
  });
});

describe('the tables', () => {
  it('makes sr-Latn from sr-Cyrl and lists languages in display order', () => {
    useTablesForTest(fixture);
    expect(languageList()).toEqual([
      { tag: 'en', name: 'English' },
      { tag: 'es', name: 'Español' },
      { tag: 'pt-BR', name: 'Português (Brasil)' },
      { tag: 'sr-Cyrl', name: 'Српски' },
      { tag: 'sr-Latn', name: 'Srpski' },
    ]);
    chooseWordTable('sr-Latn');
    expect(translate('x.people')).toBe('Ljudi');
    expect(translate('x.steps', { count: 22 })).toBe('22 koraka');
  });

  it('falls back to English for an unknown tag and sets the formatting locale', () => {
    useTablesForTest(fixture);
    chooseWordTable('de');
    expect(currentLanguage()).toBe('en');
    expect(formatLocale()).toBe('en-GB');
    chooseWordTable('es');
    expect(currentLanguage()).toBe('es');
    expect(formatLocale()).toBe('es');
  });

  it('translates in the current language and in English', () => {
    useTablesForTest(fixture);
    chooseWordTable('es');
    expect(translate('x.steps', { count: 1 })).toBe('El único paso.');
    expect(translate('x.steps', { count: 3 })).toBe('3 pasos');
    expect(translateEnglish('x.steps', { count: 1 })).toBe('1 step');
    expect(englishText('x.steps')).toBe('{count} steps');
    expect(translate('x.bold')).toBe('Press Save now to keep it.');
  });

  it('fills messages by code and falls back', () => {
    useTablesForTest(fixture);
    expect(messageForCode('passwordTooShort', { minimum: 12 }, 'fb')).toBe(
      'A password needs at least 12 characters.',
    );
    expect(messageForCode('noSuchCode', {}, 'fb')).toBe('fb');
    expect(messageForCode(undefined, {}, 'fb')).toBe('fb');
  });
});
