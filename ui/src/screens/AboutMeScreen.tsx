// The owner's own description of themselves, in sections, for the people who help them; printable.
import { useEffect, useLayoutEffect, useRef, useState } from 'react';
import Alert from '@mui/material/Alert';
import GlobalStyles from '@mui/material/GlobalStyles';
import { useTheme } from '@mui/material/styles';
import { backend } from '../api/backend';
import { Button } from '../components/Button';
import { Card } from '../components/cards';
import { formatFuzzyDate, formatShortDate, localDateText } from '../components/format';
import { Eyebrow, MetaItem, MetaRow } from '../components/headings';
import { Icon } from '../components/Icon';
import type { IconName } from '../components/icons';
import { Notice } from '../components/Notice';
import { Loading } from '../components/notices';
import { TextLink } from '../components/TextLink';
import { WhereYouAreBanner } from '../shell/help';
import { HEADER_SEARCH, ROOMY, useWidthAtLeast } from '../shell/width';
import { useOwnerName } from '../theme/theme';
import { translate } from '../words/words';
import { StateBadge } from '../records/badges';
import { parsePeopleList, splitWhatHelps } from '../records/sections';
import { text, type RecordView } from '../records/views';
import { AboutMeBodyView } from './aboutMe/AboutMeBodyView';

export interface AboutMeSection {
  key: string;
  title: string;
  icon: IconName;
  column: 1 | 2;
  bullet?: string;
}

export const AboutMeSections: AboutMeSection[] = [
  { key: 'identity', title: 'types.whoIAm', icon: 'person', column: 1 },
  { key: 'routines', title: 'types.myDays', icon: 'sun', column: 1, bullet: 'sun' },
  { key: 'comforts', title: 'types.whatComfortsMe', icon: 'heart', column: 1, bullet: 'check' },
  { key: 'sources-of-distress', title: 'types.whatConfusesOrUpsetsMe', icon: 'info', column: 1, bullet: 'warning' },
  { key: 'preferences', title: 'types.whatIPrefer', icon: 'flag', column: 1, bullet: 'check' },
  { key: 'relationships', title: 'types.peopleWhoMatter', icon: 'people', column: 2 },
  { key: 'important-places', title: 'types.placesThatMatter', icon: 'pin', column: 2, bullet: 'pin' },
  { key: 'history', title: 'types.lifeSoFar', icon: 'timeline', column: 2, bullet: 'chevronRight' },
];

interface Loaded {
  records: RecordView[];
  events: RecordView[];
}

// Printing gives the trusted person the page alone: no frame around it, no buttons, whole cards.
const PRINT = (
  <GlobalStyles
    styles={{
      '@media print': {
        'body *': { visibility: 'hidden' },
        '[data-about-me-page], [data-about-me-page] *': { visibility: 'visible' },
        '[data-about-me-page]': { position: 'absolute', left: 0, top: 0, width: '100%' },
        '[data-about-me-page] [data-no-print]': { display: 'none !important' },
        '[data-about-me-page] [data-section-card]': { breakInside: 'avoid' },
      },
    }}
  />
);

