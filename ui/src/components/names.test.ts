import { afterEach, describe, expect, it, vi } from 'vitest';

// The names are translated once, when the module loads; each case loads it afresh under a table.
async function namesIn(es: Record<string, string>) {
  vi.resetModules();
  const words = await import('../words/words');
  const en = (await import('../words/en.json')).default;
  words.useTablesForTest({ en, es });
  words.chooseWordTable('es');
  return import('./names');
}

afterEach(() => vi.resetModules());

const SPANISH = {
  'format.documents': 'Documentos',
  'format.aboutMe': 'Sobre mí',
  'format.people': 'Personas',
  'format.person': 'Persona',
  'format.finances': 'Finanzas',
  'format.legacy': 'Legacy',
  'format.wish': 'Deseo',
  'format.wishes': 'Deseos',
};

describe('searchTextToEnglish', () => {
  it.each([
    ['pasaporte Documentos', 'pasaporte Documents'],
    ['personas de confianza', 'People de confianza'],
    ['Persona', 'Person'],
    ['deseos y deseo', 'Wishes y Wish'],
    ['finanzas finanzas', 'Finances finanzas'],
    ['SOBRE MÍ', 'About me'],
    ['Legacy', 'Legacy'],
    ['nada', 'nada'],
  ])('%j becomes %j', async (text, english) => {
    const { searchTextToEnglish } = await namesIn(SPANISH);
    expect(searchTextToEnglish(text)).toBe(english);
  });

  it('shows the translated names once loaded', async () => {
    const { areaName, typeName, StatementNames } = await namesIn({ ...SPANISH, 'format.fact': 'Hecho' });
    expect(areaName('documents')).toBe('Documentos');
    expect(typeName('person')).toBe('Persona');
    expect(StatementNames.fact).toBe('Hecho');
  });
});
