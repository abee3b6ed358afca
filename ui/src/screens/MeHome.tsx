// The Guided home: who the owner is and who matters to them, in their own words, what they did
// lately, and a pointer to a trusted person for papers and accounts.
import { useEffect, useState, type FormEvent, type ReactNode } from 'react';
import { useTheme } from '@mui/material/styles';
import { backend } from '../api/backend';
import { Button } from '../components/Button';
import { Card } from '../components/cards';
import { formatFuzzyDate, greeting, localDateText, partOfDay, partOfDayName } from '../components/format';
import { SectionHeading } from '../components/headings';
import { Icon } from '../components/Icon';
import { Notice } from '../components/Notice';
import { Loading } from '../components/notices';
import { visuallyHidden } from '../components/style';
import { TextLink } from '../components/TextLink';
import { text, type RecordView } from '../records/views';
import { navigate } from '../shell/navigation';
import { ROOMY, useWidthAtLeast } from '../shell/width';
import { useOwnerName } from '../theme/theme';
import { formatLocale, translate } from '../words/words';
import { AboutMeBodyView } from './aboutMe/AboutMeBodyView';
import type { Attention } from './home/derive';
import { PeopleGrid } from './people/PersonCard';
import { DoneWords, peopleForHome, recentDone, usePeople, type HistoryEntry } from './people/people';
import { doneDayWords } from './procedures/wordings';

const MeSections = [
  { key: 'identity', title: 'me.whoYouAre', bullet: undefined },
  { key: 'routines', title: 'me.yourDays', bullet: 'sun' },
  { key: 'comforts', title: 'me.whatComfortsYou', bullet: 'check' },
] as const;
const SECTION_KEYS: string[] = MeSections.map((s) => s.key);

const list = (answer: unknown): RecordView[] => (Array.isArray(answer) ? (answer as RecordView[]) : []);

async function loadAboutMe(): Promise<RecordView[]> {
  try {
    const listed = list(await backend.records({ type: 'about-me' })).filter((r) => SECTION_KEYS.includes(String(r.meta.section)));
    return await Promise.all(
      listed.map(async (r) => {
        const answer = list(await backend.record(r.id));
        return answer[0] ?? r;
      }),
    );
  } catch {
    return [];
  }
}

async function loadEvents(): Promise<RecordView[]> {
  try {
    const events = list(await backend.records({ type: 'event', area: 'myself' }));
    const date = (r: RecordView) => text(r.meta.date) ?? '';
    return [...events].sort((a, b) => (date(a) < date(b) ? -1 : date(a) > date(b) ? 1 : 0));
  } catch {
    return [];
  }
}

function useLoad<T>(load: () => Promise<T>, fallback: T): T | undefined {
  const [value, setValue] = useState<T | undefined>(undefined);
  useEffect(() => {
    let live = true;
    load().then(
      (v) => live && setValue(v),
      () => live && setValue(fallback),
    );
    return () => {
      live = false;
    };
    // Each load runs once, when the home is first drawn.
  }, []);
  return value;
}

const countPeople = async () => list(await backend.records({ area: 'people', type: 'person' })).length;
const loadAttention = async () => (await backend.attention()) as Attention;
const loadRecent = async () => recentDone(list(await backend.recent(7)) as unknown as HistoryEntry[]);