export function AboutMeScreen() {
  const theme = useTheme();
  const ct = theme.ct;
  const owner = useOwnerName();
  const roomy = useWidthAtLeast(ROOMY);
  const twoColumns = useWidthAtLeast(HEADER_SEARCH) && ct.level === 'standard';
  const [loaded, setLoaded] = useState<Loaded | null>(null);
  const [failed, setFailed] = useState(false);
  const [editing, setEditing] = useState(false);

  useEffect(() => {
    let live = true;
    const events = backend.records({ type: 'event', area: 'myself' }).then(
      (list: unknown) => (Array.isArray(list) ? (list as RecordView[]) : []),
      () => [] as RecordView[],
    );
    (async () => {
      try {
        const listed = (await backend.records({ type: 'about-me' })) as RecordView[];
        const read = await Promise.all(listed.map((r) => backend.record(r.id) as Promise<RecordView[]>));
        const records = read.map((list) => (Array.isArray(list) ? list[0] : undefined)).filter((r): r is RecordView => !!r);
        const lifeEvents = [...(await events)].sort((a, b) => {
          const x = String(a.meta.date ?? '');
          const y = String(b.meta.date ?? '');
          return x < y ? -1 : x > y ? 1 : 0;
        });
        if (live) setLoaded({ records, events: lifeEvents });
      } catch {
        if (live) setFailed(true);
      }
    })();
    return () => {
      live = false;
    };
  }, []);

  if (failed) return <Alert severity="error">{translate('aboutMe.thisPageCouldNotBe')}</Alert>;
  if (loaded === null) return <Loading />;

  const today = localDateText();
  const bySection = (key: string) => loaded.records.filter((r) => r.meta.section === key);
  const created = loaded.records.map((r) => text(r.meta.created)).filter((d): d is string => !!d).sort();
  const checked = loaded.records
    .map((r) => text(r.meta.last_verified))
    .filter((d): d is string => !!d && /^\d{4}-\d{2}-\d{2}$/.test(d))
    .sort();
  const firstName = owner?.trim().split(/\s+/)[0];
  const card = (section: AboutMeSection) => (
    <AboutMeSectionCard
      key={section.key}
      section={section}
      records={bySection(section.key)}
      events={section.key === 'history' ? loaded.events : []}
      editing={editing}
      today={today}
    />
  );
  const column = (n: 1 | 2) => AboutMeSections.filter((s) => s.column === n).map(card);

  return (
    <div data-about-me-page style={{ display: 'flex', flexDirection: 'column', gap: 28 }}>
      {PRINT}
      <WhereYouAreBanner title={translate('aboutMe.thisIsAboutMe')} text={translate('aboutMe.whereYouAre')} />
      <div style={{ display: 'flex', flexWrap: 'wrap', gap: 28, alignItems: 'center' }}>
        <span
          aria-hidden
          style={{
            width: 112,
            height: 112,
            borderRadius: '50%',
            border: `1.5px dashed ${theme.palette.border.strong}`,
            background: theme.palette.surface.sunken,
            display: 'inline-flex',
            alignItems: 'center',
            justifyContent: 'center',
          }}
        >
          <Icon name="person" size={48} colour={theme.palette.text.tertiary} stroke={1.4} />
        </span>
        <div style={{ display: 'flex', flexDirection: 'column', gap: 10 }}>
          <Eyebrow colour={theme.palette.primary.ink}>{translate('aboutMe.aboutMeWrittenByMe')}</Eyebrow>
          <h1 style={{ margin: 0, fontFamily: theme.typography.h1.fontFamily, fontWeight: 600, fontSize: roomy ? 44 : 32, lineHeight: 1.15 }}>
            {firstName || translate('format.aboutMe')}
          </h1>
          {created.length > 0 && (
            <MetaRow>
              <MetaItem icon="calendar">{translate('aboutMe.written', { date: formatShortDate(created[0]) })}</MetaItem>
              {checked.length > 0 && (
                <MetaItem icon="pencil">{translate('aboutMe.checked', { date: formatShortDate(checked[checked.length - 1]) })}</MetaItem>
              )}
            </MetaRow>
          )}
        </div>
      </div>
      <div
        style={{
          padding: '22px 24px',
          background: theme.palette.primary.soft,
          border: `1px solid ${theme.palette.border.strong}`,
          borderRadius: ct.rc,
        }}
      >
        <p style={{ margin: 0, fontFamily: theme.typography.h1.fontFamily, fontStyle: 'italic', fontSize: ct.level === 'standard' ? 19 : ct.fs, lineHeight: 1.5 }}>
          {translate('aboutMe.ifYouAreReading')}
        </p>
      </div>
      {twoColumns ? (
        <div style={{ display: 'flex', gap: 28, alignItems: 'flex-start' }}>
          <div style={{ flex: 1.4, minWidth: 0, display: 'flex', flexDirection: 'column', gap: 28 }}>{column(1)}</div>
          <div style={{ flex: 1, minWidth: 0, display: 'flex', flexDirection: 'column', gap: 28 }}>{column(2)}</div>
        </div>
      ) : (
        <div style={{ display: 'flex', flexDirection: 'column', gap: 22 }}>
          {column(1)}
          {column(2)}
        </div>
      )}
      <Notice icon="scales" title={translate('aboutMe.thisPageIsPersonalNot')}>
        {translate('aboutMe.notLegal')}
      </Notice>
      <div data-no-print style={{ display: 'flex', flexWrap: 'wrap', gap: 10 }}>
        <EditToggle editing={editing} onToggle={() => setEditing(!editing)} />
        <Button variant="quiet" icon="file" onClick={() => window.print()}>
          {translate('aboutMe.printForATrustedPerson')}
        </Button>
        {editing && (
          <Button variant="text" icon="plus" href="/new?type=about-me">
            {translate('aboutMe.addASection')}
          </Button>
        )}
      </div>
    </div>
  );
}

