import { fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { ThemeProvider } from '@mui/material/styles';
import { useState, type ReactNode } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

vi.mock('../../host/host', () => ({ hostInvoke: vi.fn(), hostListen: vi.fn() }));

import { RecordTypeCatalog, type FieldDef, type MetaValue } from '../../records/catalog';
import { writePeopleList } from '../../records/sections';
import type { RecordView } from '../../records/views';
import { fail, scriptHost, type FakeHost } from '../../testing/host';
import { installMatchMedia } from '../../testing/matchMedia';
import { buildTheme, LevelContext } from '../../theme/theme';
import { FieldEditor } from './FieldEditor';
import { FuzzyDateField, withPrecision } from './FuzzyDateField';
import { LinkPicker } from './LinkPicker';
import { PeopleListEditor } from './PeopleListEditor';
import { StepsEditor } from './StepsEditor';

const TODAY = '2026-06-15';

function at(ui: ReactNode) {
  return render(
    <ThemeProvider theme={buildTheme('light', 'standard')}>
      <LevelContext.Provider value={{ level: 'standard', name: null, save: async () => {} }}>{ui}</LevelContext.Provider>
    </ThemeProvider>,
  );
}

// Holds a value the way the editor does and records every change reported.
function Holder<T>({ start, seen, render: draw }: { start: T; seen: T[]; render: (value: T, set: (v: T) => void) => ReactNode }) {
  const [value, setValue] = useState(start);
  return (
    <>
      {draw(value, (v) => {
        seen.push(v);
        setValue(v);
      })}
    </>
  );
}

const fieldOf = (type: string, key: string): FieldDef => RecordTypeCatalog[type]!.fields.find((f) => f.key === key)!;

function field(def: FieldDef, start: MetaValue) {
  const seen: MetaValue[] = [];
  at(<Holder start={start} seen={seen} render={(v, set) => <FieldEditor field={def} value={v} onChange={set} />} />);
  return seen;
}

beforeEach(() => {
  vi.useFakeTimers({ toFake: ['Date'] });
  vi.setSystemTime(new Date(`${TODAY}T12:00:00`));
  installMatchMedia({ width: 1280 });
});
afterEach(() => vi.useRealTimers());

describe('StepsEditor', () => {
  it('writes a step with details but no title as its number alone, and warns', () => {
    const seen: string[] = [];
    at(<Holder start={"1. \n2. "} seen={seen} render={(v, set) => <StepsEditor label="Steps" text={v} onChange={set} />} />);
    fireEvent.change(screen.getByLabelText('More about step 1'), { target: { value: 'Under the sink' } });
    expect(seen.at(-1)).toBe('1. \n    Under the sink');
    expect(screen.getByText('Give this step a few words above, or it will not be shown as a step.')).toBeInTheDocument();
    fireEvent.change(screen.getByLabelText('Step 1'), { target: { value: 'Turn off the water' } });
    expect(seen.at(-1)).toBe('1. Turn off the water\n    Under the sink');
    expect(screen.queryByText(/Give this step a few words/)).toBeNull();
  });

  it('inserts a step on Enter in a title without submitting, marks careful steps and moves steps up', () => {
    const seen: string[] = [];
    const submit = vi.fn((e: Event) => e.preventDefault());
    at(
      <form onSubmit={(e) => submit(e.nativeEvent)}>
        <Holder start={'1. Open the box\n2. Close it'} seen={seen} render={(v, set) => <StepsEditor label="Steps" text={v} onChange={set} />} />
      </form>,
    );
    const enter = fireEvent.keyDown(screen.getByLabelText('Step 1'), { key: 'Enter' });
    expect(enter).toBe(false);
    expect(screen.getByLabelText('Step 3')).toHaveValue('Close it');
    expect(screen.getByLabelText('Step 2')).toHaveFocus();
    fireEvent.change(screen.getByLabelText('Step 2'), { target: { value: 'Look inside' } });
    fireEvent.click(within(screen.getAllByRole('listitem')[1]!).getByRole('checkbox'));
    expect(seen.at(-1)).toBe('1. Open the box\n2. DESTRUCTIVE: Look inside\n3. Close it');
    fireEvent.click(screen.getByRole('button', { name: 'Move step 3 up' }));
    expect(seen.at(-1)).toBe('1. Open the box\n2. Close it\n3. DESTRUCTIVE: Look inside');
    expect(submit).not.toHaveBeenCalled();
  });

  it.each([
    ['the only step', '1. Open the box', 'Take off step 1'],
    ['the only person', '- **Ana**, my sister.', 'Take off Ana'],
  ])('taking off %s leaves one empty box whose Take off is disabled', (_, start, name) => {
    const seen: string[] = [];
    const people = start.startsWith('-');
    at(
      <Holder
        start={start}
        seen={seen}
        render={(v, set) => (people ? <PeopleListEditor label="People" text={v} onChange={set} /> : <StepsEditor label="Steps" text={v} onChange={set} />)}
      />,
    );
    fireEvent.click(screen.getByRole('button', { name }));
    expect(seen.at(-1)).toBe('');
    const boxes = within(screen.getAllByRole('list')[0]!).getAllByRole('listitem');
    expect(boxes).toHaveLength(1);
    expect(within(boxes[0]!).getByRole('button', { name: /Take off/ })).toBeDisabled();
    expect(within(boxes[0]!).getAllByRole('textbox').every((input) => (input as HTMLInputElement).value === '')).toBe(true);
  });
});

describe('PeopleListEditor', () => {
  it('drops full stops from a relation as it is typed, so the line has exactly one after it', () => {
    const seen: string[] = [];
    at(<Holder start="" seen={seen} render={(v, set) => <PeopleListEditor label="People" text={v} onChange={set} />} />);
    fireEvent.change(screen.getByLabelText('Name of person 1'), { target: { value: 'Ana' } });
    const relation = screen.getByLabelText('Who Ana is to you');
    fireEvent.change(relation, { target: { value: 'my sister.' } });
    expect(relation).toHaveValue('my sister');
    fireEvent.change(relation, { target: { value: 'my sister. in Porto..' } });
    expect(seen.at(-1)).toBe('- **Ana**, my sister in Porto.');
    expect(seen.at(-1)).toBe(writePeopleList([{ name: 'Ana', relation: 'my sister in Porto', note: '' }], ''));
    expect(fireEvent.keyDown(relation, { key: 'Enter' })).toBe(false);
  });
});

describe('FieldEditor, duration', () => {
  const lead = fieldOf('obligation', 'lead_time');
  const repeats = fieldOf('obligation', 'recurrence');

  it('shows P1Y as 1 and year, and choosing month stores P1M', () => {
    const seen = field(lead, 'P1Y');
    expect(screen.getByLabelText(`${lead.label}, how many`)).toHaveValue(1);
    const unit = screen.getByLabelText(`${lead.label}, unit`);
    expect(unit).toHaveDisplayValue('year');
    fireEvent.change(unit, { target: { value: 'M' } });
    expect(seen).toEqual(['P1M']);
  });

  it('stores null for Only once of a nullable field and hides the number; a unit then starts from 1', () => {
    const seen = field(repeats, 'P2W');
    expect(screen.getByLabelText(`${repeats.label}, unit`)).toHaveDisplayValue('weeks');
    fireEvent.change(screen.getByLabelText(`${repeats.label}, unit`), { target: { value: '' } });
    expect(seen).toEqual([null]);
    expect(screen.queryByLabelText(`${repeats.label}, how many`)).toBeNull();
    fireEvent.change(screen.getByLabelText(`${repeats.label}, unit`), { target: { value: 'D' } });
    expect(seen.at(-1)).toBe('P1D');
  });

  it.each([
    ['3', ['P3Y']],
    ['12', ['P12Y']],
    ['0', []],
    ['1.5', []],
    ['', []],
  ])('typing %j in the number stores %j', (typed, stored) => {
    const seen = field(lead, 'P1Y');
    fireEvent.change(screen.getByLabelText(`${lead.label}, how many`), { target: { value: typed } });
    expect(seen).toEqual(stored);
  });

  it('has no Only once for a field that must have a period, and falls back to text for another period', () => {
    field(lead, 'P1Y');
    expect(within(screen.getByLabelText(`${lead.label}, unit`)).queryByText('Only once')).toBeNull();
    document.body.innerHTML = '';
    field(lead, 'P1Y2M');
    expect(screen.getByLabelText(lead.label)).toHaveValue('P1Y2M');
  });
});

describe('FieldEditor, other kinds', () => {
  it.each<[string, string, string, MetaValue, string, MetaValue]>([
    ['an int stores its number', 'procedure', 'estimated_minutes', 15, '40', 40],
    ['an empty int stores null', 'procedure', 'estimated_minutes', 15, '', null],
    ['an empty nullable date stores null', 'infrastructure', 'expires', '2027-01-01', '', null],
    ['an empty required text stores the empty text', 'person', 'relationship', 'my son', '', ''],
  ])('%s', (_, type, key, start, typed, stored) => {
    const def = fieldOf(type, key);
    const seen = field(def, start);
    fireEvent.change(screen.getByLabelText(def.label, { exact: false }), { target: { value: typed } });
    expect(seen).toEqual([stored]);
  });

  it('links one record for an id field, replaces it, and stores null when a nullable link is taken off', async () => {
    scriptHost({
      record: (args) => [rec((args as { id: string }).id, `Title of ${(args as { id: string }).id}`, 'procedure')],
      search: () => [rec('P2', 'Boiler routine', 'procedure')],
    });
    const def = fieldOf('obligation', 'procedure');
    const seen = field(def, 'P1');
    expect(await screen.findByText('Title of P1')).toBeInTheDocument();
    const search = screen.getByPlaceholderText('Find another record by its title');
    fireEvent.change(search, { target: { value: 'boiler' } });
    fireEvent.click(screen.getByRole('button', { name: 'Find' }));
    fireEvent.click(await screen.findByRole('button', { name: /^Boiler routine/ }));
    expect(seen).toEqual(['P2']);
    fireEvent.click(screen.getByRole('button', { name: 'Take off the link to Boiler routine' }));
    expect(seen).toEqual(['P2', null]);
    expect(screen.getByPlaceholderText('Find a record by its title')).toBeInTheDocument();
  });

  it('toggles list chips, adding at the end', () => {
    const def = fieldOf('wish', 'applies_when');
    const seen = field(def, ['death']);
    const chip = (name: string) => screen.getByRole('button', { name });
    expect(chip('After my death')).toHaveAttribute('aria-pressed', 'true');
    fireEvent.click(chip('Always'));
    expect(seen.at(-1)).toEqual(['death', 'always']);
    fireEvent.click(chip('After my death'));
    expect(seen.at(-1)).toEqual(['always']);
  });
});

describe('FuzzyDateField', () => {
  it.each<[string, unknown, string, string | null]>([
    ['a day to a month keeps its year and month', '2024-03-17', 'month', '2024-03'],
    ['a month back to a day gives the first of it', '2024-03', 'day', '2024-03-01'],
    ['a year to a day gives the first of this month in that year', '2019', 'day', '2019-06-01'],
    ['a year to a month takes this month', '2019', 'month', '2019-06'],
    ['unknown to a day gives today', 'unknown', 'day', TODAY],
    ['unknown to a year gives this year', 'unknown', 'year', '2026'],
    ['a day to not set gives null', '2024-03-17', 'none', null],
    ['a day to unknown', '2024-03-17', 'unknown', 'unknown'],
  ])('%s', (_, value, to, stored) => {
    expect(withPrecision(value, to as never, TODAY)).toBe(stored);
  });

  it('switches a full date to In a month and back to On a day through the select', () => {
    const seen: (string | null)[] = [];
    at(<Holder<string | null> start="2024-03-17" seen={seen} render={(v, set) => <FuzzyDateField label="When" value={v} noneLabel="Not set" onChange={set} />} />);
    const precision = screen.getByLabelText('When');
    fireEvent.change(precision, { target: { value: 'month' } });
    expect(screen.getByLabelText('When, month')).toHaveValue('03');
    expect(screen.getByLabelText('When, year')).toHaveValue(2024);
    fireEvent.change(precision, { target: { value: 'day' } });
    expect(seen).toEqual(['2024-03', '2024-03-01']);
    expect(screen.getByLabelText('When, day')).toHaveValue('2024-03-01');
  });

  it.each([
    ['2031', true, false],
    ['2300', true, true],
    ['1850', true, true],
    ['203', false, true],
    ['20311', false, true],
  ])('a typed year %s is stored: %s; the form refuses to submit: %s', (typed, stored, blocked) => {
    const seen: (string | null)[] = [];
    const submitted = vi.fn((e: { preventDefault: () => void }) => e.preventDefault());
    at(
      <form onSubmit={submitted}>
        <Holder<string | null> start="2024" seen={seen} render={(v, set) => <FuzzyDateField label="When" value={v} onChange={set} />} />
        <button type="submit">Save</button>
      </form>,
    );
    fireEvent.change(screen.getByLabelText('When, year'), { target: { value: typed } });
    expect(seen).toEqual(stored ? [typed] : []);
    fireEvent.click(screen.getByRole('button', { name: 'Save' }));
    expect(submitted).toHaveBeenCalledTimes(blocked ? 0 : 1);
  });

  it('shows a plain text for another text and for none without a none label', () => {
    const seen: (string | null)[] = [];
    at(<Holder<string | null> start={null} seen={seen} render={(v, set) => <FuzzyDateField label="When" value={v} onChange={set} />} />);
    fireEvent.change(screen.getByLabelText('When'), { target: { value: 'spring 1990' } });
    fireEvent.change(screen.getByLabelText('When'), { target: { value: '' } });
    expect(seen).toEqual(['spring 1990', 'unknown']);
  });
});

function rec(id: string, title: string, type: string, state = 'IN_EFFECT'): RecordView {
  return {
    id,
    title,
    type,
    statement: 'fact',
    area: 'documents',
    source: `records/documents/${id}.md`,
    status: { state, stale: false, staleSince: null },
    asOf: TODAY,
    problems: [],
    meta: {},
    body: null,
    sha256: 's',
  };
}

describe('LinkPicker', () => {
  let host: FakeHost;
  const picker = (ids: string[], found: RecordView[] | (() => never), known: Record<string, RecordView | 'fail'> = {}) => {
    host = scriptHost({
      search: typeof found === 'function' ? found : () => found,
      record: (args) => {
        const hit = known[(args as { id: string }).id];
        if (hit === 'fail') throw { kind: 'damaged', message: 'broken' };
        return hit ? [hit] : [];
      },
    });
    const seen: string[][] = [];
    at(
      <Holder
        start={ids}
        seen={seen}
        render={(v, set) => <LinkPicker label="Legal papers" ids={v} selfId="SELF" prefer="document" onChange={set} />}
      />,
    );
    return seen;
  };
  const find = (text: string) => {
    fireEvent.change(screen.getByPlaceholderText('Find a record by its title'), { target: { value: text } });
    // Enter searches and never submits the editor around the picker.
    expect(fireEvent.keyDown(screen.getByPlaceholderText('Find a record by its title'), { key: 'Enter' })).toBe(false);
  };

  it('lists the preferred type first, never the record itself or linked records, and at most 8', async () => {
    const results = [
      rec('SELF', 'This one', 'document'),
      rec('L1', 'Linked', 'document'),
      ...Array.from({ length: 5 }, (_, i) => rec(`N${i}`, `Note ${i}`, 'note', i === 0 ? 'SUPERSEDED' : 'IN_EFFECT')),
      ...Array.from({ length: 6 }, (_, i) => rec(`D${i}`, `Paper ${i}`, 'document')),
    ];
    picker(['L1'], results, { L1: rec('L1', 'Linked', 'document') });
    find('  paper ');
    const list = await screen.findByRole('list', { name: 'Records to link as Legal papers' });
    expect(host.calls.find(([c]) => c === 'search')?.[1]).toEqual({ text: 'paper', includeHistory: false });
    const titles = within(list).getAllByRole('button').map((b) => b.textContent);
    expect(titles).toHaveLength(8);
    expect(titles.slice(0, 6).every((t) => t!.startsWith('Paper'))).toBe(true);
    expect(titles[6]).toBe('Note 0Note · Replaced');
    expect(titles.some((t) => /This one|Linked/.test(t!))).toBe(false);
    expect(screen.getByText('3 more. Add words to the search to find the one you mean.')).toBeInTheDocument();
  });

  it('links a chosen result once, looks every linked id up once, and clears the search', async () => {
    const seen = picker(['L1'], [rec('D1', 'Will', 'document')], { L1: rec('L1', 'Deed', 'document') });
    expect(await screen.findByText('Deed')).toBeInTheDocument();
    find('will');
    fireEvent.click(await screen.findByRole('button', { name: /^Will/ }));
    expect(seen).toEqual([['L1', 'D1']]);
    expect(screen.getByText('Will')).toBeInTheDocument();
    expect(screen.getByPlaceholderText('Find a record by its title')).toHaveValue('');
    expect(host.calls.filter(([c]) => c === 'record').map(([, a]) => (a as { id: string }).id)).toEqual(['L1']);
  });

  it.each([
    ['a failed lookup', 'fail' as const],
    ['an empty answer', undefined],
  ])('shows %s as a record that cannot be found, which can still be taken off', async (_, answer) => {
    const seen = picker(['GONE'], [], answer ? { GONE: answer } : {});
    expect(await screen.findByText('A record that cannot be found')).toBeInTheDocument();
    fireEvent.click(screen.getByRole('button', { name: 'Take off the link to A record that cannot be found' }));
    expect(seen).toEqual([[]]);
  });

  it('says so when the search fails or finds nothing else', async () => {
    picker([], fail({ kind: 'damaged', message: 'x' }));
    find('will');
    expect(await screen.findByText('The search did not work. Try again.')).toBeInTheDocument();
    host.answers.search = () => [rec('SELF', 'This one', 'document')];
    find('this');
    expect(await screen.findByText('No other record has that in its title or text. Try fewer words.')).toBeInTheDocument();
    await waitFor(() => expect(screen.queryByText('The search did not work. Try again.')).toBeNull());
  });
});
