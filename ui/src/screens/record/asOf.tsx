// The record as of a day: the facts box, the form that picks a day, the strip and the past view.
import { useEffect, useState, type FormEvent } from 'react';
import { useTheme } from '@mui/material/styles';
import { Badge, BadgeRow } from '../../components/Badge';
import { Button } from '../../components/Button';
import { Card, FactsList } from '../../components/cards';
import { TextField } from '../../components/fields';
import {
  formatDateWithWeekday,
  formatFuzzyDate,
  formatPeriod,
  formatShortDate,
  localDateText,
  parseLocalDate,
} from '../../components/format';
import { Eyebrow, MetaItem, MetaRow } from '../../components/headings';
import { Icon } from '../../components/Icon';
import { areaName, StatementNames, typeName } from '../../components/names';
import { Notice } from '../../components/Notice';
import { backend } from '../../api/backend';
import { navigate } from '../../shell/navigation';
import { ROOMY, useWidthAtLeast } from '../../shell/width';
import { RichWords } from '../../words/RichWords';
import { translate } from '../../words/words';
import { RecordBadges, StatementBadge } from '../../records/badges';
import { RecordBodyView } from '../../records/RecordBodyView';
import { recordLang, text, type RecordView, type VersionEntry } from '../../records/views';

const FULL_DAY = /^\d{4}-\d{2}-\d{2}$/;
const DATE_TEXT = /^\d{4}(-\d{2}(-\d{2})?)?$/;

export const recordPath = (id: string) => `/records/${encodeURIComponent(id)}`;

/** The address that shows a record on a day: today is the record itself, without a query. */
export function asOfPath(id: string, day: string, today: string): string {
  return day === today ? recordPath(id) : `${recordPath(id)}?asOf=${encodeURIComponent(day)}`;
}

/** The same month and day one year earlier, passed on even when that day does not exist. */
export function oneYearBefore(day: string): string {
  const [year, ...rest] = day.split('-');
  return [String(Number(year) - 1).padStart(4, '0'), ...rest].join('-');
}

function stateWord(record: RecordView): string {
  if (record.status.state === 'SUPERSEDED') return translate('badges.replaced');
  if (record.status.stale) return translate('search.needsChecking');
  if (record.status.state === 'ENDED') return translate('badges.noLongerInEffect');
  return translate('badges.current');
}

export function RecordFacts({ record, compact = false }: { record: RecordView; compact?: boolean }) {
  const theme = useTheme();
  const ct = theme.ct;
  const meta = record.meta;
  const validFrom = text(meta.valid_from);
  const lastChecked = text(meta.last_verified);
  const lastRow = { label: translate('record.lastChecked'), value: lastChecked ? formatShortDate(lastChecked) : translate('record.never') };
  const everyRow = { label: translate('record.checkEvery'), value: formatPeriod(meta.review_interval) };
  const areaRow = { label: translate('search.area'), value: areaName(record.area) };
  if (compact) return <FactsList rows={[lastRow, everyRow, areaRow]} />;
  return (
    <div style={{ display: 'flex', flexDirection: 'column', gap: 12 }}>
      <h3 style={{ margin: 0, fontSize: ct.h3, fontWeight: 600 }}>{translate('record.aboutThisRecord')}</h3>
      <FactsList
        rows={[
          {
            label: translate('search.type'),
            value: (record.statement && StatementNames[record.statement]) || typeName(record.type),
          },
          { label: translate('search.state'), value: stateWord(record) },
          areaRow,
          {
            label: translate('record.trueSince'),
            value: !validFrom || validFrom === 'unknown' ? translate('record.unknown') : formatFuzzyDate(validFrom),
          },
          lastRow,
          everyRow,
        ]}
      />
      <Eyebrow>
        <span style={{ display: 'inline-flex', alignItems: 'center', gap: 6 }}>
          <Icon name="eye" size={ct.caption + 2} />
          {translate('record.visibleTo')}
        </span>
      </Eyebrow>
      <div style={{ fontSize: ct.small + 1, fontWeight: 600 }}>{translate('record.onlyMe')}</div>
      <div style={{ fontSize: ct.small, color: theme.palette.text.tertiary }}>{translate('record.noOneElseHasAccess')}</div>
    </div>
  );
}

