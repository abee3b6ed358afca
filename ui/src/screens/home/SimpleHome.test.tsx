import { act, fireEvent, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

vi.mock('../../host/host', () => ({ hostInvoke: vi.fn(), hostListen: vi.fn() }));

import { FlashNotice } from '../../api/backend';
import { fail, scriptHost, session, type Answerer } from '../../testing/host';
import { installMatchMedia } from '../../testing/matchMedia';
import { restoreTimeZone, setTimeZone } from '../../testing/timeZone';
import { HomeScreen } from '../HomeScreen';
import { attention, item, record, testedDaysAgo } from './fixtures';
import { renderAt } from './testing';

const failure = { kind: 'conflict', code: 'io', message: 'no', values: {}, problems: [], nothingWritten: true };

beforeEach(() => {
  installMatchMedia({ width: 1280 });
  setTimeZone('UTC');
  window.history.replaceState(null, '', '/');
});
afterEach(() => restoreTimeZone());

function start(answers: Record<string, Answerer> = {}) {
  const host = scriptHost({
    attention: () => attention(),
    records: () => [record('N', 'note')],
    session: () => session({ unlocked: true, homeLayout: null, locks: true }),
    backup_status: () => testedDaysAgo(2),
    ...answers,
  });
  renderAt('simple', <HomeScreen />);
  return host;
}
const soonHeading = async () => within(await screen.findByRole('region', { name: 'Do this soon' })).getByRole('heading', { level: 2 });
const otherRows = () => {
  const heading = screen.queryByRole('heading', { name: 'Other things you can add' });
  if (!heading) return [];
  return within(heading.closest('section')!).getAllByRole('link').map((a) => a.textContent);
};

describe('Do this soon', () => {
  it.each([
    ['an obligation months ahead', item('Tax', 120), 'Tax is due in 120 days'],
    ['an obligation due today', item('Rent', 0), 'Rent is due today'],
    ['a document running out today', item('Passport', 0, { type: 'document' }), 'Passport runs out today'],
    ['a document later', item('Passport', 1, { type: 'document' }), 'Passport runs out in 1 day'],
    ['an overdue obligation', item('Bill', -3), 'Bill was due 3 days ago'],
  ])('%s', async (_name, soon, text) => {
    start({ attention: () => attention({ dueSoon: [soon] }) });
    expect(await soonHeading()).toHaveTextContent(text);
  });

  it('shows the item due soonest, a procedure link and the details panel', async () => {
    start({
      attention: () => attention({ dueSoon: [item('Later', 200)], overdue: [item('Bill', -3, { procedure: 'PROC', note: 'a fine', stale: true })] }),
    });
    const region = await screen.findByRole('region', { name: 'Do this soon' });
    expect(within(region).getByRole('heading', { level: 2 })).toHaveTextContent('Bill was due 3 days ago');
    expect(screen.getByRole('heading', { level: 1 }).parentElement!.querySelector('p')).toHaveTextContent(
      'Nothing is broken. There is one thing to do soon.',
    );
    expect(region).toHaveTextContent('It was due on 17 December 2026. If it is missed: a fine');
    expect(within(region).getByRole('link', { name: 'Show me how to do it' })).toHaveAttribute('href', '/procedures/PROC');
    const toggle = within(region).getByRole('button', { name: 'Show details' });
    expect(toggle).toHaveAttribute('aria-expanded', 'false');
    expect(within(region).queryByText('Needs checking · never checked')).toBeNull();
    fireEvent.click(toggle);
    expect(within(region).getByRole('button', { name: 'Hide details' })).toHaveAttribute('aria-expanded', 'true');
    expect(within(region).getByText('Needs checking · never checked')).toBeInTheDocument();
  });
});

describe('first things', () => {
  it('while a dated item exists none is offered and every step left is listed', async () => {
    start({ attention: () => attention({ expiring: [item('Card', 30, { type: 'document' })] }) });
    await soonHeading();
    expect(screen.queryByRole('region', { name: 'A first thing to write' })).toBeNull();
    expect(otherRows()).toEqual(['A person to call first', 'A bill or something that runs out', 'Where your papers are']);
  });

  it('with the first call done, dated is offered and papers listed', async () => {
    start({ records: () => [record('P', 'person')] });
    const offered = await screen.findByRole('region', { name: 'A first thing to write' });
    expect(within(offered).getByRole('heading', { level: 2 })).toHaveTextContent('What has to be paid or renewed on time?');
    expect(within(offered).getByRole('link', { name: 'Write it now' })).toHaveAttribute('href', '/new?type=obligation');
    expect(otherRows()).toEqual(['Where your papers are']);
  });

  it('never offers the backup step', async () => {
    start({ records: () => [record('P', 'person'), record('O', 'obligation'), record('D', 'document')], backup_status: () => ({ copies: 0, places: [] }) });
    await screen.findByText('There is no tested backup yet.');
    expect(screen.queryByRole('region', { name: 'A first thing to write' })).toBeNull();
    expect(otherRows()).toEqual([]);
  });
});

describe('the backup line', () => {
  it.each([
    ['tested today', () => testedDaysAgo(0), 'Everything is saved. A tested backup was made today.'],
    ['tested yesterday', () => testedDaysAgo(1), 'Everything is saved. A tested backup was made yesterday.'],
    ['none', () => ({ copies: 0, places: [] }), 'There is no tested backup yet.'],
  ])('%s', async (_name, status, text) => {
    start({ backup_status: status });
    expect(await screen.findByText(text)).toBeInTheDocument();
  });
  it('a failed status shows nothing', async () => {
    start({ backup_status: fail(failure) });
    await screen.findByRole('heading', { level: 1 });
    await act(async () => {});
    expect(screen.queryByText(/backup/i)).toBeNull();
  });
});

describe('Also coming up and the rest', () => {
  it('folds later, stale and do-not-touch items into rows that open and close', async () => {
    start({
      attention: () =>
        attention({
          dueSoon: [item('First', 2), item('Second', 40), item('Third', 50, { type: 'document' })],
          stale: [item('Old', null, { stale: true })],
          doNotTouch: [item('Meter', null, { note: 'leave it' })],
        }),
    });
    const heading = await screen.findByRole('heading', { name: 'Also coming up' });
    const box = heading.closest('section')!;
    const rows = within(box).getAllByRole('button');
    expect(rows.map((b) => b.textContent)).toEqual(['Two more things later', 'One record to check', 'One thing you should not touch']);
    for (const row of rows) expect(row).toHaveAttribute('aria-expanded', 'false');
    fireEvent.click(rows[0]!);
    expect(rows[0]).toHaveAttribute('aria-expanded', 'true');
    expect(within(box).getByRole('link', { name: /Third/ })).toHaveTextContent('Runs out 8 February 2027');
    expect(within(box).getByRole('link', { name: /Second/ })).toHaveTextContent('Due 29 January 2027');
    fireEvent.click(rows[2]!);
    expect(within(box).getByRole('link', { name: /Meter/ })).toHaveTextContent('leave it');
    fireEvent.click(rows[0]!);
    expect(rows[0]).toHaveAttribute('aria-expanded', 'false');
    await waitFor(() => expect(within(box).queryByRole('link', { name: /Third/ })).toBeNull());
  });

  it('shows important records as tiles, takes no saved notice and has the password line', async () => {
    FlashNotice.set('waiting');
    start({
      records: () => [record('W', 'wish', { title: 'Will', area: 'legacy', meta: { important: true } })],
      session: () => session({ unlocked: true, homeLayout: null, locks: false }),
    });
    expect(await screen.findByRole('link', { name: /Will/ })).toHaveAttribute('href', '/records/W');
    expect(await screen.findByText('Opens without a password.')).toBeInTheDocument();
    expect(screen.queryByText('waiting')).toBeNull();
    expect(FlashNotice.take()).toBe('waiting');
  });

  it.each([
    ['an empty list', () => [], 'Nothing is written here yet. That is all right. Start with one small thing.'],
    ['a failed list', fail(failure), 'Nothing is written here yet. That is all right. Start with one small thing.'],
    ['nothing dated', () => [record('N', 'note')], 'Nothing is broken. Nothing needs you right now.'],
  ])('the lead for %s', async (_name, records, text) => {
    start({ records });
    const h1 = await screen.findByRole('heading', { level: 1 });
    expect(h1.parentElement!.querySelector('p')).toHaveTextContent(text);
  });
});
