// Every dated record, year by year: one year open at a time, by month or in one list.
import { useEffect, useRef, useState } from 'react';
import Alert from '@mui/material/Alert';
import { styled, useTheme } from '@mui/material/styles';
import { backend } from '../api/backend';
import { Badge, BadgeRow } from '../components/Badge';
import { Button } from '../components/Button';
import { ChoiceChips } from '../components/ChoiceChips';
import { formatDateWithWeekday } from '../components/format';
import { PageHeading } from '../components/headings';
import { Icon } from '../components/Icon';
import { areaName } from '../components/names';
import { Loading } from '../components/notices';
import { TextLink } from '../components/TextLink';
import { WhereYouAreBanner } from '../shell/help';
import { followLink } from '../shell/navigation';
import { HEADER_SEARCH, ROOMY, useWidthAtLeast } from '../shell/width';
import { translate } from '../words/words';
import { StateBadge, StatementBadge } from '../records/badges';
import type { RecordStatus } from '../records/views';
import { recordContent } from '../components/recordContent';

export interface TimelineEntry {
  id: string;
  title: string;
  type: string | null;
  statement: string | null;
  area: string;
  source: string;
  date: string;
  status: RecordStatus;
  lastVerified: string | null;
  doNotTouch: boolean;
}

export interface Timeline {
  today: string;
  entries: TimelineEntry[];
  undated: number;
}

const MONTH_WORDS = [
  'timeline.january', 'timeline.february', 'timeline.march', 'timeline.april', 'timeline.may', 'timeline.june',
  'timeline.july', 'timeline.august', 'timeline.september', 'timeline.october', 'timeline.november', 'timeline.december',
];
const monthName = (month: string) => translate(MONTH_WORDS[Number(month) - 1] ?? '') || month;

const yearOf = (entry: { date: string }) => entry.date.slice(0, 4);

/** The year opened first: the oldest among the entries, whatever order they came in. */
export function oldestYear(entries: { date: string }[]): string | null {
  let oldest: string | null = null;
  for (const entry of entries) if (oldest === null || yearOf(entry) < oldest) oldest = yearOf(entry);
  return oldest;
}

export interface EntryGroup {
  label: string;
  heading: string | null;
  entries: TimelineEntry[];
}

/** A year's entries by date and title; by month (year-only dates in a group of their own) or as one list. */
export function yearGroups(year: string, entries: TimelineEntry[], byMonth: boolean): EntryGroup[] {
  const sorted = [...entries].sort((a, b) => (a.date < b.date ? -1 : a.date > b.date ? 1 : a.title.localeCompare(b.title)));
  if (!byMonth) return [{ label: year, heading: null, entries: sorted }];
  const groups = new Map<string, EntryGroup>();
  for (const entry of sorted) {
    const key = entry.date.length === 4 ? '' : entry.date.slice(5, 7);
    let group = groups.get(key);
    if (!group) {
      const heading = key === '' ? translate('timeline.sometimeIn', { year }) : monthName(key);
      const label = key === '' ? heading : translate('timeline.monthYear', { month: heading, year });
      group = { label, heading, entries: [] };
      groups.set(key, group);
    }
    group.entries.push(entry);
  }
  return [...groups.values()];
}

function shortDate(date: string): string {
  if (date.length === 4) return date;
  const month = monthName(date.slice(5, 7));
  if (date.length === 7) return month;
  return `${Number(date.slice(8, 10))} ${month.slice(0, 3)}`;
}

const yearCount = (count: number, thisYear: boolean) =>
  translate(thisYear ? 'timeline.recordsThisYear' : 'timeline.records', { count });

