// Pieces that the Standard and the Simple home share.
import { useEffect, useState, type ReactNode } from 'react';
import { useTheme } from '@mui/material/styles';
import { backend, type BackupStatus } from '../../api/backend';
import { Badge, BadgeRow } from '../../components/Badge';
import { MetaItem, MetaRow, SectionHeading } from '../../components/headings';
import { formatFuzzyDate, formatShortDate, formatSpan, formatWeekdayAndDay, greeting } from '../../components/format';
import { areaName } from '../../components/names';
import { useOwnerName } from '../../theme/theme';
import { translate } from '../../words/words';
import { pageTitle, sectionAnchor, type RecordSummary } from './derive';

/** The homes' page title: the greeting and the owner's first name. */
export function useHomeTitle(): string {
  return pageTitle(greeting(), useOwnerName());
}

/** The heading wording of a dated item: was due on, is due on, expires on, or its title alone. */
export function itemHeading(item: RecordSummary): string {
  if (!item.date) return item.title;
  if ((item.days ?? 0) < 0) return translate('attention.titleWasDueOn', { title: item.title, date: formatFuzzyDate(item.date) });
  const id = item.type === 'obligation' ? 'attention.titleIsDueOn' : 'attention.titleExpiresOn';
  return translate(id, { title: item.title, date: formatWeekdayAndDay(item.date) });
}

export function ItemBadges({ item, today }: { item: RecordSummary; today: string }) {
  return (
    <BadgeRow>
      {item.statement === 'fact' && <Badge kind="fact">{translate('format.fact')}</Badge>}
      {item.statement === 'decision' && <Badge kind="decision">{translate('format.decisionWish')}</Badge>}
      {item.stale ? (
        <Badge kind="stale">
          {translate('badges.needsChecking', {
            since: item.lastVerified ? formatSpan(item.lastVerified, today) : translate('badges.neverChecked'),
          })}
        </Badge>
      ) : (
        <Badge kind="current">{translate('badges.current')}</Badge>
      )}
      {item.doNotTouch !== null && <Badge kind="doNotTouch">{translate('badges.doNotTouch')}</Badge>}
    </BadgeRow>
  );
}

export function ItemMeta({ item }: { item: RecordSummary }) {
  return (
    <MetaRow>
      <MetaItem icon="folder">{areaName(item.area)}</MetaItem>
      <MetaItem icon="check">
        {item.lastVerified
          ? translate('attention.verified', { date: formatShortDate(item.lastVerified) })
          : translate('attention.neverVerified')}
      </MetaItem>
    </MetaRow>
  );
}

/** "Opens without a password." when the session does not lock; nothing otherwise or on failure. */
export function OpensWithoutPasswordLine() {
  const [locks, setLocks] = useState<boolean | null>(null);
  useEffect(() => {
    let live = true;
    backend.session().then(
      (s) => live && setLocks(s.locks),
      () => {},
    );
    return () => {
      live = false;
    };
  }, []);
  if (locks !== false) return null;
  return <p style={{ margin: 0, fontSize: 15 }}>{translate('attention.opensWithoutAPassword')}</p>;
}

/** The backup status, loaded once; null while loading or after a failure. */
export function useBackupStatus(): BackupStatus | null {
  const [status, setStatus] = useState<BackupStatus | null>(null);
  useEffect(() => {
    let live = true;
    backend.backupStatus().then(
      (s) => live && setStatus(s),
      () => {},
    );
    return () => {
      live = false;
    };
  }, []);
  return status;
}

/** A titled section whose heading carries the anchor that the At a glance tiles point to. */
export function SectionSlot({ title, count, note, children }: { title: string; count?: ReactNode; note?: ReactNode; children: ReactNode }) {
  const id = sectionAnchor(title);
  return (
    <section aria-labelledby={id} style={{ display: 'flex', flexDirection: 'column', gap: 8 }}>
      <SectionHeading id={id} title={title} count={count} note={note} />
      {children}
    </section>
  );
}

export function useSecondary(): string {
  return useTheme().palette.text.secondary;
}
