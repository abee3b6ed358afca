import { fireEvent, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

vi.mock('../host/host', () => ({ hostInvoke: vi.fn(), hostListen: vi.fn() }));

import type { RecordView } from '../records/views';
import { fail, scriptHost, type Answerer, type FakeHost } from '../testing/host';
import { installMatchMedia } from '../testing/matchMedia';
import { restoreTimeZone, setTimeZone } from '../testing/timeZone';
import { attention, item, TODAY } from './home/fixtures';
import { renderAt } from './home/testing';
import { MeHome } from './MeHome';
import { PapersScreen } from './PapersScreen';
import { PeopleScreen } from './PeopleScreen';
import { peopleForHome, recentDone, relationLine, whoTheyAre, type HistoryEntry } from './people/people';

const failure = { kind: 'conflict', code: 'io', message: 'no', values: {}, problems: [] };

function rec(id: string, type: string, over: Partial<RecordView> = {}, meta: RecordView['meta'] = {}): RecordView {
  return {
    id,
    title: id,
    type,
    statement: 'fact',
    area: type === 'person' ? 'people' : 'myself',
    source: `records/x/${id}.md`,
    status: { state: 'IN_EFFECT', stale: false, staleSince: null },
    asOf: TODAY,
    problems: [],
    meta,
    body: null,
    sha256: 's',
    ...over,
  };
}
const person = (title: string, meta: RecordView['meta'] = {}, body: string | null = null) =>
  rec(`P-${title.replace(/\s/g, '')}`, 'person', { title, body }, meta);

let host: FakeHost;
function start(
  { people = [], about = [], events = [], recent = [], answers = {} }: {
    people?: RecordView[];
    about?: RecordView[];
    events?: RecordView[];
    recent?: HistoryEntry[];
    answers?: Record<string, Answerer>;
  },
  name: string | null = 'Marta',
) {
  const all = [...people, ...about, ...events];
  host = scriptHost({
    records: (args) => {
      const { recordType } = args as { recordType?: string };
      const wanted = recordType === 'person' ? people : recordType === 'about-me' ? about : events;
      return wanted.map((r) => ({ ...r, body: null }));
    },
    record: (args) => all.filter((r) => r.id === (args as { id: string }).id),
    attention: () => attention(),
    recent: () => recent,
    photo: () => new Uint8Array([0xff, 0xd8, 0xff]),
    ...answers,
  });
  return renderAt('guided', <MeHome />, name);
}
const cards = () => [...document.querySelectorAll('[data-person-card]')].map((c) => c.querySelector('[data-person-name]')!.textContent);
const ready = () => screen.findByRole('heading', { level: 1 });

beforeEach(() => {
  installMatchMedia({ width: 1280 });
  setTimeZone('UTC');
  vi.useFakeTimers({ toFake: ['Date'] });
  vi.setSystemTime(new Date(`${TODAY}T10:00:00Z`));
  window.history.replaceState(null, '', '/');
  URL.createObjectURL = vi.fn(() => 'blob:photo');
  URL.revokeObjectURL = vi.fn();
});
afterEach(() => {
  vi.useRealTimers();
  restoreTimeZone();
});

const letters = (n: number) => Array.from({ length: n }, (_, i) => String.fromCharCode(65 + i));

describe('who MeHome shows', () => {
  it.each([
    [
      'three tagged close and ten with relations: the three',
      [...['Zoe', 'Ana', 'Mia'].map((t) => person(t, { tags: ['close'], relationship: 'friend' })), ...letters(10).map((l) => person(`Other ${l}`, { relationship: 'cousin' }))],
      ['Ana', 'Mia', 'Zoe'],
    ],
    [
      'none tagged close: the first 8 with a relation, by title',
      [...letters(10).reverse().map((l) => person(`Other ${l}`, { relationship: 'cousin' })), person('Aaron')],
      letters(8).map((l) => `Other ${l}`),
    ],
  ])('%s, and the link to everyone', async (_what, people, shown) => {
    start({ people });
    await ready();
    expect(cards()).toEqual(shown);
    expect(screen.getByRole('link', { name: 'Everyone else you wrote about' })).toHaveAttribute('href', '/people');
  });

  it('people without a relation appear only on /people', async () => {
    const people = [person('Bea', { relationship: 'sister' }), person('Carl'), person('Dora', { tags: ['close'] })];
    expect(peopleForHome(people.filter((p) => p.title !== 'Dora')).map((p) => p.title)).toEqual(['Bea']);
    scriptHost({ records: () => people, record: () => [] });
    renderAt('guided', <PeopleScreen />);
    await screen.findByRole('heading', { level: 1, name: 'My people' });
    expect(cards()).toEqual(['Dora', 'Bea', 'Carl']);
    expect(screen.getByText('This is My people.')).toBeInTheDocument();
  });

  it('an empty vault gives MeEmpty, no AskYourMemory and the other lead', async () => {
    start({});
    await ready();
    expect(screen.getByText('Nothing is written here yet.')).toBeInTheDocument();
    expect(screen.getByRole('complementary', { name: 'For the person helping' })).toBeInTheDocument();
    expect(screen.queryByRole('search')).toBeNull();
    expect(
      screen.getByText('This is Quenmarrow, a place for your own memory: the people who matter to you, your days, and your life.'),
    ).toBeInTheDocument();
  });

  it('with records: the greeting, the day line, Ask your memory goes to search, the sections and the life events', async () => {
    start({
      people: [person('Ana', { relationship: 'sister' })],
      about: [rec('I', 'about-me', { body: 'I taught music.' }, { section: 'identity', created: '2025-02-01' }), rec('X', 'about-me', {}, { section: 'history' })],
      events: [rec('E2', 'event', { title: 'Moved' }, { date: '1998-06' }), rec('E1', 'event', { title: 'Married' }, { date: '1998' })],
    });
    expect(await ready()).toHaveTextContent('Good morning, Marta.');
    expect(screen.getByText('It is Sunday morning, 20 December 2026.')).toBeInTheDocument();
    expect(screen.getByText('This is Quenmarrow, your own memory. You wrote what is here yourself, over many years.')).toBeInTheDocument();
    const who = document.querySelector('[data-me-section="identity"]') as HTMLElement;
    expect(who).toHaveTextContent('Who you are');
    expect(who).toHaveTextContent('I taught music.');
    expect(who).toHaveTextContent('You wrote this on 1 February 2025.');
    expect(document.querySelector('[data-me-section="routines"]')).toBeNull();
    const life = document.querySelector('[data-me-section="life"]') as HTMLElement;
    expect(within(life).getAllByRole('listitem').map((li) => li.textContent)).toEqual(['1998Married', '1998Moved']);
    expect(within(life).getByRole('link', { name: 'Everything, year by year' })).toHaveAttribute('href', '/timeline');
    const search = screen.getByRole('search');
    fireEvent.change(within(search).getByRole('searchbox', { name: 'Ask your memory' }), { target: { value: '  the lake  ' } });
    fireEvent.click(within(search).getByRole('button', { name: 'Find it' }));
    expect(window.location.pathname + window.location.search).toBe('/search?q=the%20lake');
  });

  it('a blank question goes nowhere, and no name gives the greeting alone', async () => {
    start({ events: [rec('E1', 'event', {}, { date: '2001' })] }, null);
    expect(await ready()).toHaveTextContent(/^Good morning\.$/);
    fireEvent.click(screen.getByRole('button', { name: 'Find it' }));
    expect(window.location.pathname).toBe('/');
  });

  it('the papers notice shows when something needs a look and leads to /papers', async () => {
    start({ answers: { attention: () => attention({ stale: [item('Old', null)] }) } });
    await ready();
    const button = screen.getByRole('link', { name: 'Papers and accounts' });
    expect(button).toHaveAttribute('href', '/papers');
    expect(screen.getByText('Some papers and accounts need a person to look at them.')).toBeInTheDocument();
  });

  it('a failed record call empties the about-me cards but keeps a person as listed', async () => {
    const about = rec('I', 'about-me', { body: 'I taught music.' }, { section: 'identity' });
    start({
      people: [person('Ana', { relationship: 'sister' }, 'My sister.')],
      about: [about],
      answers: { record: fail(failure) },
    });
    await ready();
    expect(document.querySelector('[data-me-section]')).toBeNull();
    expect(cards()).toEqual(['Ana']);
    expect(document.querySelector('[data-who]')).toBeNull();
    expect(screen.getByRole('search')).toBeInTheDocument();
  });

  it('every load has its own fallback: failures leave an empty page, never an error', async () => {
    start({ answers: { records: fail(failure), attention: fail(failure), recent: fail(failure) } });
    await ready();
    expect(screen.getByText('Nothing is written here yet.')).toBeInTheDocument();
    expect(screen.queryByRole('alert')).toBeNull();
  });
});

describe('recentDone', () => {
  const entry = (id: string | null, action: string, title: string | null = `T${id}`): HistoryEntry => ({ ts: `${TODAY}T09:00:00Z`, action, id, title });
  it.each([
    ['first entry per record', [entry('A', 'update'), entry('A', 'create'), entry('B', 'verify')], ['A:update', 'B:verify']],
    ['actions outside DoneWords dropped', [entry('A', 'detach'), entry('B', 'run-start'), entry('C', 'attach')], ['C:attach']],
    ['at most three', [entry('A', 'create'), entry('B', 'create'), entry('C', 'create'), entry('D', 'create')], ['A:create', 'B:create', 'C:create']],
    ['no id or no title dropped', [entry(null, 'create'), entry('B', 'create', null), entry('C', 'run-step')], ['C:run-step']],
  ])('%s', (_what, entries, kept) => {
    expect(recentDone(entries).map((e) => `${e.id}:${e.action}`)).toEqual(kept);
  });

  it('shows a notice per entry with its day and words', async () => {
    start({
      recent: [
        { ts: `${TODAY}T08:00:00Z`, action: 'run-step', id: 'R', title: 'Backup' },
        { ts: '2026-12-18T08:00:00Z', action: 'update', id: 'U', title: 'Bank' },
        { ts: '2026-12-18T07:00:00Z', action: 'update', id: 'U', title: 'Bank' },
      ],
    });
    await ready();
    expect(screen.getByText('You already did this today')).toBeInTheDocument();
    expect(screen.getByText('You started “Backup”. Your place is saved, so you can carry on where you stopped.')).toBeInTheDocument();
    expect(screen.getByText('You already did this on Friday 18 December')).toBeInTheDocument();
    expect(screen.getByText('You changed “Bank”. There is nothing more to do about that.')).toBeInTheDocument();
    expect(screen.getAllByText(/^You already did this/)).toHaveLength(2);
  });
});

describe('person cards', () => {
  it.each([
    ['the Who they are section', '# Ana\n\nIntro.\n\n## Who they are\n\n<!-- a note -->\n\nMy *sister*,   she   lives\nin `Porto`.\n\n## Contact\n\nPhone', 'My sister, she lives in Porto.'],
    ['no section: skips a "# " title line', '# Ana Ruiz\nMy sister from _Porto_.\n\nMore.', 'My sister from Porto.'],
    ['a paragraph starting with an HTML comment is skipped', '<!-- written by Luis -->\nhidden\n\nThe second paragraph.', 'The second paragraph.'],
    ['only headings', '## Contact\n\n### Phone', undefined],
    ['no body', null, undefined],
  ])('whoTheyAre: %s', (_what, body, who) => {
    expect(whoTheyAre(body)).toBe(who);
  });

  it.each([
    ['an English record', {}, 'sister', 'Your sister'],
    ['a Serbian record writes its own relation, capitalised', { language: 'sr-Cyrl' }, 'сестра', 'Сестра'],
    ['a Serbian Latin record', { language: 'sr-Latn' }, 'sestra', 'Sestra'],
    ['blank', {}, '   ', undefined],
  ])('relationLine: %s', (_what, meta, relationship, line) => {
    expect(relationLine(person('Ana', { ...meta, relationship }))).toBe(line);
  });

  it('a card links to the record in the record language, with photo or initials; a failed photo shows initials', async () => {
    start({
      people: [
        person('Ana Maria Ruiz', { relationship: 'sister', files: ['F1'] }, '# Ana\nMy sister.'),
        person('luis', { relationship: 'brother', files: ['F2'], language: 'sr-Latn' }),
        person('Bo', { relationship: 'friend' }),
      ],
      answers: {
        photo: (args) => {
          if ((args as { id: string }).id === 'P-luis') throw failure;
          return new Uint8Array([0xff, 0xd8, 0xff]);
        },
      },
    });
    await ready();
    const card = (id: string) => document.querySelector(`[data-person-card="${id}"]`) as HTMLElement;
    expect(card('P-AnaMariaRuiz')).toHaveAttribute('href', '/records/P-AnaMariaRuiz');
    await waitFor(() => expect(card('P-AnaMariaRuiz').querySelector('img')).not.toBeNull());
    expect(card('P-AnaMariaRuiz').querySelector('[data-initials]')).toBeNull();
    expect(card('P-AnaMariaRuiz')).toHaveTextContent('Your sister');
    expect(card('P-AnaMariaRuiz')).toHaveTextContent('My sister.');
    await waitFor(() => expect(card('P-luis').querySelector('[data-initials]')).toHaveTextContent('L'));
    expect(card('P-luis')).toHaveAttribute('lang', 'sr');
    expect(card('P-luis').querySelector('img')).toBeNull();
    expect(card('P-Bo').querySelector('[data-initials]')).toHaveTextContent('B');
    expect(host.calls.filter(([c]) => c === 'photo').map(([, a]) => a)).toEqual([{ id: 'P-AnaMariaRuiz' }, { id: 'P-luis' }]);
    fireEvent.click(card('P-Bo'));
    expect(window.location.pathname).toBe('/records/P-Bo');
  });

  it('PeopleScreen with a failing list says no one is written down', async () => {
    scriptHost({ records: fail(failure) });
    renderAt('standard', <PeopleScreen />);
    expect(await screen.findByText('No one is written down here yet.')).toBeInTheDocument();
  });
});

describe('PapersScreen', () => {
  function papers(answer: Answerer) {
    scriptHost({ attention: answer });
    return renderAt('guided', <PapersScreen />);
  }

  it('only do-not-touch items: nothing is waiting, and the notice', async () => {
    papers(() => attention({ doNotTouch: [item('Safe', null, { note: 'Leave the safe closed.' }), item('Will', null)] }));
    expect(await screen.findByText('Nothing is waiting. There is nothing to do here today.')).toBeInTheDocument();
    const notice = document.querySelector('[data-state="doNotTouch"]') as HTMLElement;
    expect(notice).toHaveTextContent('Please do not touch');
    expect(notice).toHaveTextContent('Leave the safe closed. Please do not change “Will”.');
    expect(screen.queryByText('With a date')).toBeNull();
  });

  it('dated items by days with their sentences, and the old ones', async () => {
    papers(() =>
      attention({
        dueSoon: [item('Rent', 10)],
        overdue: [item('Bill', -3)],
        expiring: [item('Passport', 5, { type: 'document' })],
        stale: [item('Bank', null, { date: '2025-12-20' }), item('Car', null)],
      }),
    );
    await screen.findByText('With a date');
    const rows = screen.getAllByRole('link');
    expect(rows.map((r) => r.textContent)).toEqual([
      'BillIt was due on 17 December 2026.',
      'PassportIt runs out on 25 December 2026.',
      'RentIt is due on 30 December 2026.',
      'BankNot checked for 12 months.',
      'CarNever checked.',
    ]);
    expect(screen.queryByText('Nothing is waiting. There is nothing to do here today.')).toBeNull();
  });

  it('a failed attention shows only the alert', async () => {
    const { container } = papers(fail(failure));
    expect(await screen.findByText('This page could not be loaded. Nothing was changed. Try reloading the page.')).toBeInTheDocument();
    expect(container.querySelector('h1')).toBeNull();
  });
});
