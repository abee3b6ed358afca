// The settled terms of the translated tables, shared with the READ-ME-FIRST pages of the same languages.
// `english` finds the term in an English text; `stem` is the part every translation of such a text holds.

export interface GlossaryEntry {
  term: string;
  stem: string;
}

export interface GlossaryTerm {
  name: string;
  english: RegExp;
  /** Whether the stem is compared with its case (names written in capitals). */
  caseSensitive: boolean;
  languages: Record<'es' | 'pt-BR' | 'sr-Cyrl', GlossaryEntry>;
}

export const glossary: GlossaryTerm[] = [
  {
    name: 'PAPER code',
    english: /\bpaper code\b/i,
    caseSensitive: true,
    languages: {
      es: { term: 'código PAPER', stem: 'PAPER' },
      'pt-BR': { term: 'código PAPER', stem: 'PAPER' },
      'sr-Cyrl': { term: 'PAPER код', stem: 'PAPER' },
    },
  },
  {
    name: 'paper kit',
    english: /\bpaper kit\b/i,
    caseSensitive: false,
    languages: {
      es: { term: 'kit de papel', stem: 'kit de papel' },
      'pt-BR': { term: 'kit de papel', stem: 'kit de papel' },
      'sr-Cyrl': { term: 'папирни комплет', stem: 'комплет' },
    },
  },
  {
    name: 'daily code',
    english: /\bdaily code\b/i,
    caseSensitive: false,
    languages: {
      es: { term: 'código diario', stem: 'diario' },
      'pt-BR': { term: 'código diário', stem: 'diário' },
      'sr-Cyrl': { term: 'дневни код', stem: 'дневн' },
    },
  },
  {
    name: 'data folder',
    english: /\bdata folder/i,
    caseSensitive: false,
    languages: {
      es: { term: 'carpeta de datos', stem: 'de datos' },
      'pt-BR': { term: 'pasta de dados', stem: 'de dados' },
      'sr-Cyrl': { term: 'фасцикла са подацима', stem: 'са подацима' },
    },
  },
  {
    name: 'backup',
    english: /\bbackups?\b/i,
    caseSensitive: false,
    languages: {
      es: { term: 'copia de seguridad', stem: 'de seguridad' },
      'pt-BR': { term: 'backup', stem: 'backup' },
      'sr-Cyrl': { term: 'резервна копија', stem: 'резервн' },
    },
  },
  {
    name: 'password',
    english: /\bpasswords?\b/i,
    caseSensitive: false,
    languages: {
      es: { term: 'contraseña', stem: 'contraseña' },
      'pt-BR': { term: 'senha', stem: 'senha' },
      'sr-Cyrl': { term: 'лозинка', stem: 'лозинк' },
    },
  },
  {
    name: 'record',
    english: /\brecords?\b/i,
    caseSensitive: false,
    languages: {
      es: { term: 'registro', stem: 'registro' },
      'pt-BR': { term: 'registro', stem: 'registro' },
      'sr-Cyrl': { term: 'запис', stem: 'запис' },
    },
  },
  {
    name: 'START HERE',
    english: /START HERE/,
    caseSensitive: true,
    languages: {
      es: { term: 'EMPIECE AQUÍ', stem: 'EMPIECE AQUÍ' },
      'pt-BR': { term: 'COMECE AQUI', stem: 'COMECE AQUI' },
      'sr-Cyrl': { term: 'ПОЧНИТЕ ОВДЕ', stem: 'ПОЧНИТЕ ОВДЕ' },
    },
  },
  {
    name: 'Standard',
    english: /\bStandard\b/,
    caseSensitive: true,
    languages: {
      es: { term: 'Estándar', stem: 'Estándar' },
      'pt-BR': { term: 'Padrão', stem: 'Padrão' },
      'sr-Cyrl': { term: 'Стандардни', stem: 'Стандардн' },
    },
  },
  {
    name: 'Simple',
    english: /\bSimple\b/,
    caseSensitive: true,
    languages: {
      es: { term: 'Sencillo', stem: 'Sencillo' },
      'pt-BR': { term: 'Simples', stem: 'Simples' },
      'sr-Cyrl': { term: 'Једноставни', stem: 'Једноставн' },
    },
  },
  {
    name: 'Guided',
    english: /\bGuided\b/,
    caseSensitive: true,
    languages: {
      es: { term: 'Guiado', stem: 'Guiado' },
      'pt-BR': { term: 'Guiado', stem: 'Guiado' },
      'sr-Cyrl': { term: 'Вођени', stem: 'Вођен' },
    },
  },
];
