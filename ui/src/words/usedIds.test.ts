// Every words id that the page's source names must be in the English table.
import { describe, expect, it } from 'vitest';
import { catalogue } from './catalogue.fixture';
import en from './en.json';

const sources = import.meta.glob<string>(['../**/*.ts', '../**/*.tsx', '!../**/*.test.ts', '!../**/*.test.tsx', '!../**/*.fixture.ts'], {
  eager: true,
  query: '?raw',
  import: 'default',
});
const areas = new Set(catalogue.map((a) => a.area));

describe('words ids in the source', () => {
  it('are all in the English table', () => {
    const missing: string[] = [];
    let seen = 0;
    for (const [path, text] of Object.entries(sources)) {
      for (const m of text.matchAll(/'([a-z][A-Za-z]*(?:\.[A-Za-z0-9]+)+)'/g)) {
        const id = m[1]!;
        if (!areas.has(id.split('.')[0]!)) continue;
        seen++;
        if (!Object.prototype.hasOwnProperty.call(en, id)) missing.push(`${path}: ${id}`);
      }
    }
    expect(seen).toBeGreaterThan(100);
    expect(missing).toEqual([]);
  });
});
