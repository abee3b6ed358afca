// Checks the Spanish, Portuguese and Serbian tables against English, the fixed texts, the glossary and the scripts.
import { describe, expect, it } from 'vitest';
import { glossary } from './glossary';
import { arrangeTables, pickPluralForm, toSerbianLatin } from './words';
import type { PluralWord, WordTable, WordValue } from './words';
import en from './en.json';
import es from './es.json';
import ptBR from './pt-BR.json';
import srCyrl from './sr-Cyrl.json';

const english = en as WordTable;
const translated: [tag: 'es' | 'pt-BR' | 'sr-Cyrl', table: WordTable][] = [
  ['es', es as WordTable],
  ['pt-BR', ptBR as WordTable],
  ['sr-Cyrl', srCyrl as WordTable],
];
const byTag = Object.fromEntries(translated) as Record<string, WordTable>;
const serbianLatin = arrangeTables({ 'sr-Cyrl': byTag['sr-Cyrl']! }).get('sr-Latn')!;

const readMe = import.meta.glob<string>('../../../core/setup/texts/*.txt', { query: '?raw', import: 'default', eager: true });
const readMeText = (tag: string) => {
  const entry = Object.entries(readMe).find(([path]) => path.endsWith(`/${tag}.txt`));
  return entry?.[1];
};

const forms = (v: WordValue): string[] => (typeof v === 'string' ? [v] : Object.values(v).filter((f): f is string => f !== undefined));
const otherForm = (v: WordValue): string => (typeof v === 'string' ? v : v.other);
const text = (table: WordTable, id: string): string => {
  const value = table[id];
  if (typeof value !== 'string') throw new Error(`${id} is not a text`);
  return value;
};
const lower = (s: string) => s.toLocaleLowerCase();
const withProductName = (table: WordTable) =>
  Object.entries(table)
    .filter(([, v]) => forms(v).some((f) => f.includes('Quenmarrow')))
    .map(([id]) => id);

