// One record: its head, the notices that matter, its body, pictures, other fields, links and
// history; or, for a day or an earlier version, the record as it was, read-only.
import { useEffect, useState, type ReactNode } from 'react';
import Alert from '@mui/material/Alert';
import { useTheme } from '@mui/material/styles';
import { backend, FlashNotice } from '../api/backend';
import { FailureError } from '../api/errors';
import { Badge, BadgeRow } from '../components/Badge';
import { Button } from '../components/Button';
import { formatFuzzyDate, formatPeriod, formatSpan, localDateText } from '../components/format';
import { SectionHeading } from '../components/headings';
import { Icon } from '../components/Icon';
import { areaName, typeName } from '../components/names';
import { Notice } from '../components/Notice';
import { DoNotTouchNotice, Loading, SavedNotice } from '../components/notices';
import { TextLink } from '../components/TextLink';
import { WhereYouAreBanner } from '../shell/help';
import { HEADER_SEARCH, ROOMY, WIDE, useWidthAtLeast } from '../shell/width';
import { useLevel } from '../theme/theme';
import { RichWords } from '../words/RichWords';
import { translate } from '../words/words';
import { StateBadge, StatementBadge } from '../records/badges';
import { RecordBodyView } from '../records/RecordBodyView';
import { isReplaced, recordLang, text, type RecordView, type VersionEntry } from '../records/views';
import { AsOfForm, RecordAsOfView, RecordFacts, recordPath } from './record/asOf';
import { PicturesSection } from './record/PicturesSection';
import { RecordHistory } from './record/RecordHistory';
import { OtherFields, RelatedRecords } from './record/related';
import { recordContent } from '../components/recordContent';

export interface RecordScreenProps {
  id: string;
  version?: string;
  asOf?: string;
}

interface Loaded {
  key: string;
  list: RecordView[];
  changes: VersionEntry[];
}

async function loadRecord(id: string, asOf: string | undefined, version: string | undefined): Promise<RecordView[]> {
  try {
    if (version !== undefined) {
      const one = (await backend.version(id, version)) as RecordView | null;
      return one ? [one] : [];
    }
    const list = (await backend.record(id, asOf)) as RecordView[];
    return Array.isArray(list) ? list : [];
  } catch {
    return [];
  }
}

async function loadChanges(id: string): Promise<VersionEntry[]> {
  try {
    const list = (await backend.changes(id)) as VersionEntry[];
    return Array.isArray(list) ? list : [];
  } catch {
    return [];
  }
}

export function RecordScreen({ id, version, asOf }: RecordScreenProps) {
  const key = `${id}\n${version ?? ''}\n${asOf ?? ''}`;
  const [loaded, setLoaded] = useState<Loaded | null>(null);
  const [round, setRound] = useState(0);
  const [saved, setSaved] = useState<string | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);

  useEffect(() => {
    const waiting = FlashNotice.take();
    if (waiting !== undefined) setSaved(waiting);
  }, []);

  useEffect(() => {
    let live = true;
    setError(null);
    void Promise.all([loadRecord(id, asOf, version), loadChanges(id)]).then(([list, changes]) => {
      if (live) setLoaded({ key, list, changes });
    });
    return () => {
      live = false;
    };
  }, [id, asOf, version, round, key]);

  if (loaded === null || loaded.key !== key) return <Loading />;
  if (loaded.list.length === 0) return <Alert severity="info">{translate('record.thereIsNoRecordWith')}</Alert>;
  const record = loaded.list[0]!;
  const today = localDateText();
  if (asOf !== undefined || version !== undefined) {
    return <RecordAsOfView record={record} asOf={asOf} version={version} changes={loaded.changes} today={today} />;
  }

  const changed = (message: string) => {
    setSaved(message);
    setRound((n) => n + 1);
  };
  const markChecked = async () => {
    setBusy(true);
    try {
      await backend.verify(record.id, record.sha256);
      changed(translate('record.savedMarkedAsCheckedToday'));
    } catch (failure) {
      setError(failure instanceof FailureError ? failure.message : translate('settings.itCouldNotBeSaved'));
    } finally {
      setBusy(false);
    }
  };

  return (
    <CurrentRecord
      record={record}
      others={loaded.list.slice(1)}
      changes={loaded.changes}
      today={today}
      saved={saved}
      error={error}
      busy={busy}
      onMarkChecked={() => void markChecked()}
      onChanged={changed}
    />
  );
}

interface CurrentRecordProps {
  record: RecordView;
  others: RecordView[];
  changes: VersionEntry[];
  today: string;
  saved: string | null;
  error: string | null;
  busy: boolean;
  onMarkChecked: () => void;
  onChanged: (message: string) => void;
}

