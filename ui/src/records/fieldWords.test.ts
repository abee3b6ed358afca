import { describe, expect, it } from 'vitest';
import { fieldLabel, fieldValueText, ShownElsewhereKeys } from './fieldWords';

describe('fieldValueText', () => {
  it.each([
    // 1: "unknown" in any kind
    ['project', 'status', 'unknown', 'Not known'],
    ['note', 'whatever', 'unknown', 'Not known'],
    // 2: enum, with and without an option label
    ['project', 'status', 'hand-over-soon', 'Hand over soon'],
    // 3: enumList
    ['wish', 'applies_when', ['always', 'at-night'], 'Always, At night'],
    ['wish', 'applies_when', [], 'None'],
    // 4: ids and id
    ['wish', 'legal_documents', ['01A', '01B'], '2 linked records'],
    ['wish', 'legal_documents', [], 'None'],
    ['obligation', 'procedure', '01A', 'One linked record'],
    ['obligation', 'procedure', null, 'Not recorded'],
    // 5: duration
    ['obligation', 'recurrence', 'P1Y', 'Every year'],
    ['obligation', 'lead_time', 'P14D', 'Every 14 days'],
    ['obligation', 'lead_time', 'P2W', 'Every 2 weeks'],
    ['obligation', 'lead_time', 'P1M2D', 'P1M2D'],
    // 6: date and fuzzy
    ['event', 'date', '1998', '1998'],
    ['event', 'date', '1998-03', 'March 1998'],
    ['obligation', 'due', '2026-02-01', '1 February 2026'],
    ['obligation', 'due', 'soon', 'soon'],
    // 7: plain values, also for a field of another type's catalogue
    ['note', 'due', '2026-02-01', '2026-02-01'],
    ['note', 'extra', '', 'Not recorded'],
    ['note', 'extra', true, 'Yes'],
    ['note', 'extra', false, 'No'],
    ['note', 'extra', [1, 'two', null, false], '1, two, Not recorded, No'],
    ['note', 'extra', [], 'None'],
    ['note', 'extra', { a: 1 }, '{"a":1}'],
    ['note', 'extra', 42, '42'],
    ['no-such-type', 'status', 'paused', 'paused'],
  ])('%s %s %j → %s', (type, key, value, expected) => {
    expect(fieldValueText(type, key, value)).toBe(expected);
  });
});

describe('fieldLabel', () => {
  it('takes the catalogue label, else the key as words', () => {
    expect(fieldLabel('event', 'end_date')).toBe('Until');
    expect(fieldLabel('note', 'bank_branch_code')).toBe('Bank branch code');
  });
  it('leaves out the nineteen keys shown elsewhere', () => {
    expect(new Set(ShownElsewhereKeys).size).toBe(19);
  });
});
