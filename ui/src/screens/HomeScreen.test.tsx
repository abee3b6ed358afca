import { act, fireEvent, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

vi.mock('../host/host', () => ({ hostInvoke: vi.fn(), hostListen: vi.fn() }));

import { FlashNotice } from '../api/backend';
import { fail, scriptHost, session, type Answerer } from '../testing/host';
import { installMatchMedia } from '../testing/matchMedia';
import { restoreTimeZone, setTimeZone } from '../testing/timeZone';
import { chooseWordTable, translate } from '../words/words';
import { sectionAnchor } from './home/derive';
import { attention, item, record, testedDaysAgo, TODAY } from './home/fixtures';
import { renderAt } from './home/testing';
import { HomeScreen } from './HomeScreen';

const failure = { kind: 'conflict', code: 'io', message: 'no', values: {}, problems: [], nothingWritten: true };
const someRecords = [record('P', 'person'), record('O', 'obligation'), record('D', 'document')];

beforeEach(() => {
  installMatchMedia({ width: 1280 });
  setTimeZone('UTC');
  window.history.replaceState(null, '', '/');
  FlashNotice.take();
});
afterEach(() => {
  chooseWordTable('en');
  restoreTimeZone();
});

function start(answers: Record<string, Answerer> = {}) {
  const host = scriptHost({
    attention: () => attention(),
    records: () => someRecords,
    session: () => session({ unlocked: true, homeLayout: null, locks: true }),
    recent: () => [],
    backup_status: () => testedDaysAgo(2),
    set_home_layout: () => null,
    ...answers,
  });
  renderAt('standard', <HomeScreen />);
  return host;
}
const settle = () => act(async () => {});
const heading = (name: string | RegExp) => screen.findByRole('heading', { name });
const lead = async () => (await screen.findByRole('heading', { level: 1 })).parentElement!.querySelector('p')!.textContent;

describe('the two-week rule', () => {
  it('an item 14 days away is the Next item, one 15 days away is in Coming up', async () => {
    start({ attention: () => attention({ dueSoon: [item('Fourteen', 14), item('Fifteen', 15)] }) });
    const next = await screen.findByRole('region', { name: 'Next' });
    expect(within(next).getByText('Next · in 14 days')).toBeInTheDocument();
    expect(within(next).queryByText(/Fifteen/)).toBeNull();
    const comingUp = screen.getByRole('region', { name: 'Coming up' });
    expect(within(comingUp).getByText('Fifteen')).toBeInTheDocument();
  });

  it('overdue comes first and the rest are Also within two weeks', async () => {
    start({
      attention: () =>
        attention({
          dueSoon: [item('Today', 0), item('Soon', 3, { procedure: 'PROC' })],
          overdue: [item('Late', -3, { note: 'a fine' })],
        }),
    });
    const next = await screen.findByRole('region', { name: 'Next' });
    expect(within(next).getByText('Next · overdue by 3 days')).toBeInTheDocument();
    expect(within(next).getByText('If it is missed: a fine')).toBeInTheDocument();
    expect(within(next).getByRole('link', { name: 'Open the record' })).toHaveAttribute('href', '/records/Late');
    expect(within(next).getByText('Also within two weeks')).toBeInTheDocument();
    const rows = within(next).getAllByRole('link').filter((a) => a.getAttribute('href')?.startsWith('/records/') && a.textContent !== 'Open the record');
    expect(rows.map((a) => a.getAttribute('href'))).toEqual(['/records/Today', '/records/Soon']);
  });

  it('a Next item with a procedure offers its steps first', async () => {
    start({ attention: () => attention({ dueSoon: [item('Soon', 3, { procedure: 'PROC' })] }) });
    const next = await screen.findByRole('region', { name: 'Next' });
    expect(within(next).getByRole('link', { name: 'Open the steps' })).toHaveAttribute('href', '/procedures/PROC');
    expect(within(next).getByRole('link', { name: 'Open the record' })).toHaveAttribute('href', '/records/Soon');
  });
});

describe('the lead', () => {
  const many = (n: number) => Array.from({ length: n }, (_, i) => item(`I${i}`, i));
  it.each([
    ['one need-you item, nothing else', { dueSoon: many(1) }, 'One thing needs you in the next two weeks.'],
    ['three with a later item', { dueSoon: [...many(3), item('L', 40)] }, 'Three things need you in the next two weeks. Everything else can wait.'],
    ['ten with a stale item', { dueSoon: many(10), stale: [item('S', null)] }, 'Ten things need you in the next two weeks. Everything else can wait.'],
    ['eleven', { dueSoon: many(11) }, '11 things need you in the next two weeks.'],
    ['nothing near, something later', { dueSoon: [item('L', 40)] }, 'Nothing needs you in the next two weeks.'],
    ['nothing at all', {}, 'Nothing needs you right now.'],
  ])('%s', async (_name, lists, expected) => {
    start({ attention: () => attention(lists) });
    expect(await lead()).toBe(expected);
  });
});

describe('Start here', () => {
  it('counts the backup step only once the backup status has arrived', async () => {
    let answer: ((v: unknown) => void) | undefined;
    start({ records: () => [record('P', 'person')], backup_status: () => new Promise((r) => (answer = r)) });
    await heading('Start here');
    expect(screen.getByText('Two of four done · in any order · each takes a few minutes')).toBeInTheDocument();
    expect(screen.queryByText('Make your first backup')).toBeNull();
    // The status is answered only once the screen has asked for it: the
    // heading can be drawn before the call is made.
    await waitFor(() => expect(answer).toBeDefined());
    await act(async () => answer!({ copies: 0, places: [] }));
    expect(screen.getByText('One of four done · in any order · each takes a few minutes')).toBeInTheDocument();
    expect(screen.getByRole('link', { name: 'Make a backup: make your first backup' })).toHaveAttribute('href', '/backups');
  });
});

describe('the Backup tile', () => {
  it.each([
    [0, 'Today'],
    [1, 'Yesterday'],
    [20, '3 weeks ago'],
  ])('a test %i days ago reads %s', async (days, value) => {
    start({ backup_status: () => testedDaysAgo(days) });
    const tile = (await screen.findByText('Backup')).closest('a')!;
    await waitFor(() => expect(tile.querySelector('[data-fact-value]')!.textContent).toBe(value));
    expect(tile).toHaveTextContent('Tested, in one place.');
    expect(tile).toHaveAttribute('href', '/backups');
  });
  it('reads Not yet before any backup', async () => {
    start({ backup_status: () => ({ copies: 0, places: [] }) });
    const tile = (await screen.findByText('Backup')).closest('a')!;
    await waitFor(() => expect(tile).toHaveTextContent('Not yet'));
  });
});

describe('At a glance targets', () => {
  it.each(['en', 'es', 'sr-Cyrl'])('in %s the To check and Coming up tiles scroll to their sections', async (tag) => {
    chooseWordTable(tag);
    const scrolled: string[] = [];
    Element.prototype.scrollIntoView = vi.fn(function (this: Element) {
      scrolled.push(this.id);
    });
    start({ attention: () => attention({ dueSoon: [item('L', 40)], stale: [item('S', null, { stale: true })] }) });
    for (const title of [translate('home.toCheck'), translate('home.comingUp')]) {
      const id = sectionAnchor(title);
      const target = await screen.findByRole('heading', { name: title, level: 2 });
      expect(target.id).toBe(id);
      const tile = document.querySelector(`a[href="#${CSS.escape(id)}"]`)!;
      expect(tile).not.toBeNull();
      fireEvent.click(tile);
    }
    expect(scrolled).toEqual([sectionAnchor(translate('home.toCheck')), sectionAnchor(translate('home.comingUp'))]);
    if (tag === 'sr-Cyrl') expect(scrolled[0]).toMatch(/^sec-\p{Script=Cyrillic}/u);
  });
});

describe('layouts', () => {
  const position = (a: Element, b: Element) => a.compareDocumentPosition(b) & Node.DOCUMENT_POSITION_FOLLOWING;
  it('showing the last hidden section of a default order saves null and draws the default arrangement', async () => {
    const host = start({
      attention: () => attention({ stale: [item('S', null, { stale: true })] }),
      session: () => session({ unlocked: true, homeLayout: { order: ['glance', 'comingUp', 'toCheck', 'important'], hidden: ['toCheck'] } }),
    });
    const note = await screen.findByRole('note');
    expect(note).toHaveTextContent('You hid To check. One record in it is old and may no longer be right.');
    // Arranged: Do not touch comes before At a glance.
    expect(position(screen.getByRole('heading', { name: 'Do not touch' }), screen.getByRole('region', { name: 'At a glance' }))).toBeTruthy();
    fireEvent.click(within(note).getByRole('button', { name: 'Show To check again' }));
    await waitFor(() => expect(screen.queryByRole('note')).toBeNull());
    expect(host.calls.filter(([c]) => c === 'set_home_layout').map(([, a]) => a)).toEqual([{ layout: null }]);
    expect(position(screen.getByRole('region', { name: 'At a glance' }), screen.getByRole('heading', { name: 'Do not touch' }))).toBeTruthy();
    expect(screen.getByRole('heading', { name: 'To check', level: 2 })).toBeInTheDocument();
  });

  it.each([
    ['glance', {}, [], 'You hid At a glance: what is coming up, what to check, and the backup.'],
    ['comingUp', { dueSoon: [item('L', 40)] }, [], 'You hid Coming up. One thing has a date later on.'],
    ['comingUp', {}, [], 'You hid Coming up. Nothing in it has a date yet.'],
    ['toCheck', {}, [], 'You hid To check. Nothing in it needs checking now.'],
    ['important', {}, [record('I', 'note', { meta: { important: true } }), record('J', 'note', { meta: { important: true } })], 'You hid Important. It holds two records you marked as important.'],
    ['important', {}, [], 'You hid Important. Nothing is marked as important yet.'],
  ])('hiding %s says what it holds', async (name, lists, extra, sentence) => {
    start({
      attention: () => attention(lists),
      records: () => [...someRecords, ...extra],
      session: () => session({ unlocked: true, homeLayout: { order: ['glance', 'comingUp', 'toCheck', 'important'], hidden: [name] } }),
    });
    expect(await screen.findByRole('note')).toHaveTextContent(sentence);
  });

  it('a hidden Coming up leaves its tile without a target', async () => {
    start({
      attention: () => attention({ dueSoon: [item('L', 40)] }),
      session: () => session({ unlocked: true, homeLayout: { order: ['glance', 'comingUp', 'toCheck', 'important'], hidden: ['comingUp'] } }),
    });
    const glance = await screen.findByRole('region', { name: 'At a glance' });
    expect(within(glance).getByText('1 later').closest('a')).toBeNull();
    expect(screen.queryByRole('heading', { name: 'Coming up', level: 2 })).toBeNull();
  });

  it('a failed save keeps the hidden section', async () => {
    start({
      session: () => session({ unlocked: true, homeLayout: { order: ['important', 'toCheck', 'comingUp', 'glance'], hidden: ['glance'] } }),
      set_home_layout: fail(failure),
    });
    const note = await screen.findByRole('note');
    fireEvent.click(within(note).getByRole('button', { name: 'Show At a glance again' }));
    await settle();
    expect(screen.getByRole('note')).toHaveTextContent('You hid At a glance');
    expect(screen.queryByRole('region', { name: 'At a glance' })).toBeNull();
  });

  it('an arranged layout draws sections in its order with the backup warning', async () => {
    start({
      attention: () => attention({ dueSoon: [item('L', 40)], stale: [item('S', null, { stale: true })] }),
      records: () => [...someRecords, record('I', 'note', { meta: { important: true }, title: 'Will' })],
      session: () => session({ unlocked: true, homeLayout: { order: ['important', 'toCheck', 'comingUp', 'glance'], hidden: [] } }),
      backup_status: () => ({ copies: 1, places: [{ folder: '/b', reachable: false, size: null, lastTested: `${TODAY}T08:00:00Z`, sets: [] }] }),
    });
    await screen.findByText('A place with a backup needs a look.');
    const order = ['Important', 'To check', 'Coming up'].map((name) => screen.getByRole('heading', { name, level: 2 }));
    expect(position(order[0]!, order[1]!) && position(order[1]!, order[2]!)).toBeTruthy();
    expect(position(order[2]!, screen.getByRole('region', { name: 'At a glance' }))).toBeTruthy();
  });
});

describe('the heading', () => {
  it('carries the day, the greeting with the owner name and the Arrange Home link', async () => {
    scriptHost({
      attention: () => attention({ dueSoon: [item('Rent', 3, { title: 'Rent' })] }),
      records: () => someRecords,
      session: () => session({ unlocked: true, homeLayout: null }),
      recent: () => [],
      backup_status: () => testedDaysAgo(2),
    });
    renderAt('standard', <HomeScreen />, 'Ana');
    const h1 = await screen.findByRole('heading', { level: 1 });
    expect(h1.textContent).toMatch(/^(Good morning|Good afternoon|Good evening|Hello), Ana$/);
    expect(screen.getByText('Sunday 20 December 2026')).toBeInTheDocument();
    expect(screen.getByRole('link', { name: 'Arrange Home' })).toHaveAttribute('href', '/home/arrange');
    expect(screen.getByRole('heading', { level: 3 })).toHaveTextContent(/^Rent is due on Wednesday 23 December$/);
  });
});

describe('the saved notice', () => {
  it('shows the waiting text once', async () => {
    FlashNotice.set('Saved. Home is in your order on this computer. Nothing else was changed.');
    start();
    expect(await screen.findByText('Saved. Home is in your order on this computer. Nothing else was changed.')).toBeInTheDocument();
    expect(FlashNotice.take()).toBeUndefined();
  });
});

describe('failures', () => {
  it('attention fails: only the alert', async () => {
    start({ attention: fail(failure) });
    expect(await screen.findByRole('alert')).toHaveTextContent('The list could not be loaded. Nothing was changed. Try reloading the page.');
    expect(screen.queryByRole('heading')).toBeNull();
  });
  it('records fails: the empty home', async () => {
    start({ records: fail(failure) });
    expect(await lead()).toBe('Nothing is written here yet. This page fills up as you write, and then shows what needs you and when.');
    expect(screen.queryByRole('link', { name: 'Arrange Home' })).toBeNull();
    expect(screen.getByRole('heading', { name: 'What this page will show' })).toBeInTheDocument();
    expect(screen.getByText('Everything is saved. Nothing is waiting to be sent.')).toBeInTheDocument();
  });
  it('session fails: the default layout and no password line', async () => {
    start({ session: fail(failure) });
    await screen.findByRole('region', { name: 'At a glance' });
    await settle();
    expect(screen.queryByRole('note')).toBeNull();
    expect(screen.queryByText('Opens without a password.')).toBeNull();
  });
  it('the password line shows when the session does not lock', async () => {
    start({ session: () => session({ unlocked: true, homeLayout: null, locks: false }) });
    expect(await screen.findByText('Opens without a password.')).toBeInTheDocument();
  });
  it('backup_status fails: "…", no warning, no backup step', async () => {
    start({
      records: () => [record('P', 'person')],
      session: () => session({ unlocked: true, homeLayout: { order: ['important', 'toCheck', 'comingUp', 'glance'], hidden: [] } }),
      backup_status: fail(failure),
    });
    const tile = (await screen.findByText('Backup')).closest('a')!;
    await settle();
    expect(tile).toHaveTextContent('…');
    expect(tile).toHaveTextContent('Looking at your backups.');
    expect(screen.queryByText('There is no tested backup yet.')).toBeNull();
    expect(screen.queryByText('Make your first backup')).toBeNull();
  });
  it.each([
    ['recent fails', fail(failure), 'Everything is saved. Nothing is waiting to be sent.'],
    ['recent has nothing (no change in the window the back end applies)', () => [], 'Everything is saved. Nothing is waiting to be sent.'],
    [
      'recent has entries',
      () => [{ ts: '2026-12-01T10:00:00Z', action: 'update', id: 'A', title: 'A' }, { ts: '2026-12-18T09:00:00Z', action: 'create', id: 'B', title: 'B' }],
      'Everything is saved. Last change: 18 December 2026. Nothing is waiting to be sent.',
    ],
  ])('footer when %s', async (_name, recent, text) => {
    const host = start({ recent });
    await screen.findByRole('region', { name: 'At a glance' });
    await waitFor(() => expect(screen.getByText(text)).toBeInTheDocument());
    expect(host.calls.find(([c]) => c === 'recent')![1]).toEqual({ days: 3650 });
  });
});