export function AsOfForm({ record, today, onDone }: { record: RecordView; today: string; onDone?: () => void }) {
  const theme = useTheme();
  const ct = theme.ct;
  const [day, setDay] = useState('');
  const first = text(record.meta.valid_from) ?? text(record.meta.created);
  const go = (chosen: string) => {
    navigate(asOfPath(record.id, chosen, today));
    onDone?.();
  };
  const submit = (event: FormEvent) => {
    event.preventDefault();
    if (day !== '') go(day);
  };
  return (
    <Card as="section" aria-label={translate('record.viewAsOfADate')} style={{ padding: ct.pad, display: 'flex', flexDirection: 'column', gap: 12 }}>
      <div style={{ display: 'flex', alignItems: 'center', gap: 8, fontWeight: 700, fontSize: ct.fs }}>
        <Icon name="calendar" size={ct.icon} />
        {translate('record.viewAsOfADate')}
      </div>
      <p style={{ margin: 0, fontSize: ct.small, color: theme.palette.text.secondary }}>{translate('record.seeWhatWasInEffect')}</p>
      <form onSubmit={submit} style={{ display: 'flex', gap: 10, alignItems: 'flex-end' }}>
        <TextField label={translate('record.date')} type="date" value={day} onChange={setDay} />
        <Button type="submit" variant="secondary" size="small" disabled={day === ''}>
          {translate('record.show')}
        </Button>
      </form>
      <div style={{ display: 'flex', flexWrap: 'wrap', gap: 8 }}>
        <Button variant="quiet" size="small" onClick={() => go(today)}>
          {translate('record.today')}
        </Button>
        <Button variant="quiet" size="small" onClick={() => go(oneYearBefore(today))}>
          {translate('record.oneYearAgo')}
        </Button>
        {first !== undefined && FULL_DAY.test(first) && (
          <Button variant="quiet" size="small" onClick={() => go(first)}>
            {translate('record.firstVersion')}
          </Button>
        )}
      </div>
    </Card>
  );
}

/** Where a day stands between the left end and today, in percent, clamped to 0–100. */
export function stripPosition(day: string, left: string, today: string): number {
  const from = parseLocalDate(left).getTime();
  const span = Math.max(1, parseLocalDate(today).getTime() - from);
  const at = ((parseLocalDate(day).getTime() - from) / span) * 100;
  return Math.min(100, Math.max(0, at));
}

/** The first day of the strip: a dated true-since, else the created day, else the day shown. */
export function stripFirstDay(meta: RecordView['meta'], asOf: string): string {
  const validFrom = text(meta.valid_from);
  if (validFrom !== undefined && DATE_TEXT.test(validFrom)) return validFrom;
  return text(meta.created) ?? asOf;
}

