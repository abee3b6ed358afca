// The shapes of the procedure answers the screens read, and the wordings they share: durations,
// the day a step was ticked, step ranges and the days of several ticks.
import { localDateText } from '../../components/format';
import { capitalise } from '../home/derive';
import { formatLocale, translate } from '../../words/words';

export interface RunView {
  procedure: string;
  procedureSha256: string;
  started: string;
  stepsDone: Record<string, string>;
  finished: string | null;
}

export interface RunProgress {
  started: string;
  finished: string | null;
  [key: string]: unknown;
}

export interface ProcedureSummary {
  id: string;
  title: string;
  kind: string | null;
  estimatedMinutes: number | null;
  destructive: boolean;
  steps: number;
  run: RunView | null;
  last: RunProgress | null;
}

export interface Step {
  number: number;
  title: string;
  details: string;
  destructive: boolean;
}

export interface ProcedureDetail {
  id: string;
  title: string;
  source: string;
  sha256: string;
  kind: string | null;
  estimatedMinutes: number | null;
  destructive: boolean;
  superseded: boolean;
  steps: Step[];
  run: RunView | null;
  changedSinceStart: boolean;
  past: RunProgress[];
}

const KIND_WORDS: Record<string, string> = {
  technical: 'types.computersAndDevices',
  recovery: 'types.gettingAccessBack',
  emergency: 'types.emergency',
  routine: 'types.routine',
};

/** A procedure kind's display name; another kind unchanged. */
export function kindName(kind: string): string {
  return Object.prototype.hasOwnProperty.call(KIND_WORDS, kind) ? translate(KIND_WORDS[kind]!) : kind;
}

/** About so many minutes below an hour, else hours to the nearest half; nothing for 0 or none. */
export function durationWords(minutes: number | null | undefined): string | undefined {
  if (minutes === null || minutes === undefined || !Number.isFinite(minutes) || minutes <= 0) return undefined;
  if (minutes < 60) return translate('procedures.aboutMinutes', { count: minutes });
  const hours = Math.round(minutes / 30) / 2;
  return translate('procedures.aboutHours', { count: hours });
}

const format = (date: Date, options: Intl.DateTimeFormatOptions) => new Intl.DateTimeFormat(formatLocale(), options).format(date);

/** "today", or "on" the full weekday with day and month name (and the year when not this year). */
export function doneDayWords(time: string, now: Date = new Date()): string {
  const date = new Date(time);
  if (Number.isNaN(date.getTime())) return time;
  if (localDateText(date) === localDateText(now)) return translate('format.today');
  const options: Intl.DateTimeFormatOptions =
    date.getFullYear() === now.getFullYear() ? { day: 'numeric', month: 'long' } : { day: 'numeric', month: 'long', year: 'numeric' };
  return translate('runner.onDay', { weekday: format(date, { weekday: 'long' }), date: format(date, options) });
}

/** "today", or the short weekday, day and short month. */
export function shortDoneDay(time: string, now: Date = new Date()): string {
  const date = new Date(time);
  if (Number.isNaN(date.getTime())) return time;
  if (localDateText(date) === localDateText(now)) return translate('format.today');
  return format(date, { weekday: 'short', day: 'numeric', month: 'short' });
}

/** One step, a run of consecutive steps, or a list of steps. */
export function stepRangeWords(numbers: number[], spoken: boolean): string {
  const sorted = [...numbers].sort((a, b) => a - b);
  if (sorted.length === 0) return '';
  if (sorted.length === 1) return translate('runner.stepOne', { step: sorted[0] });
  const consecutive = sorted.every((n, i) => i === 0 || n === sorted[i - 1]! + 1);
  if (consecutive) {
    const values = { from: sorted[0], to: sorted[sorted.length - 1] };
    return translate(spoken ? 'runner.stepsFromToSpoken' : 'runner.stepsFromTo', values);
  }
  const numbers2 = new Intl.NumberFormat(formatLocale(), { useGrouping: false });
  const list = sorted.slice(0, -1).map((n) => numbers2.format(n)).join(', ');
  return translate('runner.stepsAnd', { list, last: sorted[sorted.length - 1] });
}

/** The distinct day phrases of the times in order: one alone, else joined with a final "and". */
export function doneDaysWords(times: string[], now: Date = new Date()): string {
  const days: string[] = [];
  for (const time of times) {
    const words = doneDayWords(time, now);
    if (!days.includes(words)) days.push(words);
  }
  if (days.length <= 1) return days[0] ?? '';
  return translate('runner.daysAnd', { list: days.slice(0, -1).join(', '), last: days[days.length - 1] });
}

/** The ticked step numbers in ascending order with their tick times. */
export function doneSteps(run: RunView | null | undefined): { number: number; time: string }[] {
  if (!run || !run.stepsDone || typeof run.stepsDone !== 'object') return [];
  return Object.entries(run.stepsDone)
    .map(([key, time]) => ({ number: Number(key), time: String(time) }))
    .filter((d) => Number.isInteger(d.number))
    .sort((a, b) => a.number - b.number);
}

export { capitalise };