export function MeHome() {
  const theme = useTheme();
  const ct = theme.ct;
  const roomy = useWidthAtLeast(ROOMY);
  const name = useOwnerName();
  const aboutMe = useLoad(loadAboutMe, []);
  const events = useLoad(loadEvents, []);
  const count = useLoad(countPeople, 0);
  const attention = useLoad<Attention | null>(loadAttention, null);
  const recent = useLoad(loadRecent, []);
  const people = usePeople(peopleForHome);

  if (people === undefined || aboutMe === undefined || events === undefined) return <Loading />;

  const done = recent ?? [];
  const empty = aboutMe.length === 0 && people.length === 0 && events.length === 0 && done.length === 0;
  const now = new Date();
  const weekday = new Intl.DateTimeFormat(formatLocale(), { weekday: 'long' }).format(now);
  const owner = name?.trim();
  const title = owner ? `${greeting(now)}, ${owner}.` : `${greeting(now)}.`;
  const needsLook = attention
    ? attention.overdue.length + attention.dueSoon.length + attention.expiring.length + attention.stale.length > 0
    : false;
  const sectionCard = (key: string, heading: ReactNode, children: ReactNode) => (
    <Card as="section" data-me-section={key} style={{ padding: roomy ? '28px 32px' : 22, display: 'flex', flexDirection: 'column', gap: 14 }}>
      {heading}
      {children}
    </Card>
  );

  return (
    <div style={{ display: 'flex', flexDirection: 'column', gap: 28 }}>
      <section
        aria-label={translate('level.whereYouAre')}
        style={{
          background: theme.palette.primary.soft,
          border: `2px solid ${theme.palette.border.strong}`,
          borderRadius: ct.rc,
          padding: roomy ? '36px 42px' : 27,
          display: 'flex',
          flexDirection: 'column',
          gap: 10,
        }}
      >
        <p style={{ margin: 0, fontSize: ct.fs, fontWeight: 600, color: theme.palette.primary.ink }}>
          {translate('me.itIs', { weekday, part: partOfDayName(partOfDay(now)), date: formatFuzzyDate(localDateText(now)) })}
        </p>
        <h1
          style={{
            margin: 0,
            fontFamily: theme.typography.h1.fontFamily,
            fontWeight: 600,
            fontSize: ct.h1,
            lineHeight: 1.2,
            letterSpacing: '-0.01em',
          }}
        >
          {title}
        </h1>
        <p style={{ margin: 0, fontSize: ct.lead, lineHeight: 1.55, color: theme.palette.text.primary }}>
          {translate(empty ? 'me.thisIsQuenmarrowAPlace' : 'me.thisIsQuenmarrowYourOwn')}
        </p>
      </section>

      {empty && <MeEmpty />}

      {done.map((entry) => (
        <Notice
          key={entry.id}
          state="current"
          icon="checkCircle"
          role="status"
          title={translate('attention.alreadyDid', { when: doneDayWords(entry.ts) })}
        >
          {entry.action === 'run-step'
            ? translate('attention.startedSentence', { title: entry.title ?? '' })
            : translate('attention.doneSentence', { done: translate(DoneWords[entry.action]!), title: entry.title ?? '' })}
        </Notice>
      ))}

      {people.length > 0 && (
        <section style={{ display: 'flex', flexDirection: 'column', gap: 16 }}>
          <SectionHeading title={translate('me.yourPeople')} />
          <PeopleGrid people={people} />
          {(count ?? 0) > people.length && (
            <span>
              <TextLink href="/people" size="normal">
                {translate('me.everyoneElseYouWroteAbout')}
              </TextLink>
            </span>
          )}
        </section>
      )}

      {!empty && <AskYourMemory />}

      {MeSections.map((section) => {
        const records = aboutMe.filter((r) => r.meta.section === section.key);
        if (records.length === 0) return null;
        return sectionCard(
          section.key,
          <SectionHeading title={translate(section.title)} />,
          records.map((record) => (
            <div key={record.id} style={{ display: 'flex', flexDirection: 'column', gap: 10 }}>
              <AboutMeBodyView record={record} bullet={section.bullet} />
              <span style={{ fontSize: ct.small, color: theme.palette.text.secondary }}>
                {translate('me.youWroteThisOn', { date: formatFuzzyDate(text(record.meta.created)) })}
              </span>
            </div>
          )),
        );
      })}

      {events.length > 0 &&
        sectionCard(
          'life',
          <SectionHeading title={translate('me.yourLife')} />,
          <>
            <ol style={{ listStyle: 'none', margin: 0, padding: 0, display: 'flex', flexDirection: 'column', gap: 12 }}>
              {events.map((event) => (
                <li key={event.id} style={{ display: 'flex', alignItems: 'baseline', gap: 16 }}>
                  <span
                    style={{
                      minWidth: 64,
                      fontFamily: theme.typography.h1.fontFamily,
                      fontWeight: 600,
                      fontSize: ct.fs,
                      color: theme.palette.text.secondary,
                    }}
                  >
                    {(text(event.meta.date) ?? '').slice(0, 4)}
                  </span>
                  <TextLink href={`/records/${encodeURIComponent(event.id)}`} size="normal">
                    {event.title}
                  </TextLink>
                </li>
              ))}
            </ol>
            <span>
              <TextLink href="/timeline" size="normal">
                {translate('me.everythingYearByYear')}
              </TextLink>
            </span>
          </>,
        )}

      {needsLook && (
        <Notice
          icon="folder"
          title={translate('me.somePapersAndAccountsNeed')}
          actions={
            <Button variant="secondary" iconEnd="arrowRight" href="/papers">
              {translate('level.papersAndAccounts')}
            </Button>
          }
        >
          {translate('me.showThis')}
        </Notice>
      )}
    </div>
  );
}

