import { afterEach, describe, expect, it } from 'vitest';
import type { BackupStatus } from '../../api/backend';
import { chooseWordTable } from '../../words/words';
import {
  backupAge,
  backupNeedsALook,
  datedItems,
  firstStepsLeft,
  importantRecords,
  isDefaultLayout,
  lastTestedDay,
  monthGroups,
  moveSection,
  numberWords,
  sectionAnchor,
  setSectionShown,
  twoWeekRule,
  type Attention,
  type RecordItem,
  type RecordSummary,
} from './derive';

const TODAY = '2026-12-20';

function item(id: string, days: number | null, over: Partial<RecordSummary> = {}): RecordSummary {
  return {
    id, title: id, type: 'obligation', area: 'obligations', statement: null, date: null, days, note: null,
    procedure: null, lastVerified: null, stale: false, doNotTouch: null, ...over,
  };
}
const attention = (over: Partial<Attention>): Attention => ({
  today: TODAY, overdue: [], dueSoon: [], expiring: [], stale: [], doNotTouch: [], ...over,
});
const record = (id: string, type: string, over: Partial<RecordItem> = {}): RecordItem => ({
  id, title: id, type, area: 'people', status: { state: 'IN_EFFECT' }, meta: {}, ...over,
});

afterEach(() => chooseWordTable('en'));

describe('datedItems and the two-week rule', () => {
  it('sorts overdue before today before later, equal days keeping overdue, due soon, expiring', () => {
    const a = attention({
      overdue: [item('late', -3)],
      dueSoon: [item('soon', 5), item('today', 0), item('undated', null)],
      expiring: [item('exp5', 5), item('exp-3', -3)],
    });
    expect(datedItems(a).map((i) => i.id)).toEqual(['late', 'exp-3', 'today', 'undated', 'soon', 'exp5']);
  });
  it.each([
    [14, 'needYou'],
    [15, 'later'],
    [-40, 'needYou'],
  ] as const)('%i days goes to %s', (days, where) => {
    const rule = twoWeekRule(datedItems(attention({ dueSoon: [item('x', days)] })));
    expect(rule[where].map((i) => i.id)).toEqual(['x']);
  });
});

describe('numberWords', () => {
  it.each([
    [0, 'no', 'No'],
    [1, 'one', 'One'],
    [10, 'ten', 'Ten'],
    [11, '11', '11'],
  ])('%i', (count, number, Number) => {
    expect(numberWords(count)).toEqual({ count, number, Number });
  });
});

describe('backups', () => {
  const status = (over: Partial<BackupStatus['places'][number]>[], copies = 1): BackupStatus => ({
    copies,
    places: over.map((o) => ({ folder: '/b', reachable: true, size: 1, lastTested: null, sets: [], ...o })),
  });
  const set = (passed: boolean, present = true) => ({ name: 'n', made: '', tested: '', passed, problems: [], present });
  it('the last tested day is the latest local day of any place', () => {
    expect(lastTestedDay(status([{ lastTested: '2026-12-01T10:00:00Z' }, { lastTested: '2026-12-10T10:00:00Z' }]))).toBe('2026-12-10');
    expect(lastTestedDay(status([{}]))).toBeNull();
  });
  it.each([
    ['unreachable place', [{ reachable: false }], true],
    ['last present set failed', [{ sets: [set(true), set(false)] }], true],
    ['failed set no longer present', [{ sets: [set(true), set(false, false)] }], false],
    ['all well', [{ sets: [set(false), set(true)] }], false],
  ] as const)('needs a look: %s', (_name, places, expected) => {
    expect(backupNeedsALook(status(places as never))).toBe(expected);
  });
  it.each([
    ['2026-12-20', 'today'],
    ['2026-12-21', 'today'],
    ['2026-12-19', 'yesterday'],
    ['2026-11-30', '3 weeks ago'],
  ])('backupAge of %s', (day, words) => {
    expect(backupAge(day, TODAY)).toBe(words);
  });
});

