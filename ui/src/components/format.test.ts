import { afterEach, describe, expect, it } from 'vitest';
import {
  backupErrorText,
  formatDateWithWeekday,
  formatFuzzyDate,
  formatPeriod,
  formatRelativeDay,
  formatShortDate,
  formatSize,
  formatSpan,
  formatWeekdayAndDay,
  greeting,
  localDateText,
  parseLocalDate,
  partOfDay,
  partOfDayName,
  stampDate,
} from './format';
import { areaName, typeName } from './names';
import { restoreTimeZone, setTimeZone } from '../testing/timeZone';

afterEach(restoreTimeZone);

describe('formatFuzzyDate', () => {
  it.each([
    ['2025', '2025'],
    ['2025-03', 'March 2025'],
    ['2025-03-14', '14 March 2025'],
    ['', ''],
    ['unknown', 'unknown'],
    ['2025-13', '2025-13'],
    ['2025-02-30', '2025-02-30'],
    ['around 1990', 'around 1990'],
  ])('%j gives %j', (text, shown) => expect(formatFuzzyDate(text)).toBe(shown));
});

describe('formatShortDate', () => {
  it.each([
    ['2025-09-14', '14 Sep 2025'],
    ['2025-03-01', '1 Mar 2025'],
    ['2025-03', 'March 2025'],
    ['2025', '2025'],
    ['unknown', 'unknown'],
  ])('%j gives %j', (text, shown) => expect(formatShortDate(text)).toBe(shown));
});

describe('weekday forms', () => {
  it('puts the long weekday first', () => {
    expect(formatDateWithWeekday('2025-09-14')).toBe('Sunday 14 September 2025');
    expect(formatWeekdayAndDay('2025-09-15')).toBe('Monday 15 September');
  });

  it('parseLocalDate counts a missing month or day as 1, at local midnight', () => {
    const d = parseLocalDate('1998');
    expect([d.getFullYear(), d.getMonth(), d.getDate(), d.getHours()]).toEqual([1998, 0, 1, 0]);
  });
});

describe('formatRelativeDay', () => {
  it.each([
    [0, 'today'],
    [1, 'tomorrow'],
    [-1, 'yesterday'],
    [2, 'in 2 days'],
    [-2, '2 days ago'],
  ])('%i gives %j', (days, shown) => expect(formatRelativeDay(days)).toBe(shown));
});

describe('formatSpan', () => {
  const plus = (days: number) => {
    const d = new Date(2025, 0, 1 + days);
    return `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, '0')}-${String(d.getDate()).padStart(2, '0')}`;
  };
  it.each([
    [1, '1 day'],
    [13, '13 days'],
    [14, '2 weeks'],
    [59, '8 weeks'],
    [60, '2 months'],
    [730, '2 years'],
  ])('%i days give %j', (days, shown) => expect(formatSpan('2025-01-01', plus(days))).toBe(shown));

  it('counts local days across a change of clocks', () => {
    setTimeZone('Europe/London');
    expect(formatSpan('2025-03-29', '2025-03-31')).toBe('2 days');
  });
});

describe('formatPeriod', () => {
  it.each([
    ['P1Y', 'year'],
    ['P3M', '3 months'],
    ['P1Y6M', 'year, 6 months'],
    ['P2W', '2 weeks'],
    ['P30D', '30 days'],
    ['P', ''],
    ['monthly', 'monthly'],
    ['P1M1Y', 'P1M1Y'],
    ['never', 'never'],
    [null, ''],
  ])('%j gives %j', (value, shown) => expect(formatPeriod(value)).toBe(shown));
});

describe('formatSize', () => {
  it.each([
    [500, '1 KB'],
    [0, '1 KB'],
    [1_048_575, '1024 KB'],
    [1_048_576, '1 MB'],
    [5_000_000, '5 MB'],
    [3_000_000_000, '2.8 GB'],
  ])('%i bytes give %j', (bytes, shown) => expect(formatSize(bytes)).toBe(shown));
});

describe('names', () => {
  it.each([
    [null, 'Record'],
    [undefined, 'Record'],
    ['about-me', 'About me'],
    ['infrastructure', 'Equipment or service'],
    ['custom', 'custom'],
  ])('typeName(%j) is %j', (key, name) => expect(typeName(key)).toBe(name));

  it('areaName of an unknown key is the key', () => expect(areaName('garden')).toBe('garden'));
});

describe('localDateText and stampDate', () => {
  it.each([
    ['Asia/Tokyo', '2025-03-14T20:30:00Z', '2025-03-15'],
    ['America/New_York', '2025-03-15T02:30:00Z', '2025-03-14'],
    ['UTC', '2025-03-14T23:59:59Z', '2025-03-14'],
    ['America/New_York', '2025-03-14', '2025-03-14'],
  ])('in %s, %s is the local day %s', (tz, stamp, day) => {
    setTimeZone(tz);
    expect(localDateText(stamp)).toBe(day);
  });

  it('stampDate shows the local day of a stored stamp', () => {
    setTimeZone('Asia/Tokyo');
    expect(stampDate('2025-03-14T20:30:00Z')).toBe('15 March 2025');
    expect(stampDate(null)).toBe('');
  });
});

describe('partOfDay and greeting', () => {
  it.each([
    [4, 59, 'night', 'Hello'],
    [5, 0, 'morning', 'Good morning'],
    [11, 59, 'morning', 'Good morning'],
    [12, 0, 'afternoon', 'Good afternoon'],
    [17, 59, 'afternoon', 'Good afternoon'],
    [18, 0, 'evening', 'Good evening'],
    [21, 59, 'evening', 'Good evening'],
    [22, 0, 'night', 'Hello'],
  ])('%i:%i is %s: %s', (h, m, part, words) => {
    const at = new Date(2025, 5, 1, h, m);
    expect(partOfDay(at)).toBe(part);
    expect(greeting(at)).toBe(words);
    expect(partOfDayName(partOfDay(at))).toBe(part);
  });
});

describe('backupErrorText', () => {
  it.each([
    [new Error('The folder is read-only.'), 'The folder is read-only.'],
    ['just text', 'It could not be done. Nothing was changed.'],
    [{ message: 'not an error object' }, 'It could not be done. Nothing was changed.'],
    [undefined, 'It could not be done. Nothing was changed.'],
  ])('%j gives %j', (error, text) => expect(backupErrorText(error)).toBe(text));
});