// The edit switch announces whether editing is on (the shared Button takes no state attributes).
// Set in the commit itself, so the button is never in the page without it.
function EditToggle({ editing, onToggle }: { editing: boolean; onToggle: () => void }) {
  const wrapper = useRef<HTMLSpanElement>(null);
  useLayoutEffect(() => {
    wrapper.current?.querySelector('button')?.setAttribute('aria-expanded', String(editing));
  }, [editing]);
  return (
    <span ref={wrapper} style={{ display: 'contents' }}>
      <Button variant="secondary" icon="pencil" onClick={onToggle}>
        {translate(editing ? 'aboutMe.doneEditing' : 'aboutMe.editMyPage')}
      </Button>
    </span>
  );
}

interface SectionCardProps {
  section: AboutMeSection;
  records: RecordView[];
  events: RecordView[];
  editing: boolean;
  today: string;
}

export function AboutMeSectionCard({ section, records, events, editing, today }: SectionCardProps) {
  const theme = useTheme();
  const ct = theme.ct;
  const empty = records.length === 0 && !(section.key === 'history' && events.length > 0);
  const headingId = `about-${section.key}`;
  return (
    <Card
      as="section"
      aria-labelledby={headingId}
      data-section-card={section.key}
      dashed={empty}
      style={{ padding: 22, display: 'flex', flexDirection: 'column', gap: 14, breakInside: 'avoid' }}
    >
      <div style={{ display: 'flex', alignItems: 'center', gap: 10 }}>
        <Icon name={section.icon} size={22} colour={theme.palette.primary.main} />
        <h2 id={headingId} style={{ margin: 0, fontFamily: theme.typography.h2.fontFamily, fontWeight: 600, fontSize: ct.h2, lineHeight: 1.25 }}>
          {translate(section.title)}
        </h2>
      </div>
      {records.map((record) => (
        <div key={record.id} style={{ display: 'flex', flexDirection: 'column', gap: 10 }}>
          {section.key === 'relationships' ? (
            <RelationshipsView record={record} />
          ) : section.key === 'sources-of-distress' ? (
            <DistressView record={record} bullet={section.bullet} />
          ) : (
            <AboutMeBodyView record={record} bullet={section.bullet} />
          )}
          <div style={{ display: 'flex', flexWrap: 'wrap', gap: 10, alignItems: 'center', fontSize: ct.caption, color: theme.palette.text.tertiary }}>
            {text(record.meta.created) !== undefined && (
              <span>{translate('aboutMe.inMyOwnWords', { date: formatFuzzyDate(text(record.meta.created)) })}</span>
            )}
            {record.status.stale && <StateBadge status={record.status} day={today} lastVerified={record.meta.last_verified} />}
            {editing && (
              <span data-no-print style={{ fontSize: 13 }}>
                <TextLink href={`/records/${encodeURIComponent(record.id)}/edit`}>{translate('aboutMe.editThisSection')}</TextLink>
              </span>
            )}
          </div>
        </div>
      ))}
      {section.key === 'history' && events.length > 0 && (
        <ul style={{ listStyle: 'none', margin: 0, padding: 0, display: 'flex', flexDirection: 'column', gap: 10 }}>
          {events.map((event) => (
            <li key={event.id} style={{ display: 'flex', gap: 8, alignItems: 'flex-start' }}>
              <Icon name="chevronRight" size={18} colour={theme.palette.text.secondary} />
              <span style={{ display: 'flex', flexDirection: 'column', gap: 2 }}>
                <TextLink href={`/records/${encodeURIComponent(event.id)}`} size="normal">
                  {event.title}
                </TextLink>
                <span style={{ fontSize: ct.caption, color: theme.palette.text.tertiary }}>{formatFuzzyDate(text(event.meta.date))}</span>
              </span>
            </li>
          ))}
        </ul>
      )}
      {empty && (
        <>
          <p style={{ margin: 0, fontSize: ct.small, color: theme.palette.text.tertiary }}>{translate('aboutMe.notWrittenYet')}</p>
          <span data-no-print>
            <TextLink href={`/new?type=about-me&section=${encodeURIComponent(section.key)}`}>{translate('aboutMe.writeThisSection')}</TextLink>
          </span>
        </>
      )}
    </Card>
  );
}

