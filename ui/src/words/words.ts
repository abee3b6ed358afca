// The page's words: one table per language, the current language, plural forms and value filling.
// The tables are read eagerly from ./*.json; a file's name without extension is its language tag.

export type PluralWord = { one: string; other: string; few?: string; [exact: `=${number}`]: string | undefined };
export type WordValue = string | PluralWord;
export type WordTable = Record<string, WordValue>;
export type WordValues = Record<string, string | number | undefined>;
export interface WordRun {
  text: string;
  bold: boolean;
}

/** The known tags in the order that matters to pickLanguage. */
const TABLE_ORDER = ['en', 'es', 'pt-BR', 'sr-Cyrl', 'sr-Latn'];

const CYRILLIC_TO_LATIN: Record<string, string> = {
  а: 'a', б: 'b', в: 'v', г: 'g', д: 'd', ђ: 'đ', е: 'e', ж: 'ž', з: 'z', и: 'i',
  ј: 'j', к: 'k', л: 'l', љ: 'lj', м: 'm', н: 'n', њ: 'nj', о: 'o', п: 'p', р: 'r',
  с: 's', т: 't', ћ: 'ć', у: 'u', ф: 'f', х: 'h', ц: 'c', ч: 'č', џ: 'dž', ш: 'š',
};

function isLetter(ch: string | undefined): boolean {
  return ch !== undefined && ch.toLowerCase() !== ch.toUpperCase();
}
function isUpperLetter(ch: string | undefined): boolean {
  return isLetter(ch) && ch === ch!.toUpperCase();
}

/** Serbian Cyrillic to Latin, letter for letter; two-letter values are capitalised by their neighbours. */
export function toSerbianLatin(text: string): string {
  const chars = Array.from(text);
  let out = '';
  chars.forEach((ch, i) => {
    const lower = ch.toLowerCase();
    const latin = CYRILLIC_TO_LATIN[lower];
    if (latin === undefined) {
      out += ch;
      return;
    }
    if (ch === lower) {
      out += latin;
      return;
    }
    const next = chars[i + 1];
    const prev = chars[i - 1];
    const allCaps = isUpperLetter(next) || (!isLetter(next) && isUpperLetter(prev));
    out += allCaps ? latin.toUpperCase() : latin.charAt(0).toUpperCase() + latin.slice(1);
  });
  return out;
}

function serbianLatinTable(cyrillic: WordTable): WordTable {
  const out: WordTable = {};
  for (const [id, value] of Object.entries(cyrillic)) {
    if (typeof value === 'string') {
      out[id] = toSerbianLatin(value);
    } else {
      const word: Record<string, string> = {};
      for (const [key, form] of Object.entries(value)) if (form !== undefined) word[key] = toSerbianLatin(form);
      out[id] = word as PluralWord;
    }
  }
  return out;
}

/** Orders tables by the known tag order (unknown tags after, by name) and adds sr-Latn from sr-Cyrl. */
export function arrangeTables(files: Record<string, WordTable>): Map<string, WordTable> {
  const byTag = new Map<string, WordTable>(Object.entries(files));
  if (byTag.has('sr-Cyrl') && !byTag.has('sr-Latn')) byTag.set('sr-Latn', serbianLatinTable(byTag.get('sr-Cyrl')!));
  const rank = (tag: string) => {
    const i = TABLE_ORDER.indexOf(tag);
    return i < 0 ? TABLE_ORDER.length : i;
  };
  const tags = [...byTag.keys()].sort((a, b) => rank(a) - rank(b) || (a < b ? -1 : a > b ? 1 : 0));
  return new Map(tags.map((t) => [t, byTag.get(t)!]));
}