export function TimelineScreen() {
  const theme = useTheme();
  const ct = theme.ct;
  const wide = useWidthAtLeast(HEADER_SEARCH);
  const [timeline, setTimeline] = useState<Timeline | null>(null);
  const [failed, setFailed] = useState(false);
  const [opened, setOpened] = useState<string | null>(null);
  const [byMonth, setByMonth] = useState(true);
  const [scrollTo, setScrollTo] = useState<{ year: string } | null>(null);
  const sections = useRef(new Map<string, HTMLElement>());

  useEffect(() => {
    let live = true;
    backend.timeline().then(
      (answer: Timeline) => {
        if (!live) return;
        setTimeline(answer);
        setOpened(oldestYear(answer.entries));
      },
      () => live && setFailed(true),
    );
    return () => {
      live = false;
    };
  }, []);

  // Once the chosen year is drawn open, bring its top into view.
  useEffect(() => {
    if (scrollTo === null) return;
    sections.current.get(scrollTo.year)?.scrollIntoView?.({ behavior: 'smooth', block: 'start' });
  }, [scrollTo]);

  if (failed) return <Alert severity="error">{translate('timeline.theTimelineCouldNotBe')}</Alert>;
  if (timeline === null) return <Loading />;

  const choose = (year: string) => {
    setOpened(year);
    setScrollTo({ year });
  };
  const byYear = new Map<string, TimelineEntry[]>();
  for (const entry of timeline.entries) {
    const list = byYear.get(yearOf(entry)) ?? [];
    list.push(entry);
    byYear.set(yearOf(entry), list);
  }
  const oldestFirst = [...byYear.keys()].sort();
  const newestFirst = [...oldestFirst].reverse();
  const thisYear = timeline.today.slice(0, 4);

  return (
    <div style={{ display: 'flex', flexDirection: 'column', gap: 28 }}>
      <WhereYouAreBanner title={translate('timeline.thisIsTheTimeline')} text={translate('timeline.itShowsWhatHappenedYear')} />
      <PageHeading title={translate('shell.timeline')} lead={translate('timeline.lead', { year: opened ?? translate('timeline.aGivenYear') })} />
      <div style={{ display: 'flex', flexWrap: 'wrap', gap: 28, alignItems: 'flex-end' }}>
        <ChoiceChips
          label={translate('timeline.zoom')}
          value={byMonth ? 'months' : 'years'}
          options={[
            { value: 'years', label: translate('timeline.years') },
            { value: 'months', label: translate('timeline.months') },
          ]}
          onChange={(value) => setByMonth(value === 'months')}
        />
        {oldestFirst.length > 0 && (
          <ChoiceChips
            label={translate('timeline.year')}
            value={opened ?? ''}
            options={oldestFirst.map((year) => ({ value: year, label: year }))}
            onChange={choose}
          />
        )}
        {byYear.has(thisYear) && (
          <Button variant="secondary" icon="calendar" onClick={() => choose(thisYear)} style={{ marginInlineStart: 'auto' }}>
            {translate('timeline.jumpToToday')}
          </Button>
        )}
      </div>
      {timeline.entries.length === 0 ? (
        <p style={{ margin: 0, color: theme.palette.text.secondary }}>{translate('timeline.noRecordHasAKnown')}</p>
      ) : (
        <div style={{ display: 'flex', gap: 40, alignItems: 'flex-start' }}>
          {wide && (
            <nav aria-label={translate('timeline.years')} style={{ width: 160, flexShrink: 0, position: 'sticky', top: 16, display: 'flex', flexDirection: 'column', gap: 4 }}>
              <span style={{ fontSize: 13, fontWeight: 600, letterSpacing: '0.08em', textTransform: 'uppercase', color: theme.palette.text.tertiary }}>
                {translate('timeline.years')}
              </span>
              {newestFirst.map((year) => {
                const current = year === opened;
                return (
                  <button
                    key={year}
                    type="button"
                    aria-current={current ? 'true' : undefined}
                    onClick={() => choose(year)}
                    style={{
                      display: 'flex',
                      justifyContent: 'space-between',
                      alignItems: 'center',
                      minHeight: 44,
                      borderRadius: 8,
                      padding: '0 12px',
                      fontFamily: 'inherit',
                      fontSize: 16,
                      cursor: 'pointer',
                      fontWeight: current ? 700 : 500,
                      color: current ? theme.palette.primary.ink : theme.palette.text.secondary,
                      background: current ? theme.palette.primary.soft : 'transparent',
                      border: current ? `1px solid ${theme.palette.primary.main}` : '1px solid transparent',
                    }}
                  >
                    <span>{year}</span>
                    <span style={{ fontSize: 14, color: theme.palette.text.tertiary }}>{byYear.get(year)!.length}</span>
                  </button>
                );
              })}
            </nav>
          )}
          <div style={{ flex: 1, minWidth: 0, display: 'flex', flexDirection: 'column', gap: 18 }}>
            <div style={{ display: 'flex', alignItems: 'center', gap: 14 }}>
              <span
                style={{
                  borderRadius: 999,
                  fontSize: 14,
                  fontWeight: 700,
                  color: theme.palette.primary.contrastText,
                  background: theme.palette.primary.main,
                  padding: '4px 14px',
                  whiteSpace: 'nowrap',
                }}
              >
                {translate('timeline.youAreHere')}
              </span>
              <span style={{ flex: 1, height: 2, background: theme.palette.primary.main }} />
              <span style={{ fontSize: 14, fontWeight: 600, color: theme.palette.text.secondary }}>{formatDateWithWeekday(timeline.today)}</span>
            </div>
            {newestFirst.map((year) =>
              year === opened ? (
                <YearSection
                  key={year}
                  year={year}
                  entries={byYear.get(year)!}
                  today={timeline.today}
                  byMonth={byMonth}
                  thisYear={year === thisYear}
                  sectionRef={(element) => {
                    if (element) sections.current.set(year, element);
                    else sections.current.delete(year);
                  }}
                />
              ) : (
                <YearRow key={year} year={year} count={byYear.get(year)!.length} thisYear={year === thisYear} onOpen={() => choose(year)} />
              ),
            )}
            {timeline.undated > 0 && (
              <p data-undated style={{ margin: 0, fontSize: ct.small + 1, color: theme.palette.text.secondary }}>
                {translate('timeline.undated', { count: timeline.undated })}{' '}
                <TextLink href="/search">{translate('timeline.findThemInSearch')}</TextLink>.
              </p>
            )}
          </div>
        </div>
      )}
    </div>
  );
}

