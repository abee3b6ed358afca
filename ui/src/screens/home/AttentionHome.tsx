// The Standard home: what needs the owner within two weeks, the rest by section, arrangeable.
import { Fragment, useEffect, useState, type MouseEvent, type ReactNode } from 'react';
import { styled, useTheme } from '@mui/material/styles';
import { backend, FlashNotice, type BackupStatus, type HomeLayout } from '../../api/backend';
import { Button } from '../../components/Button';
import { Card, ListCard, Pill, RowDetail, RowLink, RowTitle } from '../../components/cards';
import { Eyebrow, PageHeading } from '../../components/headings';
import { Icon } from '../../components/Icon';
import { Notice } from '../../components/Notice';
import { SavedNotice } from '../../components/notices';
import { TextLink } from '../../components/TextLink';
import { formatDateWithWeekday, formatFuzzyDate, formatPeriod, formatRelativeDay, formatSpan, localDateText } from '../../components/format';
import { areaName } from '../../components/names';
import { isPlainClick, navigate } from '../../shell/navigation';
import { ROOMY, WIDE, useWidthAtLeast } from '../../shell/width';
import type { StateName } from '../../theme/levels';
import { translate } from '../../words/words';
import {
  backupAge,
  backupNeedsALook,
  capitalise,
  datedItems,
  firstStepsLeft,
  importantRecords,
  isDefaultLayout,
  lastTestedDay,
  layoutToSave,
  monthGroups,
  numberWords,
  sectionAnchor,
  setSectionShown,
  twoWeekRule,
  type Attention,
  type DatedItem,
  type FirstStep,
  type RecordItem,
  type RecordSummary,
  type SectionName,
} from './derive';
import { ItemBadges, ItemMeta, itemHeading, OpensWithoutPasswordLine, SectionSlot, useBackupStatus, useHomeTitle } from './pieces';

export interface HomeProps {
  attention: Attention;
  records: RecordItem[];
  layout: HomeLayout | null;
}

const DOT = ' · ';

function useRecentDay(): { day: string | null } {
  const [day, setDay] = useState<string | null>(null);
  useEffect(() => {
    let live = true;
    backend.recent(3650).then(
      (entries: { ts: string }[]) => {
        if (!live || !Array.isArray(entries) || entries.length === 0) return;
        const newest = entries.map((e) => e.ts).sort().at(-1)!;
        setDay(localDateText(newest));
      },
      () => {},
    );
    return () => {
      live = false;
    };
  }, []);
  return { day };
}

function Footer({ lastChange }: { lastChange: string | null }) {
  const theme = useTheme();
  return (
    <footer
      style={{
        display: 'flex', flexDirection: 'column', gap: 6, paddingTop: 12, borderTop: `1px solid ${theme.palette.divider}`,
        fontSize: 15, color: theme.palette.text.tertiary,
      }}
    >
      <p style={{ margin: 0 }}>
        {lastChange
          ? translate('attention.savedLastChange', { date: formatFuzzyDate(lastChange) })
          : translate('attention.everythingIsSavedNothingIs')}
      </p>
      <OpensWithoutPasswordLine />
    </footer>
  );
}

