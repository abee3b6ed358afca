// One procedure, one step at a time: ticks, careful steps, finishing and starting over, in the
// layout of the support level (Guided, Simple, Standard narrow and wide).
import { useEffect, useState, type ReactNode } from 'react';
import Alert from '@mui/material/Alert';
import { useTheme } from '@mui/material/styles';
import { backend, FlashNotice } from '../api/backend';
import { FailureError } from '../api/errors';
import { Button } from '../components/Button';
import { Card } from '../components/cards';
import { BigCheckbox } from '../components/fields';
import { Eyebrow } from '../components/headings';
import { Icon } from '../components/Icon';
import { Notice } from '../components/Notice';
import { Loading, SavedNotice } from '../components/notices';
import { TextLink } from '../components/TextLink';
import { RecordBodyView } from '../records/RecordBodyView';
import { WhereYouAreBanner } from '../shell/help';
import { navigate } from '../shell/navigation';
import { ROOMY, useWidthAtLeast, WIDE } from '../shell/width';
import { useLevel } from '../theme/theme';
import { RichWords } from '../words/RichWords';
import { translate } from '../words/words';
import { StepList, StepProgressBar } from './procedures/runnerParts';
import {
  capitalise,
  doneDayWords,
  doneDaysWords,
  doneSteps,
  durationWords,
  stepRangeWords,
  type ProcedureDetail,
} from './procedures/wordings';

export interface ProcedureRunnerProps {
  id: string;
}

/** A new id starts the runner afresh. */
export function ProcedureRunner({ id }: ProcedureRunnerProps) {
  return <Runner key={id} id={id} />;
}

/** The ticked steps of the procedure's own steps, by number. */
function doneMap(detail: ProcedureDetail): Map<number, string> {
  const total = detail.steps.length;
  return new Map(doneSteps(detail.run).filter((d) => d.number >= 1 && d.number <= total).map((d) => [d.number, d.time]));
}

/** The first step not done, else the last step; at least 1. */
export function firstOpenStep(detail: ProcedureDetail): number {
  const done = doneMap(detail);
  const open = detail.steps.find((s) => !done.has(s.number));
  return Math.max(1, open ? open.number : detail.steps.length);
}

/** After a tick: the first open step after this one, else the first open step anywhere, else none. */
export function nextOpenStep(detail: ProcedureDetail, after: number): number | null {
  const done = doneMap(detail);
  const open = detail.steps.map((s) => s.number).filter((n) => !done.has(n));
  return open.find((n) => n > after) ?? open[0] ?? null;
}

const recordHref = (id: string) => `/records/${encodeURIComponent(id)}`;