interface YearSectionProps {
  year: string;
  entries: TimelineEntry[];
  today: string;
  byMonth: boolean;
  thisYear: boolean;
  sectionRef: (element: HTMLElement | null) => void;
}

function YearSection({ year, entries, today, byMonth, thisYear, sectionRef }: YearSectionProps) {
  const theme = useTheme();
  const ct = theme.ct;
  const roomy = useWidthAtLeast(ROOMY);
  const groups = yearGroups(year, entries, byMonth);
  return (
    <section
      ref={sectionRef}
      aria-label={year}
      data-year={year}
      style={{
        scrollMarginTop: 16,
        padding: roomy ? 28 : 18,
        border: `2px solid ${theme.palette.primary.main}`,
        borderRadius: ct.rc,
        background: theme.palette.background.default,
        display: 'flex',
        flexDirection: 'column',
        gap: 16,
      }}
    >
      <div style={{ display: 'flex', alignItems: 'baseline', gap: 14, flexWrap: 'wrap' }}>
        <h2 style={{ margin: 0, fontFamily: theme.typography.h2.fontFamily, fontSize: 34, fontWeight: 600 }}>{year}</h2>
        <span style={{ fontSize: ct.fs, color: theme.palette.text.tertiary }}>
          {`${yearCount(entries.length, thisYear)} · ${translate(byMonth ? 'timeline.expandedByMonth' : 'timeline.allInOneList')}`}
        </span>
      </div>
      {groups.map((group) => (
        <div key={group.label} role="group" aria-label={group.label} style={{ display: 'flex', flexDirection: 'column', gap: 12 }}>
          {group.heading !== null && (
            <div style={{ display: 'flex', alignItems: 'center', gap: 12 }}>
              <h3 style={{ margin: 0, fontWeight: 700, fontSize: ct.h3, minWidth: 120 }}>{group.heading}</h3>
              <span style={{ flex: 1, height: 1, background: theme.palette.border.strong }} />
            </div>
          )}
          {group.entries.map((entry) => (
            <TimelineEntryCard key={`${entry.id}-${entry.source}`} entry={entry} today={today} />
          ))}
        </div>
      ))}
    </section>
  );
}

