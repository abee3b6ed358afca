// Attention answers and records for the home screens' tests, dated relative to a fixed today.
import type { Attention, RecordItem, RecordSummary } from './derive';

export const TODAY = '2026-12-20';

export function dayFrom(today: string, days: number): string {
  const [y, m, d] = today.split('-').map(Number);
  const date = new Date(Date.UTC(y!, m! - 1, d! + days));
  return date.toISOString().slice(0, 10);
}

export function item(id: string, days: number | null, over: Partial<RecordSummary> = {}): RecordSummary {
  return {
    id, title: id, type: 'obligation', area: 'obligations', statement: null,
    date: days === null ? null : dayFrom(TODAY, days), days, note: null, procedure: null,
    lastVerified: null, stale: false, doNotTouch: null, ...over,
  };
}

export function attention(over: Partial<Attention> = {}): Attention {
  return { today: TODAY, overdue: [], dueSoon: [], expiring: [], stale: [], doNotTouch: [], ...over };
}

export function record(id: string, type: string, over: Partial<RecordItem> = {}): RecordItem {
  return { id, title: id, type, area: 'people', status: { state: 'IN_EFFECT' }, meta: {}, ...over };
}

/** A backup status with one place last tested at noon UTC of the day so many days before today. */
export function testedDaysAgo(days: number, copies = 1) {
  return {
    copies,
    places: [
      { folder: '/b', reachable: true, size: 1, lastTested: `${dayFrom(TODAY, -days)}T12:00:00Z`, sets: [{ name: 'n', made: '', tested: '', passed: true, problems: [], present: true }] },
    ],
  };
}
