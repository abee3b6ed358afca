// The Simple home: in plain words whether anything needs doing, one thing to do soon or to write
// first, the important records as tiles, and everything else folded into three rows.
import { useId, useState, type ReactNode } from 'react';
import { useTheme } from '@mui/material/styles';
import Collapse from '@mui/material/Collapse';
import type { BackupStatus } from '../../api/backend';
import { Button } from '../../components/Button';
import { ListCard, RowDetail, RowLink, RowTitle } from '../../components/cards';
import { Eyebrow, PageHeading, SectionHeading } from '../../components/headings';
import { Icon } from '../../components/Icon';
import type { IconName } from '../../components/icons';
import { Notice } from '../../components/Notice';
import { SavedNotice } from '../../components/notices';
import { TextLink } from '../../components/TextLink';
import { formatDateWithWeekday, formatFuzzyDate, formatSpan } from '../../components/format';
import { areaName } from '../../components/names';
import { followLink } from '../../shell/navigation';
import { ROOMY, useWidthAtLeast } from '../../shell/width';
import { RichWords } from '../../words/RichWords';
import { translate } from '../../words/words';
import {
  backupAge,
  backupNeedsALook,
  datedItems,
  firstStepsLeft,
  importantRecords,
  lastTestedDay,
  numberWords,
  type Attention,
  type RecordItem,
  type RecordSummary,
} from './derive';
import { ItemBadges, ItemMeta, OpensWithoutPasswordLine, useBackupStatus, useHomeTitle } from './pieces';

/** How a dated item's distance reads after its title. */
export function dueWords(item: RecordSummary): string {
  const days = item.days ?? 0;
  const obligation = item.type === 'obligation';
  if (days < 0) return translate('attention.wasDueAgo', { count: -days });
  if (days === 0) return translate(obligation ? 'attention.isDueToday' : 'attention.runsOutToday');
  return translate(obligation ? 'attention.isDueIn' : 'attention.runsOutIn', { count: days });
}

function SimpleBackupLine({ status, today }: { status: BackupStatus | null; today: string }) {
  if (status === null) return null;
  const link = <TextLink href="/backups">{translate('settings.backups')}</TextLink>;
  const day = lastTestedDay(status);
  if (status.copies === 0 || day === null) {
    return (
      <Notice state="stale" icon="warning" title={translate('attention.thereIsNoTestedBackup2')} actions={link}>
        {translate('attention.onePlaceOnly')}
      </Notice>
    );
  }
  const saved = translate('attention.savedBackupMade', { since: backupAge(day, today) });
  if (backupNeedsALook(status)) {
    return (
      <Notice state="stale" icon="warning" title={saved} actions={link}>
        {translate('attention.onePlaceNeedsALook')}
      </Notice>
    );
  }
  return (
    <div style={{ display: 'flex', flexWrap: 'wrap', gap: 16, alignItems: 'center' }}>
      <SavedNotice>{saved}</SavedNotice>
      {link}
    </div>
  );
}

function DoThisSoon({ item, today }: { item: RecordSummary; today: string }) {
  const theme = useTheme();
  const ct = theme.ct;
  const roomy = useWidthAtLeast(ROOMY);
  const urgent = theme.palette.state.urgent;
  const [open, setOpen] = useState(false);
  const panel = useId();
  const days = item.days ?? 0;
  const label = translate('attention.doThisSoon');
  return (
    <section
      aria-label={label}
      style={{
        background: urgent.bg, border: `1.5px solid ${urgent.border}`, borderRadius: 16, padding: roomy ? 40 : 24,
        display: 'flex', flexDirection: 'column', gap: 22,
      }}
    >
      <Eyebrow colour={urgent.fg}>{label}</Eyebrow>
      <h2 style={{ margin: 0, fontFamily: theme.typography.h2.fontFamily, fontWeight: 600, fontSize: ct.h2, lineHeight: 1.25 }}>
        {`${item.title} ${dueWords(item)}`}
      </h2>
      {(item.date || item.note) && (
        <p style={{ margin: 0, fontSize: ct.fs }}>
          {item.date && (
            <>
              <RichWords k={days < 0 ? 'attention.itWasDueOnBold' : 'attention.itIsDueOnBold'} values={{ date: formatFuzzyDate(item.date) }} />
              {item.note ? ' ' : null}
            </>
          )}
          {item.note && translate('attention.ifMissed', { note: item.note })}
        </p>
      )}
      <div style={{ display: 'flex', flexWrap: 'wrap', gap: 16, flexDirection: roomy ? 'row' : 'column' }}>
        {item.procedure ? (
          <Button size="big" iconEnd="arrowRight" href={`/procedures/${item.procedure}`} full={!roomy}>
            {translate('attention.showMeHowToDo')}
          </Button>
        ) : (
          <Button size="big" iconEnd="arrowRight" href={`/records/${item.id}`} full={!roomy}>
            {translate('attention.openIt')}
          </Button>
        )}
        <button
          type="button"
          aria-expanded={open}
          aria-controls={panel}
          onClick={() => setOpen(!open)}
          style={{
            display: 'inline-flex', alignItems: 'center', gap: 8, background: 'none', border: 'none', cursor: 'pointer',
            color: theme.palette.primary.main, fontWeight: 600, fontSize: ct.fs, fontFamily: 'inherit', minHeight: ct.target,
          }}
        >
          {translate(open ? 'runner.hideDetails' : 'runner.showDetails')}
          <Icon name={open ? 'chevronUp' : 'chevronDown'} size={20} />
        </button>
      </div>
      <Collapse in={open} unmountOnExit>
        <div id={panel} style={{ display: 'flex', flexDirection: 'column', gap: 12 }}>
          <ItemBadges item={item} today={today} />
          <ItemMeta item={item} />
        </div>
      </Collapse>
    </section>
  );
}