function YearRow({ year, count, thisYear, onOpen }: { year: string; count: number; thisYear: boolean; onOpen: () => void }) {
  const theme = useTheme();
  const ct = theme.ct;
  return (
    <RowButton
      type="button"
      aria-expanded={false}
      onClick={onOpen}
      style={{ border: `1px solid ${theme.palette.divider}`, borderRadius: ct.rc }}
    >
      <span style={{ fontFamily: theme.typography.h2.fontFamily, fontSize: 24, fontWeight: 600, width: 70, textAlign: 'start' }}>{year}</span>
      <span style={{ flex: 1, textAlign: 'start', color: theme.palette.text.tertiary, fontSize: ct.level === 'standard' ? 15 : ct.small }}>
        {yearCount(count, thisYear)}
      </span>
      <Icon name="chevronDown" size={20} colour={theme.palette.text.secondary} />
    </RowButton>
  );
}

const RowButton = styled('button')(({ theme }) => ({
  display: 'flex',
  alignItems: 'center',
  gap: 16,
  width: '100%',
  minHeight: 56,
  padding: '0 20px',
  background: theme.palette.background.default,
  color: 'inherit',
  fontFamily: 'inherit',
  cursor: 'pointer',
  '&:hover': { background: theme.palette.background.paper },
}));

const EntryLink = styled('a')({
  textDecoration: 'none',
  color: 'inherit',
  '&:hover [data-entry-title]': { textDecoration: 'underline' },
});

const PAST = ['SUPERSEDED', 'ENDED', 'HISTORICAL'];

function TimelineEntryCard({ entry, today }: { entry: TimelineEntry; today: string }) {
  const theme = useTheme();
  const ct = theme.ct;
  const p = theme.palette;
  const roomy = useWidthAtLeast(ROOMY);
  const past = PAST.includes(entry.status.state);
  const href = `/records/${encodeURIComponent(entry.id)}`;
  return (
    <EntryLink
      href={href}
      onClick={(event) => followLink(event, href)}
      style={{
        display: 'flex',
        flexDirection: roomy ? 'row' : 'column',
        alignItems: roomy ? 'center' : 'stretch',
        gap: roomy ? 20 : 12,
        padding: roomy ? '16px 22px' : '14px 16px',
        borderRadius: ct.rc,
        background: past ? p.surface.sunken : p.background.paper,
        border: !past && entry.status.stale ? `1px dashed ${p.border.strong}` : `1px solid ${p.divider}`,
      }}
    >
      <span style={{ display: 'flex', flexDirection: roomy ? 'column' : 'row', alignItems: roomy ? 'flex-start' : 'baseline', gap: roomy ? 2 : 10, width: roomy ? 96 : undefined, flexShrink: 0 }}>
        <span style={{ fontWeight: 700, fontSize: ct.fs }}>{shortDate(entry.date)}</span>
        <span style={{ fontSize: ct.caption, color: p.text.tertiary }}>{areaName(entry.area)}</span>
      </span>
      <span style={{ display: 'flex', flexDirection: 'column', gap: 8, flex: 1, minWidth: 0 }}>
        <span
          data-entry-title
          {...recordContent}
          style={{
            fontFamily: theme.typography.h2.fontFamily,
            fontWeight: 600,
            fontSize: ct.level === 'standard' ? 19 : ct.h3,
            lineHeight: 1.3,
            color: past ? p.text.secondary : undefined,
          }}
        >
          {entry.title}
        </span>
        <BadgeRow>
          <StatementBadge statement={entry.statement} />
          <StateBadge status={entry.status} day={today} lastVerified={entry.lastVerified} />
          {entry.doNotTouch && <Badge kind="doNotTouch">{translate('badges.doNotTouch')}</Badge>}
        </BadgeRow>
      </span>
      {roomy && <Icon name="chevronRight" size={20} colour={p.text.tertiary} />}
    </EntryLink>
  );
}