export function AsOfStrip({ record, asOf, today }: { record: RecordView; asOf: string; today: string }) {
  const theme = useTheme();
  const ct = theme.ct;
  const p = theme.palette;
  const first = stripFirstDay(record.meta, asOf);
  const end = text(record.meta.valid_until);
  const left = parseLocalDate(first).getTime() <= parseLocalDate(asOf).getTime() ? first : asOf;
  const at = (day: string) => `${stripPosition(day, left, today)}%`;
  const [picked, setPicked] = useState(FULL_DAY.test(asOf) ? asOf : '');
  useEffect(() => setPicked(FULL_DAY.test(asOf) ? asOf : ''), [asOf]);
  const pick = (day: string) => {
    setPicked(day);
    if (FULL_DAY.test(day)) navigate(`${recordPath(record.id)}?asOf=${encodeURIComponent(day)}`, true);
  };
  const tick = (day: string, label: string, strong = false) => (
    <span
      key={`${label}-${day}`}
      data-tick={label}
      style={{
        position: 'absolute',
        left: at(day),
        transform: 'translateX(-50%)',
        top: 0,
        fontSize: ct.caption,
        fontWeight: strong ? 700 : 400,
        whiteSpace: 'nowrap',
        borderLeft: `1px solid ${p.border.strong}`,
        paddingTop: strong ? 14 : 8,
      }}
    >
      {label}
    </span>
  );
  return (
    <Card as="section" aria-label={translate('record.asOfDate')} style={{ padding: ct.pad, display: 'flex', flexDirection: 'column', gap: 14 }}>
      <div style={{ display: 'flex', alignItems: 'flex-end', gap: 12, flexWrap: 'wrap' }}>
        <span style={{ display: 'inline-flex', alignItems: 'center', gap: 8, fontWeight: 700 }}>
          <Icon name="calendar" size={ct.icon} />
          {translate('record.asOfDate')}
        </span>
        <div style={{ maxWidth: 240 }}>
          <TextField label={translate('record.date')} type="date" value={picked} onChange={pick} />
        </div>
      </div>
      <div style={{ position: 'relative', height: 10, borderRadius: 5, background: p.state.current.bg, border: `1px solid ${p.state.current.border}` }}>
        {end !== undefined && (
          <span
            data-strip-ended
            style={{ position: 'absolute', left: at(end), right: 0, top: 0, bottom: 0, background: p.state.superseded.bg }}
          />
        )}
        <span
          data-strip-marker
          style={{
            position: 'absolute',
            left: at(asOf),
            top: '50%',
            width: 16,
            height: 16,
            borderRadius: '50%',
            transform: 'translate(-50%, -50%)',
            background: p.primary.main,
          }}
        />
      </div>
      <div style={{ position: 'relative', height: 40 }}>
        {tick(first, formatFuzzyDate(first))}
        {tick(asOf, formatShortDate(asOf), true)}
        {end !== undefined && tick(end, formatShortDate(end))}
        {tick(today, translate('record.today'))}
      </div>
      <MetaRow>
        <MetaItem icon="checkCircle">
          {end !== undefined
            ? translate('record.currentUntil', { date: formatShortDate(end) })
            : translate('record.stillCurrentToday')}
        </MetaItem>
        {end !== undefined && <MetaItem icon="layers">{translate('record.replacedFrom', { date: formatShortDate(end) })}</MetaItem>}
      </MetaRow>
    </Card>
  );
}

export interface RecordAsOfViewProps {
  record: RecordView;
  asOf?: string;
  version?: string;
  changes: VersionEntry[];
  today: string;
}

