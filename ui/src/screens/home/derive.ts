// What the homes and the arrangement screen derive from the attention answer, the record list,
// the backup status and the stored Home layout.
import type { BackupStatus, HomeLayout } from '../../api/backend';
import { formatSpan, localDateText, parseLocalDate } from '../../components/format';
import { formatLocale, translate, type WordValues } from '../../words/words';

export interface RecordSummary {
  id: string;
  title: string;
  type: string;
  area: string;
  statement: string | null;
  date: string | null;
  days: number | null;
  note: string | null;
  procedure: string | null;
  lastVerified: string | null;
  stale: boolean;
  doNotTouch: string | null;
}

export interface Attention {
  today: string;
  overdue: RecordSummary[];
  dueSoon: RecordSummary[];
  expiring: RecordSummary[];
  stale: RecordSummary[];
  doNotTouch: RecordSummary[];
}

export interface RecordItem {
  id: string;
  title: string;
  type: string;
  area: string;
  status: { state: string };
  meta: Record<string, unknown>;
}

/** A dated item with the list it came from. */
export interface DatedItem extends RecordSummary {
  from: 'overdue' | 'dueSoon' | 'expiring';
}

const daysOf = (item: { days: number | null }) => item.days ?? 0;

/** Overdue, due soon and expiring joined, stably sorted by days (missing days count as 0). */
export function datedItems(attention: Attention): DatedItem[] {
  const joined: DatedItem[] = [
    ...attention.overdue.map((i) => ({ ...i, from: 'overdue' as const })),
    ...attention.dueSoon.map((i) => ({ ...i, from: 'dueSoon' as const })),
    ...attention.expiring.map((i) => ({ ...i, from: 'expiring' as const })),
  ];
  return joined
    .map((item, index) => ({ item, index }))
    .sort((a, b) => daysOf(a.item) - daysOf(b.item) || a.index - b.index)
    .map((e) => e.item);
}

export const TWO_WEEKS = 14;

/** The items that need the owner within two weeks, and those after. */
export function twoWeekRule(items: DatedItem[]): { needYou: DatedItem[]; later: DatedItem[] } {
  return {
    needYou: items.filter((i) => daysOf(i) <= TWO_WEEKS),
    later: items.filter((i) => daysOf(i) > TWO_WEEKS),
  };
}

/** Records marked important and not superseded, by title in the default locale. */
export function importantRecords(records: RecordItem[]): RecordItem[] {
  const collator = new Intl.Collator();
  return records
    .filter((r) => r.meta?.important === true && r.status?.state !== 'SUPERSEDED')
    .sort((a, b) => collator.compare(a.title, b.title));
}

export function inEffect(records: RecordItem[]): RecordItem[] {
  return records.filter((r) => r.status?.state === 'IN_EFFECT' || r.status?.state === 'IN_EFFECT_DATES_UNKNOWN');
}

/** The latest local day on which some place was last tested, or null. */
export function lastTestedDay(status: BackupStatus): string | null {
  let latest: string | null = null;
  for (const place of status.places) {
    if (!place.lastTested) continue;
    const day = localDateText(place.lastTested);
    if (latest === null || day > latest) latest = day;
  }
  return latest;
}

/** Some place cannot be reached, or the last of its present sets did not pass. */
export function backupNeedsALook(status: BackupStatus): boolean {
  return status.places.some((place) => {
    if (!place.reachable) return true;
    const present = place.sets.filter((s) => s.present);
    const last = present[present.length - 1];
    return last !== undefined && last.passed === false;
  });
}

const DAY_MS = 86_400_000;

/** How long ago a day was, as "today", "yesterday" or "{since} ago". */
export function backupAge(day: string, today: string): string {
  const days = Math.round((parseLocalDate(today).getTime() - parseLocalDate(day).getTime()) / DAY_MS);
  if (days <= 0) return translate('format.today');
  if (days === 1) return translate('format.yesterday');
  return translate('home.ago', { since: formatSpan(day, today) });
}

const NUMBER_WORDS = [
  'numbers.0', 'numbers.1', 'numbers.2', 'numbers.3', 'numbers.4', 'numbers.5',
  'numbers.6', 'numbers.7', 'numbers.8', 'numbers.9', 'numbers.10',
];

export function capitalise(text: string): string {
  if (text === '') return text;
  const first = Array.from(text)[0]!;
  return first.toLocaleUpperCase(formatLocale()) + text.slice(first.length);
}

/** The values count, number and Number for a count: words up to ten, digits above. */
export function numberWords(count: number): WordValues {
  const id = NUMBER_WORDS[count];
  const word = id !== undefined ? translate(id) : String(count);
  return { count, number: word, Number: capitalise(word) };
}

/** The greeting, then a comma and the owner's first name when one is set. */
export function pageTitle(greetingText: string, name: string | null): string {
  return name ? `${greetingText}, ${name}` : greetingText;
}

// ---- First steps ----

export type FirstStepKey = 'firstCall' | 'dated' | 'papers' | 'backup';

export interface FirstStep {
  key: FirstStepKey;
  title: string;
  why: string;
  action: string;
  link: string;
  question: string;
  plain: string;
  row: string;
}

