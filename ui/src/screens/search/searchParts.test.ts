import { describe, expect, it } from 'vitest';
import type { RecordView } from '../../records/views';
import { closeSummary, markRuns, personalFirst, searchExcerpt, splitMatches } from './searchParts';

describe('searchExcerpt', () => {
  const body = `# Title\n\n${'a'.repeat(100)} *needle* ${'b'.repeat(300)}`;
  it('starts a third of the length before the first hit, with ellipses on both ends', () => {
    const out = searchExcerpt(body, 'needle', 60);
    const clean = `Title ${'a'.repeat(100)} needle ${'b'.repeat(300)}`;
    const at = clean.indexOf('needle');
    expect(out).toBe(`…${clean.slice(at - 20, at + 40)}…`);
  });
  it.each([
    ['no word found: from the start', 'missing', 'Title aaaa…'],
    ['a hit near the start: from the start', 'title', 'Title aaaa…'],
  ])('%s', (_what, words, expected) => {
    expect(searchExcerpt(body, words, 10)).toBe(expected);
  });
  it('strips the heading marks, emphasis, code, quotes and extra white space, and ends without an ellipsis at the end', () => {
    expect(searchExcerpt('## Where\n> the `key` is\n\n  **under** the _mat_', '', 200)).toBe('Where the key is under the mat');
  });
  it('takes the earliest of several words', () => {
    expect(searchExcerpt('one two three four five six', 'six two', 9)).toBe('…ne two th…');
  });
});

describe('markRuns', () => {
  it.each([
    ['words of one character are ignored', 'a cat', 'a cat sat', [['a ', false], ['cat', true], [' sat', false]]],
    ['matching ignores case, anywhere in a word', 'CAT', 'Concatenate', [['Con', false], ['cat', true], ['enate', false]]],
    ['the first-listed word wins at one place', 'ca cat', 'cat', [['ca', true], ['t', false]]],
    ['the other order', 'cat ca', 'cat', [['cat', true]]],
    ['no words: plain', 'x', 'plain text', [['plain text', false]]],
    ['markup stays text', 'img', '<img onerror=x>', [['<', false], ['img', true], [' onerror=x>', false]]],
  ])('%s', (_what, words, text, runs) => {
    expect(markRuns(text, words).map((r) => [r.text, r.marked])).toEqual(runs);
  });
});

const hit = (id: string, area: string, allWords: boolean, close: [string, string][] = []): RecordView =>
  ({
    id,
    area,
    found: { allWords, close: close.map(([typed, found]) => ({ typed, found })) },
  }) as unknown as RecordView;

describe('results', () => {
  it('puts the personal areas first at Guided, keeping the order otherwise', () => {
    const list = [hit('1', 'finances', true), hit('2', 'people', true), hit('3', 'documents', true), hit('4', 'myself', true), hit('5', 'wishes', true)];
    expect(personalFirst(list).map((r) => r.id)).toEqual(['2', '4', '5', '1', '3']);
  });

  it('splits all-word from some-word matches; browsing without found counts as all words', () => {
    const browse = { id: 'b', area: 'people' } as unknown as RecordView;
    const { all, some } = splitMatches([hit('1', 'x', false), browse, hit('2', 'x', true), hit('3', 'x', false)]);
    expect(all.map((r) => r.id)).toEqual(['b', '2']);
    expect(some.map((r) => r.id)).toEqual(['1', '3']);
  });

  it('sums up the close words of the best result: at most five, each once, in order of first appearance', () => {
    const list = [
      hit('1', 'x', false, [['pasport', 'passport'], ['hous', 'house']]),
      hit('2', 'x', false, [['pasport', 'passports'], ['pasport', 'passport']]),
      hit('3', 'x', false, [['pasport', 'pasta'], ['pasport', 'past'], ['pasport', 'pastor'], ['pasport', 'pasty']]),
      hit('4', 'x', false, [['other', 'others']]),
    ];
    expect(closeSummary(list)).toEqual([
      { typed: 'pasport', found: ['passport', 'passports', 'pasta', 'past', 'pastor'] },
      { typed: 'hous', found: ['house'] },
    ]);
  });

  it('takes the first all-word match as the best result', () => {
    expect(closeSummary([hit('1', 'x', false, [['a1', 'b1']]), hit('2', 'x', true, [['c1', 'd1']])])).toEqual([
      { typed: 'c1', found: ['d1'] },
    ]);
  });
});