function StartHereList({ steps }: { steps: FirstStep[] }) {
  const theme = useTheme();
  const ct = theme.ct;
  const note =
    steps.length === 4
      ? translate('attention.startHereNoneDone')
      : translate('attention.startHereNote', { done: numberWords(4 - steps.length).Number });
  return (
    <SectionSlot title={translate('attention.startHere')} note={note}>
      <Card style={{ padding: '8px 20px' }}>
        <ol aria-label={translate('attention.firstSteps')} style={{ listStyle: 'none', margin: 0, padding: 0 }}>
          {steps.map((step, i) => {
            const title = translate(step.title);
            const action = translate(step.action);
            return (
              <li
                key={step.key}
                style={{
                  display: 'flex', flexWrap: 'wrap', alignItems: 'center', gap: 16, padding: '16px 0',
                  borderBottom: i === steps.length - 1 ? undefined : `1px solid ${theme.palette.divider}`,
                }}
              >
                <span
                  aria-hidden="true"
                  style={{
                    width: 32, height: 32, borderRadius: '50%', display: 'inline-flex', alignItems: 'center', justifyContent: 'center',
                    background: theme.palette.primary.light, color: theme.palette.primary.main, fontWeight: 700, flexShrink: 0,
                  }}
                >
                  {i + 1}
                </span>
                <div style={{ flex: 1, minWidth: 200 }}>
                  <div style={{ fontWeight: 600 }}>{title}</div>
                  <div style={{ fontSize: ct.small, lineHeight: 1.5, color: theme.palette.text.secondary }}>{translate(step.why)}</div>
                </div>
                <Button variant="secondary" href={step.link} label={`${action}: ${title.toLocaleLowerCase()}`}>
                  {action}
                </Button>
              </li>
            );
          })}
        </ol>
      </Card>
    </SectionSlot>
  );
}

function EmptyHome({ eyebrow, title, steps }: { eyebrow: string; title: string; steps: FirstStep[] }) {
  const theme = useTheme();
  const ct = theme.ct;
  const cards: [string, string][] = [
    ['arrange.next', 'attention.theOneThingWithThe'],
    ['home.comingUp', 'attention.everythingWithADateBy'],
    ['home.toCheck', 'arrange.recordsWrittenLongAgoWhich'],
    ['attention.importantDoNotTouch', 'attention.whatYouMarkedAlwaysIn'],
  ];
  return (
    <div style={{ display: 'flex', flexDirection: 'column', gap: 32 }}>
      <PageHeading eyebrow={eyebrow} title={title} lead={translate('attention.nothingIsWrittenHereYet')} />
      {steps.length > 0 && <StartHereList steps={steps} />}
      <SectionSlot title={translate('attention.whatThisPageWillShow')} note={translate('attention.onceThereIsSomethingTo')}>
        <div style={{ display: 'grid', gridTemplateColumns: 'repeat(auto-fit, minmax(220px, 1fr))', gap: 16 }}>
          {cards.map(([t, text]) => (
            <Card key={t} dashed style={{ padding: '16px 18px', display: 'flex', flexDirection: 'column', gap: 4 }}>
              <div style={{ fontWeight: 600 }}>{translate(t)}</div>
              <div style={{ fontSize: ct.small, color: theme.palette.text.secondary }}>{translate(text)}</div>
            </Card>
          ))}
        </div>
      </SectionSlot>
      <Footer lastChange={null} />
    </div>
  );
}