describe('first steps', () => {
  const none: BackupStatus = { copies: 0, places: [] };
  it.each([
    ['nothing written, status known', [], none, ['firstCall', 'dated', 'papers', 'backup']],
    ['status unknown leaves backup out', [], null, ['firstCall', 'dated', 'papers']],
    ['a person and an expiring note', [record('p', 'person'), record('n', 'note', { meta: { expires: '2027-01' } })], none, ['papers', 'backup']],
    ['an empty expires does not count', [record('n', 'note', { meta: { expires: '' } })], none, ['firstCall', 'dated', 'papers', 'backup']],
    ['a historical person does not count', [record('p', 'person', { status: { state: 'HISTORICAL' } })], { copies: 1, places: [] }, ['firstCall', 'dated', 'papers']],
  ] as const)('%s', (_name, records, backup, keys) => {
    const all = ['firstCall', 'dated', 'papers', 'backup'] as const;
    expect(firstStepsLeft([...records], backup as BackupStatus | null, [...all]).map((s) => s.key)).toEqual(keys);
  });
});

describe('important records', () => {
  it('keeps exactly true and not superseded, sorted by title', () => {
    const list = [
      record('b', 'note', { title: 'Zeta', meta: { important: true } }),
      record('c', 'note', { title: 'Ärzte', meta: { important: true } }),
      record('d', 'note', { title: 'Alpha', meta: { important: 'true' } }),
      record('e', 'note', { title: 'Beta', meta: { important: true }, status: { state: 'SUPERSEDED' } }),
    ];
    expect(importantRecords(list).map((r) => r.title)).toEqual(['Ärzte', 'Zeta']);
  });
});

describe('layout functions', () => {
  const def = { order: ['glance', 'comingUp', 'toCheck', 'important'], hidden: [] as string[] };
  it('moves past either end or of an unknown section change nothing', () => {
    expect(moveSection(def, 'glance', -1)).toBe(def);
    expect(moveSection(def, 'important', 1)).toBe(def);
    expect(moveSection(def, 'nope', 1)).toBe(def);
    expect(moveSection(def, 'comingUp', -1).order).toEqual(['comingUp', 'glance', 'toCheck', 'important']);
  });
  it('rebuilds hidden in the sections order', () => {
    let layout = { order: ['important', 'toCheck', 'comingUp', 'glance'], hidden: ['important', 'glance'] };
    layout = setSectionShown(layout, 'toCheck', false);
    expect(layout.hidden).toEqual(['glance', 'toCheck', 'important']);
    layout = setSectionShown(layout, 'glance', true);
    expect(layout.hidden).toEqual(['toCheck', 'important']);
  });
  it.each([
    [def, true],
    [{ ...def, hidden: ['glance'] }, false],
    [{ order: ['comingUp', 'glance', 'toCheck', 'important'], hidden: [] }, false],
    [{ order: ['glance', 'comingUp', 'toCheck'], hidden: [] }, false],
  ])('isDefaultLayout %#', (layout, expected) => {
    expect(isDefaultLayout(layout)).toBe(expected);
  });
});

describe('month groups', () => {
  it('labels next year’s months with the year, this year’s without', () => {
    const items = [
      { date: '2026-12-30' }, { date: '2027-01-04' }, { date: '2027-01-20' }, { date: null },
    ];
    expect(monthGroups(items, TODAY).map((g) => [g.label, g.items.length])).toEqual([
      ['This month', 1], ['January 2027', 2], ['Later', 1],
    ]);
    expect(monthGroups([{ date: '2026-03-02' }], TODAY)[0]!.label).toBe('March');
  });
});

describe('section anchors', () => {
  it.each([
    ['To check', 'sec-to-check'],
    ['За проверу', 'sec-за-проверу'],
    ['Próximas · fechas!', 'sec-próximas-fechas-'],
  ])('%s', (title, id) => {
    expect(sectionAnchor(title)).toBe(id);
  });
});
