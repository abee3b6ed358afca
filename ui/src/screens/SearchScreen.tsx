// Search by words, or browse one area, with filters by statement and state. At Guided the
// screen is "Ask my memory": no filters, and the personal areas first.
import { Fragment, useEffect, useRef, useState, type FormEvent } from 'react';
import Alert from '@mui/material/Alert';
import { styled, useTheme } from '@mui/material/styles';
import { backend, FlashNotice } from '../api/backend';
import { Badge, BadgeRow } from '../components/Badge';
import { Button } from '../components/Button';
import { ChoiceChips } from '../components/ChoiceChips';
import { formatShortDate, formatSpan } from '../components/format';
import { MetaItem, PageHeading } from '../components/headings';
import { Icon } from '../components/Icon';
import { areaName, searchTextToEnglish } from '../components/names';
import { SavedNotice } from '../components/notices';
import { WhereYouAreBanner } from '../shell/help';
import { followLink, navigate, useLocation } from '../shell/navigation';
import { ROOMY, WIDE, useWidthAtLeast } from '../shell/width';
import { useLevel } from '../theme/theme';
import { RichWords } from '../words/RichWords';
import { translate } from '../words/words';
import { RecordBadges } from '../records/badges';
import { text, type RecordView } from '../records/views';
import { closeSummary, MarkedText, personalFirst, searchExcerpt, splitMatches, stateClass } from './search/searchParts';
import { recordContent } from '../components/recordContent';

interface ProcedureCount {
  id: string;
  steps: number;
}

function searchPath(q: string | null, area: string | null): string {
  const query = new URLSearchParams();
  if (q) query.set('q', q);
  if (area) query.set('area', area);
  const tail = query.toString();
  return tail ? `/search?${tail}` : '/search';
}