function NextPart({ items, today }: { items: DatedItem[]; today: string }) {
  const theme = useTheme();
  const ct = theme.ct;
  const roomy = useWidthAtLeast(ROOMY);
  const urgent = theme.palette.state.urgent;
  const next = items[0]!;
  const days = next.days ?? 0;
  const others = items.slice(1);
  return (
    <section aria-label={translate('arrange.next')} style={{ display: 'flex', flexDirection: 'column', gap: 12 }}>
      <article
        style={{
          background: urgent.bg, border: `1px solid ${urgent.border}`, borderRadius: 12, padding: roomy ? '28px 32px' : '20px 18px',
          display: 'flex', flexDirection: roomy ? 'row' : 'column', gap: roomy ? 24 : 14,
        }}
      >
        <span
          style={{
            width: 41, height: 41, borderRadius: '50%', background: theme.palette.background.paper, border: `1px solid ${urgent.border}`,
            display: 'inline-flex', alignItems: 'center', justifyContent: 'center', flexShrink: 0, color: urgent.fg,
          }}
        >
          <Icon name="calendar" size={20} stroke={1.8} />
        </span>
        <div style={{ display: 'flex', flexDirection: 'column', gap: 12, minWidth: 0, flex: 1 }}>
          <Eyebrow colour={urgent.fg}>
            {days < 0 ? translate('attention.nextOverdue', { count: -days }) : translate('attention.next', { when: formatRelativeDay(days) })}
          </Eyebrow>
          <h3 style={{ margin: 0, fontFamily: theme.typography.h2.fontFamily, fontWeight: 600, fontSize: roomy ? ct.h2 + 4 : ct.h2, lineHeight: 1.25 }}>
            {itemHeading(next)}
          </h3>
          {next.note && (
            <p style={{ margin: 0, fontSize: 16, color: theme.palette.text.secondary }}>{translate('attention.ifMissed', { note: next.note })}</p>
          )}
          <ItemBadges item={next} today={today} />
          <ItemMeta item={next} />
          <div style={{ display: 'flex', flexWrap: 'wrap', gap: 12, flexDirection: roomy ? 'row' : 'column' }}>
            {next.procedure ? (
              <>
                <Button icon="steps" href={`/procedures/${next.procedure}`} full={!roomy}>{translate('attention.openTheSteps')}</Button>
                <Button variant="secondary" href={`/records/${next.id}`} full={!roomy}>{translate('runner.openTheRecord')}</Button>
              </>
            ) : (
              <Button href={`/records/${next.id}`} full={!roomy}>{translate('runner.openTheRecord')}</Button>
            )}
          </div>
        </div>
      </article>
      {others.length > 0 && (
        <>
          <Eyebrow colour={urgent.fg}>{translate('attention.alsoWithinTwoWeeks')}</Eyebrow>
          <Card style={{ padding: 8, display: 'flex', flexDirection: 'column', border: `${ct.bw}px solid ${urgent.border}` }}>
              {others.map((item, i) => {
                const d = item.days ?? 0;
                return (
                  <RowLink
                    key={item.id}
                    href={`/records/${item.id}`}
                    last={i === others.length - 1}
                    aside={<Pill>{d < 0 ? translate('attention.overdueBy', { count: -d }) : formatRelativeDay(d)}</Pill>}
                  >
                    <RowTitle>{itemHeading(item)}</RowTitle>
                    {item.note && <RowDetail>{translate('attention.ifMissed', { note: item.note })}</RowDetail>}
                  </RowLink>
                );
              })}
          </Card>
        </>
      )}
    </section>
  );
}

function DoNotTouchSection({ items }: { items: RecordSummary[] }) {
  const theme = useTheme();
  const ct = theme.ct;
  const dnt = theme.palette.state.doNotTouch;
  return (
    <SectionSlot title={translate('badges.doNotTouch')} count={items.length} note={translate('arrange.thingsThatMustStayExactly')}>
      {items.length === 0 ? (
        <p style={{ margin: 0, fontSize: ct.small, color: theme.palette.text.secondary }}>{translate('attention.nothingIsMarkedDoNot')}</p>
      ) : (
        <div style={{ background: dnt.bg, border: `2px solid ${dnt.border}`, borderRadius: ct.rc, padding: 8 }}>
          {items.map((item, i) => (
            <RowLink key={item.id} href={`/records/${item.id}`} last={i === items.length - 1}>
              <span style={{ display: 'inline-flex', alignItems: 'center', gap: 8, color: dnt.fg }}>
                <Icon name="noEntry" size={ct.small + 2} stroke={2} />
                <RowTitle>{item.title}</RowTitle>
              </span>
              <span style={{ fontSize: ct.small, color: theme.palette.text.secondary }}>
                {item.note || translate('record.leaveThisExactlyAsIt')}
              </span>
            </RowLink>
          ))}
        </div>
      )}
    </SectionSlot>
  );
}

const FactLink = styled('a')({ '&:hover [data-fact-value]': { textDecoration: 'underline' } });

