// The list of procedures with their progress; those with a run come first.
import { useEffect, useState } from 'react';
import Alert from '@mui/material/Alert';
import { useTheme } from '@mui/material/styles';
import { backend, FlashNotice } from '../api/backend';
import { Badge } from '../components/Badge';
import { ListCard, Pill, RowDetail, RowLink, RowTitle } from '../components/cards';
import { formatFuzzyDate, localDateText } from '../components/format';
import { PageHeading } from '../components/headings';
import { Loading, SavedNotice } from '../components/notices';
import { WhereYouAreBanner } from '../shell/help';
import { useLevel } from '../theme/theme';
import { formatLocale, translate } from '../words/words';
import { doneSteps, durationWords, kindName, type ProcedureSummary } from './procedures/wordings';

/** The received order (by title) with the procedures that have a run moved first. */
export function orderProcedures(list: ProcedureSummary[]): ProcedureSummary[] {
  return [...list.filter((p) => p.run), ...list.filter((p) => !p.run)];
}

/** Step count, duration and kind, joined by middle dots. */
export function procedureDetail(p: ProcedureSummary): string {
  const parts = [translate('procedures.steps', { count: p.steps }), durationWords(p.estimatedMinutes), p.kind ? kindName(p.kind) : undefined];
  return parts.filter((part): part is string => !!part).join(' · ');
}

export function ProceduresScreen() {
  const theme = useTheme();
  const level = useLevel();
  const [flash] = useState(() => FlashNotice.take());
  const [list, setList] = useState<ProcedureSummary[] | null>(null);
  const [failed, setFailed] = useState(false);

  useEffect(() => {
    let live = true;
    backend.procedures().then(
      (answer: unknown) => live && setList(Array.isArray(answer) ? orderProcedures(answer as ProcedureSummary[]) : []),
      () => live && setFailed(true),
    );
    return () => {
      live = false;
    };
  }, []);

  if (failed) return <Alert severity="error">{translate('procedures.theListCouldNotBe')}</Alert>;
  if (list === null) return <Loading />;

  const word = translate(level === 'standard' ? 'format.procedures' : 'procedures.stepsToFollow');
  const day = (time: string) => formatFuzzyDate(localDateText(time));
  return (
    <div style={{ display: 'flex', flexDirection: 'column', gap: 24 }}>
      <WhereYouAreBanner
        title={translate('procedures.thisIsTheList', { name: word.toLocaleLowerCase(formatLocale()) })}
        text={translate('procedures.eachOne')}
      />
      <PageHeading title={word} lead={translate('procedures.oneStepAtATime')} />
      {flash !== undefined && <SavedNotice>{flash}</SavedNotice>}
      {list.length === 0 ? (
        <p style={{ margin: 0, fontSize: theme.ct.fs, color: theme.palette.text.secondary }}>{translate('procedures.thereAreNoProceduresYet')}</p>
      ) : (
        <ListCard>
          {list.map((p, i) => {
            const finished = !p.run && p.last?.finished ? p.last.finished : null;
            const line = p.destructive || p.run || finished;
            return (
              <RowLink
                key={p.id}
                href={`/procedures/${encodeURIComponent(p.id)}`}
                last={i === list.length - 1}
                aside={p.run ? <Pill>{translate('procedures.doneOf', { done: doneSteps(p.run).length, count: p.steps })}</Pill> : undefined}
              >
                <RowTitle>{p.title}</RowTitle>
                <RowDetail>{procedureDetail(p)}</RowDetail>
                {line && (
                  <span data-procedure-state style={{ display: 'flex', flexWrap: 'wrap', gap: 10, alignItems: 'center' }}>
                    {p.destructive && <Badge kind="urgent">{translate('procedures.hasACarefulStep')}</Badge>}
                    {p.run ? (
                      <RowDetail>{translate('procedures.inProgress', { date: day(p.run.started) })}</RowDetail>
                    ) : finished ? (
                      <RowDetail>{translate('procedures.lastFinished', { date: day(finished) })}</RowDetail>
                    ) : null}
                  </span>
                )}
              </RowLink>
            );
          })}
        </ListCard>
      )}
    </div>
  );
}