function Runner({ id }: ProcedureRunnerProps) {
  const theme = useTheme();
  const ct = theme.ct;
  const level = useLevel();
  const wide = useWidthAtLeast(WIDE);
  const roomy = useWidthAtLeast(ROOMY);
  const [detail, setDetail] = useState<ProcedureDetail | null>(null);
  const [missing, setMissing] = useState(false);
  const [current, setCurrentStep] = useState(1);
  const [confirmed, setConfirmed] = useState(false);
  const [busy, setBusy] = useState(false);
  const [saved, setSaved] = useState<string | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [continued, setContinued] = useState(false);
  const [asking, setAsking] = useState(false);
  const [listOpen, setListOpen] = useState(false);
  const [detailsOpen, setDetailsOpen] = useState(false);

  useEffect(() => {
    let live = true;
    backend.procedure(id).then(
      (answer: ProcedureDetail) => {
        if (!live) return;
        setDetail(answer);
        setCurrentStep(firstOpenStep(answer));
      },
      () => live && setMissing(true),
    );
    return () => {
      live = false;
    };
  }, [id]);

  if (missing) {
    return (
      <Alert severity="info">
        {translate('runner.noSuchProcedure')} <TextLink href="/procedures">{translate('runner.allProcedures')}</TextLink>
      </Alert>
    );
  }
  if (detail === null) return <Loading />;

  if (detail.steps.length === 0) {
    return (
      <div style={{ display: 'flex', flexDirection: 'column', gap: 24 }}>
        <h1 style={{ margin: 0, fontFamily: theme.typography.h1.fontFamily, fontWeight: 600, fontSize: ct.h1 }}>{detail.title}</h1>
        <Notice title={translate('runner.thisProcedureHasNoNumbered')}>
          {translate('runner.noNumberedList')} <TextLink href={recordHref(detail.id)}>{translate('runner.readItAsARecord')}</TextLink>.
        </Notice>
      </div>
    );
  }

  // ---- state derived from the detail ----
  const steps = detail.steps;
  const total = steps.length;
  const done = doneMap(detail);
  const step = steps[current - 1] ?? steps[0]!;
  const stepDone = done.has(step.number);
  const isLast = step.number === total;
  const allDone = steps.every((s) => done.has(s.number));
  const careful = step.destructive && !stepDone;
  const hasRun = detail.run !== null;
  const welcomeBack = !continued && hasRun && done.size > 0 && !allDone;
  const doneNumbers = [...done.keys()];
  const doneTimes = [...done.values()];
  const guided = level === 'guided';
  const standard = level === 'standard';

  const go = (n: number) => {
    setCurrentStep(n);
    setConfirmed(false);
  };

  const run = async (call: () => Promise<ProcedureDetail>, after: (fresh: ProcedureDetail) => void) => {
    setBusy(true);
    setError(null);
    try {
      const fresh = await call();
      setDetail(fresh);
      after(fresh);
    } catch (e) {
      setError(e instanceof FailureError ? e.message : translate('runner.itCouldNotBeSaved'));
    } finally {
      setBusy(false);
    }
  };

  const tickDone = () =>
    run(
      () => backend.tick(detail.id, step.number, true, step.destructive && confirmed),
      (fresh) => {
        setContinued(true);
        const next = nextOpenStep(fresh, step.number);
        if (next === null) {
          setSaved(translate('runner.savedAllStepsAreDone'));
          setConfirmed(false);
        } else {
          go(next);
          setSaved(translate('runner.savedOnStep', { step: next, total: fresh.steps.length }));
        }
      },
    );
  const tickNotDone = () =>
    run(
      () => backend.tick(detail.id, step.number, false, false),
      () => setSaved(translate('runner.savedNotDone', { step: step.number })),
    );
  const finish = () =>
    run(
      () => backend.finishRun(detail.id),
      (fresh) => {
        FlashNotice.set(translate('runner.finished', { title: fresh.title }));
        navigate('/procedures');
      },
    );
  const startOver = () =>
    run(
      () => backend.restartRun(detail.id),
      () => {
        setSaved(translate('runner.startedOverWhatYouDid'));
        go(1);
        setAsking(false);
        setContinued(true);
      },
    );
  const pause = () => {
    FlashNotice.set(translate('runner.progressSaved', { title: detail.title, step: step.number }));
    navigate('/procedures');
  };

  // ---- the parts ----
  const progressHead = (
    <div style={{ display: 'flex', flexDirection: 'column', gap: 10 }}>
      <Eyebrow>{translate('runner.stepOf', { step: step.number, total })}</Eyebrow>
      {!guided && <StepProgressBar total={total} done={done} current={step.number} />}
      {!guided && wide && (
        <span style={{ fontSize: ct.small, color: theme.palette.text.tertiary }}>
          {translate('runner.stepsDoneSaved', { done: done.size, count: total })}
        </span>
      )}
    </div>
  );
  const titleSize = standard ? (wide ? 28 : 22) : ct.h1;
  const stepView = (
    <>
      <h2 style={{ margin: 0, fontFamily: theme.typography.h2.fontFamily, fontWeight: 600, fontSize: titleSize, lineHeight: 1.25 }}>
        {step.title}
      </h2>
      {step.details !== '' && <RecordBodyView body={step.details} />}
    </>
  );
  const doneNotice = stepDone && (
    <Notice state="current" icon="checkCircle" title={translate('runner.youDidThisStep', { when: doneDayWords(done.get(step.number)!) })}>
      {translate('runner.youDoNotNeedTo')}
    </Notice>
  );
  const box = (label: string) => <BigCheckbox checked={confirmed} onChange={setConfirmed} label={label} />;
  const carefulNotice =
    careful &&
    (guided ? (
      <div
        data-pause-panel
        style={{
          display: 'flex',
          flexDirection: 'column',
          gap: 16,
          padding: '24px 30px',
          borderRadius: ct.rc,
          color: theme.palette.state.urgent.fg,
          background: theme.palette.state.urgent.bg,
          border: `${ct.bw}px solid ${theme.palette.state.urgent.border}`,
        }}
      >
        <div style={{ display: 'flex', gap: 14, alignItems: 'center' }}>
          <Icon name="pause" size={34} stroke={2.2} />
          <span style={{ fontSize: ct.h3, fontWeight: 700 }}>{translate('level.pleaseStopForAMoment')}</span>
        </div>
        <p style={{ margin: 0, fontSize: ct.fs }}>
          <RichWords k="runner.needsCare" />
        </p>
        {box(translate('runner.yesIHaveReadThis'))}
      </div>
    ) : (
      <Notice state="urgent" icon="warning" title={translate('runner.carefulBeSureBeforeDoing')}>
        <div style={{ display: 'flex', flexDirection: 'column', gap: 12 }}>
          <span>{translate('runner.itMayNotBePossible')}</span>
          {box(translate('runner.iUnderstandIWantTo'))}
        </div>
      </Notice>
    ));
  const nextStep = steps[step.number];
  const nextCareful = standard && !step.destructive && !stepDone && nextStep?.destructive && (
    <Notice state="urgent" icon="warning" title={translate(wide ? 'runner.theNextStepIsA' : 'runner.nextStepIsACareful')}>
      {translate('runner.nextNeedsCare', { step: nextStep.number })}
    </Notice>
  );
  const errorAlert = error !== null && (
    <Alert severity="error" role="alert">
      {error}
    </Alert>
  );
  const wideStandard = standard && wide;
  const mainButton = stepDone ? (
    <Button variant="secondary" disabled={busy} full={!wide} onClick={() => void tickNotDone()}>
      {translate('runner.markAsNotDone')}
    </Button>
  ) : (
    <Button
      iconEnd={guided ? undefined : 'arrowRight'}
      disabled={busy || (careful && !confirmed)}
      size={standard ? 'normal' : 'big'}
      full={!wideStandard}
      onClick={() => void tickDone()}
    >
      {translate(
        guided && careful
          ? 'runner.yesGoOnToThe'
          : standard
            ? isLast
              ? 'runner.iDidThisLastStep'
              : 'runner.iDidThisNextStep'
            : isLast
              ? 'runner.lastStepDone'
              : 'runner.nextStep',
      )}
    </Button>
  );
  const backButton = step.number >= 2 && (
    <Button
      variant="secondary"
      icon="arrowLeft"
      disabled={busy}
      size={guided ? 'big' : 'normal'}
      full={guided || !wide}
      onClick={() => go(step.number - 1)}
    >
      {guided && careful
        ? translate('level.noWaitTakeMeBack')
        : standard
          ? translate('runner.backToStep', { step: step.number - 1 })
          : translate('runner.goBackOneStep')}
    </Button>
  );
  const goToButton = stepDone && !isLast && (
    <Button variant="secondary" iconEnd="arrowRight" full={!wide} onClick={() => go(step.number + 1)}>
      {translate('runner.goToStep', { step: step.number + 1 })}
    </Button>
  );
  const tickHint = !guided && careful && !confirmed && (
    <p style={{ margin: 0, fontSize: ct.small, color: theme.palette.text.secondary }}>{translate('runner.tickTheBoxAboveTo')}</p>
  );
  const savedNotice = saved !== null && <SavedNotice>{saved}</SavedNotice>;
  const pauseButton = (
    <Button variant="text" full={standard && !wide} onClick={pause}>
      {translate('runner.pauseComeBackLater')}
    </Button>
  );

  const allDoneCard = allDone && (
    <Card data-all-done style={{ padding: roomy ? 32 : 20, display: 'flex', flexDirection: 'column', gap: 16 }}>
      <StepProgressBar total={total} done={done} />
      <h2 style={{ margin: 0, fontFamily: theme.typography.h2.fontFamily, fontWeight: 600, fontSize: ct.h2 }}>
        {translate('runner.allDone', { count: total })}
      </h2>
      <p style={{ margin: 0, fontSize: ct.fs }}>{translate('runner.checkTheResultOnceMore')}</p>
      {errorAlert}
      <div style={{ display: 'flex', flexWrap: 'wrap', gap: 12 }}>
        <Button icon="check" size={standard ? 'normal' : 'big'} disabled={busy} onClick={() => void finish()}>
          {translate('runner.markAsFinished')}
        </Button>
        <Button variant="secondary" onClick={() => go(total)}>
          {translate('runner.lookAtTheLastStep')}
        </Button>
      </div>
      {/* The last tick's confirmation: the step view it would stand in is replaced by this card. */}
      {savedNotice}
    </Card>
  );

  const procedureNotices = (
    <>
      {detail.superseded && (
        <Notice state="superseded" icon="layers" title={translate('runner.thisProcedureWasReplacedBy')}>
          {translate('runner.keptAsHistory')} <TextLink href={recordHref(detail.id)}>{translate('runner.openTheRecord')}</TextLink>{' '}
          {translate('runner.toFindTheNewer')}
        </Notice>
      )}
      {detail.changedSinceStart && (
        <Notice state="stale" icon="warning" title={translate('runner.theseStepsWereChangedAfter')}>
          {translate('runner.ticksKeptByNumber')}
        </Notice>
      )}
    </>
  );

  const question = asking && (
    <Notice
      icon="restart"
      title={translate('runner.startOverFromStep1')}
      actions={
        <>
          <Button size="small" disabled={busy} onClick={() => void startOver()}>
            {translate('runner.yesStartOver')}
          </Button>
          <Button size="small" variant="secondary" onClick={() => setAsking(false)}>
            {translate('runner.noKeepMyPlace')}
          </Button>
        </>
      }
    >
      {translate('runner.ticksSetAside')}
    </Notice>
  );

  const rangeText = stepRangeWords(doneNumbers, false);
  const daysText = doneDaysWords(doneTimes);
  const stepList = <StepList steps={steps} done={done} current={step.number} onPick={go} />;
  const column = (children: ReactNode, gap = 20) => <div style={{ display: 'flex', flexDirection: 'column', gap }}>{children}</div>;

  // ---- Guided ----
  if (guided) {
    return column(
      <>
        <WhereYouAreBanner
          title={translate('runner.following', { title: detail.title })}
          text={<RichWords k="runner.followingWhere" values={{ step: step.number, total }} />}
        />
        {done.size > 0 && (
          <Notice
            state="current"
            icon="checkCircle"
            title={translate('runner.stepsAreDone', { count: done.size, steps: capitalise(stepRangeWords(doneNumbers, true)) })}
          >
            {translate('runner.youDidThem', { count: done.size, days: daysText })}
          </Notice>
        )}
        {procedureNotices}
        {allDoneCard}
        {!allDone && (
          <>
            {progressHead}
            {stepView}
            {doneNotice}
            {carefulNotice}
            {errorAlert}
            {column(
              <>
                {mainButton}
                {backButton}
                {goToButton}
              </>,
              14,
            )}
            {savedNotice}
          </>
        )}
      </>,
      28,
    );
  }

  // ---- Simple ----
  if (!standard) {
    return column(
      <>
        {procedureNotices}
        {welcomeBack && (
          <Notice
            state="past"
            icon="history"
            title={translate('runner.welcomeBack', { steps: rangeText, days: daysText })}
            actions={
              <Button size="small" onClick={() => setContinued(true)}>
                {translate('runner.continueAt', { step: step.number })}
              </Button>
            }
          >
            {translate('runner.yourPlaceWasSaved')}
          </Notice>
        )}
        {question}
        {allDoneCard}
        {!allDone && (
          <>
            {progressHead}
            {stepView}
            {doneNotice}
            {carefulNotice}
            {errorAlert}
            {mainButton}
            {tickHint}
            <div style={{ display: 'flex', flexWrap: 'wrap', gap: 12 }}>
              {backButton}
              {goToButton}
              <Button variant="text" onClick={() => setListOpen(!listOpen)}>
                {listOpen ? translate('runner.hideTheSteps') : translate('runner.showAll', { count: total })}
              </Button>
              <Button variant="text" onClick={() => setDetailsOpen(!detailsOpen)}>
                {translate(detailsOpen ? 'runner.hideDetails' : 'runner.showDetails')}
              </Button>
            </div>
            {listOpen && stepList}
            {detailsOpen && (
              <Card data-details style={{ padding: 22, display: 'flex', flexDirection: 'column', gap: 14, alignItems: 'flex-start' }}>
                <span style={{ fontSize: ct.fs }}>
                  <strong>{detail.title}</strong>
                  {' · '}
                  {translate('procedures.steps', { count: total })}
                  {durationWords(detail.estimatedMinutes) !== undefined && ` · ${durationWords(detail.estimatedMinutes)}`}
                </span>
                <TextLink href={recordHref(detail.id)}>{translate('runner.readTheWholeProcedureAs')}</TextLink>
                {hasRun && !asking && (
                  <Button variant="quiet" onClick={() => setAsking(true)}>
                    {translate('runner.startThisProcedureOver')}
                  </Button>
                )}
                {pauseButton}
              </Card>
            )}
            {savedNotice}
          </>
        )}
      </>,
    );
  }

  // ---- Standard ----
  const duration = durationWords(detail.estimatedMinutes);
  const head = (
    <div style={{ display: 'flex', flexDirection: 'column', gap: 12 }}>
      <Eyebrow>{translate('search.procedureSteps', { count: total })}</Eyebrow>
      <h1
        style={{
          margin: 0,
          fontFamily: theme.typography.h1.fontFamily,
          fontWeight: 600,
          fontSize: roomy ? ct.h1 : 28,
          lineHeight: 1.2,
          letterSpacing: '-0.01em',
        }}
      >
        {detail.title}
      </h1>
      {wide && duration !== undefined && (
        <p style={{ margin: 0, fontSize: ct.fs, color: theme.palette.text.secondary }}>{translate('runner.itTakes', { duration })}</p>
      )}
    </div>
  );
  const welcome =
    welcomeBack &&
    (wide ? (
      <Notice
        state="past"
        icon="history"
        title={translate('runner.welcomeBack', { steps: rangeText, days: daysText })}
        actions={
          <>
            <Button size="small" onClick={() => setContinued(true)}>
              {translate('runner.continueAt', { step: step.number })}
            </Button>
            <Button
              size="small"
              variant="quiet"
              icon="restart"
              onClick={() => {
                setContinued(true);
                setAsking(true);
              }}
            >
              {translate('level.startOver')}
            </Button>
          </>
        }
      >
        {translate('runner.placeSavedContinue', { step: step.number })}
      </Notice>
    ) : (
      <Notice state="past" icon="history" title={translate('runner.youAlreadyDid', { steps: rangeText, days: daysText })}>
        {translate('runner.continueAtSentence', { step: step.number })}
      </Notice>
    ));
  const actionRow = (
    <div style={{ display: 'flex', flexDirection: 'column', gap: 12 }}>
      <div
        data-action-row
        style={wide ? { display: 'flex', flexWrap: 'wrap', gap: 12, alignItems: 'center' } : { display: 'flex', flexDirection: 'column', gap: 12 }}
      >
        {mainButton}
        {backButton}
        {goToButton}
        {pauseButton}
      </div>
      {tickHint}
      {savedNotice}
    </div>
  );
  const stepCard = (
    <Card data-step-card style={{ padding: wide ? 28 : 20, display: 'flex', flexDirection: 'column', gap: 18 }}>
      {progressHead}
      {stepView}
      {doneNotice}
      {carefulNotice}
      {nextCareful}
      {errorAlert}
      {wide && <hr style={{ border: 0, borderTop: `1px solid ${theme.palette.divider}`, margin: 0, width: '100%' }} />}
      {actionRow}
    </Card>
  );
  const startOverText = (
    <Button variant="text" size="small" onClick={() => setAsking(true)}>
      {translate('level.startOver')}
    </Button>
  );

  return column(
    <>
      {head}
      {procedureNotices}
      {welcome}
      {question}
      {allDoneCard}
      {wide ? (
        <div style={{ display: 'flex', gap: 28, alignItems: 'flex-start' }}>
          <div style={{ width: 380, flexShrink: 0, display: 'flex', flexDirection: 'column', gap: 12, alignItems: 'stretch' }}>
            <h2 style={{ margin: 0, fontFamily: theme.typography.h2.fontFamily, fontWeight: 600, fontSize: ct.h2 }}>
              {translate('runner.allSteps')}
            </h2>
            {stepList}
            {hasRun && !asking && !welcomeBack && <span>{startOverText}</span>}
            <span>
              <TextLink href={recordHref(detail.id)}>{translate('runner.readTheWholeProcedureAs')}</TextLink>
            </span>
          </div>
          <div style={{ flex: 1, minWidth: 0 }}>{!allDone && stepCard}</div>
        </div>
      ) : (
        <>
          {!allDone && stepCard}
          <Button variant="quiet" full onClick={() => setListOpen(!listOpen)}>
            {listOpen ? translate('runner.hideTheSteps') : translate('runner.seeAll', { count: total })}
          </Button>
          {listOpen && stepList}
          {hasRun && !asking && <div style={{ textAlign: 'center' }}>{startOverText}</div>}
        </>
      )}
    </>,
  );
}