function MoreRow({ icon, label, rows }: { icon: IconName; label: string; rows: { id: string; title: string; detail: string }[] }) {
  const theme = useTheme();
  const ct = theme.ct;
  const [open, setOpen] = useState(false);
  const panel = useId();
  const secondary = theme.palette.text.secondary;
  return (
    <div>
      <button
        type="button"
        aria-expanded={open}
        aria-controls={panel}
        onClick={() => setOpen(!open)}
        style={{
          display: 'flex', alignItems: 'center', gap: 16, width: '100%', minHeight: 72, padding: '0 10px', background: 'none',
          border: 'none', cursor: 'pointer', fontSize: ct.fs, fontWeight: 600, textAlign: 'start', fontFamily: 'inherit',
          color: theme.palette.text.primary,
        }}
      >
        <Icon name={icon} size={26} colour={secondary} />
        <span style={{ flex: 1 }}>{label}</span>
        <Icon name={open ? 'chevronDown' : 'chevronRight'} size={24} colour={secondary} />
      </button>
      <Collapse in={open} unmountOnExit>
        <div id={panel} style={{ padding: '0 10px' }}>
          {rows.map((row, i) => (
            <RowLink key={row.id} href={`/records/${row.id}`} last={i === rows.length - 1}>
              <RowTitle>{row.title}</RowTitle>
              <RowDetail>{row.detail}</RowDetail>
            </RowLink>
          ))}
        </div>
      </Collapse>
    </div>
  );
}

function Tile({ record }: { record: RecordItem }) {
  const theme = useTheme();
  const ct = theme.ct;
  const href = `/records/${record.id}`;
  return (
    <a
      href={href}
      onClick={(event) => followLink(event, href)}
      className="simple-tile"
      style={{
        minHeight: 96, padding: '20px 24px', background: theme.palette.background.paper, border: `2px solid ${theme.palette.divider}`,
        borderRadius: ct.rc, display: 'flex', flexDirection: 'column', justifyContent: 'center', gap: 4, color: 'inherit',
        textDecoration: 'none', boxSizing: 'border-box',
      }}
    >
      <span style={{ fontSize: ct.fs + 1, fontWeight: 600, lineHeight: 1.3 }}>{record.title}</span>
      <span style={{ fontSize: ct.small, color: theme.palette.text.secondary }}>{areaName(record.area)}</span>
    </a>
  );
}

function Section({ title, note, children }: { title: string; note?: string; children: ReactNode }) {
  return (
    <section style={{ display: 'flex', flexDirection: 'column', gap: 12 }}>
      <SectionHeading title={title} note={note} />
      {children}
    </section>
  );
}