function tablesFromFiles(): Map<string, WordTable> {
  const modules = import.meta.glob<{ default: WordTable }>('./*.json', { eager: true });
  const files: Record<string, WordTable> = {};
  for (const [path, mod] of Object.entries(modules)) {
    const tag = path.replace(/^.*\//, '').replace(/\.json$/, '');
    files[tag] = mod.default;
  }
  return arrangeTables(files);
}

let tables = tablesFromFiles();

interface Language {
  tag: string;
  table: WordTable;
  rules: Intl.PluralRules;
}
const english = (): Language => ({ tag: 'en', table: tables.get('en') ?? {}, rules: new Intl.PluralRules('en') });
let current: Language = english();
const englishRules = new Intl.PluralRules('en');

/** Makes the tag current when a table has it, else English. */
export function chooseWordTable(tag: string): void {
  const table = tables.get(tag);
  current = table ? { tag, table, rules: new Intl.PluralRules(tag) } : english();
}

export function currentLanguage(): string {
  return current.tag;
}

/** The locale for dates and numbers. */
export function formatLocale(): string {
  return current.tag === 'en' ? 'en-GB' : current.tag;
}

/** The tags of the tables, in table order. */
export function knownLanguages(): string[] {
  return [...tables.keys()];
}

/** The tag to use, from the saved tag and the browser's preferred tags in order. */
export function pickLanguage(saved: string | null | undefined, browser: readonly string[]): string {
  const known = knownLanguages();
  if (saved != null && known.includes(saved)) return saved;
  const same = (a: string, b: string) => a.toLowerCase() === b.toLowerCase();
  for (const tag of browser) {
    const exact = known.find((k) => same(k, tag));
    if (exact) return exact;
    const parts = tag.toLowerCase().split('-');
    if (parts.length >= 2) {
      const two = parts.slice(0, 2).join('-');
      const byTwo = known.find((k) => same(k, two));
      if (byTwo) return byTwo;
    }
    const byFirst = known.find((k) => same(k.split('-')[0] ?? '', parts[0] ?? ''));
    if (byFirst) return byFirst;
  }
  return 'en';
}

/** Every table as {tag, name}: the non-Serbian ones by name, then sr-Cyrl, then sr-Latn. */
export function languageList(): { tag: string; name: string }[] {
  const entries = [...tables.entries()].map(([tag, table]) => ({ tag, name: String(table['language.name'] ?? tag) }));
  const serbian = ['sr-Cyrl', 'sr-Latn'];
  const others = entries.filter((e) => !serbian.includes(e.tag)).sort((a, b) => a.name.localeCompare(b.name));
  const sr = serbian.flatMap((tag) => entries.filter((e) => e.tag === tag));
  return [...others, ...sr];
}

/** The form of a value for the values' count: "=N", then the plural category, then other. */
export function pickPluralForm(value: WordValue, values?: WordValues, rules: Intl.PluralRules = current.rules): string {
  if (typeof value === 'string') return value;
  const count = values?.count;
  if (typeof count !== 'number') throw new Error('A word with plural forms needs a count.');
  const forms = value as unknown as Record<string, string | undefined>;
  return forms[`=${count}`] ?? forms[rules.select(count)] ?? value.other;
}

const TOKEN = /(<b>|<\/b>|\{[A-Za-z]+\})/;

/** Splits a text into plain and bold runs with the values filled in. */
export function formatWords(text: string, values?: WordValues): WordRun[] {
  const numbers = new Intl.NumberFormat(formatLocale(), { useGrouping: false });
  const runs: WordRun[] = [];
  let bold = false;
  const pieces = text.split(TOKEN);
  // The text that follows piece i, bold marks skipped.
  const after = (i: number) => pieces.slice(i + 1).filter((p) => p !== '<b>' && p !== '</b>').join('');
  for (const [i, piece] of pieces.entries()) {
    let out = piece;
    if (piece === '<b>') {
      bold = true;
      continue;
    }
    if (piece === '</b>') {
      bold = false;
      continue;
    }
    if (/^\{[A-Za-z]+\}$/.test(piece)) {
      const name = piece.slice(1, -1);
      const value = values && Object.prototype.hasOwnProperty.call(values, name) ? values[name] : undefined;
      if (value !== undefined) out = typeof value === 'number' ? numbers.format(value) : String(value);
      // A value that ends a sentence with its own full stop (a Serbian date, "27. decembar 2026.")
      // does not double the text's.
      if (value !== undefined && out.endsWith('.') && after(i).startsWith('.')) out = out.slice(0, -1);
    }
    if (out === '') continue;
    const last = runs[runs.length - 1];
    if (last && last.bold === bold) last.text += out;
    else runs.push({ text: out, bold });
  }
  return runs;
}

const joinRuns = (runs: WordRun[]) => runs.map((r) => r.text).join('');

function lookUp(table: WordTable, id: string): WordValue {
  return table[id] ?? tables.get('en')?.[id] ?? id;
}

/** The runs of an id in the current language, or in English with English plural rules. */
export function wordRuns(id: string, values?: WordValues, inEnglish = false): WordRun[] {
  const table = inEnglish ? (tables.get('en') ?? {}) : current.table;
  const rules = inEnglish ? englishRules : current.rules;
  return formatWords(pickPluralForm(lookUp(table, id), values, rules), values);
}

export function translate(id: string, values?: WordValues): string {
  return joinRuns(wordRuns(id, values));
}

export function translateEnglish(id: string, values?: WordValues): string {
  return joinRuns(wordRuns(id, values, true));
}

/** The English text of an id without values; a plural's other form. */
export function englishText(id: string): string {
  const value = tables.get('en')?.[id];
  if (value === undefined) return id;
  return typeof value === 'string' ? value : value.other;
}

/** The text of messages.<code> in the current language with the values filled in, else the fallback. */
export function messageForCode(code: string | undefined | null, values: WordValues | undefined, fallback: string): string {
  if (!code) return fallback;
  const id = `messages.${code}`;
  const value = current.table[id] ?? tables.get('en')?.[id];
  if (value === undefined) return fallback;
  return joinRuns(formatWords(pickPluralForm(value, values), values));
}

/** For tests: replaces the tables (a fixture) and goes back to English. */
export function useTablesForTest(files: Record<string, WordTable> | null): void {
  tables = files ? arrangeTables(files) : tablesFromFiles();
  current = english();
}
