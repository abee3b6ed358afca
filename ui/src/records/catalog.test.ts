import { afterEach, describe, expect, it, vi } from 'vitest';
import { catalogEntry, newRecordMeta, OptionLabels, optionLabel, RecordTypeCatalog, ReviewChoices } from './catalog';

afterEach(() => {
  vi.useRealTimers();
  vi.resetModules();
});

describe('RecordTypeCatalog', () => {
  it('holds the twelve types', () => {
    expect(Object.keys(RecordTypeCatalog).sort()).toEqual(
      ['about-me', 'account', 'decision', 'document', 'event', 'infrastructure', 'note', 'obligation', 'person',
        'procedure', 'project', 'wish'],
    );
  });

  it.each([
    ['note', '## What is true\n\n\n## Why it matters\n'],
    [
      'wish',
      '> This is a personal wish, not a legal instruction. Legal authority comes only\n' +
        '> from legal documents (will, power of attorney).\n\n' +
        '## My wish\n\n\n## Why this matters to me\n\n\n## Who this concerns\n',
    ],
    [
      'procedure',
      '## When to use this\n\n\n## Before you start\n\n\n## Steps\n\n1. \n2. \n\n## How to know it worked\n\n\n## If something goes wrong\n',
    ],
    ['about-me', ''],
    ['event', '## What happened\n\n\n## Why it matters\n'],
    [
      'account',
      '## What this account is for\n\n\n## What depends on it\n\n\n## Recovery\n\n\n## What happens if it is closed\n',
    ],
  ])('the %s template is exact', (type, body) => expect(RecordTypeCatalog[type]!.body).toBe(body));

  it('gives labels and help in the current words and marks the flags', () => {
    const account = RecordTypeCatalog.account!.fields;
    expect(account.map((f) => f.key)).toEqual(['provider', 'credential_location', 'recovery_method', 'mfa']);
    expect(account[0]).toMatchObject({
      label: 'Who it is with',
      help: 'For example the bank or the company.',
      required: true,
      omitEmpty: false,
      spec: { kind: 'text' },
    });
    const infra = RecordTypeCatalog.infrastructure!.fields;
    expect(infra.find((f) => f.key === 'identifier')).toMatchObject({ omitEmpty: true, required: false });
    expect(infra.find((f) => f.key === 'expires')!.spec).toEqual({ kind: 'date', nullable: true });
    expect(RecordTypeCatalog.obligation!.fields.find((f) => f.key === 'procedure')!.spec).toEqual({
      kind: 'id',
      nullable: true,
      prefer: 'procedure',
    });
    expect(RecordTypeCatalog.note!.fields).toEqual([]);
  });

  it('falls back to the note entry for an unknown type', () => {
    expect(catalogEntry('garden')).toBe(RecordTypeCatalog.note);
    expect(catalogEntry('toString')).toBe(RecordTypeCatalog.note);
    expect(catalogEntry(undefined)).toBe(RecordTypeCatalog.note);
  });
});

describe('newRecordMeta', () => {
  it('writes the common keys in order, then the type defaults', () => {
    const meta = newRecordMeta('account');
    expect(Object.keys(meta)).toEqual([
      'type', 'statement', 'area', 'title', 'review_interval', 'valid_from', 'valid_until', 'superseded_by',
      'do_not_touch', 'language', 'tags', 'links', 'files', 'provider', 'credential_location', 'recovery_method', 'mfa',
    ]);
    expect(meta).toEqual({
      type: 'account', statement: 'fact', area: 'accounts', title: '', review_interval: 'P1Y', valid_from: 'unknown',
      valid_until: null, superseded_by: null, do_not_touch: false, language: 'en', tags: [], links: [], files: [],
      provider: '', credential_location: '', recovery_method: 'unknown', mfa: [],
    });
  });

  it('copies the defaults deeply: one new record leaves the next untouched', () => {
    const first = newRecordMeta('wish');
    (first.applies_when as string[]).push('always');
    (first.tags as string[]).push('mine');
    const next = newRecordMeta('wish');
    expect(next.applies_when).toEqual(['death']);
    expect(next.tags).toEqual([]);
  });

  it.each([
    ['event', { statement: 'historical', area: 'administration', review_interval: 'never', end_date: null }],
    ['about-me', { statement: 'fact', area: 'myself', section: 'identity' }],
    ['procedure', { area: 'procedures', kind: 'routine', estimated_minutes: 15, destructive: false }],
    ['obligation', { recurrence: 'P1Y', lead_time: 'P30D', last_done: null, procedure: null, consequence: '' }],
    ['document', { physical_location: 'unknown', issued: 'unknown', expires: null }],
  ])('%s starts with its own values', (type, values) => expect(newRecordMeta(type)).toMatchObject(values));

  it('gives the day the interface was loaded as today, even after midnight', async () => {
    vi.useFakeTimers({ toFake: ['Date'] });
    vi.setSystemTime(new Date(2026, 0, 31, 21, 30));
    vi.resetModules();
    const later = await import('./catalog');
    vi.setSystemTime(new Date(2026, 1, 1, 0, 45));
    for (const [type, key] of [['decision', 'decided'], ['wish', 'stated'], ['obligation', 'due'], ['event', 'date']]) {
      expect(later.newRecordMeta(type!)[key!]).toBe('2026-01-31');
    }
  });
});

describe('options and review choices', () => {
  it.each([
    ['kind', 'dns', 'Settings for a website address'],
    ['kind', 'financial', 'Money'],
    ['status', 'abandoned', 'Given up'],
    ['section', 'sources-of-distress', 'What confuses or upsets me'],
    ['kind', 'solar-panel-array', 'Solar panel array'],
    ['garden', 'raised-bed', 'Raised bed'],
    ['kind', 'constructor', 'Constructor'],
  ])('optionLabel(%s, %s) is %j', (key, value, label) => expect(optionLabel(key, value)).toBe(label));

  it('every enum option of the catalogue has a label of its own', () => {
    for (const entry of Object.values(RecordTypeCatalog)) {
      for (const f of entry.fields) {
        for (const value of f.spec.options ?? []) expect(OptionLabels[f.key]?.[value], `${f.key} ${value}`).toBeTruthy();
      }
    }
  });

  it('lists the review choices in order', () => {
    expect(ReviewChoices).toEqual([
      { value: 'P1M', label: 'Every month' },
      { value: 'P3M', label: 'Every 3 months' },
      { value: 'P6M', label: 'Every 6 months' },
      { value: 'P1Y', label: 'Every year' },
      { value: 'P2Y', label: 'Every 2 years' },
      { value: 'never', label: 'Never (history)' },
    ]);
  });
});