export function SimpleHome({ attention, records }: { attention: Attention; records: RecordItem[] }) {
  const theme = useTheme();
  const ct = theme.ct;
  const roomy = useWidthAtLeast(ROOMY);
  const title = useHomeTitle();
  const status = useBackupStatus();
  const today = attention.today;
  const dated = datedItems(attention);
  const soon = dated[0];
  const moreLater = dated.slice(1);
  const left = firstStepsLeft(records, null, ['firstCall', 'dated', 'papers']);
  const offered = soon === undefined ? left[0] : undefined;
  const others = left.filter((step) => step !== offered);
  const important = importantRecords(records);
  const lead =
    records.length === 0
      ? translate('attention.nothingIsWrittenHereYet2')
      : translate(soon ? 'attention.nothingIsBrokenThereIs' : 'attention.nothingIsBrokenNothingNeeds');

  const moreRows: ReactNode[] = [];
  if (moreLater.length > 0) {
    moreRows.push(
      <MoreRow
        key="later"
        icon="calendar"
        label={translate('attention.moreLater', numberWords(moreLater.length))}
        rows={moreLater.map((i) => ({
          id: i.id,
          title: i.title,
          detail: `${translate(i.type === 'obligation' ? 'attention.due' : 'attention.runsOut2')} ${formatFuzzyDate(i.date)}`,
        }))}
      />,
    );
  }
  if (attention.stale.length > 0) {
    moreRows.push(
      <MoreRow
        key="stale"
        icon="clock"
        label={translate('attention.toCheckCount', numberWords(attention.stale.length))}
        rows={attention.stale.map((i) => ({
          id: i.id,
          title: i.title,
          detail: i.date ? translate('attention.notCheckedFor', { since: formatSpan(i.date, today) }) : translate('search.neverChecked'),
        }))}
      />,
    );
  }
  if (attention.doNotTouch.length > 0) {
    moreRows.push(
      <MoreRow
        key="dnt"
        icon="noEntry"
        label={translate('attention.doNotTouchCount', numberWords(attention.doNotTouch.length))}
        rows={attention.doNotTouch.map((i) => ({ id: i.id, title: i.title, detail: i.note ?? '' }))}
      />,
    );
  }

  return (
    <div style={{ display: 'flex', flexDirection: 'column', gap: 32 }}>
      <PageHeading eyebrow={formatDateWithWeekday(today)} title={title} lead={lead} />
      <SimpleBackupLine status={status} today={today} />
      {soon && <DoThisSoon item={soon} today={today} />}
      {offered && (
        <section
          aria-label={translate('attention.aFirstThingToWrite')}
          style={{
            background: theme.palette.background.paper, border: `2px solid ${theme.palette.primary.main}`, borderRadius: 16,
            padding: roomy ? 40 : 24, display: 'flex', flexDirection: 'column', gap: 22,
          }}
        >
          <Eyebrow colour={theme.palette.primary.main}>{translate('attention.aFirstThingToWrite')}</Eyebrow>
          <h2 style={{ margin: 0, fontFamily: theme.typography.h2.fontFamily, fontWeight: 600, fontSize: ct.h2 }}>{translate(offered.question)}</h2>
          <p style={{ margin: 0, fontSize: ct.fs }}>{translate(offered.plain)}</p>
          <div>
            <Button size="big" iconEnd="arrowRight" href={offered.link} full={!roomy}>
              {translate('attention.writeItNow')}
            </Button>
          </div>
        </section>
      )}
      {important.length > 0 && (
        <Section title={translate('attention.yourImportantThings')} note={translate('attention.pressOneToOpenIt')}>
          <div style={{ display: 'grid', gridTemplateColumns: 'repeat(auto-fit, minmax(260px, 1fr))', gap: 16 }}>
            {important.map((r) => (
              <Tile key={r.id} record={r} />
            ))}
          </div>
        </Section>
      )}
      {moreRows.length > 0 && (
        <Section title={translate('attention.alsoComingUp')}>
          <div style={{ background: theme.palette.background.paper, border: `1.5px solid ${theme.palette.divider}`, borderRadius: 16, padding: 10 }}>
            {moreRows.map((row, i) => (
              <div key={i} style={{ borderTop: i === 0 ? undefined : `1px solid ${theme.palette.divider}` }}>
                {row}
              </div>
            ))}
          </div>
        </Section>
      )}
      {others.length > 0 && (
        <Section title={translate('attention.otherThingsYouCanAdd')}>
          <ListCard>
            {others.map((step, i) => (
              <RowLink key={step.key} href={step.link} last={i === others.length - 1}>
                <RowTitle>{translate(step.row)}</RowTitle>
              </RowLink>
            ))}
          </ListCard>
        </Section>
      )}
      <OpensWithoutPasswordLine />
    </div>
  );
}
