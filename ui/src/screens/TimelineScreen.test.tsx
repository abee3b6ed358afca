import { fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { ThemeProvider } from '@mui/material/styles';
import { beforeEach, describe, expect, it, vi } from 'vitest';

vi.mock('../host/host', () => ({ hostInvoke: vi.fn(), hostListen: vi.fn() }));

import { fail, scriptHost } from '../testing/host';
import { installMatchMedia } from '../testing/matchMedia';
import { buildTheme } from '../theme/theme';
import { TimelineScreen, type TimelineEntry } from './TimelineScreen';

const entry = (id: string, date: string, title = `Entry ${id}`): TimelineEntry => ({
  id,
  title,
  type: 'event',
  statement: 'historical',
  area: 'myself',
  source: `records/myself/${id}.md`,
  date,
  status: { state: 'IN_EFFECT', stale: false, staleSince: null },
  lastVerified: null,
  doNotTouch: false,
});

function show(answer: unknown | (() => never), width = 1280) {
  installMatchMedia({ width });
  scriptHost({ timeline: typeof answer === 'function' ? (answer as () => never) : () => answer });
  return render(
    <ThemeProvider theme={buildTheme('light', 'standard')}>
      <TimelineScreen />
    </ThemeProvider>,
  );
}

let scrolled: string[];
beforeEach(() => {
  scrolled = [];
  Element.prototype.scrollIntoView = vi.fn(function (this: Element, options?: boolean | ScrollIntoViewOptions) {
    scrolled.push(`${this.getAttribute('data-year')} ${(options as ScrollIntoViewOptions)?.behavior}`);
  });
});

const openYear = () => document.querySelector('section[data-year]')?.getAttribute('data-year');

describe('TimelineScreen', () => {
  it('opens the oldest year whatever order the entries come in; chips oldest first, years newest first', async () => {
    show({ today: '2026-06-15', entries: [entry('c', '2026-02-01'), entry('a', '1998-03-04'), entry('b', '2010')], undated: 0 });
    await screen.findByRole('heading', { level: 1, name: 'Timeline' });
    expect(openYear()).toBe('1998');
    const chips = within(screen.getByRole('group', { name: 'Year' })).getAllByRole('button').map((b) => b.textContent);
    expect(chips).toEqual(['1998', '2010', '2026']);
    const side = within(screen.getByRole('navigation', { name: 'Years' })).getAllByRole('button').map((b) => b.textContent);
    expect(side).toEqual(['20261', '20101', '19981']);
    expect(screen.getByText(/What was I doing in 1998\?/)).toBeInTheDocument();
  });

  it('puts "1998" in Sometime in 1998, before the months of 1998', async () => {
    show({ today: '2026-06-15', entries: [entry('m', '1998-03-04', 'March day'), entry('y', '1998', 'Some year'), entry('j', '1998-01', 'January month')], undated: 0 });
    await screen.findByRole('heading', { level: 1 });
    const groups = within(document.querySelector('section[data-year="1998"]') as HTMLElement).getAllByRole('group');
    expect(groups.map((g) => g.getAttribute('aria-label'))).toEqual(['Sometime in 1998', 'January 1998', 'March 1998']);
    expect(within(groups[0]!).getByRole('link')).toHaveTextContent('Some year');
    fireEvent.click(screen.getByRole('button', { name: 'Years' }));
    const single = within(document.querySelector('section[data-year="1998"]') as HTMLElement).getAllByRole('group');
    expect(single.map((g) => g.getAttribute('aria-label'))).toEqual(['1998']);
    expect(within(single[0]!).getAllByRole('link').map((l) => l.getAttribute('href'))).toEqual(['/records/y', '/records/j', '/records/m']);
  });

  it('offers Jump to today when this year has entries: it opens this year and scrolls to it smoothly', async () => {
    show({ today: '2026-06-15', entries: [entry('a', '1998'), entry('b', '2026-05-01')], undated: 0 });
    fireEvent.click(await screen.findByRole('button', { name: 'Jump to today' }));
    expect(openYear()).toBe('2026');
    await waitFor(() => expect(scrolled).toEqual(['2026 smooth']));
    expect(screen.getByText(/1 record · this year/)).toBeInTheDocument();
  });

  it('has no Jump to today without entries this year; a year row opens its year', async () => {
    show({ today: '2026-06-15', entries: [entry('a', '1998'), entry('b', '2010-05-01')], undated: 0 });
    await screen.findByRole('heading', { level: 1 });
    expect(screen.queryByRole('button', { name: 'Jump to today' })).toBeNull();
    fireEvent.click(screen.getByRole('button', { name: /^2010/, expanded: false }));
    expect(openYear()).toBe('2010');
  });

  it.each([
    [0, false],
    [2, true],
  ])('with %i undated records the undated sentence shown: %s', async (undated, shown) => {
    show({ today: '2026-06-15', entries: [entry('a', '1998')], undated });
    await screen.findByRole('heading', { level: 1 });
    expect(document.querySelector('[data-undated]') !== null).toBe(shown);
    if (shown) expect(document.querySelector('[data-undated]')).toHaveTextContent('2 records have no known date');
  });

  it('says so when no record has a date, and when the timeline cannot be loaded', async () => {
    const { unmount } = show({ today: '2026-06-15', entries: [], undated: 0 });
    expect(await screen.findByText('No record has a known date yet.')).toBeInTheDocument();
    expect(screen.getByText(/a given year/)).toBeInTheDocument();
    unmount();
    show(fail({ kind: 'conflict', message: 'x' }));
    expect(await screen.findByText('The timeline could not be loaded. Nothing was changed. Try reloading the page.')).toBeInTheDocument();
    expect(screen.queryByRole('heading', { level: 1 })).toBeNull();
  });

  it('has no side list below 1200 px', async () => {
    show({ today: '2026-06-15', entries: [entry('a', '1998')], undated: 0 }, 1000);
    await screen.findByRole('heading', { level: 1 });
    expect(screen.queryByRole('navigation', { name: 'Years' })).toBeNull();
  });
});
