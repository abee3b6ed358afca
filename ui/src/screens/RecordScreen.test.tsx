import { fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { ThemeProvider } from '@mui/material/styles';
import type { ReactNode } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

vi.mock('../host/host', () => ({ hostInvoke: vi.fn(), hostListen: vi.fn() }));

import { FlashNotice, type SupportLevel } from '../api/backend';
import { formatFuzzyDate } from '../components/format';
import { StateBadge } from '../records/badges';
import type { RecordView, VersionEntry } from '../records/views';
import { fail, scriptHost, type FakeHost } from '../testing/host';
import { installMatchMedia } from '../testing/matchMedia';
import { buildTheme, LevelContext } from '../theme/theme';
import { stripPosition } from './record/asOf';
import { RecordScreen } from './RecordScreen';

const TODAY = '2026-06-15';

function view(over: Partial<RecordView> = {}, meta: RecordView['meta'] = {}): RecordView {
  return {
    id: 'R1',
    title: 'House insurance',
    type: 'note',
    statement: 'fact',
    area: 'finances',
    source: 'records/finances/R1.md',
    status: { state: 'IN_EFFECT', stale: false, staleSince: null },
    asOf: TODAY,
    problems: [],
    meta: { id: 'R1', created: '2024-03-01', last_verified: '2026-05-01', review_interval: 'P1Y', ...meta },
    body: 'The policy is in the blue folder.',
    sha256: 'sha-1',
    ...over,
  };
}

function at(ui: ReactNode, level: SupportLevel = 'standard') {
  return render(
    <ThemeProvider theme={buildTheme('light', level)}>
      <LevelContext.Provider value={{ level, name: 'Ana Lima', save: async () => {} }}>{ui}</LevelContext.Provider>
    </ThemeProvider>,
  );
}

let host: FakeHost;
function answers(list: RecordView[] | (() => never), changes: VersionEntry[] | (() => never) = [], extra = {}) {
  host = scriptHost({
    record: typeof list === 'function' ? list : () => list,
    changes: typeof changes === 'function' ? changes : () => changes,
    pictures: () => [],
    ...extra,
  });
}
const sent = (command: string) => host.calls.filter(([c]) => c === command).map(([, args]) => args);

beforeEach(() => {
  vi.useFakeTimers({ toFake: ['Date'] });
  vi.setSystemTime(new Date(`${TODAY}T12:00:00`));
  installMatchMedia({ width: 1280 });
  window.history.replaceState(null, '', '/records/R1');
  FlashNotice.take();
});
afterEach(() => vi.useRealTimers());

const heading = () => screen.findByRole('heading', { level: 1 });

describe('RecordScreen, the current record', () => {
  it('shows the first of two files that share an id, and warns naming both paths', async () => {
    answers([view(), view({ title: 'Second copy', source: 'records/finances/R1-b.md' })]);
    at(<RecordScreen id="R1" />);
    expect(await heading()).toHaveTextContent('House insurance');
    expect(screen.getByText(/2 files use this id: records\/finances\/R1\.md, records\/finances\/R1-b\.md\./)).toBeInTheDocument();
    expect(screen.queryByText('Second copy')).toBeNull();
  });

  it('shows no Has problems badge in the head of a stale record with problems, but both notices', async () => {
    answers([view({ status: { state: 'IN_EFFECT', stale: true, staleSince: '2026-01-01' }, problems: ['title is missing'] }, { last_verified: '2025-01-01' })]);
    at(<RecordScreen id="R1" />);
    await heading();
    expect(document.querySelector('[data-badge="urgent"]')).toBeNull();
    expect(document.querySelector('[data-badge="stale"]')).toHaveTextContent('Needs checking · not checked for');
    expect(screen.getByText(/This record has not been checked for/)).toBeInTheDocument();
    expect(screen.getByText('This record has problems')).toBeInTheDocument();
    expect(screen.getByText('title is missing')).toBeInTheDocument();
  });

  it('offers a replaced procedure no checking, editing, steps or picture changes, yet shows its pictures', async () => {
    answers(
      [view({ type: 'procedure', status: { state: 'SUPERSEDED', stale: true, staleSince: '2026-01-01' } }, { superseded_by: 'R2' })],
      [],
      { pictures: () => ['P1'], picture: () => new Uint8Array([0xff]) },
    );
    URL.createObjectURL = () => 'blob:x';
    URL.revokeObjectURL = () => {};
    at(<RecordScreen id="R1" />);
    await heading();
    expect(await screen.findByRole('button', { name: 'Open picture 1 of 1 full size' })).toBeInTheDocument();
    expect(screen.getByText('This record was replaced by a newer one')).toBeInTheDocument();
    for (const name of [/mark as checked/i, /^Edit/, /Follow these steps/, /Add (more )?pictures/]) {
      expect(screen.queryByRole('button', { name })).toBeNull();
      expect(screen.queryByRole('link', { name })).toBeNull();
    }
    expect(screen.queryByLabelText('Choose pictures to add')).toBeNull();
    expect(screen.getByRole('link', { name: /Open the newer record/ })).toHaveAttribute('href', '/records/R2');
  });

  it('marks as checked on the shown sha, says so and loads again', async () => {
    let verified = false;
    answers(() => [verified ? view({ sha256: 'sha-2' }) : view({ status: { state: 'IN_EFFECT', stale: true, staleSince: '2026-01-01' } })] as never);
    host.answers.verify = () => {
      verified = true;
      return { id: 'R1', source: 'records/finances/R1.md' };
    };
    at(<RecordScreen id="R1" />);
    fireEvent.click(await screen.findByRole('button', { name: 'It is still correct — mark as checked' }));
    expect(await screen.findByText('Saved. Marked as checked today. Nothing else was changed.')).toBeInTheDocument();
    expect(sent('verify')).toEqual([{ id: 'R1', baseSha: 'sha-1' }]);
    await waitFor(() => expect(screen.queryByText(/has not been checked/)).toBeNull());
    expect(sent('record')).toHaveLength(2);
  });

  it.each([
    ['a refusal shows its message', { kind: 'conflict', code: 'x', message: 'The record changed meanwhile.' }, 'The record changed meanwhile.'],
    ['anything else the general words', 'boom', 'It could not be saved. Nothing was changed.'],
  ])('a failed mark as checked: %s', async (_what, failure, shown) => {
    answers([view({ status: { state: 'IN_EFFECT', stale: true, staleSince: '2026-01-01' } })], [], { verify: fail(failure) });
    at(<RecordScreen id="R1" />);
    fireEvent.click(await screen.findByRole('button', { name: 'It is still correct — mark as checked' }));
    expect(await screen.findByText(shown)).toBeInTheDocument();
    expect(screen.getByRole('heading', { level: 1 })).toHaveTextContent('House insurance');
  });

  it('takes the waiting notice once', async () => {
    answers([view()]);
    FlashNotice.set('Saved. The record was changed.');
    const first = at(<RecordScreen id="R1" />);
    expect(await screen.findByText('Saved. The record was changed.')).toBeInTheDocument();
    first.unmount();
    at(<RecordScreen id="R1" />);
    await heading();
    expect(screen.queryByText('Saved. The record was changed.')).toBeNull();
  });

  it.each([
    ['a missing record', () => []],
    ['a failed call', fail({ kind: 'conflict', message: 'no' })],
  ])('%s shows only that there is no such record', async (_what, answer) => {
    answers(answer as never);
    at(<RecordScreen id="R1" />);
    expect(await screen.findByText('There is no record with this id.')).toBeInTheDocument();
    expect(screen.queryByRole('heading', { level: 1 })).toBeNull();
  });

  it('gives a Serbian record the language sr on its title and body, and renders no markup from the body as page code', async () => {
    answers([view({ body: '# Naslov\n\nTekst <img src=x onerror="window.__hit=1"><script>window.__hit=2</script>' }, { language: 'sr-Latn' })]);
    at(<RecordScreen id="R1" />);
    expect(await heading()).toHaveAttribute('lang', 'sr');
    const body = document.querySelector('[data-record-body]')!;
    expect(body).toHaveAttribute('lang', 'sr');
    expect(body.querySelector('script')).toBeNull();
    expect(body.querySelector('[onerror]')).toBeNull();
    expect((body as HTMLElement).style.contain).toBe('paint');
  });

  it('lists the other fields by label, leaving out those shown elsewhere', async () => {
    answers([view({ type: 'obligation' }, { recurrence: 'P1M', bank_code: '', superseded_by: null, files: [] })]);
    at(<RecordScreen id="R1" />);
    const details = await screen.findByRole('region', { name: 'Details' });
    expect(within(details).getByText('Every month')).toBeInTheDocument();
    expect(within(details).getByText('Bank code')).toBeInTheDocument();
    expect(within(details).queryByText('Files')).toBeNull();
  });

  it('names each related record once it answered, and Not found with its id otherwise', async () => {
    answers([view({}, { links: [{ id: 'R2' }, { id: 'R3', rel: 'see' }] })]);
    host.answers.record = (args) => {
      const id = (args as { id: string }).id;
      if (id === 'R1') return [view({}, { links: [{ id: 'R2' }, { id: 'R3', rel: 'see' }] })];
      if (id === 'R2') return [view({ id: 'R2', title: 'The will', type: 'document', statement: 'fact', area: 'documents' })];
      return [];
    };
    at(<RecordScreen id="R1" />);
    const related = await screen.findByRole('link', { name: /The will/ });
    expect(related).toHaveAttribute('href', '/records/R2');
    expect(related).toHaveTextContent('Fact · Current · Documents');
    const missing = await screen.findByRole('link', { name: /Not found/ });
    expect(missing).toHaveTextContent('R3');
  });
});

describe('RecordScreen below 1200 px', () => {
  it('follows the other fields with the compact facts, the as-of button, Edit, related records and history', async () => {
    installMatchMedia({ width: 800 });
    answers([view({ status: { state: 'IN_EFFECT', stale: true, staleSince: '2026-01-01' } }, { extra_note: 'x', links: [{ id: 'R2' }] })]);
    at(<RecordScreen id="R1" />);
    await heading();
    expect(screen.queryByRole('complementary')).toBeNull();
    expect(screen.getByText(/^Not checked for 6 weeks$/)).toBeInTheDocument();
    expect(screen.getByRole('button', { name: 'Still correct — mark as checked' })).toBeInTheDocument();
    const marks = [
      screen.getByRole('button', { name: 'Show details' }),
      screen.getByText('Last checked'),
      screen.getByRole('button', { name: 'View as of a date…' }),
      screen.getByRole('link', { name: 'Edit this record' }),
      screen.getByRole('heading', { name: 'Related records' }),
      screen.getByRole('heading', { name: 'History' }),
    ];
    for (let i = 1; i < marks.length; i++) {
      expect(marks[i - 1]!.compareDocumentPosition(marks[i]!) & Node.DOCUMENT_POSITION_FOLLOWING).toBeTruthy();
    }
    expect(screen.queryByText('True since')).toBeNull();
    fireEvent.click(screen.getByRole('button', { name: 'View as of a date…' }));
    fireEvent.click(screen.getByRole('button', { name: '1 year ago' }));
    expect(window.location.search).toBe('?asOf=2025-06-15');
  });
});

describe('RecordHistory', () => {
  const entries = () => Array.from(document.querySelectorAll('[data-history-entry]')).map((e) => e.textContent ?? '');

  it('lists two changes of one day newest first, the newest as This version, and adds the written day', async () => {
    answers([view()], [
      { ts: '2026-06-10T08:00:00Z', action: 'update', version: '20260610T080000Z' },
      { ts: '2026-06-10T09:30:00Z', action: 'verify', version: null },
    ]);
    at(<RecordScreen id="R1" />);
    await heading();
    const list = entries();
    expect(list).toHaveLength(3);
    expect(list[0]).toContain('This version');
    expect(list[0]).toContain('Checked. No changes.');
    expect(list[1]).toContain('Changed in the editor.');
    expect(list[1]).not.toContain('This version');
    expect(list[2]).toContain('Record written.');
    expect(list[0]).toContain('By Ana');
    expect(screen.getByRole('link', { name: 'View as it was before this change' })).toHaveAttribute(
      'href',
      '/records/R1/versions/20260610T080000Z',
    );
  });

  it.each([
    ['run-step', 'run-step'],
    ['add-file', 'add-file'],
    ['attach', 'A picture was added.'],
    ['detach', 'A picture was taken off.'],
  ])('words the action %s as %s', async (action, words) => {
    answers([view()], [{ ts: '2026-06-10T08:00:00Z', action, version: null }]);
    at(<RecordScreen id="R1" />);
    await heading();
    expect(entries()[0]).toContain(words);
  });

  it('leaves only the written entry when changes fails, and no entry is added after a create', async () => {
    answers([view()], fail({ kind: 'conflict', message: 'no' }) as never);
    const first = at(<RecordScreen id="R1" />);
    await heading();
    expect(entries()).toEqual([expect.stringContaining('Record written.')]);
    first.unmount();
    answers([view()], [{ ts: '2024-03-01T08:00:00Z', action: 'create', version: null }]);
    at(<RecordScreen id="R1" />);
    await heading();
    expect(entries()).toEqual([expect.stringContaining('Record created.')]);
  });
});

describe('RecordFacts, AsOfForm and the view of the past', () => {
  it('shows RecordAsOfView for an asOf of today, and AsOfForm never builds that address', async () => {
    answers([view()]);
    const first = at(<RecordScreen id="R1" asOf={TODAY} />);
    expect(await screen.findByText('You are viewing the past')).toBeInTheDocument();
    first.unmount();
    at(<RecordScreen id="R1" />);
    await heading();
    fireEvent.click(screen.getByRole('button', { name: 'Today' }));
    expect(window.location.pathname + window.location.search).toBe('/records/R1');
  });

  it('asks on 29 February for 29 February of the year before, unchanged', async () => {
    vi.setSystemTime(new Date('2028-02-29T12:00:00'));
    answers([view({ asOf: '2028-02-29' })]);
    at(<RecordScreen id="R1" />);
    await heading();
    fireEvent.click(screen.getByRole('button', { name: '1 year ago' }));
    expect(window.location.search).toBe('?asOf=2027-02-29');
  });

  it('goes to a chosen day, and offers the first version from a full valid_from', async () => {
    answers([view({}, { valid_from: '2025-01-10' })]);
    at(<RecordScreen id="R1" />);
    await heading();
    fireEvent.click(screen.getByRole('button', { name: 'First version' }));
    expect(window.location.search).toBe('?asOf=2025-01-10');
  });

  it('with valid_from "unknown": True since Unknown, no First version, and a strip from the created day', async () => {
    answers([view({}, { valid_from: 'unknown' })]);
    const first = at(<RecordScreen id="R1" />);
    await heading();
    const aside = screen.getByRole('complementary', { name: 'About this record' });
    expect(within(aside).getByText('True since').nextSibling).toHaveTextContent('Unknown');
    expect(screen.queryByRole('button', { name: 'First version' })).toBeNull();
    first.unmount();
    at(<RecordScreen id="R1" asOf="2025-06-01" />);
    await screen.findByText('You are viewing the past');
    const ticks = Array.from(document.querySelectorAll('[data-tick]')).map((t) => t.textContent);
    expect(ticks[0]).toBe(formatFuzzyDate('2024-03-01'));
    expect(ticks).toContain('Today');
  });

  it('shows an earlier version with the day of its change and the way back', async () => {
    host = scriptHost({
      version: () => view({ body: 'Old text' }),
      changes: () => [{ ts: '2026-06-10T08:00:00Z', action: 'update', version: '20260610T080000Z' }],
    });
    at(<RecordScreen id="R1" version="20260610T080000Z" />);
    expect(await screen.findByText('You are looking at an earlier version')).toBeInTheDocument();
    expect(screen.getByText('Old text')).toBeInTheDocument();
    expect(screen.getByText(`Record as it was before ${formatFuzzyDate('2026-06-10')}`)).toBeInTheDocument();
    expect(screen.getByRole('link', { name: /Return to today/ })).toHaveAttribute('href', '/records/R1');
  });
});

describe('stripPosition', () => {
  it.each([
    ['2020-01-01', '2020-01-01', '2022-01-01', 0],
    ['2022-01-01', '2020-01-01', '2022-01-01', 100],
    ['2019-01-01', '2020-01-01', '2022-01-01', 0],
    ['2030-01-01', '2020-01-01', '2022-01-01', 100],
    ['2021', '2020', '2022-01-01', 50.0684],
    ['2021-01', '2020-01-01', '2022-01-01', 50.0684],
    ['2020-01-01', '2020-01-01', '2020-01-01', 0],
  ])('%s between %s and %s is %d %%', (day, left, today, expected) => {
    expect(stripPosition(day, left, today)).toBeCloseTo(expected, 1);
  });
});

describe('StateBadge', () => {
  it.each([
    ['SUPERSEDED', false, 'superseded', 'Replaced'],
    ['ENDED', false, 'superseded', 'No longer in effect'],
    ['NOT_YET_VALID', false, 'past', 'Not yet in effect'],
    ['HISTORICAL', true, 'superseded', 'History'],
    ['IN_EFFECT', true, 'stale', 'Needs checking · 5 months'],
    ['IN_EFFECT_DATES_UNKNOWN', false, 'current', 'Current · start date unknown'],
    ['IN_EFFECT', false, 'current', 'Current'],
  ])('%s (stale %s) is a %s badge "%s"', (state, stale, kind, words) => {
    const { container } = at(<StateBadge status={{ state, stale, staleSince: null }} day={TODAY} lastVerified="2026-01-15" />);
    expect(container.querySelector(`[data-badge="${kind}"]`)).toHaveTextContent(words);
  });
  it('says never checked without a last check', () => {
    const { container } = at(<StateBadge status={{ state: 'IN_EFFECT', stale: true, staleSince: null }} day={TODAY} lastVerified={null} />);
    expect(container).toHaveTextContent('Needs checking · never checked');
  });
});