function FactCard({ label, value, line, state, target }: { label: string; value: string; line: string; state?: StateName; target?: string }) {
  const theme = useTheme();
  const ct = theme.ct;
  const colours = state ? theme.palette.state[state] : null;
  const body = (
    <>
      <span style={{ fontSize: ct.small + 1, fontWeight: 600, color: colours ? colours.fg : theme.palette.text.tertiary }}>{label}</span>
      <span data-fact-value="" style={{ fontFamily: theme.typography.h2.fontFamily, fontWeight: 600, fontSize: ct.h2 + 4, lineHeight: 1.25 }}>
        {value}
      </span>
      <span style={{ fontSize: ct.small + 1, lineHeight: 1.45, color: theme.palette.text.secondary }}>{line}</span>
    </>
  );
  const style = {
    display: 'flex', flexDirection: 'column' as const, gap: 4, padding: '18px 20px', borderRadius: 10,
    border: `${ct.bw}px solid ${colours ? colours.border : theme.palette.divider}`,
    background: colours ? colours.bg : theme.palette.background.paper, color: 'inherit', textDecoration: 'none',
  };
  if (!target) return <div style={style}>{body}</div>;
  const onClick = (event: MouseEvent<HTMLAnchorElement>) => {
    if (!isPlainClick(event)) return;
    event.preventDefault();
    if (target.startsWith('#')) document.getElementById(target.slice(1))?.scrollIntoView({ behavior: 'smooth', block: 'start' });
    else navigate(target);
  };
  return (
    <FactLink href={target} onClick={onClick} style={style}>
      {body}
    </FactLink>
  );
}

function backupFact(status: BackupStatus | null, today: string) {
  const label = translate('attention.backup');
  if (status === null) return { label, value: '…', line: translate('attention.lookingAtYourBackups') };
  const day = lastTestedDay(status);
  if (status.copies === 0 || day === null) {
    return { label, value: translate('attention.notYet'), line: translate('attention.yourRecordsAreInOne'), state: 'stale' as const };
  }
  const places = translate('attention.inPlaces', numberWords(status.copies));
  const trouble = backupNeedsALook(status);
  return {
    label,
    value: capitalise(backupAge(day, today)),
    line: translate(trouble ? 'attention.testedPlacesTrouble' : 'attention.testedPlaces', { places }),
    state: trouble ? ('stale' as const) : ('current' as const),
  };
}

function BackupWarning({ status }: { status: BackupStatus | null }) {
  if (status === null) return null;
  const link = <TextLink href="/backups">{translate('settings.backups')}</TextLink>;
  if (status.copies === 0 || lastTestedDay(status) === null) {
    return (
      <Notice state="stale" icon="warning" title={translate('attention.thereIsNoTestedBackup2')} actions={link}>
        {translate('attention.yourRecordsAreInOne')}
      </Notice>
    );
  }
  if (backupNeedsALook(status)) {
    return (
      <Notice state="stale" icon="warning" title={translate('attention.aPlaceWithABackup')} actions={link}>
        {translate('attention.itCannotBeReachedOr')}
      </Notice>
    );
  }
  return null;
}

function HiddenPartNote({ sentence, part, onShow }: { sentence: string; part: string; onShow: () => void }) {
  const theme = useTheme();
  return (
    <div
      role="note"
      style={{
        border: `1px dashed ${theme.palette.border.strong}`, borderRadius: 10, padding: '12px 16px', fontSize: theme.ct.small,
        color: theme.palette.text.secondary, display: 'flex', flexWrap: 'wrap', alignItems: 'center', gap: 8,
      }}
    >
      <span>{sentence}</span>
      <Button variant="text" label={translate('attention.showPartAgain', { part })} onClick={onShow}>
        {translate('attention.showItAgain')}
      </Button>
    </div>
  );
}

