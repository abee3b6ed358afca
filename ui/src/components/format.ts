// Date, period, size and greeting texts shared by every screen, in the formatting locale.
import { formatLocale, translate } from '../words/words';

const YEAR = /^\d{4}$/;
const MONTH = /^(\d{4})-(\d{2})$/;
const DAY = /^(\d{4})-(\d{2})-(\d{2})$/;

/** A YYYY, YYYY-MM or YYYY-MM-DD text as that day at local midnight (missing parts count as 1). */
export function parseLocalDate(text: string): Date {
  const [y, m, d] = text.split('-').map(Number);
  return new Date(y ?? NaN, (m ?? 1) - 1, d ?? 1);
}

// Whether a month or day text names a real calendar month or day.
function isCalendarDate(text: string): boolean {
  const parts = text.split('-').map(Number);
  const date = parseLocalDate(text);
  return date.getFullYear() === parts[0] && date.getMonth() + 1 === (parts[1] ?? 1) && date.getDate() === (parts[2] ?? 1);
}

const isDay = (text: string) => DAY.test(text) && isCalendarDate(text);
const isMonth = (text: string) => MONTH.test(text) && isCalendarDate(text);

function format(date: Date, options: Intl.DateTimeFormatOptions): string {
  return new Intl.DateTimeFormat(formatLocale(), options).format(date);
}

/** A year unchanged, a month as month and year, a day as day, month and year; other texts as they are. */
export function formatFuzzyDate(text: string | null | undefined): string {
  if (!text) return '';
  if (YEAR.test(text)) return text;
  if (isMonth(text)) return format(parseLocalDate(text), { month: 'long', year: 'numeric' });
  if (isDay(text)) return format(parseLocalDate(text), { day: 'numeric', month: 'long', year: 'numeric' });
  return text;
}

/** The long weekday, then the fuzzy date. */
export function formatDateWithWeekday(text: string): string {
  return `${format(parseLocalDate(text), { weekday: 'long' })} ${formatFuzzyDate(text)}`;
}

/** The long weekday, then day and long month. */
export function formatWeekdayAndDay(text: string): string {
  const date = parseLocalDate(text);
  return `${format(date, { weekday: 'long' })} ${format(date, { day: 'numeric', month: 'long' })}`;
}

/** A day as day, short month and year; anything else as the fuzzy date. */
export function formatShortDate(text: string | null | undefined): string {
  if (!text || !isDay(text)) return formatFuzzyDate(text);
  return format(parseLocalDate(text), { day: 'numeric', month: 'short', year: 'numeric' }).replace('Sept', 'Sep');
}

/** Whole days from today as words: today, tomorrow, yesterday, in N days, N days ago. */
export function formatRelativeDay(days: number): string {
  if (days === 0) return translate('format.today');
  if (days === 1) return translate('format.tomorrow');
  if (days === -1) return translate('format.yesterday');
  if (days > 1) return translate('format.inDays', { count: days });
  return translate('format.daysAgo', { count: -days });
}

const DAY_MS = 86_400_000;

/** The time between two date texts in days, weeks, months or years. */
export function formatSpan(from: string, to: string): string {
  const days = Math.abs(Math.round((parseLocalDate(to).getTime() - parseLocalDate(from).getTime()) / DAY_MS));
  if (days < 14) return translate('format.days', { count: days });
  if (days < 60) return translate('format.weeks', { count: Math.round(days / 7) });
  const months = Math.round(days / 30.44);
  if (months < 24) return translate('format.months', { count: months });
  return translate('format.years', { count: Math.round(months / 12) });
}

const PERIOD = /^P(?:(\d+)Y)?(?:(\d+)M)?(?:(\d+)W)?(?:(\d+)D)?$/;
const PERIOD_WORDS = ['format.everyYears', 'format.everyMonths', 'format.everyWeeks', 'format.everyDays'];

/** A review interval as words: "never", or each part of a period joined by ", "; other values as text. */
export function formatPeriod(value: unknown): string {
  if (value === null || value === undefined) return '';
  const text = String(value);
  if (text === 'never') return translate('format.never');
  const match = PERIOD.exec(text);
  if (!match) return text;
  const parts: string[] = [];
  PERIOD_WORDS.forEach((id, i) => {
    const count = match[i + 1];
    if (count !== undefined) parts.push(translate(id, { count: Number(count) }));
  });
  return parts.join(', ');
}

export type PartOfDay = 'night' | 'morning' | 'afternoon' | 'evening';

/** The part of the day of a local time. */
export function partOfDay(now: Date = new Date()): PartOfDay {
  const hour = now.getHours();
  if (hour < 5) return 'night';
  if (hour < 12) return 'morning';
  if (hour < 18) return 'afternoon';
  if (hour < 22) return 'evening';
  return 'night';
}

export function partOfDayName(part: PartOfDay): string {
  if (part === 'morning') return translate('format.morning');
  if (part === 'afternoon') return translate('format.afternoon');
  if (part === 'evening') return translate('format.evening');
  return translate('format.night');
}

const GREETINGS: Record<PartOfDay, string> = {
  night: 'format.hello',
  morning: 'format.goodMorning',
  afternoon: 'format.goodAfternoon',
  evening: 'format.goodEvening',
};

export function greeting(now: Date = new Date()): string {
  return translate(GREETINGS[partOfDay(now)]);
}

const pad = (n: number, width = 2) => String(n).padStart(width, '0');

/** The local calendar day of a time (now by default) or of a time stamp text; a day text as it is. */
export function localDateText(value: Date | string = new Date()): string {
  if (typeof value === 'string' && DAY.test(value)) return value;
  const date = typeof value === 'string' ? new Date(value) : value;
  if (Number.isNaN(date.getTime())) return typeof value === 'string' ? value : '';
  return `${pad(date.getFullYear(), 4)}-${pad(date.getMonth() + 1)}-${pad(date.getDate())}`;
}

/** A stored UTC time stamp shown as its local day. */
export function stampDate(stamp: string | null | undefined): string {
  if (!stamp) return '';
  return formatFuzzyDate(localDateText(stamp));
}

const MIB = 1_048_576;
const GIB = 1_073_741_824;

/** Bytes as whole KB (at least 1) or MB, or GB with one decimal. */
export function formatSize(bytes: number): string {
  if (bytes < MIB) return `${Math.max(1, Math.round(bytes / 1024))} KB`;
  if (bytes < GIB) return `${Math.round(bytes / MIB)} MB`;
  return `${(bytes / GIB).toFixed(1)} GB`;
}

/** An error's message; anything else as the general backup failure. */
export function backupErrorText(error: unknown): string {
  return error instanceof Error && error.message !== '' ? error.message : translate('backups.failed');
}