export function RecordAsOfView({ record, asOf, version, changes, today }: RecordAsOfViewProps) {
  const theme = useTheme();
  const ct = theme.ct;
  const p = theme.palette;
  const past = p.state.past;
  const roomy = useWidthAtLeast(ROOMY);
  const newer = text(record.meta.superseded_by);
  const [newerTitle, setNewerTitle] = useState<string | undefined>(undefined);
  useEffect(() => {
    setNewerTitle(undefined);
    if (newer === undefined) return;
    let live = true;
    backend.record(newer).then(
      (list: RecordView[]) => {
        if (live && Array.isArray(list) && list[0]) setNewerTitle(list[0].title);
      },
      () => {},
    );
    return () => {
      live = false;
    };
  }, [newer]);
  const change = version !== undefined ? changes.find((c) => c.version === version) : undefined;
  const changeDay = change ? localDateText(change.ts) : undefined;
  const lang = recordLang(record);
  const validFrom = text(record.meta.valid_from);
  const validUntil = text(record.meta.valid_until);
  const onDay = version === undefined && asOf !== undefined;
  const badgeDay = onDay ? asOf! : record.asOf;
  const currentOnDay = onDay && !['SUPERSEDED', 'NOT_YET_VALID', 'ENDED'].includes(record.status.state);
  const eyebrow =
    version !== undefined
      ? changeDay !== undefined
        ? translate('record.asItWasBefore', { date: formatFuzzyDate(changeDay) })
        : translate('record.asItWasBeforeTheChange')
      : translate('record.asItWasOn', { date: formatFuzzyDate(asOf) });
  const full = roomy ? undefined : true;
  return (
    <div style={{ display: 'flex', flexDirection: 'column', gap: 22 }}>
      <div
        role="status"
        style={{
          display: 'flex',
          flexWrap: 'wrap',
          gap: 18,
          alignItems: 'center',
          background: past.bg,
          border: `2px solid ${past.border}`,
          borderRadius: 12,
          padding: roomy ? '22px 26px' : 18,
        }}
      >
        <Icon name="history" size={28} colour={past.fg} />
        <div style={{ flex: 1, minWidth: 220, color: past.fg, display: 'flex', flexDirection: 'column', gap: 6 }}>
          <div style={{ fontSize: ct.h3, fontWeight: 700 }}>
            {translate(version !== undefined ? 'record.youAreLookingAtAn' : 'record.youAreViewingThePast')}
          </div>
          <div style={{ fontSize: ct.small + 1, lineHeight: 1.5 }}>
            {version !== undefined ? (
              changeDay !== undefined ? (
                <RichWords k="record.howItWasBeforeOn" values={{ date: formatFuzzyDate(changeDay) }} />
              ) : (
                translate('record.howItWasBefore')
              )
            ) : (
              <>
                <RichWords k="record.inEffectOn" values={{ date: formatDateWithWeekday(asOf!) }} />
                {newer !== undefined && ` ${translate('record.itHasSinceBeenReplaced')}`}
              </>
            )}
          </div>
        </div>
        <div style={{ display: 'flex', flexWrap: 'wrap', gap: 10, width: roomy ? undefined : '100%' }}>
          <Button href={recordPath(record.id)} iconEnd="arrowRight" full={full}>
            {translate('record.returnToToday')}
          </Button>
          {newer !== undefined && (
            <Button href={recordPath(newer)} variant="secondary" full={full}>
              {translate('record.seeWhatReplacedIt')}
            </Button>
          )}
        </div>
      </div>
      {onDay && <AsOfStrip record={record} asOf={asOf!} today={today} />}
      <article
        style={{
          background: past.bg,
          border: `2px dashed ${past.border}`,
          borderRadius: ct.rc,
          padding: roomy ? 32 : 20,
          display: 'flex',
          flexDirection: 'column',
          gap: 16,
        }}
      >
        <Eyebrow>{eyebrow}</Eyebrow>
        <h1
          lang={lang}
          style={{ margin: 0, fontFamily: theme.typography.h1.fontFamily, fontWeight: 600, fontSize: ct.h1, lineHeight: 1.2 }}
        >
          {record.title}
        </h1>
        <BadgeRow>
          <StatementBadge statement={record.statement} />
          {currentOnDay ? (
            <Badge kind="current">{translate('record.currentOn', { date: formatShortDate(asOf) })}</Badge>
          ) : (
            <RecordBadges record={record} day={badgeDay} statement={false} />
          )}
        </BadgeRow>
        <RecordBodyView body={record.body} lang={lang} size={ct.level === 'standard' ? 17 : ct.fs} />
        <MetaRow>
          {validFrom !== undefined && (
            <MetaItem icon="calendar">
              {`${translate(record.statement === 'decision' ? 'record.decided' : 'record.trueSince')} ${formatFuzzyDate(validFrom)}`}
            </MetaItem>
          )}
          <MetaItem icon="folder">{areaName(record.area)}</MetaItem>
        </MetaRow>
      </article>
      {newer !== undefined && (
        <Notice
          state="superseded"
          icon="layers"
          title={translate('record.laterChanges')}
          actions={
            <Button href={recordPath(newer)} variant="secondary" size="small" iconEnd="arrowRight">
              {translate('record.openTodaysVersion')}
            </Button>
          }
        >
          {validUntil !== undefined ? (
            <RichWords
              k="record.replacedOnBy"
              values={{ date: formatFuzzyDate(validUntil), title: newerTitle ?? translate('search.aNewerRecord') }}
            />
          ) : (
            <RichWords k="record.laterReplacedBy" values={{ title: newerTitle ?? translate('search.aNewerRecord') }} />
          )}
        </Notice>
      )}
    </div>
  );
}