function MeEmpty() {
  const theme = useTheme();
  const ct = theme.ct;
  const roomy = useWidthAtLeast(ROOMY);
  const paragraph = { margin: 0, fontSize: ct.fs, lineHeight: 1.55 } as const;
  const small = { fontSize: ct.small, color: theme.palette.text.secondary } as const;
  return (
    <Card as="section" data-me-empty style={{ padding: roomy ? '28px 32px' : 22, display: 'flex', flexDirection: 'column', gap: 14 }}>
      <SectionHeading title={translate('me.nothingIsWrittenHereYet')} />
      <p style={paragraph}>{translate('me.thatIsAllRightThere')}</p>
      <p style={paragraph}>
        A person you trust can sit with you and write it together: who your people are, what your days are like, and what comforts you.
      </p>
      <Card
        as="aside"
        sunken
        aria-label={translate('me.forThePersonHelping')}
        style={{ padding: roomy ? '20px 24px' : 18, display: 'flex', flexDirection: 'column', gap: 6 }}
      >
        <span style={{ ...small, fontWeight: 700 }}>{translate('me.forThePersonHelping')}</span>
        <span style={{ ...small, lineHeight: 1.5 }}>{translate('me.recordsAreWrittenInStandard')}</span>
      </Card>
    </Card>
  );
}

function AskYourMemory() {
  const theme = useTheme();
  const ct = theme.ct;
  const roomy = useWidthAtLeast(ROOMY);
  const [typed, setTyped] = useState('');
  const submit = (event: FormEvent) => {
    event.preventDefault();
    const wanted = typed.trim();
    if (wanted === '') return;
    navigate(`/search?q=${encodeURIComponent(wanted)}`);
  };
  return (
    <section style={{ display: 'flex', flexDirection: 'column', gap: 16 }}>
      <SectionHeading title={translate('me.askYourMemory')} note={translate('me.typeANameAPlace')} />
      <form
        role="search"
        onSubmit={submit}
        style={{ display: 'flex', flexDirection: roomy ? 'row' : 'column', gap: 12 }}
      >
        <label
          style={{
            flex: 1,
            minHeight: ct.big,
            padding: '0 20px',
            display: 'flex',
            alignItems: 'center',
            gap: 12,
            border: `2px solid ${theme.palette.primary.main}`,
            borderRadius: ct.r,
            background: theme.palette.background.paper,
            boxSizing: 'border-box',
          }}
        >
          <Icon name="search" size={ct.icon + 2} colour={theme.palette.text.tertiary} />
          <span style={visuallyHidden}>{translate('me.askYourMemory')}</span>
          <input
            type="search"
            value={typed}
            onChange={(event) => setTyped(event.target.value)}
            style={{
              flex: 1,
              minWidth: 0,
              border: 0,
              background: 'transparent',
              fontFamily: 'inherit',
              fontSize: ct.fs + 2,
              color: theme.palette.text.primary,
            }}
          />
        </label>
        <Button type="submit" size="big">
          {translate('me.findIt')}
        </Button>
      </form>
    </section>
  );
}