export function AttentionHome({ attention, records, layout: given }: HomeProps) {
  const wide = useWidthAtLeast(WIDE);
  const title = useHomeTitle();
  const [layout, setLayout] = useState<HomeLayout | null>(given);
  const [flash] = useState(() => FlashNotice.take());
  const status = useBackupStatus();
  const { day: lastChange } = useRecentDay();
  const today = attention.today;
  const eyebrow = formatDateWithWeekday(today);
  const steps = firstStepsLeft(records, status, ['firstCall', 'dated', 'papers', 'backup']);

  if (records.length === 0) return <EmptyHome eyebrow={eyebrow} title={title} steps={steps} />;

  const { needYou, later } = twoWeekRule(datedItems(attention));
  const stale = attention.stale;
  const important = importantRecords(records);
  const hidden = (name: SectionName) => layout !== null && layout.hidden.includes(name);
  const canWait = later.length > 0 || stale.length > 0;
  const lead =
    needYou.length > 0
      ? translate('attention.needYou', numberWords(needYou.length)) + (canWait ? ' ' + translate('attention.everythingElseCanWait') : '')
      : translate(canWait ? 'attention.nothingNeedsYouInThe' : 'attention.nothingNeedsYouRightNow');

  const comingUpTitle = translate('home.comingUp');
  const toCheckTitle = translate('home.toCheck');
  const backup = backupFact(status, today);

  const sections: Record<SectionName, ReactNode> = {
    glance: (
      <section aria-label={translate('home.atAGlance')} style={{ display: 'grid', gridTemplateColumns: 'repeat(auto-fit, minmax(220px, 1fr))', gap: 16 }}>
        {later.length > 0 ? (
          <FactCard
            label={comingUpTitle}
            value={translate('attention.later', { count: later.length })}
            line={translate('attention.firstIsOn', { date: formatFuzzyDate(later[0]!.date) })}
            target={hidden('comingUp') ? undefined : '#' + sectionAnchor(comingUpTitle)}
          />
        ) : (
          <FactCard label={comingUpTitle} value={translate('attention.nothing')} line={translate('attention.nothingElseHasADate')} />
        )}
        {stale.length > 0 ? (
          <FactCard
            label={toCheckTitle}
            value={translate('attention.records', numberWords(stale.length))}
            line={translate('attention.oldInformationCanBeWrong')}
            state="stale"
            target={hidden('toCheck') ? undefined : '#' + sectionAnchor(toCheckTitle)}
          />
        ) : (
          <FactCard label={toCheckTitle} value={translate('attention.nothing')} line={translate('attention.everyRecordHasBeenChecked')} />
        )}
        <FactCard {...backup} target="/backups" />
      </section>
    ),
    comingUp:
      later.length > 0 ? (
        <SectionSlot title={comingUpTitle} count={later.length}>
          {monthGroups(later, today).map((group) => (
            <div key={group.label} style={{ display: 'flex', flexDirection: 'column', gap: 8 }}>
              <Eyebrow>{group.label}</Eyebrow>
              <ListCard>
                {group.items.map((item, i) => (
                  <RowLink
                    key={item.id}
                    href={`/records/${item.id}`}
                    last={i === group.items.length - 1}
                    aside={<Pill>{formatRelativeDay(item.days ?? 0)}</Pill>}
                  >
                    <RowTitle>{item.title}</RowTitle>
                    <RowDetail>
                      {`${translate(item.from === 'expiring' ? 'attention.expires' : 'attention.due')} ${formatFuzzyDate(item.date)}${DOT}${areaName(item.area)}`}
                    </RowDetail>
                  </RowLink>
                ))}
              </ListCard>
            </div>
          ))}
        </SectionSlot>
      ) : null,
    toCheck:
      stale.length > 0 ? (
        <SectionSlot title={toCheckTitle} count={stale.length} note={translate('attention.theseWereWrittenAWhile')}>
          <ListCard>
            {stale.map((item, i) => (
              <RowLink key={item.id} href={`/records/${item.id}`} last={i === stale.length - 1}>
                <RowTitle>{item.title}</RowTitle>
                <RowDetail>
                  {[
                    item.date ? translate('attention.notCheckedFor', { since: formatSpan(item.date, today) }) : translate('search.neverChecked'),
                    item.note ? translate('attention.reviewEvery', { every: formatPeriod(item.note) }) : null,
                    areaName(item.area),
                  ]
                    .filter((part) => part !== null)
                    .join(DOT)}
                </RowDetail>
              </RowLink>
            ))}
          </ListCard>
        </SectionSlot>
      ) : null,
    important:
      important.length > 0 ? (
        <SectionSlot title={translate('home.important')} count={important.length} note={translate('arrange.whatYouMarkedAsImportant')}>
          <ListCard>
            {important.map((r, i) => (
              <RowLink key={r.id} href={`/records/${r.id}`} last={i === important.length - 1}>
                <RowTitle>{r.title}</RowTitle>
                <RowDetail>{areaName(r.area)}</RowDetail>
              </RowLink>
            ))}
          </ListCard>
        </SectionSlot>
      ) : null,
  };

  const hiddenSentence = (name: SectionName): string => {
    switch (name) {
      case 'glance':
        return translate('attention.youHidAtAGlance');
      case 'comingUp':
        return later.length > 0 ? translate('attention.hidComingUp', numberWords(later.length)) : translate('attention.youHidComingUpNothing');
      case 'toCheck':
        return stale.length > 0 ? translate('attention.hidToCheck', numberWords(stale.length)) : translate('attention.youHidToCheckNothing');
      case 'important':
        return important.length > 0
          ? translate('attention.hidImportant', numberWords(important.length))
          : translate('attention.youHidImportantNothingIs');
    }
  };
  const showAgain = async (name: SectionName) => {
    if (layout === null) return;
    const next = setSectionShown(layout, name, true);
    try {
      await backend.setHomeLayout(layoutToSave(next));
      setLayout(isDefaultLayout(next) ? null : next);
    } catch {
      // The page keeps its layout.
    }
  };

  const gap = wide ? 32 : 22;
  const heading = (
    <div style={{ display: 'flex', flexWrap: 'wrap', gap: 16, alignItems: 'flex-start' }}>
      <div style={{ flex: '1 1 420px' }}>
        <PageHeading eyebrow={eyebrow} title={title} lead={lead} />
      </div>
      <Button variant="secondary" size="small" icon="layers" href="/home/arrange">
        {translate('attention.arrangeHome')}
      </Button>
    </div>
  );
  const nextPart = needYou.length > 0 ? <NextPart items={needYou} today={today} /> : null;
  const startHere = steps.length > 0 ? <StartHereList steps={steps} /> : null;
  const flashNotice = flash ? <SavedNotice>{flash}</SavedNotice> : null;
  const footer = <Footer lastChange={lastChange} />;

  if (layout === null) {
    return (
      <div style={{ display: 'flex', flexDirection: 'column', gap }}>
        {heading}
        {flashNotice}
        {nextPart}
        {sections.glance}
        {startHere}
        <div style={{ display: 'flex', flexWrap: 'wrap', gap }}>
          <div style={{ flex: '999 1 440px', display: 'flex', flexDirection: 'column', gap, minWidth: 0 }}>
            {sections.comingUp}
            {sections.toCheck}
          </div>
          <div style={{ flex: '1 1 280px', display: 'flex', flexDirection: 'column', gap, minWidth: 0 }}>
            {sections.important}
            <DoNotTouchSection items={attention.doNotTouch} />
          </div>
        </div>
        {footer}
      </div>
    );
  }
  const backupStepListed = steps.some((s) => s.key === 'backup');
  return (
    <div style={{ display: 'flex', flexDirection: 'column', gap }}>
      {heading}
      {flashNotice}
      {nextPart}
      <DoNotTouchSection items={attention.doNotTouch} />
      {!backupStepListed && <BackupWarning status={status} />}
      {startHere}
      {layout.order.map((name) => {
        const section = name as SectionName;
        if (!(section in sections)) return null;
        if (layout.hidden.includes(section)) {
          const part = translate(
            { glance: 'home.atAGlance', comingUp: 'home.comingUp', toCheck: 'home.toCheck', important: 'home.important' }[section],
          );
          return <HiddenPartNote key={section} sentence={hiddenSentence(section)} part={part} onShow={() => void showAgain(section)} />;
        }
        return <Fragment key={section}>{sections[section]}</Fragment>;
      })}
      {footer}
    </div>
  );
}