describe.each(translated)('the %s table', (tag, table) => {
  it('has the ids of English, in its order, and the same plural ids', () => {
    expect(Object.keys(table)).toEqual(Object.keys(english));
    const plurals = (t: WordTable) => Object.keys(t).filter((id) => typeof t[id] !== 'string');
    expect(plurals(table)).toEqual(plurals(english));
    expect(plurals(table)).toHaveLength(57);
  });

  it('writes Quenmarrow, in Latin letters, in the same 42 texts as English', () => {
    expect(withProductName(english)).toHaveLength(42);
    expect(withProductName(table)).toEqual(withProductName(english));
  });

  it('names the fixed buttons, the language and the numbers exactly', () => {
    const fixed: Record<string, Record<string, string>> = {
      es: {
        'setup.start.existing': 'Abrir una carpeta de datos que ya tengo',
        'common.restoreFromBackup': 'Restaurar desde una copia de seguridad',
        'settings.readMeTitle': 'EMPIECE AQUÍ',
        'language.name': 'Español',
        'types.keepIt': 'Conservar',
        'editor.deleteWord': 'eliminar',
      },
      'pt-BR': {
        'setup.start.existing': 'Abrir uma pasta de dados que já tenho',
        'common.restoreFromBackup': 'Restaurar de um backup',
        'settings.readMeTitle': 'COMECE AQUI',
        'language.name': 'Português (Brasil)',
        'types.keepIt': 'Manter',
        'editor.deleteWord': 'excluir',
      },
      'sr-Cyrl': {
        'setup.start.existing': 'Отвори фасциклу са подацима коју већ имам',
        'common.restoreFromBackup': 'Врати из резервне копије',
        'settings.readMeTitle': 'ПОЧНИТЕ ОВДЕ',
        'language.name': 'Српски',
        'types.keepIt': 'Задржи',
        'editor.deleteWord': 'уклони',
      },
    };
    for (const [id, expected] of Object.entries(fixed[tag]!)) expect(table[id], id).toBe(expected);
    for (let i = 0; i <= 10; i++) expect(table[`numbers.${i}`]).toBe(String(i));
  });

  it('capitalises the month names and keeps inserted words in lower case', () => {
    const months = 'january february march april may june july august september october november december'.split(' ');
    for (const m of months) {
      const name = text(table, `timeline.${m}`);
      expect(name.charAt(0), m).toBe(name.charAt(0).toLocaleUpperCase());
      expect(name.charAt(0), m).not.toBe(name.charAt(0).toLocaleLowerCase());
    }
    for (const id of ['format.today', 'format.tomorrow', 'format.yesterday', 'format.never', 'format.morning', 'format.night']) {
      const first = text(table, id).charAt(0);
      expect(first, id).toBe(first.toLocaleLowerCase());
    }
    for (const id of ['format.days', 'format.inDays', 'format.daysAgo', 'format.everyDays']) {
      for (const form of forms(table[id]!)) expect(form.charAt(0), id).toBe(form.charAt(0).toLocaleLowerCase());
    }
  });

  it('quotes each control as the table labels it', () => {
    const quoting: [id: string, quoted: string[]][] = [
      ['settings.allPlacesInTheMenu', ['shell.attention', 'shell.search', 'format.procedures', 'shell.timeline', 'format.aboutMe']],
      ['settings.goBackAndStartOver', ['common.goBack', 'level.startOver']],
      ['settings.technicalDetailsBehindShowDetails', ['runner.showDetails']],
      ['settings.imNotSureWhatShould', ['level.imNotSureWhatShould']],
      ['settings.usedInGoodMorningAnd', ['format.goodMorning']],
      ['setup.existing.intro', ['common.restoreFromBackup']],
      ['messages.folderIsBackup', ['common.restoreFromBackup']],
      ['editor.replaceWhen', ['badges.replaced']],
      ['editor.supersedeStep2', ['badges.replaced']],
      ['editor.savedTheEarlierRecordIs', ['badges.replaced']],
      ['editor.earlierIsKept', ['badges.replaced']],
      ['editor.youAreDeleting', ['editor.trueUntil']],
      ['editor.afterThisTimeTheRecord', ['search.needsChecking']],
      ['editor.itGetsAnImportantBadge', ['home.important']],
      ['search.typeANameAPlace', ['shell.search']],
      ['backups.toTestThatYourPaper', ['backups.testAgain']],
      ['attention.nothingIsMarkedDoNot', ['badges.doNotTouch']],
      ['attention.youHidAtAGlance', ['home.atAGlance']],
      ['attention.youHidComingUpNothing', ['home.comingUp']],
      ['attention.youHidToCheckNothing', ['home.toCheck']],
      ['attention.youHidImportantNothingIs', ['home.important']],
      ['arrange.arrangingHomeIsForStandard', ['level.simple', 'level.guided']],
    ];
    for (const [id, quoted] of quoting) {
      for (const q of quoted) expect(lower(text(table, id)), `${id} quotes ${q}`).toContain(lower(text(table, q)));
    }
  });

  it('uses the glossary term wherever English names it, and so does its READ-ME-FIRST page', () => {
    const page = readMeText(tag);
    const englishPage = readMeText('en');
    expect(page, `READ-ME-FIRST text for ${tag}`).toBeDefined();
    const flat = (s: string) => s.replace(/\s+/g, ' ');
    for (const term of glossary) {
      const { stem } = term.languages[tag];
      const holds = (s: string) => (term.caseSensitive ? s.includes(stem) : lower(s).includes(lower(stem)));
      const missing: string[] = [];
      for (const [id, value] of Object.entries(english)) {
        if (!term.english.test(otherForm(value).replace(/\{[A-Za-z]+\}/g, ''))) continue;
        for (const form of forms(table[id]!)) if (!holds(form)) missing.push(`${id}: ${form}`);
      }
      expect(missing, `texts without “${stem}” (${term.name})`).toEqual([]);
      if (englishPage !== undefined && term.english.test(flat(englishPage))) {
        expect(holds(flat(page!)), `READ-ME-FIRST ${tag} (${term.name})`).toBe(true);
      }
    }
  });

  it('uses the quotation marks of its language, in pairs', () => {
    const [open, close] = tag === 'sr-Cyrl' ? ['„', '“'] : ['“', '”'];
    const foreign = tag === 'sr-Cyrl' ? /[”"«»]/ : /[„"«»]/;
    for (const [id, value] of Object.entries(table)) {
      for (const form of forms(value)) {
        expect(form, id).not.toMatch(foreign);
        expect(form.split(open).length, id).toBe(form.split(close).length);
      }
    }
  });

  it('writes the code as PAPER and the level names as the level ids do', () => {
    for (const term of glossary.filter((t) => ['Standard', 'Simple', 'Guided'].includes(t.name))) {
      const id = `level.${term.name.toLowerCase()}`;
      expect(table[id], id).toBe(term.languages[tag].term);
    }
  });
});