export function SearchScreen() {
  const theme = useTheme();
  const ct = theme.ct;
  const level = useLevel();
  const guided = level === 'guided';
  const roomy = useWidthAtLeast(ROOMY);
  const wide = useWidthAtLeast(WIDE);
  const { query } = useLocation();
  const q = query.get('q');
  const area = query.get('area');
  const [typed, setTyped] = useState(q ?? '');
  const [kind, setKind] = useState('all');
  const [state, setState] = useState('all');
  const [everything, setEverything] = useState<RecordView[]>([]);
  const [steps, setSteps] = useState<Record<string, number>>({});
  // None until the first answer for the current words or area; later answers replace the last.
  const [results, setResults] = useState<RecordView[] | null>(null);
  const [error, setError] = useState(false);
  const [flash, setFlash] = useState<string | null>(null);
  const input = useRef<HTMLInputElement>(null);

  useEffect(() => {
    const waiting = FlashNotice.take();
    if (waiting !== undefined) setFlash(waiting);
    input.current?.focus();
    backend.records({ includeHistory: true }).then(
      (list: unknown) => Array.isArray(list) && setEverything(list as RecordView[]),
      () => {},
    );
    backend.procedures().then(
      (list: unknown) => {
        if (!Array.isArray(list)) return;
        setSteps(Object.fromEntries((list as ProcedureCount[]).map((p) => [p.id, p.steps])));
      },
      () => {},
    );
  }, []);

  useEffect(() => setTyped(q ?? ''), [q]);

  useEffect(() => {
    let live = true;
    const call = q
      ? backend.search(searchTextToEnglish(q), true)
      : area
        ? backend.records({ area, includeHistory: true })
        : null;
    if (call === null) {
      setResults(null);
      setError(false);
      return;
    }
    call.then(
      (list: unknown) => {
        if (!live) return;
        setError(false);
        setResults(Array.isArray(list) ? (list as RecordView[]) : []);
      },
      () => live && setError(true),
    );
    return () => {
      live = false;
    };
  }, [q, area]);

  const submit = (event: FormEvent) => {
    event.preventDefault();
    navigate(searchPath(typed.trim() || null, area), true);
  };

  const filtered = (results ?? []).filter(
    (r) =>
      (!area || r.area === area) &&
      (kind === 'all' || r.statement === kind) &&
      (state === 'all' || stateClass(r) === state),
  );
  const shown = guided ? personalFirst(filtered) : filtered;
  const { all, some } = splitMatches(shown);
  const summary = closeSummary(shown);
  const titles = Object.fromEntries(everything.map((r) => [r.id, r.title]));
  const areas = [...new Set(everything.map((r) => r.area))].sort((a, b) => areaName(a).localeCompare(areaName(b)));
  const active = Boolean(q || area);
  const countText = !active || results === null
    ? null
    : shown.length === 0
      ? translate('search.noRecordsMatch')
      : all.length === 0
        ? translate('search.noRecordHasEveryWord', { query: q ?? '' })
        : q
          ? translate('search.recordsMatch', { count: all.length, query: q })
          : translate('search.recordsIn', { count: shown.length, area: areaName(area!) });
  const height = ct.level === 'standard' ? 68 : ct.big;
  const card = (record: RecordView) => (
    <ResultCard key={`${record.id}-${record.source}`} record={record} q={q ?? ''} steps={steps} titles={titles} />
  );

  return (
    <div style={{ display: 'flex', flexDirection: 'column', gap: wide ? 36 : 22 }}>
      <WhereYouAreBanner title={translate('search.thisIsWhereYouAsk')} text={translate('search.typeANameAPlace')} />
      <div style={{ display: 'flex', gap: 20, alignItems: 'flex-start', justifyContent: 'space-between', flexWrap: 'wrap' }}>
        <PageHeading
          title={translate(guided ? 'shell.askMyMemory' : 'shell.search')}
          lead={<span style={{ fontSize: ct.fs }}>{translate(guided ? 'search.typeANameAPlace2' : 'search.searchByAWordA')}</span>}
        />
        {!guided && (
          <Button variant="secondary" icon="plus" href="/new">
            {translate('shell.newRecord')}
          </Button>
        )}
      </div>
      <form role="search" onSubmit={submit} style={{ display: 'flex', flexDirection: roomy ? 'row' : 'column', gap: 12 }}>
        <label
          style={{
            flex: 1,
            display: 'flex',
            alignItems: 'center',
            gap: 12,
            height,
            padding: '0 20px',
            border: `2px solid ${theme.palette.primary.main}`,
            borderRadius: 10,
            background: theme.palette.background.paper,
          }}
        >
          <Icon name="search" size={24} colour={theme.palette.text.tertiary} />
          <span style={VISUALLY_HIDDEN}>{translate('search.searchYourRecords')}</span>
          <input
            ref={input}
            type="search"
            value={typed}
            onChange={(event) => setTyped(event.target.value)}
            style={{
              flex: 1,
              border: 'none',
              outline: 'none',
              background: 'transparent',
              color: 'inherit',
              fontFamily: 'inherit',
              fontSize: ct.level === 'standard' ? 22 : ct.fs + 2,
              minWidth: 0,
            }}
          />
        </label>
        <Button type="submit" full={!roomy} style={{ minHeight: height, paddingInline: 36, fontSize: 18 }}>
          {translate('shell.search')}
        </Button>
      </form>
      {!guided && (
        <div
          style={{
            display: 'flex',
            flexWrap: 'wrap',
            gap: '20px 40px',
            padding: 20,
            background: theme.palette.surface.sunken,
            border: `1px solid ${theme.palette.divider}`,
            borderRadius: ct.rc,
          }}
        >
          <ChoiceChips
            label={translate('search.area')}
            value={area ?? ''}
            options={[
              { value: '', label: translate('search.allAreas') },
              ...areas.map((a) => ({ value: a, label: areaName(a) })),
            ]}
            onChange={(chosen) => navigate(searchPath(q, chosen || null), true)}
          />
          <ChoiceChips
            label={translate('search.type')}
            value={kind}
            options={[
              { value: 'all', label: translate('search.all') },
              { value: 'fact', label: translate('format.fact') },
              { value: 'decision', label: translate('format.decisionWish') },
              { value: 'historical', label: translate('format.historical') },
            ]}
            onChange={setKind}
          />
          <ChoiceChips
            label={translate('search.state')}
            value={state}
            options={[
              { value: 'all', label: translate('search.all') },
              { value: 'current', label: translate('badges.current') },
              { value: 'stale', label: translate('search.needsChecking') },
              { value: 'superseded', label: translate('badges.replaced') },
            ]}
            onChange={setState}
          />
        </div>
      )}
      {flash !== null && <SavedNotice>{flash}</SavedNotice>}
      {error && <Alert severity="error">{translate('search.theSearchDidNotWork')}</Alert>}
      {countText !== null && (
        <p role="status" aria-live="polite" style={{ margin: 0, display: 'flex', flexWrap: 'wrap', gap: 10, alignItems: 'baseline' }}>
          <span style={{ fontSize: ct.fs, fontWeight: 600 }}>{countText}</span>
          <span style={{ fontSize: ct.small, color: theme.palette.text.tertiary }}>{translate('search.bestMatchFirstNothingIs')}</span>
        </p>
      )}
      {summary.length > 0 && (
        <p data-close-summary style={{ margin: 0, fontSize: ct.fs, color: theme.palette.text.secondary }}>
          {summary.map((s, i) => (
            <Fragment key={s.typed}>
              {i > 0 && ' '}
              {translate('search.closeMatchesFor', { typed: s.typed })}{' '}
              {s.found.map((word, j) => (
                <Fragment key={word}>
                  {j > 0 && ', '}
                  <strong>{word}</strong>
                </Fragment>
              ))}
              .
            </Fragment>
          ))}
        </p>
      )}
      {all.length > 0 && <div style={{ display: 'flex', flexDirection: 'column', gap: 16 }}>{all.map(card)}</div>}
      {some.length > 0 && (
        <section aria-labelledby="search-some" style={{ display: 'flex', flexDirection: 'column', gap: 16 }}>
          <div style={{ display: 'flex', alignItems: 'baseline', gap: 10 }}>
            <h2 id="search-some" style={{ margin: 0, fontSize: ct.fs, fontWeight: 600 }}>
              {translate('search.matchingSomeOfYourWords')}
            </h2>
            <span style={{ fontSize: ct.small, color: theme.palette.text.tertiary }}>
              {translate('timeline.records', { count: some.length })}
            </span>
          </div>
          {some.map(card)}
        </section>
      )}
    </div>
  );
}