export const FirstSteps: FirstStep[] = [
  {
    key: 'firstCall',
    title: 'attention.writeWhoToCallFirst',
    why: 'attention.ifSomethingHappensToYou',
    action: 'attention.writeIt',
    link: '/new?type=person',
    question: 'attention.whoShouldSomeoneCallFirst',
    plain: 'attention.ifSomethingHappensToYou2',
    row: 'attention.aPersonToCallFirst',
  },
  {
    key: 'dated',
    title: 'attention.addOneThingWithA',
    why: 'attention.aBillARenewalOr',
    action: 'attention.addADate',
    link: '/new?type=obligation',
    question: 'attention.whatHasToBePaid',
    plain: 'attention.aBillARenewalOr2',
    row: 'attention.aBillOrSomethingThat',
  },
  {
    key: 'papers',
    title: 'attention.writeWhereYourPapersAre',
    why: 'attention.whereTheFolderTheSafe',
    action: 'attention.writeIt',
    link: '/new?type=document',
    question: 'attention.whereAreYourPapers',
    plain: 'attention.whereTheFolderTheSafe2',
    row: 'attention.whereYourPapersAre',
  },
  {
    key: 'backup',
    title: 'attention.makeYourFirstBackup',
    why: 'attention.thereIsNoTestedBackup',
    action: 'backups.makeABackup',
    link: '/backups',
    question: 'attention.makeACopyOfYour',
    plain: 'attention.aUsbDriveIsEnough',
    row: 'attention.aCopyOnAUsb',
  },
];

function stepDone(key: FirstStepKey, current: RecordItem[], backup: BackupStatus): boolean {
  switch (key) {
    case 'firstCall':
      return current.some((r) => r.type === 'person');
    case 'dated':
      return current.some((r) => r.type === 'obligation' || (typeof r.meta?.expires === 'string' && r.meta.expires !== ''));
    case 'papers':
      return current.some((r) => r.type === 'document');
    case 'backup':
      return backup.copies > 0;
  }
}

/** The steps of the given keys not yet done, in table order; backup is left out without a status. */
export function firstStepsLeft(records: RecordItem[], backup: BackupStatus | null, keys: FirstStepKey[]): FirstStep[] {
  const current = inEffect(records);
  return FirstSteps.filter((step) => {
    if (!keys.includes(step.key)) return false;
    if (step.key === 'backup' && backup === null) return false;
    return !stepDone(step.key, current, backup ?? { copies: 0, places: [] });
  });
}

// ---- Home sections and layout ----

export type SectionName = 'glance' | 'comingUp' | 'toCheck' | 'important';

export interface HomeSection {
  name: SectionName;
  title: string;
  description: string;
}

export const HomeSections: HomeSection[] = [
  { name: 'glance', title: 'home.atAGlance', description: 'arrange.threeFactsWhatIsComing' },
  { name: 'comingUp', title: 'home.comingUp', description: 'arrange.everythingWithADateAfter' },
  { name: 'toCheck', title: 'home.toCheck', description: 'arrange.recordsWrittenLongAgoWhich' },
  { name: 'important', title: 'home.important', description: 'arrange.whatYouMarkedAsImportant' },
];

const DEFAULT_ORDER = HomeSections.map((s) => s.name as string);

export function defaultLayout(): HomeLayout {
  return { order: [...DEFAULT_ORDER], hidden: [] };
}

export function isDefaultLayout(layout: HomeLayout): boolean {
  return (
    layout.hidden.length === 0 &&
    layout.order.length === DEFAULT_ORDER.length &&
    layout.order.every((name, i) => name === DEFAULT_ORDER[i])
  );
}

/** Swaps a section with its neighbour; unknown sections and moves past an end change nothing. */
export function moveSection(layout: HomeLayout, section: string, step: -1 | 1): HomeLayout {
  const at = layout.order.indexOf(section);
  const to = at + step;
  if (at < 0 || to < 0 || to >= layout.order.length) return layout;
  const order = [...layout.order];
  [order[at], order[to]] = [order[to]!, order[at]!];
  return { order, hidden: layout.hidden };
}

/** Shows or hides a section; hidden is rebuilt in the sections' own order. */
export function setSectionShown(layout: HomeLayout, section: string, shown: boolean): HomeLayout {
  const hidden = DEFAULT_ORDER.filter((name) => (name === section ? !shown : layout.hidden.includes(name)));
  return { order: layout.order, hidden };
}

/** The layout to send: null for the default one. */
export function layoutToSave(layout: HomeLayout): HomeLayout | null {
  return isDefaultLayout(layout) ? null : layout;
}

// ---- Month groups ----

export interface MonthGroup<T> {
  label: string;
  items: T[];
}

function monthLabel(date: string | null, today: string): string {
  if (!date) return translate('home.later');
  const [year, month] = date.split('-');
  const [thisYear, thisMonth] = today.split('-');
  if (year === thisYear && month === thisMonth) return translate('home.thisMonth');
  const options: Intl.DateTimeFormatOptions = year === thisYear ? { month: 'long' } : { month: 'long', year: 'numeric' };
  return new Intl.DateTimeFormat(formatLocale(), options).format(parseLocalDate(`${year}-${month ?? '01'}`));
}

/** Items in order, a new group whenever the month label changes. */
export function monthGroups<T extends { date: string | null }>(items: T[], today: string): MonthGroup<T>[] {
  const groups: MonthGroup<T>[] = [];
  for (const item of items) {
    const label = monthLabel(item.date, today);
    const last = groups[groups.length - 1];
    if (last && last.label === label) last.items.push(item);
    else groups.push({ label, items: [item] });
  }
  return groups;
}

/** The anchor id of a section heading: "sec-" and the title with non-letter, non-digit runs as "-". */
export function sectionAnchor(title: string): string {
  return 'sec-' + title.toLocaleLowerCase(formatLocale()).replace(/[^\p{L}\p{N}]+/gu, '-');
}