function CurrentRecord({ record, others, changes, today, saved, error, busy, onMarkChecked, onChanged }: CurrentRecordProps) {
  const theme = useTheme();
  const ct = theme.ct;
  const level = useLevel();
  const narrow = !useWidthAtLeast(WIDE);
  const roomy = useWidthAtLeast(ROOMY);
  const wide = useWidthAtLeast(HEADER_SEARCH);
  const [asOfOpen, setAsOfOpen] = useState(false);
  const meta = record.meta;
  const replaced = isReplaced(record);
  const stale = record.status.stale && !replaced;
  const lastVerified = text(meta.last_verified);
  const lang = recordLang(record);
  const span = lastVerified !== undefined ? formatSpan(lastVerified, today) : undefined;
  const editPath = `${recordPath(record.id)}/edit`;
  const links = Array.isArray(meta.links)
    ? meta.links.filter((l): l is { id: string } => !!l && typeof l === 'object' && !Array.isArray(l) && typeof l.id === 'string')
    : [];
  const newer = text(meta.superseded_by);

  const head = (
    <div style={{ display: 'flex', flexDirection: 'column', gap: 14 }}>
      <nav
        aria-label={translate('record.breadcrumb')}
        style={{ display: 'flex', alignItems: 'center', gap: 8, fontSize: ct.small, color: theme.palette.text.tertiary }}
      >
        <TextLink href={`/search?area=${encodeURIComponent(record.area)}`}>{areaName(record.area)}</TextLink>
        <Icon name="chevronRight" size={14} />
        <span>{typeName(record.type)}</span>
      </nav>
      <h1
        lang={lang}
        {...recordContent}
        style={{
          margin: 0,
          fontFamily: theme.typography.h1.fontFamily,
          fontWeight: 600,
          fontSize: roomy ? ct.h1 : Math.min(ct.h1, 28),
          lineHeight: 1.2,
          letterSpacing: '-0.01em',
        }}
      >
        {record.title}
      </h1>
      <BadgeRow>
        {meta.important === true && <Badge kind="important">{translate('home.important')}</Badge>}
        <StatementBadge statement={record.statement} />
        {stale ? (
          <Badge kind="stale">
            {translate('badges.needsChecking', {
              since:
                span === undefined
                  ? translate('badges.neverChecked')
                  : narrow
                    ? span
                    : translate('record.notCheckedForLower', { since: span }),
            })}
          </Badge>
        ) : (
          <>
            <StateBadge status={record.status} day={today} lastVerified={meta.last_verified} />
            {record.problems.length > 0 && <Badge kind="urgent">{translate('badges.hasProblems')}</Badge>}
          </>
        )}
        {meta.do_not_touch === true && <Badge kind="doNotTouch">{translate('badges.doNotTouch')}</Badge>}
      </BadgeRow>
    </div>
  );

  const legalDocuments = Array.isArray(meta.legal_documents) ? meta.legal_documents.filter((d): d is string => typeof d === 'string') : [];
  const every = formatPeriod(meta.review_interval);
  const notices: ReactNode[] = [];
  if (others.length > 0) {
    notices.push(
      <Alert key="files" severity="warning">
        {translate('record.filesUseThisId', {
          count: others.length + 1,
          files: [record, ...others].map((r) => r.source).join(', '),
        })}
      </Alert>,
    );
  }
  if (saved !== null) notices.push(<SavedNotice key="saved">{saved}</SavedNotice>);
  if (error !== null) notices.push(<Alert key="error" severity="error">{error}</Alert>);
  if (meta.do_not_touch === true) {
    notices.push(
      <DoNotTouchNotice key="dnt" label={translate('badges.doNotTouch')}>
        {text(meta.do_not_touch_note) ?? translate('record.leaveThisExactlyAsIt')}
      </DoNotTouchNotice>,
    );
  }
  if (record.type === 'wish') {
    const stated = text(meta.stated);
    notices.push(
      <Notice key="wish" icon="scales" title={translate('record.aPersonalWishNotLegal')}>
        <p style={{ margin: 0 }}>
          {stated !== undefined ? (
            <RichWords k="record.statedOn" values={{ date: formatFuzzyDate(stated) }} />
          ) : (
            translate('record.noDate')
          )}
        </p>
        <p style={{ margin: '6px 0 0' }}>{translate('record.authority')}</p>
        <div style={{ display: 'flex', flexWrap: 'wrap', gap: 12, marginTop: 6 }}>
          {legalDocuments.length > 0 ? (
            legalDocuments.map((doc, i) => (
              <TextLink key={`${doc}-${i}`} href={recordPath(doc)}>
                {translate('record.seeTheRelatedDocument')}
              </TextLink>
            ))
          ) : (
            <TextLink href="/search?area=documents">{translate('record.seeWhereTheDocumentsAre')}</TextLink>
          )}
        </div>
      </Notice>,
    );
  }
  if (replaced) {
    notices.push(
      <Notice
        key="replaced"
        state="superseded"
        icon="layers"
        title={translate('record.thisRecordWasReplacedBy')}
        actions={
          newer !== undefined ? (
            <Button href={recordPath(newer)} variant="secondary" size="small" iconEnd="arrowRight">
              {translate('record.openTheNewerRecord')}
            </Button>
          ) : undefined
        }
      >
        {translate('record.keptAsHistory')}
      </Notice>,
    );
  } else if (record.status.stale) {
    const date = lastVerified !== undefined ? formatFuzzyDate(lastVerified) : undefined;
    notices.push(
      <Notice
        key="stale"
        state="stale"
        icon="clock"
        title={
          narrow
            ? span !== undefined
              ? translate('attention.notCheckedFor', { since: span })
              : translate('search.neverChecked')
            : span !== undefined
              ? translate('record.notCheckedFor', { since: span })
              : translate('record.thisRecordHasNeverBeen')
        }
        actions={
          <>
            <Button size="small" icon="check" disabled={busy} full={narrow} onClick={onMarkChecked}>
              {translate(narrow ? 'record.stillCorrectMarkAsChecked' : 'record.itIsStillCorrectMark')}
            </Button>
            <Button size="small" variant="secondary" href={editPath} full={narrow}>
              {translate(narrow ? 'record.edit' : 'record.editThisRecord')}
            </Button>
          </>
        }
      >
        {narrow
          ? date !== undefined
            ? translate('record.lastVerifiedMayBe', { date })
            : translate('record.mayBeOutOfDate')
          : date !== undefined
            ? translate('record.lastVerifiedReview', { date, every })
            : translate('record.shouldBeReviewed', { every })}
      </Notice>,
    );
  }
  if (record.problems.length > 0) {
    notices.push(
      <Notice key="problems" state="urgent" icon="warning" title={translate('record.thisRecordHasProblems')}>
        <ul style={{ margin: '0 0 6px', paddingInlineStart: 20 }}>
          {record.problems.map((problem, i) => (
            <li key={i}>{problem}</li>
          ))}
        </ul>
        {translate('record.stillShownInFull')}
      </Notice>,
    );
  }

  const body = (
    <section aria-labelledby="record-body" style={{ display: 'flex', flexDirection: 'column', gap: 10 }}>
      <SectionHeading id="record-body" title={translate('record.inPlainWords')} />
      <RecordBodyView body={record.body} lang={lang} />
      {record.type === 'procedure' && !replaced && (
        <div style={{ marginTop: 6 }}>
          <Button icon="steps" href={`/procedures/${encodeURIComponent(record.id)}`}>
            {translate('record.followTheseStepsOneAt')}
          </Button>
        </div>
      )}
    </section>
  );
  const pictures = (
    <PicturesSection record={{ id: record.id, sha256: record.sha256, title: record.title }} editable={!replaced} onChanged={onChanged} />
  );
  const otherFields = level !== 'guided' ? <OtherFields record={record} /> : null;
  const related =
    links.length > 0 ? (
      <section aria-labelledby="record-related" style={{ display: 'flex', flexDirection: 'column', gap: 12 }}>
        <SectionHeading id="record-related" title={translate('record.relatedRecords')} />
        <RelatedRecords links={links} />
      </section>
    ) : null;
  const history = <RecordHistory record={record} changes={changes} />;
  const editButton = replaced ? null : (
    <Button full icon="pencil" href={editPath}>
      {translate('record.editThisRecord')}
    </Button>
  );
  const banner = (
    <WhereYouAreBanner title={translate('record.youAreReading', { title: record.title })} text={translate('record.readingItChangesNothing')} />
  );

  if (wide) {
    return (
      <div style={{ display: 'flex', flexDirection: 'column', gap: 28 }}>
        {banner}
        <div style={{ display: 'flex', gap: 48, alignItems: 'flex-start' }}>
          <div style={{ flex: 1, minWidth: 0, display: 'flex', flexDirection: 'column', gap: 28 }}>
            {head}
            {notices}
            {body}
            {pictures}
            {otherFields}
            {related}
            {history}
          </div>
          <aside aria-label={translate('record.aboutThisRecord')} style={{ width: 340, flexShrink: 0, display: 'flex', flexDirection: 'column', gap: 20 }}>
            <AsOfForm record={record} today={today} />
            <RecordFacts record={record} />
            {editButton}
          </aside>
        </div>
      </div>
    );
  }
  return (
    <div style={{ display: 'flex', flexDirection: 'column', gap: 22 }}>
      {banner}
      {head}
      {notices}
      {body}
      {pictures}
      {otherFields}
      <RecordFacts record={record} compact />
      {asOfOpen ? (
        <AsOfForm record={record} today={today} onDone={() => setAsOfOpen(false)} />
      ) : (
        <Button variant="secondary" full onClick={() => setAsOfOpen(true)}>
          {translate('record.viewAsOfADate2')}
        </Button>
      )}
      {editButton}
      {related}
      {history}
    </div>
  );
}
