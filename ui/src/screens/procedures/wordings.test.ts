import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { restoreTimeZone, setTimeZone } from '../../testing/timeZone';
import { doneDayWords, doneDaysWords, durationWords, kindName, shortDoneDay, stepRangeWords } from './wordings';

beforeEach(() => {
  setTimeZone('UTC');
  vi.useFakeTimers({ toFake: ['Date'] });
  vi.setSystemTime(new Date('2026-12-20T15:00:00Z'));
});
afterEach(() => {
  vi.useRealTimers();
  restoreTimeZone();
});

describe('procedure wordings', () => {
  it.each([
    [90, 'about 1.5 hours'],
    [75, 'about 1.5 hours'],
    [60, 'about 1 hour'],
    [59, 'about 59 minutes'],
    [1, 'about 1 minute'],
    [0, undefined],
    [null, undefined],
    [undefined, undefined],
  ])('durationWords(%s) is %s', (minutes, words) => {
    expect(durationWords(minutes)).toBe(words);
  });

  it.each([
    [[2], false, 'step 2'],
    [[3, 1, 2], false, 'steps 1–3'],
    [[1, 2, 3], true, 'steps 1 to 3'],
    [[5, 1, 3], false, 'steps 1, 3 and 5'],
    [[1, 2, 4], true, 'steps 1, 2 and 4'],
  ])('stepRangeWords(%j, spoken %s) is %s', (numbers, spoken, words) => {
    expect(stepRangeWords(numbers, spoken)).toBe(words);
  });

  it.each([
    ['a tick earlier today', '2026-12-20T00:30:00Z', 'today', 'today'],
    ['a tick this year', '2026-12-18T09:00:00Z', 'on Friday 18 December', 'Fri 18 Dec'],
    ['a tick last year', '2025-03-02T09:00:00Z', 'on Sunday 2 March 2025', 'Sun 2 Mar'],
  ])('%s', (_what, time, long, short) => {
    expect(doneDayWords(time)).toBe(long);
    expect(shortDoneDay(time)).toBe(short);
  });

  it('the day of a tick is the local day', () => {
    setTimeZone('America/New_York');
    expect(doneDayWords('2026-12-20T03:00:00Z')).toBe('on Saturday 19 December');
  });

  it.each([
    ['one day', ['2026-12-20T08:00:00Z', '2026-12-20T09:00:00Z'], 'today'],
    ['two days in the order given, each once', ['2026-12-18T08:00:00Z', '2026-12-20T09:00:00Z', '2026-12-18T10:00:00Z'], 'on Friday 18 December, and today'],
    ['three days', ['2026-12-20T08:00:00Z', '2026-12-17T08:00:00Z', '2026-12-18T08:00:00Z'], 'today, on Thursday 17 December, and on Friday 18 December'],
  ])('doneDaysWords of %s', (_what, times, words) => {
    expect(doneDaysWords(times)).toBe(words);
  });

  it.each([
    ['technical', 'Computers and devices'],
    ['recovery', 'Getting access back'],
    ['emergency', 'Emergency'],
    ['routine', 'Routine'],
    ['garden', 'garden'],
  ])('the kind %s reads %s', (kind, name) => {
    expect(kindName(kind)).toBe(name);
  });
});
