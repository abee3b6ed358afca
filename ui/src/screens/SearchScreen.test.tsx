import { fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { ThemeProvider } from '@mui/material/styles';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

vi.mock('../host/host', () => ({ hostInvoke: vi.fn(), hostListen: vi.fn() }));

import type { SupportLevel } from '../api/backend';
import type { RecordView } from '../records/views';
import { fail, scriptHost, type FakeHost } from '../testing/host';
import { installMatchMedia } from '../testing/matchMedia';
import { buildTheme, LevelContext } from '../theme/theme';
import { SearchScreen } from './SearchScreen';

function rec(id: string, over: Partial<RecordView> = {}, meta: RecordView['meta'] = {}): RecordView {
  return {
    id,
    title: `Record ${id}`,
    type: 'note',
    statement: 'fact',
    area: 'finances',
    source: `records/finances/${id}.md`,
    status: { state: 'IN_EFFECT', stale: false, staleSince: null },
    asOf: '2026-06-15',
    problems: [],
    meta: { last_verified: '2026-05-01', ...meta },
    body: 'Plain body text.',
    sha256: 's',
    ...over,
  };
}

let host: FakeHost;
function show(path: string, answers: Record<string, (args: unknown) => unknown>, level: SupportLevel = 'standard') {
  window.history.replaceState(null, '', path);
  host = scriptHost({ records: () => [], procedures: () => [], search: () => [], ...answers });
  return render(
    <ThemeProvider theme={buildTheme('light', level)}>
      <LevelContext.Provider value={{ level, name: null, save: async () => {} }}>
        <SearchScreen />
      </LevelContext.Provider>
    </ThemeProvider>,
  );
}
const sent = (command: string) => host.calls.filter(([c]) => c === command).map(([, a]) => a);
const countLine = () => screen.findByRole('status');

beforeEach(() => installMatchMedia({ width: 1280 }));
afterEach(() => window.history.replaceState(null, '', '/'));

describe('SearchScreen', () => {
  it('lists the all-word matches with the count line, and a card opens the record', async () => {
    show('/search?q=blue', { search: () => [rec('A', { body: 'The key is in the blue box.', found: { allWords: true, close: [] } })] });
    expect(await countLine()).toHaveTextContent('1 record match “blue”Best match first · nothing is hidden');
    expect(sent('search')).toEqual([{ text: 'blue', includeHistory: true }]);
    const card = screen.getByRole('link', { name: /Record A/ });
    expect(within(card).getByText('blue').tagName).toBe('MARK');
    fireEvent.click(card);
    expect(window.location.pathname).toBe('/records/A');
  });

  it('when every word misses but close words exist: the no-every-word line, the some-word section and the summary', async () => {
    show('/search?q=pasport', {
      search: () => [
        rec('A', { found: { allWords: false, close: [{ typed: 'pasport', found: 'passport' }] } }),
        rec('B', { found: { allWords: false, close: [{ typed: 'pasport', found: 'passports' }, { typed: 'pasport', found: 'passport' }] } }),
      ],
    });
    expect(await countLine()).toHaveTextContent('No record has every word of “pasport”.');
    const some = screen.getByRole('region', { name: 'Matching some of your words' });
    expect(within(some).getByText('2 records')).toBeInTheDocument();
    expect(within(some).getAllByRole('link')).toHaveLength(2);
    expect(document.querySelector('[data-close-summary]')).toHaveTextContent('Close matches for “pasport”: passport, passports.');
  });

  it('browses an area without q, old and replaced records included, with the count in the area', async () => {
    show('/search?area=people', {
      records: (args) =>
        (args as { area?: string }).area === 'people'
          ? [rec('P1', { area: 'people' }), rec('P2', { area: 'people', status: { state: 'SUPERSEDED', stale: false, staleSince: null } })]
          : [],
    });
    expect(await countLine()).toHaveTextContent('2 records in People');
    expect(sent('records')).toContainEqual({ area: 'people', includeHistory: true });
    expect(sent('search')).toEqual([]);
  });

  it('shows no count line and sends nothing without q or area', async () => {
    show('/search', {});
    await waitFor(() => expect(sent('procedures')).toHaveLength(1));
    expect(screen.queryByRole('status')).toBeNull();
    expect(sent('search')).toEqual([]);
  });

  it('at Guided: no chips, no New record, and the personal areas first', async () => {
    show(
      '/search?q=x',
      {
        search: () => [
          rec('F', { title: 'Money', area: 'finances' }),
          rec('M', { title: 'Me', area: 'myself' }),
          rec('W', { title: 'Wish', area: 'wishes' }),
        ],
      },
      'guided',
    );
    await countLine();
    expect(screen.getByRole('heading', { level: 1 })).toHaveTextContent('Ask my memory');
    expect(screen.queryByRole('group', { name: 'Area' })).toBeNull();
    expect(screen.queryByRole('link', { name: /New record/ })).toBeNull();
    const titles = Array.from(document.querySelectorAll('[data-result-title]')).map((t) => t.textContent);
    expect(titles).toEqual(['Me', 'Wish', 'Money']);
  });

  it.each([
    ['a current procedure opens its runner', 'IN_EFFECT', '/procedures/P'],
    ['a replaced procedure opens its record page', 'SUPERSEDED', '/records/P'],
  ])('%s', async (_what, state, href) => {
    show('/search?q=boiler', {
      search: () => [rec('P', { type: 'procedure', status: { state, stale: false, staleSince: null } })],
      procedures: () => [{ id: 'P', steps: 3 }],
    });
    const card = await screen.findByRole('link', { name: /Record P/ });
    expect(card).toHaveAttribute('href', href);
    await waitFor(() => expect(card).toHaveTextContent('Procedure · 3 steps'));
  });

  it('filters by type and state, and changes the area by replacing the history entry', async () => {
    show('/search?q=x', {
      records: () => [rec('A', { area: 'finances' }), rec('B', { area: 'people' })],
      search: () => [
        rec('A', { statement: 'fact' }),
        rec('B', { statement: 'decision', area: 'people', status: { state: 'IN_EFFECT', stale: true, staleSince: '2026-01-01' } }),
      ],
    });
    await countLine();
    fireEvent.click(within(screen.getByRole('group', { name: 'Type' })).getByRole('button', { name: 'Decision / wish' }));
    expect(screen.getAllByRole('link', { name: /Record/ }).map((l) => l.getAttribute('href'))).toEqual(['/records/B']);
    fireEvent.click(within(screen.getByRole('group', { name: 'State' })).getByRole('button', { name: 'Current' }));
    expect(await countLine()).toHaveTextContent('No records match.');
    const before = window.history.length;
    fireEvent.click(await within(screen.getByRole('group', { name: 'Area' })).findByRole('button', { name: 'People' }));
    expect(window.location.search).toBe('?q=x&area=people');
    expect(window.history.length).toBe(before);
  });

  it('submitting sets q to the trimmed text, and an empty text removes it', async () => {
    show('/search?q=old&area=people', {});
    const field = screen.getByRole('searchbox');
    expect(field).toHaveValue('old');
    fireEvent.change(field, { target: { value: '  new words  ' } });
    fireEvent.submit(screen.getByRole('search'));
    expect(window.location.search).toBe('?q=new+words&area=people');
    fireEvent.change(field, { target: { value: '   ' } });
    fireEvent.submit(screen.getByRole('search'));
    expect(window.location.search).toBe('?area=people');
  });

  it('a failed search says so and keeps the results it had', async () => {
    let broken = false;
    show('/search?q=one', { search: () => (broken ? fail({ kind: 'conflict', message: 'x' })() : [rec('A')]) });
    await screen.findByRole('link', { name: /Record A/ });
    broken = true;
    fireEvent.change(screen.getByRole('searchbox'), { target: { value: 'two' } });
    fireEvent.submit(screen.getByRole('search'));
    expect(await screen.findByText('The search did not work. Nothing was changed. Try again.')).toBeInTheDocument();
    expect(screen.getByRole('link', { name: /Record A/ })).toBeInTheDocument();
  });

  it('shows a body word that looks like markup as text', async () => {
    show('/search?q=img', { search: () => [rec('A', { body: 'see <img src=x onerror="alert(1)"> here' })] });
    const card = await screen.findByRole('link', { name: /Record A/ });
    expect(card.querySelector('img')).toBeNull();
    expect(card).toHaveTextContent('see <img src=x onerror="alert(1)" here');
  });

  it('names the newer record of a replaced one from the titles of all records', async () => {
    show('/search?q=x', {
      records: () => [rec('NEW', { title: 'The new policy' })],
      search: () => [rec('OLD', {}, { superseded_by: 'NEW', valid_until: '2025-04-01' })],
    });
    const card = await screen.findByRole('link', { name: /Record OLD/ });
    await waitFor(() => expect(card).toHaveTextContent('Replaced in 2025 by The new policy'));
  });
});

describe('SearchScreen in Spanish', () => {
  afterEach(() => vi.resetModules());
  it.each([
    ['pasaporte Documentos', 'pasaporte Documents'],
    ['cuentas del banco', 'Accounts del banco'],
    ['nada', 'nada'],
  ])('sends %j as %j', async (typed, english) => {
    vi.resetModules();
    const words = await import('../words/words');
    words.chooseWordTable('es');
    const { scriptHost: freshHost } = await import('../testing/host');
    const { SearchScreen: Fresh } = await import('./SearchScreen');
    const theme = await import('../theme/theme');
    const fake = freshHost({ records: () => [], procedures: () => [], search: () => [] });
    window.history.replaceState(null, '', `/search?q=${encodeURIComponent(typed)}`);
    render(
      <ThemeProvider theme={theme.buildTheme('light', 'standard')}>
        <Fresh />
      </ThemeProvider>,
    );
    await waitFor(() => expect(fake.calls.filter(([c]) => c === 'search').map(([, a]) => a)).toEqual([{ text: english, includeHistory: true }]));
    words.chooseWordTable('en');
  });
});
