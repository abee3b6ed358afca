// The runner's list of all steps and its segmented progress bar.
import { useTheme } from '@mui/material/styles';
import { Card } from '../../components/cards';
import { Icon } from '../../components/Icon';
import { translate } from '../../words/words';
import { shortDoneDay, type Step } from './wordings';

export interface StepListProps {
  steps: Step[];
  done: Map<number, string>;
  current: number;
  onPick: (step: number) => void;
}

/** Every step as a button that makes it current, with its mark and sub-line. */
export function StepList({ steps, done, current, onPick }: StepListProps) {
  const theme = useTheme();
  const ct = theme.ct;
  const p = theme.palette;
  const circle = (filled: boolean, number: number) => (
    <span
      aria-hidden
      style={{
        width: 24,
        height: 24,
        borderRadius: '50%',
        boxSizing: 'border-box',
        display: 'inline-flex',
        alignItems: 'center',
        justifyContent: 'center',
        fontSize: 13,
        fontWeight: 700,
        background: filled ? p.primary.main : 'transparent',
        color: filled ? p.primary.contrastText : p.text.tertiary,
        border: filled ? undefined : `1.5px solid ${p.border.strong}`,
      }}
    >
      {number}
    </span>
  );
  return (
    <Card style={{ padding: 8 }}>
      <ol aria-label={translate('runner.allSteps')} style={{ listStyle: 'none', margin: 0, padding: 0, display: 'flex', flexDirection: 'column', gap: 2 }}>
        {steps.map((step) => {
          const isCurrent = step.number === current;
          const tick = done.get(step.number);
          let mark;
          let sub: { text: string; colour: string } | null = null;
          if (tick !== undefined) {
            mark = <Icon name="checkCircle" size={24} colour={p.state.current.fg} />;
            sub = { text: translate('runner.doneOn', { date: shortDoneDay(tick) }), colour: p.state.current.fg };
          } else if (isCurrent) {
            mark = circle(true, step.number);
            sub = { text: translate('timeline.youAreHere'), colour: p.primary.ink ?? p.primary.main };
          } else if (step.destructive) {
            mark = <Icon name="warning" size={24} colour={p.state.urgent.fg} />;
            sub = { text: translate('runner.carefulStep'), colour: p.state.urgent.fg };
          } else {
            mark = circle(false, step.number);
          }
          return (
            <li key={step.number}>
              <button
                type="button"
                aria-current={isCurrent ? 'step' : undefined}
                onClick={() => onPick(step.number)}
                style={{
                  width: '100%',
                  minHeight: 52,
                  padding: '10px 12px',
                  borderRadius: ct.r,
                  display: 'flex',
                  gap: 12,
                  alignItems: 'center',
                  textAlign: 'start',
                  cursor: 'pointer',
                  fontFamily: 'inherit',
                  color: p.text.primary,
                  background: isCurrent ? p.primary.soft : 'transparent',
                  border: isCurrent ? `2px solid ${p.primary.main}` : '1px solid transparent',
                }}
              >
                {mark}
                <span style={{ display: 'flex', flexDirection: 'column', gap: 2, minWidth: 0 }}>
                  <span style={{ fontSize: ct.fs, fontWeight: isCurrent ? 700 : 500 }}>{step.title}</span>
                  {sub && <span style={{ fontSize: ct.caption, fontWeight: 600, color: sub.colour }}>{sub.text}</span>}
                </span>
              </button>
            </li>
          );
        })}
      </ol>
    </Card>
  );
}

export interface StepProgressBarProps {
  total: number;
  done: Map<number, string>;
  current?: number;
}

/** One segment per step: done, the current one, and the rest. */
export function StepProgressBar({ total, done, current }: StepProgressBarProps) {
  const theme = useTheme();
  const p = theme.palette;
  const segments = Array.from({ length: total }, (_, i) => i + 1);
  return (
    <div role="img" aria-label={translate('runner.stepsDone', { done: done.size, count: total })} style={{ display: 'flex', gap: 4 }}>
      {segments.map((n) => {
        const isDone = done.has(n);
        const isCurrent = !isDone && n === current;
        return (
          <span
            key={n}
            data-segment={isDone ? 'done' : isCurrent ? 'current' : 'open'}
            style={{
              flex: 1,
              height: 10,
              borderRadius: 5,
              boxSizing: 'border-box',
              background: isDone ? p.state.current.border : isCurrent ? p.background.paper : p.divider,
              border: isCurrent ? `2.5px solid ${p.primary.main}` : undefined,
            }}
          />
        );
      })}
    </div>
  );
}