describe('the telling rows', () => {
  const sr = new Intl.PluralRules('sr-Cyrl');
  const es_ = byTag.es!;
  const pt = byTag['pt-BR']!;
  const srTable = byTag['sr-Cyrl']!;

  it('hold the plural forms quoted for Spanish, Portuguese and Serbian', () => {
    expect(es_['runner.allDone']).toEqual({
      '=1': 'El único paso está hecho.',
      one: 'Los {count} pasos están hechos.',
      other: 'Los {count} pasos están hechos.',
    });
    expect(srTable['runner.allDone']).toEqual({
      '=1': 'Једини корак је урађен.',
      one: 'Урађено је свих {count} корака.',
      few: 'Урађена су сва {count} корака.',
      other: 'Урађено је свих {count} корака.',
    });
    expect(es_['procedures.aboutMinutes']).toEqual({
      one: 'unos {count} minuto',
      '=1': 'un minuto aproximadamente',
      other: 'unos {count} minutos',
    });
    expect(srTable['procedures.aboutMinutes']).toEqual({
      one: 'око {count} минут',
      few: 'око {count} минута',
      other: 'око {count} минута',
    });
    expect(pt['attention.needYou']).toEqual({
      '=1': 'Uma coisa precisa de você nas próximas duas semanas.',
      one: '{count} coisa precisa de você nas próximas duas semanas.',
      other: '{count} coisas precisam de você nas próximas duas semanas.',
    });
    expect(srTable['editor.unitDays']).toEqual({ one: 'дан', few: 'дана', other: 'дана' });
  });

  it('pick "=1" before the category, and the Serbian categories by the last digits', () => {
    expect(pickPluralForm(es_['runner.allDone']!, { count: 1 }, new Intl.PluralRules('es'))).toBe('El único paso está hecho.');
    const exact = Object.keys(srTable).filter((id) => typeof srTable[id] !== 'string' && '=1' in (srTable[id] as PluralWord));
    expect(exact).toHaveLength(27);
    for (const id of exact) {
      const word = srTable[id] as PluralWord;
      expect(pickPluralForm(word, { count: 1 }, sr), id).toBe(word['=1']);
    }
    const allDone = srTable['runner.allDone'] as PluralWord;
    expect(pickPluralForm(allDone, { count: 21 }, sr)).toBe(allDone.one);
    expect(pickPluralForm(allDone, { count: 22 }, sr)).toBe(allDone.few);
    expect(pickPluralForm(allDone, { count: 25 }, sr)).toBe(allDone.other);
    const days = srTable['format.days'] as PluralWord;
    expect([21, 22, 25, 11, 12].map((count) => pickPluralForm(days, { count }, sr))).toEqual([
      '{count} дан',
      '{count} дана',
      '{count} дана',
      '{count} дана',
      '{count} дана',
    ]);
  });
});

describe('the Serbian scripts', () => {
  const srTable = byTag['sr-Cyrl']!;
  // Latin words that stand as they are in Serbian: the product, file names, product and format names, and the code's name.
  const ALLOWED_LATIN = [
    'vault-2026-01-31.tar.age', 'READ-ME-FIRST.txt', 'vault.tar.age', 'Quenmarrow', 'BitLocker', 'FileVault',
    'Windows', 'Mac', 'USB', 'JPEG', 'PNG', 'Markdown', 'PAPER', 'Steps', 'AGE-SECRET-KEY-1',
  ];
  const markup = /\{[A-Za-z]+\}|<\/?b>/g;

  it('has Latin letters in the Cyrillic table only from the allow list', () => {
    for (const [id, value] of Object.entries(srTable)) {
      for (const form of forms(value)) {
        let rest = form.replace(markup, '');
        for (const word of ALLOWED_LATIN) rest = rest.split(word).join('');
        expect(rest, id).not.toMatch(/[A-Za-z]/);
      }
    }
  });

  it('derives a Latin table with no Cyrillic letter, and the Latin language name', () => {
    expect(Object.keys(serbianLatin)).toHaveLength(1171);
    for (const [id, value] of Object.entries(serbianLatin)) {
      for (const form of forms(value)) expect(form, id).not.toMatch(/[\u0400-\u04FF]/);
    }
    expect(serbianLatin['language.name']).toBe('Srpski');
    expect(serbianLatin['settings.readMeTitle']).toBe('POČNITE OVDE');
    expect(serbianLatin['editor.deleteWord']).toBe('ukloni');
    expect(toSerbianLatin(text(srTable, 'setup.start.existing'))).toBe('Otvori fasciklu sa podacima koju već imam');
  });

  it('is ekavian: no ijekavian form stands in it', () => {
    const ijekavian = /(?<!\p{L})(гдје|прије|послије|вријем|мјесец|мјест|дијет|ријеч|лијеп|бијел|недјељ|сједи|цијел|двије|свијет|вијест|поријекл|умјет|хтје|видје|сјећ|дјел)/iu;
    for (const [id, value] of Object.entries(srTable)) {
      for (const form of forms(value)) expect(form, id).not.toMatch(ijekavian);
    }
  });
});