const VISUALLY_HIDDEN = {
  position: 'absolute',
  width: 1,
  height: 1,
  overflow: 'hidden',
  clip: 'rect(0 0 0 0)',
  whiteSpace: 'nowrap',
} as const;

const CardLink = styled('a')({
  textDecoration: 'none',
  color: 'inherit',
  '&:hover [data-result-title]': { textDecoration: 'underline' },
});

interface ResultCardProps {
  record: RecordView;
  q: string;
  steps: Record<string, number>;
  titles: Record<string, string>;
}

export function ResultCard({ record, q, steps, titles }: ResultCardProps) {
  const theme = useTheme();
  const ct = theme.ct;
  const p = theme.palette;
  const roomy = useWidthAtLeast(ROOMY);
  const cls = stateClass(record);
  const procedure = record.type === 'procedure';
  const href =
    procedure && cls !== 'superseded'
      ? `/procedures/${encodeURIComponent(record.id)}`
      : `/records/${encodeURIComponent(record.id)}`;
  const close = record.found?.close ?? [];
  const highlight = [q, ...close.map((c) => c.found)].filter(Boolean).join(' ');
  const lastVerified = text(record.meta.last_verified);
  const newer = text(record.meta.superseded_by);
  const until = text(record.meta.valid_until);
  const count = steps[record.id];
  const excerpt = record.body ? searchExcerpt(record.body, highlight, 200) : '';
  return (
    <CardLink
      href={href}
      onClick={(event) => followLink(event, href)}
      style={{
        display: 'flex',
        flexDirection: 'column',
        gap: 10,
        padding: roomy ? '20px 24px' : '16px 18px',
        borderRadius: ct.rc,
        background: cls === 'superseded' ? p.surface.sunken : p.background.paper,
        border: cls === 'stale' ? `${ct.bw}px dashed ${p.border.strong}` : `${ct.bw}px solid ${p.divider}`,
      }}
    >
      <span
        data-result-title
        {...recordContent}
        style={{
          fontFamily: theme.typography.h2.fontFamily,
          fontWeight: 600,
          fontSize: ct.level === 'standard' ? 20 : ct.h3 + 2,
          lineHeight: 1.25,
          color: cls === 'superseded' ? p.text.secondary : undefined,
        }}
      >
        {record.title}
      </span>
      <BadgeRow>
        <RecordBadges record={record} day={record.asOf} />
        {procedure && (
          <Badge kind="neutral" icon="steps">
            {count ? translate('search.procedureSteps', { count }) : translate('format.procedure')}
          </Badge>
        )}
      </BadgeRow>
      <div style={{ display: 'flex', flexWrap: 'wrap', gap: 16 }}>
        <MetaItem icon="folder">{areaName(record.area)}</MetaItem>
        <MetaItem icon="check">
          {lastVerified === undefined
            ? translate('search.neverChecked')
            : record.status.stale
              ? translate('search.checkedAgo', { since: formatSpan(lastVerified, record.asOf) })
              : translate('search.checkedOn', { date: formatShortDate(lastVerified) })}
        </MetaItem>
      </div>
      {excerpt !== '' && (
        <p data-excerpt {...recordContent} style={{ margin: 0, fontSize: ct.fs, lineHeight: 1.5, color: p.text.secondary, maxWidth: 760 }}>
          {q ? <MarkedText text={excerpt} words={highlight} /> : excerpt}
        </p>
      )}
      {close.length > 0 && (
        <span style={{ fontSize: ct.small, color: p.text.tertiary }}>
          {translate('search.closeMatch')}{' '}
          {close.map((c, i) => (
            <Fragment key={`${c.typed}-${c.found}`}>
              {i > 0 && ', '}
              <RichWords k="search.foundFor" values={{ found: c.found, typed: c.typed }} />
            </Fragment>
          ))}
        </span>
      )}
      {newer !== undefined && (
        <span style={{ display: 'flex', alignItems: 'center', gap: 8, fontSize: ct.small, color: p.text.secondary }}>
          <Icon name="arrowRight" size={16} />
          <span>
            {'Replaced'}
            {until !== undefined && ` in ${until.slice(0, 4)}`}
            {' by '}
            <strong>{titles[newer] ?? translate('search.aNewerRecord')}</strong>
          </span>
        </span>
      )}
    </CardLink>
  );
}