export function RelationshipsView({ record }: { record: RecordView }) {
  const theme = useTheme();
  const ct = theme.ct;
  const parsed = record.body ? parsePeopleList(record.body) : null;
  if (!parsed || parsed.people.length === 0) return <AboutMeBodyView record={record} />;
  return (
    <div style={{ display: 'flex', flexDirection: 'column', gap: 14 }}>
      <ul data-people style={{ listStyle: 'none', margin: 0, padding: 0, display: 'flex', flexDirection: 'column', gap: 14 }}>
        {parsed.people.map((person, i) => (
          <li key={i} style={{ display: 'flex', gap: 12, alignItems: 'flex-start' }}>
            <span
              aria-hidden
              style={{
                width: 48,
                height: 48,
                flexShrink: 0,
                borderRadius: '50%',
                border: `1.5px dashed ${theme.palette.border.strong}`,
                background: theme.palette.surface.sunken,
                display: 'inline-flex',
                alignItems: 'center',
                justifyContent: 'center',
                fontFamily: theme.typography.h2.fontFamily,
                fontWeight: 600,
                fontSize: 20,
                color: theme.palette.text.secondary,
              }}
            >
              {Array.from(person.name)[0]}
            </span>
            <span style={{ display: 'flex', flexDirection: 'column', gap: 2, minWidth: 0 }}>
              <span>
                <span style={{ fontFamily: theme.typography.h2.fontFamily, fontWeight: 600, fontSize: ct.h3 }}>{person.name}</span>
                {person.relation !== '' && (
                  <span style={{ fontSize: ct.caption, color: theme.palette.text.tertiary }}>{` · ${person.relation}`}</span>
                )}
              </span>
              {person.note !== '' && <span style={{ fontSize: ct.small, color: theme.palette.text.secondary }}>{person.note}</span>}
            </span>
          </li>
        ))}
      </ul>
      {parsed.rest !== '' && <AboutMeBodyView record={{ ...record, body: parsed.rest }} />}
    </div>
  );
}

export function DistressView({ record, bullet }: { record: RecordView; bullet?: string }) {
  const { text: rest, helps } = splitWhatHelps(record.body ?? '');
  if (helps === '') return <AboutMeBodyView record={record} bullet={bullet} />;
  return (
    <div style={{ display: 'flex', flexDirection: 'column', gap: 14 }}>
      <AboutMeBodyView record={{ ...record, body: rest }} bullet={bullet} />
      <Notice state="current" icon="heart" title={translate('aboutMe.whatHelps')}>
        <span style={{ whiteSpace: 'pre-line' }}>{helps.charAt(0).toUpperCase() + helps.slice(1)}</span>
      </Notice>
    </div>
  );
}
