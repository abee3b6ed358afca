// The badges of a record's statement and state, shared by the record, search and about-me screens.
import { Badge } from '../components/Badge';
import { formatSpan } from '../components/format';
import { StatementNames } from '../components/names';
import { translate } from '../words/words';
import { text, type RecordStatus, type RecordView } from './views';

export function StatementBadge({ statement }: { statement: string | null | undefined }) {
  if (statement === 'fact') return <Badge kind="fact">{translate('format.fact')}</Badge>;
  if (statement === 'decision') return <Badge kind="decision">{translate('format.decisionWish')}</Badge>;
  if (statement === 'historical') return <Badge kind="historical">{translate('format.historical')}</Badge>;
  if (!statement) return null;
  return <Badge kind="neutral">{StatementNames[statement] ?? statement}</Badge>;
}

export function StateBadge({ status, day, lastVerified }: { status: RecordStatus; day: string; lastVerified: unknown }) {
  switch (status.state) {
    case 'SUPERSEDED':
      return <Badge kind="superseded">{translate('badges.replaced')}</Badge>;
    case 'ENDED':
      return <Badge kind="superseded">{translate('badges.noLongerInEffect')}</Badge>;
    case 'NOT_YET_VALID':
      return <Badge kind="past">{translate('badges.notYetInEffect')}</Badge>;
    case 'HISTORICAL':
      return (
        <Badge kind="superseded" icon="history">
          {translate('badges.history')}
        </Badge>
      );
  }
  if (status.stale) {
    const since = text(lastVerified) !== undefined ? formatSpan(text(lastVerified)!, day) : translate('badges.neverChecked');
    return <Badge kind="stale">{translate('badges.needsChecking', { since })}</Badge>;
  }
  return (
    <Badge kind="current">
      {translate(status.state === 'IN_EFFECT_DATES_UNKNOWN' ? 'badges.currentStartDateUnknown' : 'badges.current')}
    </Badge>
  );
}

/** Important, statement, state, do not touch and problems, in that order. */
export function RecordBadges({
  record,
  day,
  statement = true,
}: {
  record: Pick<RecordView, 'meta' | 'statement' | 'status' | 'problems'>;
  day: string;
  statement?: boolean;
}) {
  return (
    <>
      {record.meta.important === true && <Badge kind="important">{translate('home.important')}</Badge>}
      {statement && <StatementBadge statement={record.statement} />}
      <StateBadge status={record.status} day={day} lastVerified={record.meta.last_verified} />
      {record.meta.do_not_touch === true && <Badge kind="doNotTouch">{translate('badges.doNotTouch')}</Badge>}
      {record.problems.length > 0 && <Badge kind="urgent">{translate('badges.hasProblems')}</Badge>}
    </>
  );
}
