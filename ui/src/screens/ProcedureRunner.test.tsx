import { fireEvent, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

vi.mock('../host/host', () => ({ hostInvoke: vi.fn(), hostListen: vi.fn() }));

import { FlashNotice, type SupportLevel } from '../api/backend';
import { fail, scriptHost, type FakeHost } from '../testing/host';
import { installMatchMedia } from '../testing/matchMedia';
import { restoreTimeZone, setTimeZone } from '../testing/timeZone';
import { renderAt } from './home/testing';
import { ProcedureRunner } from './ProcedureRunner';
import { ProceduresScreen } from './ProceduresScreen';
import type { ProcedureDetail, ProcedureSummary } from './procedures/wordings';

const NOW = '2026-12-20T15:00:00Z';
const TODAY_TICK = '2026-12-20T09:00:00Z';
const EARLIER_TICK = '2026-12-18T09:00:00Z';
const refused = { kind: 'conflict', code: 'carefulStep', message: 'x', values: { step: '2' }, problems: [] };

interface Fake {
  careful?: number[];
  done?: Record<string, string>;
  superseded?: boolean;
  changedSinceStart?: boolean;
  steps?: number;
}

/** A procedure back end that keeps its run between calls. */
function procedureHost(fake: Fake = {}, over: Record<string, (args: unknown) => unknown> = {}): FakeHost {
  const count = fake.steps ?? 5;
  let done: Record<string, string> | null = fake.done ? { ...fake.done } : null;
  const detail = (): ProcedureDetail => ({
    id: 'P1',
    title: 'Restore the laptop',
    source: 'records/procedures/P1.md',
    sha256: 'a',
    kind: 'technical',
    estimatedMinutes: 90,
    destructive: (fake.careful ?? []).length > 0,
    superseded: fake.superseded ?? false,
    steps: Array.from({ length: count }, (_, i) => ({
      number: i + 1,
      title: `Step title ${i + 1}`,
      details: `Details of **step ${i + 1}**`,
      destructive: (fake.careful ?? []).includes(i + 1),
    })),
    run: done ? { procedure: 'P1', procedureSha256: 'a', started: EARLIER_TICK, stepsDone: sorted(done), finished: null } : null,
    changedSinceStart: fake.changedSinceStart ?? false,
    past: [],
  });
  const sorted = (d: Record<string, string>) =>
    Object.fromEntries(Object.entries(d).sort((a, b) => Number(a[0]) - Number(b[0])));
  return scriptHost({
    procedure: () => detail(),
    tick: (args) => {
      const { step, done: isDone } = args as { step: number; done: boolean };
      done = done ?? {};
      if (isDone) done[String(step)] = NOW;
      else delete done[String(step)];
      return detail();
    },
    finish_run: () => {
      done = null;
      return detail();
    },
    restart_run: () => {
      done = {};
      return detail();
    },
    ...over,
  });
}

function show(level: SupportLevel = 'standard', width = 1280) {
  installMatchMedia({ width });
  return renderAt(level, <ProcedureRunner id="P1" />);
}
const current = () => screen.getByRole('heading', { level: 2, name: /^Step title/ });
const ticks = (host: FakeHost) => host.calls.filter(([c]) => c === 'tick').map(([, a]) => a);

beforeEach(() => {
  setTimeZone('UTC');
  vi.useFakeTimers({ toFake: ['Date'] });
  vi.setSystemTime(new Date(NOW));
  window.history.replaceState(null, '', '/procedures/P1');
  FlashNotice.take();
});
afterEach(() => {
  vi.useRealTimers();
  restoreTimeZone();
});

describe('ProcedureRunner moves', () => {
  it('ticking step 3 of 5 while step 1 is open moves to 4; ticking 5 then moves to 1', async () => {
    const host = procedureHost();
    show();
    await screen.findByRole('heading', { level: 1, name: 'Restore the laptop' });
    expect(current()).toHaveTextContent('Step title 1');
    const list = screen.getByRole('list', { name: 'All steps' });
    fireEvent.click(within(list).getByRole('button', { name: /Step title 3/ }));
    fireEvent.click(screen.getByRole('button', { name: 'I did this — next step' }));
    expect(await screen.findByText('Saved. You are on step 4 of 5.')).toBeInTheDocument();
    expect(current()).toHaveTextContent('Step title 4');
    fireEvent.click(within(list).getByRole('button', { name: /Step title 5/ }));
    fireEvent.click(screen.getByRole('button', { name: 'I did this — last step done' }));
    expect(await screen.findByText('Saved. You are on step 1 of 5.')).toBeInTheDocument();
    expect(current()).toHaveTextContent('Step title 1');
    expect(ticks(host)).toEqual([
      { id: 'P1', step: 3, done: true, confirmed: false },
      { id: 'P1', step: 5, done: true, confirmed: false },
    ]);
    expect(within(list).getByRole('button', { name: /Step title 1/ })).toHaveAttribute('aria-current', 'step');
    expect(within(list).getByRole('button', { name: /Step title 3/ })).toHaveTextContent('Done · today');
  });

  it('a careful step cannot be ticked before its box, and moving away and back clears the box', async () => {
    const host = procedureHost({ careful: [2], done: { '1': TODAY_TICK } });
    show();
    await screen.findByRole('heading', { level: 1 });
    expect(current()).toHaveTextContent('Step title 2');
    const done = () => screen.getByRole('button', { name: 'I did this — next step' });
    expect(done()).toBeDisabled();
    expect(screen.getByText('Tick the box above to continue. Or go back — nothing has been changed.')).toBeInTheDocument();
    const box = () => screen.getByRole('checkbox', { name: 'I understand. I want to go on.' });
    fireEvent.click(box());
    expect(done()).toBeEnabled();
    fireEvent.click(screen.getByRole('button', { name: 'Back to step 1' }));
    fireEvent.click(screen.getByRole('button', { name: 'Go to step 2' }));
    expect(box()).not.toBeChecked();
    expect(done()).toBeDisabled();
    fireEvent.click(box());
    fireEvent.click(done());
    await screen.findByText('Saved. You are on step 3 of 5.');
    expect(ticks(host)).toEqual([{ id: 'P1', step: 2, done: true, confirmed: true }]);
  });

  it('at Standard the step before a careful one warns of it', async () => {
    procedureHost({ careful: [2] });
    show();
    expect(await screen.findByText('The next step is a careful one')).toBeInTheDocument();
    expect(screen.getByText('Step 2 needs care. You will be asked to pause before you go on.')).toBeInTheDocument();
  });

  it('marks a done step as not done', async () => {
    const host = procedureHost({ done: { '1': TODAY_TICK } });
    show();
    await screen.findByRole('heading', { level: 1 });
    fireEvent.click(screen.getByRole('button', { name: 'Back to step 1' }));
    expect(screen.getByText('You did this step today.')).toBeInTheDocument();
    fireEvent.click(screen.getByRole('button', { name: 'Mark as not done' }));
    expect(await screen.findByText('Saved. Step 1 is marked as not done.')).toBeInTheDocument();
    expect(ticks(host)).toEqual([{ id: 'P1', step: 1, done: false, confirmed: false }]);
  });

  it('a failed tick keeps the step, the ticks and the page', async () => {
    procedureHost({ done: { '1': TODAY_TICK } }, { tick: fail(refused) });
    show();
    await screen.findByRole('heading', { level: 1 });
    fireEvent.click(screen.getByRole('button', { name: 'I did this — next step' }));
    expect(await screen.findByRole('alert')).toHaveTextContent('Step 2 erases or cancels something. Tick “I understand” first. Nothing was saved.');
    expect(current()).toHaveTextContent('Step title 2');
    expect(screen.getByRole('img', { name: '1 of 5 steps done' })).toBeInTheDocument();
    expect(screen.queryByText(/^Saved\./)).toBeNull();
    expect(screen.getByRole('button', { name: 'I did this — next step' })).toBeEnabled();
  });

  it('a failure that is not a refusal reads as could not be saved', async () => {
    procedureHost({}, { tick: fail('bad arguments') });
    show();
    await screen.findByRole('heading', { level: 1 });
    fireEvent.click(screen.getByRole('button', { name: 'I did this — next step' }));
    expect(await screen.findByRole('alert')).toHaveTextContent('It could not be saved. Nothing was changed. Try again.');
  });

  it('procedure failing shows only the missing notice with the link', async () => {
    procedureHost({}, { procedure: fail({ kind: 'notFound', code: 'noSuchRecord', message: 'x', values: { id: 'P1' } }) });
    const { container } = show();
    const link = await screen.findByRole('link', { name: 'All procedures' });
    expect(link).toHaveAttribute('href', '/procedures');
    expect(container).toHaveTextContent(/^There is no procedure with this id\. All procedures$/);
  });

  it('a procedure without steps points to the record', async () => {
    procedureHost({ steps: 0 });
    show();
    expect(await screen.findByText('This procedure has no numbered steps')).toBeInTheDocument();
    expect(screen.getByRole('link', { name: 'Read it as a record' })).toHaveAttribute('href', '/records/P1');
  });
});

describe('ProcedureRunner wordings', () => {
  it('at Guided a careful step asks to stop, with its own Done and Back labels', async () => {
    procedureHost({ careful: [2], done: { '1': TODAY_TICK } });
    show('guided');
    expect(await screen.findByText('Please stop for a moment.')).toBeInTheDocument();
    expect(screen.getByText('needs care').tagName).toBe('STRONG');
    expect(screen.getByRole('button', { name: 'Yes — go on to the next step' })).toBeDisabled();
    fireEvent.click(screen.getByRole('checkbox', { name: 'Yes, I have read this.' }));
    expect(screen.getByRole('button', { name: 'Yes — go on to the next step' })).toBeEnabled();
    expect(screen.getByRole('button', { name: 'No, wait — take me back' })).toBeInTheDocument();
    expect(screen.queryByRole('list', { name: 'All steps' })).toBeNull();
    expect(screen.queryByText('Tick the box above to continue. Or go back — nothing has been changed.')).toBeNull();
    expect(screen.queryByRole('button', { name: 'Pause — come back later' })).toBeNull();
  });

  const threeDone = { '1': TODAY_TICK, '2': TODAY_TICK, '3': TODAY_TICK };
  it.each([
    ['guided', 'Steps 1 to 3 are done', 'You did them today. You do not need to do them again.'],
    ['simple', 'Welcome back — you already did steps 1–3 today', 'Your place was saved.'],
    ['standard', 'Welcome back — you already did steps 1–3 today', 'Your place was saved. You can continue at step 4, or go back and look at the earlier steps.'],
  ] as const)('with ticks 1-3 at %s: %s', async (level, title, text) => {
    procedureHost({ done: threeDone });
    show(level);
    expect(await screen.findByText(title)).toBeInTheDocument();
    expect(screen.getByText(text)).toBeInTheDocument();
  });

  it('narrow Standard has the short welcome back', async () => {
    procedureHost({ done: threeDone });
    show('standard', 700);
    expect(await screen.findByText('You already did steps 1–3 today')).toBeInTheDocument();
    expect(screen.getByText('Continue at step 4.')).toBeInTheDocument();
  });

  it('ticks on two days name both days once each, in step order', async () => {
    procedureHost({ done: { '1': EARLIER_TICK, '2': TODAY_TICK, '3': EARLIER_TICK } });
    show('guided');
    expect(await screen.findByText('You did them on Friday 18 December, and today. You do not need to do them again.')).toBeInTheDocument();
  });

  it('continuing hides the welcome back', async () => {
    procedureHost({ done: { '1': TODAY_TICK } });
    show('simple');
    fireEvent.click(await screen.findByRole('button', { name: 'Continue at step 2' }));
    expect(screen.queryByText(/Welcome back/)).toBeNull();
  });

  it('the changed-steps and replaced notices both show, and the procedure still runs', async () => {
    const host = procedureHost({ superseded: true, changedSinceStart: true, done: { '1': TODAY_TICK } });
    show();
    expect(await screen.findByText('This procedure was replaced by a newer one')).toBeInTheDocument();
    expect(screen.getByRole('link', { name: 'Open the record' })).toHaveAttribute('href', '/records/P1');
    expect(screen.getByText('These steps were changed after you started')).toBeInTheDocument();
    fireEvent.click(screen.getByRole('button', { name: 'I did this — next step' }));
    expect(await screen.findByText('Saved. You are on step 3 of 5.')).toBeInTheDocument();
    expect(ticks(host)).toHaveLength(1);
  });
});

describe('ProcedureRunner ends', () => {
  it('all done: the card, Look at the last step again keeps it, and Finish leaves a notice for the list', async () => {
    const host = procedureHost({ steps: 2, done: { '1': TODAY_TICK, '2': TODAY_TICK } });
    show();
    expect(await screen.findByRole('heading', { level: 2, name: 'All 2 steps are done.' })).toBeInTheDocument();
    expect(screen.queryByRole('button', { name: /I did this/ })).toBeNull();
    fireEvent.click(screen.getByRole('button', { name: 'Look at the last step again' }));
    expect(within(screen.getByRole('list', { name: 'All steps' })).getByRole('button', { name: /Step title 2/ })).toHaveAttribute(
      'aria-current',
      'step',
    );
    expect(screen.getByRole('heading', { level: 2, name: 'All 2 steps are done.' })).toBeInTheDocument();
    fireEvent.click(screen.getByRole('button', { name: 'Mark as finished' }));
    await waitFor(() => expect(window.location.pathname).toBe('/procedures'));
    expect(host.calls.map(([c]) => c)).toContain('finish_run');
    expect(FlashNotice.take()).toBe('Finished. “Restore the laptop” is done, and this run is kept in its history.');
  });

  it.each(['standard', 'simple', 'guided'] as const)('at %s the last tick shows the all-done card with its confirmation', async (level) => {
    procedureHost({ steps: 2, done: { '1': TODAY_TICK } });
    show(level);
    fireEvent.click(await screen.findByRole('button', { name: /last step done/i }));
    const card = await screen.findByRole('heading', { level: 2, name: 'All 2 steps are done.' });
    expect(within(card.closest('[data-all-done]') as HTMLElement).getByText('Saved. All steps are done.')).toBeInTheDocument();
  });

  it('Pause leaves the current step for the list', async () => {
    procedureHost({ done: { '1': TODAY_TICK, '2': TODAY_TICK, '3': TODAY_TICK } });
    show();
    fireEvent.click(await screen.findByRole('button', { name: 'Pause — come back later' }));
    expect(window.location.pathname).toBe('/procedures');
    expect(FlashNotice.take()).toBe('Progress saved. You can carry on with “Restore the laptop” at step 4 at any time.');
  });

  it('Start over asks first, then begins again at step 1', async () => {
    const host = procedureHost({ done: { '1': TODAY_TICK, '2': TODAY_TICK } });
    show();
    fireEvent.click(await screen.findByRole('button', { name: 'Start over' }));
    expect(screen.getByText('Start over from step 1?')).toBeInTheDocument();
    expect(screen.queryByText(/Welcome back/)).toBeNull();
    fireEvent.click(screen.getByRole('button', { name: 'Yes, start over' }));
    expect(await screen.findByText('Started over. What you did before is kept in the history of this procedure.')).toBeInTheDocument();
    expect(current()).toHaveTextContent('Step title 1');
    expect(screen.queryByText('Start over from step 1?')).toBeNull();
    expect(host.calls.map(([c]) => c)).toContain('restart_run');
  });

  it('Simple keeps the list and the details behind their buttons', async () => {
    procedureHost({ done: { '1': TODAY_TICK } });
    show('simple');
    await screen.findByRole('heading', { level: 2 });
    expect(screen.queryByRole('list', { name: 'All steps' })).toBeNull();
    fireEvent.click(screen.getByRole('button', { name: 'Show all 5 steps' }));
    expect(screen.getByRole('list', { name: 'All steps' })).toBeInTheDocument();
    fireEvent.click(screen.getByRole('button', { name: 'Hide the steps' }));
    expect(screen.queryByRole('list', { name: 'All steps' })).toBeNull();
    fireEvent.click(screen.getByRole('button', { name: 'Show details' }));
    const details = document.querySelector('[data-details]') as HTMLElement;
    expect(details).toHaveTextContent('Restore the laptop · 5 steps · about 1.5 hours');
    expect(within(details).getByRole('button', { name: 'Start this procedure over' })).toBeInTheDocument();
    expect(within(details).getByRole('button', { name: 'Pause — come back later' })).toBeInTheDocument();
  });

  it('narrow Standard shows the list behind See all', async () => {
    procedureHost();
    show('standard', 700);
    fireEvent.click(await screen.findByRole('button', { name: 'See all 5 steps' }));
    expect(screen.getByRole('list', { name: 'All steps' })).toBeInTheDocument();
    expect(screen.queryByText(/steps done · saved automatically/)).toBeNull();
    expect(screen.queryByText('It takes about 1.5 hours, and you can stop at any step.')).toBeNull();
  });

  it('wide Standard shows the list beside the step and the duration line', async () => {
    procedureHost();
    show();
    expect(await screen.findByText('It takes about 1.5 hours, and you can stop at any step.')).toBeInTheDocument();
    expect(screen.getByRole('list', { name: 'All steps' })).toBeInTheDocument();
    expect(screen.getByText('0 of 5 steps done · saved automatically')).toBeInTheDocument();
    expect(screen.getByText('step 1', { selector: 'strong' })).toBeInTheDocument();
  });
});

function summary(id: string, over: Partial<ProcedureSummary> = {}): ProcedureSummary {
  return { id, title: id, kind: null, estimatedMinutes: null, destructive: false, steps: 3, run: null, last: null, ...over };
}

describe('ProceduresScreen', () => {
  it('lists the procedures with a run first, with their detail, pill and state line, and takes the notice once', async () => {
    FlashNotice.set('Progress saved.');
    const host = scriptHost({
      procedures: () => [
        summary('Alpha', { kind: 'routine', estimatedMinutes: 75, destructive: true }),
        summary('Beta', { last: { started: '2026-11-01T10:00:00Z', finished: '2026-11-02T10:00:00Z' } }),
        summary('Gamma', {
          steps: 1,
          run: { procedure: 'Gamma', procedureSha256: 'a', started: '2026-12-14T10:00:00Z', stepsDone: { '1': TODAY_TICK }, finished: null },
        }),
        summary('Delta', { kind: 'garden' }),
      ],
    });
    installMatchMedia({ width: 1280 });
    renderAt('standard', <ProceduresScreen />);
    const rows = await screen.findAllByRole('link');
    expect(rows.map((r) => r.getAttribute('href'))).toEqual(['/procedures/Gamma', '/procedures/Alpha', '/procedures/Beta', '/procedures/Delta']);
    expect(rows[0]).toHaveTextContent('Gamma1 step');
    expect(rows[0]).toHaveTextContent('1 of 1 done');
    expect(rows[0]).toHaveTextContent('In progress, started 14 December 2026');
    expect(rows[1]).toHaveTextContent('3 steps · about 1.5 hours · Routine');
    expect(rows[1]).toHaveTextContent('Has a careful step');
    expect(rows[2]).toHaveTextContent('Last finished 2 November 2026');
    expect(rows[3]).toHaveTextContent('3 steps · garden');
    expect(rows[3]!.querySelector('[data-procedure-state]')).toBeNull();
    expect(screen.getByRole('status')).toHaveTextContent('Progress saved.');
    expect(FlashNotice.take()).toBeUndefined();
    expect(screen.getByRole('heading', { level: 1, name: 'Procedures' })).toBeInTheDocument();
    expect(host.calls.filter(([c]) => c === 'procedures')).toHaveLength(1);
  });

  it.each([
    ['simple', 'Steps to follow'],
    ['guided', 'Steps to follow'],
  ] as const)('at %s the word is %s, and Guided says where you are', async (level, word) => {
    scriptHost({ procedures: () => [] });
    installMatchMedia({ width: 1280 });
    renderAt(level, <ProceduresScreen />);
    expect(await screen.findByRole('heading', { level: 1, name: word })).toBeInTheDocument();
    expect(screen.getByText('There are no procedures yet.')).toBeInTheDocument();
    expect(screen.queryByText('This is the list of steps to follow.') !== null).toBe(level === 'guided');
  });

  it('a failed list shows only its alert', async () => {
    scriptHost({ procedures: fail(refused) });
    installMatchMedia({ width: 1280 });
    const { container } = renderAt('standard', <ProceduresScreen />);
    expect(await screen.findByText('The list could not be loaded. Nothing was changed. Try reloading the page.')).toBeInTheDocument();
    expect(container.querySelector('h1')).toBeNull();
  });
});
