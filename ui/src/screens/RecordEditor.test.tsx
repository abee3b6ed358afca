import { fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { ThemeProvider } from '@mui/material/styles';
import type { ReactNode } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

vi.mock('../host/host', () => ({ hostInvoke: vi.fn(), hostListen: vi.fn() }));

import { FlashNotice, type SupportLevel } from '../api/backend';
import { RecordTypeCatalog, type Meta } from '../records/catalog';
import type { RecordView } from '../records/views';
import { fail, scriptHost, type FakeHost } from '../testing/host';
import { installMatchMedia } from '../testing/matchMedia';
import { buildTheme, LevelContext } from '../theme/theme';
import en from '../words/en.json';
import { chooseWordTable, useTablesForTest, type WordTable } from '../words/words';
import { SupersedeHandoff } from './editor/SupersedeDialog';
import { RecordEditor, type RecordEditorProps } from './RecordEditor';

const TODAY = '2026-06-15';

function view(body: string | null, meta: Meta = {}, over: Partial<RecordView> = {}): RecordView {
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
    meta: {
      schema_version: 1,
      id: 'R1',
      type: 'note',
      statement: 'fact',
      area: 'finances',
      title: 'House insurance',
      created: '2024-03-01',
      last_verified: '2026-05-01',
      review_interval: 'P1Y',
      valid_from: '2024-03-01',
      valid_until: null,
      superseded_by: null,
      do_not_touch: false,
      links: ['R9'],
      ...meta,
    },
    body,
    sha256: 'sha-1',
    ...over,
  };
}

let host: FakeHost;
function answers(record: RecordView | null, extra: Record<string, (args: unknown) => unknown> = {}) {
  host = scriptHost({
    record: () => (record ? [record] : []),
    update: () => ({ id: 'R1', source: 'records/finances/R1.md' }),
    supersede: () => ({ id: 'R2', source: 'records/finances/R2.md' }),
    create: () => ({ id: 'N1', source: 'records/x/N1.md' }),
    ...extra,
  });
}
const sent = (command: string) => host.calls.filter(([c]) => c === command).map(([, args]) => args as Record<string, unknown>);

function at(props: RecordEditorProps, level: SupportLevel = 'standard') {
  const ui: ReactNode = <RecordEditor {...props} />;
  return render(
    <ThemeProvider theme={buildTheme('light', level)}>
      <LevelContext.Provider value={{ level, name: 'Ana Lima', save: async () => {} }}>{ui}</LevelContext.Provider>
    </ThemeProvider>,
  );
}

const saveButton = (name = 'Save changes') => screen.findByRole('button', { name });
async function save(name?: string) {
  fireEvent.click(await saveButton(name));
}

beforeEach(() => {
  vi.useFakeTimers({ toFake: ['Date'] });
  vi.setSystemTime(new Date(`${TODAY}T12:00:00`));
  installMatchMedia({ width: 1280 });
  window.history.replaceState(null, '', '/records/R1/edit');
  FlashNotice.take();
  SupersedeHandoff.take();
});
afterEach(() => {
  vi.useRealTimers();
  useTablesForTest(null);
});

describe('RecordEditor, opening', () => {
  it.each<SupportLevel>(['standard', 'simple', 'guided'])('opens a body with a fenced block in Markdown at %s, with no way to boxes', async (level) => {
    answers(view('## What is true\n\n```\nkeep as is\n```\n'));
    at({ mode: 'edit', id: 'R1' }, level);
    expect(await screen.findByRole('heading', { name: 'Body' })).toBeInTheDocument();
    expect(screen.getByLabelText('Markdown body')).toHaveValue('## What is true\n\n```\nkeep as is\n```\n');
    expect(screen.queryByRole('button', { name: 'Back to boxes' })).toBeNull();
    expect(screen.getByText(/This record has formatting that the boxes cannot show/)).toBeInTheDocument();
  });

  it.each<[SupportLevel, boolean]>([
    ['standard', true],
    ['simple', false],
    ['guided', false],
  ])('offers Edit as Markdown for a box body at %s: %s; the text carries over both ways', async (level, offered) => {
    answers(view('## What is true\n\nThe policy.\n'));
    at({ mode: 'edit', id: 'R1' }, level);
    fireEvent.change(await screen.findByLabelText('What is true'), { target: { value: 'The new policy.' } });
    expect(screen.queryByRole('button', { name: 'Edit as Markdown' }) !== null).toBe(offered);
    if (!offered) return;
    fireEvent.click(screen.getByRole('button', { name: 'Edit as Markdown' }));
    expect(screen.getByLabelText('Markdown body')).toHaveValue('## What is true\n\nThe new policy.\n');
    expect(screen.getByText(/^Plain Markdown/)).toBeInTheDocument();
    fireEvent.click(screen.getByRole('button', { name: 'Back to boxes' }));
    expect(screen.getByLabelText('What is true')).toHaveValue('The new policy.');
  });

  it.each<[number, string, boolean, boolean]>([
    [1280, 'Side by side', true, true],
    [1000, 'Side by side', true, false],
    [1280, 'Write', true, false],
    [1280, 'Preview', false, true],
  ])('at %i px the Markdown view %s shows the text %s and the preview %s', async (width, choice, text, preview) => {
    installMatchMedia({ width });
    answers(view('## What is true\n\n```\ncode\n```\n'));
    at({ mode: 'edit', id: 'R1' });
    fireEvent.click(await screen.findByRole('button', { name: choice }));
    expect(screen.queryByLabelText('Markdown body') !== null).toBe(text);
    const shown = screen.queryByRole('region', { name: 'Preview' });
    expect(shown !== null).toBe(preview);
    if (shown) expect(shown.querySelector('pre code')).toHaveTextContent('code');
  });

  it.each([
    ['no record', null],
    ['a failed read', 'fail'],
  ])('shows only that the record could not be opened for %s', async (_, what) => {
    answers(what === null ? null : view(''), what === 'fail' ? { record: fail({ kind: 'damaged', message: 'x' }) } : {});
    at({ mode: 'edit', id: 'R1' });
    expect(await screen.findByText(/This record could not be opened\. Nothing was changed\./)).toBeInTheDocument();
    expect(screen.getByRole('link', { name: 'Go to Search' })).toHaveAttribute('href', '/search');
    expect(screen.queryByRole('button', { name: 'Save changes' })).toBeNull();
  });

  it.each([
    ['no type', undefined],
    ['a type outside the catalogue', 'spaceship'],
  ])('shows the chooser for %s', (_, type) => {
    answers(null);
    at({ mode: 'create', ...(type ? { type } : {}) });
    expect(screen.getByRole('heading', { level: 1, name: 'New record' })).toBeInTheDocument();
    expect(screen.getByRole('link', { name: /Someone in my life/ })).toHaveAttribute('href', '/new?type=person');
  });

  it.each<[SupportLevel, number]>([
    ['standard', 12],
    ['simple', 6],
    ['guided', 6],
  ])('the chooser shows %s kinds at %s, then twelve after Show more', (level, first) => {
    answers(null);
    at({ mode: 'create' }, level);
    expect(screen.getAllByRole('link')).toHaveLength(first);
    const more = screen.queryByRole('button', { name: 'Show more kinds of record' });
    expect(more !== null).toBe(first < 12);
    if (more) fireEvent.click(more);
    expect(screen.getAllByRole('link')).toHaveLength(12);
    fireEvent.click(screen.getAllByRole('link')[11]!, { ctrlKey: true });
    expect(window.location.pathname + window.location.search).toBe('/new?type=infrastructure');
  });

  it('opens about-me with section relationships with the people list as its only box', () => {
    answers(null);
    at({ mode: 'create', type: 'about-me', section: 'relationships' });
    const group = screen.getByRole('group', { name: 'The people who matter to you' });
    expect(within(group).getByLabelText('Name of person 1')).toHaveValue('');
    const body = screen.getByRole('heading', { name: 'In your own words' }).closest('section')!;
    expect(Array.from(body.querySelectorAll('textarea')).map((t) => t.labels?.[0]?.textContent)).toEqual(['Anything else']);
    expect(screen.getByLabelText('Section')).toHaveValue('relationships');
  });
});

describe('RecordEditor, saving', () => {
  it.each([
    ['an LF body', '## What is true\n\nThe policy is in the blue folder.\n\n## Extra heading\nkept\n'],
    ['a CR LF body with a title line', '# House insurance\r\n\r\n## What is true\r\nThe policy.  \r\n\r\n## Not in the template\r\nkept\r\n'],
  ])('sends %s byte for byte when nothing was touched', async (_, body) => {
    const record = view(body);
    answers(record);
    at({ mode: 'edit', id: 'R1' });
    await save();
    await waitFor(() => expect(sent('update')).toHaveLength(1));
    expect(sent('update')[0]).toEqual({ id: 'R1', baseSha: 'sha-1', meta: record.meta, body });
    expect(FlashNotice.take()).toBe('Saved. The earlier version is kept in History.');
    expect(window.location.pathname).toBe('/records/R1');
  });

  it.each([
    ['no reason', '', undefined],
    ['a blank reason', '  \n ', undefined],
    ['a reason', '  We moved.\n', 'We moved.'],
  ])('replacing with %s', async (_, reason, why) => {
    const body = '## What is true\n\nOld address.\n\n\n';
    answers(view(body));
    SupersedeHandoff.fill({ id: 'R1', reason, validFrom: '2026-07-01' });
    at({ mode: 'supersede', id: 'R1' });
    await save('Save the new record');
    await waitFor(() => expect(sent('supersede')).toHaveLength(1));
    const call = sent('supersede')[0]!;
    expect(call.body).toBe(why === undefined ? body : `${body.trimEnd()}\n\n## Why this replaced the earlier record\n\n${why}\n`);
    const meta = call.meta as Meta;
    for (const key of ['id', 'created', 'last_verified', 'superseded_by', 'supersedes']) expect(meta).not.toHaveProperty(key);
    expect(meta.valid_from).toBe('2026-07-01');
    expect(meta.valid_until).toBeNull();
    expect(meta.links).toEqual(['R9']);
    expect(FlashNotice.take()).toBe('Saved. The earlier record is kept, marked Replaced, and linked to this one.');
    expect(window.location.pathname).toBe('/records/R2');
  });

  it.each([
    ['for another id it is ignored', 'R7', TODAY],
    ['for this id it is taken', 'R1', '2026-08-01'],
  ])('the supersede handoff %s, and emptied either way', async (_, handoffId, validFrom) => {
    answers(view('x', { valid_until: '2030-01-01' }));
    SupersedeHandoff.fill({ id: handoffId, reason: 'Why not', validFrom: '2026-08-01' });
    at({ mode: 'supersede', id: 'R1' });
    await save('Save the new record');
    await waitFor(() => expect(sent('supersede')).toHaveLength(1));
    expect((sent('supersede')[0]!.meta as Meta).valid_from).toBe(validFrom);
    expect(String(sent('supersede')[0]!.body).includes('Why not')).toBe(handoffId === 'R1');
    expect(SupersedeHandoff.take()).toBeUndefined();
  });

  it.each([
    ['edit', 'Edit', 'Edit record'],
    ['supersede', 'Replace', 'New record'],
  ] as const)('names the record in the breadcrumb and heading when opened to %s', async (mode, last, heading) => {
    answers(view('x'));
    SupersedeHandoff.fill({ id: 'R1', reason: ' Moved ', validFrom: '2026-07-01' });
    at({ mode, id: 'R1' });
    expect(await screen.findByRole('heading', { level: 1 })).toHaveTextContent(heading);
    expect(screen.getByRole('navigation', { name: 'Breadcrumb' })).toHaveTextContent(`Finances › House insurance › ${last}`);
    const notice = screen.queryByText('This new record replaces “House insurance”');
    expect(notice !== null).toBe(mode === 'supersede');
    if (notice) expect(notice.parentElement).toHaveTextContent(/Replaced from 1 July 2026, .* Why: Moved$/);
  });

  it('opens closed More details when an input in them stops the save', async () => {
    answers(view('x'));
    at({ mode: 'supersede', id: 'R1' });
    const details = (await screen.findByText('More details')).closest('details')!;
    expect(details.open).toBe(true);
    fireEvent.change(screen.getByLabelText('True since, day'), { target: { value: '' } });
    details.open = false;
    fireEvent(details, new Event('toggle'));
    await save('Save the new record');
    expect(details.open).toBe(true);
    expect(sent('supersede')).toHaveLength(0);
  });

  it('replacing with True since "I don\'t know" sends unknown', async () => {
    answers(view('x'));
    at({ mode: 'supersede', id: 'R1' });
    fireEvent.change(await screen.findByRole('combobox', { name: 'True since' }), { target: { value: 'unknown' } });
    await save('Save the new record');
    await waitFor(() => expect(sent('supersede')).toHaveLength(1));
    expect((sent('supersede')[0]!.meta as Meta).valid_from).toBe('unknown');
  });

  it('sends an infrastructure record with an empty provider and identifier without those keys', async () => {
    answers(null);
    at({ mode: 'create', type: 'infrastructure' });
    expect(screen.getByRole('heading', { level: 1 })).toHaveTextContent('New equipment or service');
    fireEvent.change(screen.getByLabelText('Title', { exact: false }), { target: { value: 'Home router' } });
    await save();
    await waitFor(() => expect(sent('create')).toHaveLength(1));
    const meta = sent('create')[0]!.meta as Meta;
    expect(meta).not.toHaveProperty('provider');
    expect(meta).not.toHaveProperty('identifier');
    expect(meta).toMatchObject({ type: 'infrastructure', title: 'Home router', kind: 'device', depends_on: [], expires: null });
    expect(FlashNotice.take()).toBe('Saved. The new record is kept with the others.');
    expect(window.location.pathname).toBe('/records/N1');
  });

  it('shows the wish preamble as a notice and sends the untouched template as it is', async () => {
    answers(null);
    at({ mode: 'create', type: 'wish' });
    const notice = screen.getByText('A wish is not a legal instruction').parentElement!;
    expect(notice).toHaveTextContent('This is a personal wish, not a legal instruction. Legal authority comes only from legal documents (will, power of attorney).');
    expect(notice.textContent).not.toContain('>');
    fireEvent.change(screen.getByLabelText('Title', { exact: false }), { target: { value: 'Keep the letters' } });
    await save();
    await waitFor(() => expect(sent('create')).toHaveLength(1));
    expect(sent('create')[0]!.body).toBe(RecordTypeCatalog.wish!.body);
  });

  it('sends nothing while a required field is empty', async () => {
    answers(null);
    at({ mode: 'create', type: 'person' });
    fireEvent.change(screen.getByLabelText('Title', { exact: false }), { target: { value: 'Ana' } });
    await save();
    expect(sent('create')).toHaveLength(0);
  });

  it.each([
    ['a conflict shows its message', { kind: 'conflict', message: 'This record was changed meanwhile.', problems: [] }, 'This record was changed meanwhile.', []],
    ['a refusal with problems', { kind: 'invalid', message: 'x', problems: ['title is missing', 'area is unknown'] }, 'Nothing was saved. Please fix these points:', ['title is missing', 'area is unknown']],
    ['anything else', 'no connection', 'Nothing was saved. The app could not reach your records. Try again.', []],
  ])('a refused save: %s; the form keeps what was typed and sends it again on the same base', async (_, failure, message, problems) => {
    answers(view('## What is true\n\nOld.\n'), { update: fail(failure) });
    at({ mode: 'edit', id: 'R1' });
    fireEvent.change(await screen.findByLabelText('What is true'), { target: { value: 'New.' } });
    await save();
    const alert = await screen.findByRole('alert');
    expect(alert).toHaveTextContent(message);
    expect(within(alert).queryAllByRole('listitem').map((li) => li.textContent)).toEqual(problems);
    expect(screen.getByLabelText('What is true')).toHaveValue('New.');
    host.answers.update = () => ({ id: 'R1' });
    await save();
    await waitFor(() => expect(sent('update')).toHaveLength(2));
    expect(sent('update').map((c) => c.baseSha)).toEqual(['sha-1', 'sha-1']);
    expect(sent('update')[1]!.body).toBe('## What is true\n\nNew.\n');
  });

  it.each([
    ['a declined pause sends nothing', 'No, wait — take me back', 0],
    ['an agreed pause saves', 'Yes — go on', 1],
  ])('at Guided %s', async (_, answer, count) => {
    answers(view('x'));
    at({ mode: 'edit', id: 'R1' }, 'guided');
    await save();
    expect(await screen.findByText('You are about to save your changes.')).toBeInTheDocument();
    fireEvent.click(screen.getByRole('button', { name: answer }));
    await waitFor(() => expect(sent('update')).toHaveLength(count));
    if (count === 0) expect(window.location.pathname).toBe('/records/R1/edit');
  });

  it('keeps the Do not touch note while on and removes it when switched off; Important off removes its key', async () => {
    answers(view('x', { do_not_touch: true, do_not_touch_note: 'Never close it.', important: true }));
    at({ mode: 'edit', id: 'R1' });
    expect(await screen.findByLabelText('What must not be done', { exact: false })).toHaveValue('Never close it.');
    fireEvent.click(screen.getByRole('switch', { name: 'Do not touch' }));
    fireEvent.click(screen.getByRole('switch', { name: 'This is important' }));
    expect(screen.queryByLabelText('What must not be done', { exact: false })).toBeNull();
    await save();
    await waitFor(() => expect(sent('update')).toHaveLength(1));
    const meta = sent('update')[0]!.meta as Meta;
    expect(meta.do_not_touch).toBe(false);
    expect(meta).not.toHaveProperty('do_not_touch_note');
    expect(meta).not.toHaveProperty('important');
  });

  it('requires a note when Do not touch is switched on', async () => {
    answers(view('x'));
    at({ mode: 'edit', id: 'R1' });
    fireEvent.click(await screen.findByRole('switch', { name: 'Do not touch' }));
    await save();
    expect(sent('update')).toHaveLength(0);
    fireEvent.change(screen.getByLabelText('What must not be done', { exact: false }), { target: { value: 'Leave it.' } });
    await save();
    await waitFor(() => expect(sent('update')).toHaveLength(1));
    expect(sent('update')[0]!.meta).toMatchObject({ do_not_touch: true, do_not_touch_note: 'Leave it.' });
  });
});

describe('DeleteDialog', () => {
  const other: WordTable = { ...(en as WordTable), 'editor.deleteWord': 'borrar', 'editor.toConfirmTypeTheWord': 'Escriba {word}' };

  it.each([
    ['en', '  DELETE ', true],
    ['en', 'delet', false],
    ['xx', 'delete', false],
    ['xx', ' Borrar ', true],
  ])('in %s, typing %j enables Delete for good: %s', async (language, typed, enabled) => {
    useTablesForTest({ en: en as WordTable, xx: other });
    chooseWordTable(language);
    answers(view('x'));
    at({ mode: 'edit', id: 'R1' });
    fireEvent.click(await screen.findByRole('button', { name: 'Delete this record…' }));
    const dialog = await screen.findByRole('dialog');
    fireEvent.change(within(dialog).getByLabelText(language === 'en' ? 'To confirm, type the word delete' : 'Escriba borrar'), {
      target: { value: typed },
    });
    expect(within(dialog).getByRole('button', { name: 'Delete for good' }).hasAttribute('disabled')).toBe(!enabled);
  });

  it.each([
    ['no picture left', undefined, ''],
    ['one picture left', ['files/a.jpg'], ' One picture file could not be removed and stays encrypted in the data folder.'],
    ['two pictures left', ['files/a.jpg', 'files/b.png'], ' 2 picture files could not be removed and stay encrypted in the data folder.'],
  ])('deletes on the read sha with %s, and goes to Search in place of the editor', async (_, left, tail) => {
    answers(view('x'), { remove: () => ({ removed: ['records/finances/R1.md'], ...(left ? { not_removed: left } : {}) }) });
    at({ mode: 'edit', id: 'R1' });
    const before = window.history.length;
    fireEvent.click(await screen.findByRole('button', { name: 'Delete this record…' }));
    const dialog = await screen.findByRole('dialog');
    fireEvent.change(within(dialog).getByLabelText('To confirm, type the word delete'), { target: { value: 'delete' } });
    fireEvent.click(within(dialog).getByRole('button', { name: 'Delete for good' }));
    await waitFor(() => expect(window.location.pathname).toBe('/search'));
    expect(window.history.length).toBe(before);
    expect(sent('remove')).toEqual([{ id: 'R1', baseSha: 'sha-1' }]);
    expect(FlashNotice.take()).toBe(
      `Deleted. “House insurance” and its earlier versions are gone from your records. Older backups keep a copy until they expire.${tail}`,
    );
  });

  it('shows a refusal with its problems, and Keep it clears the word and the refusal', async () => {
    answers(view('x'), { remove: fail({ kind: 'conflict', message: 'Other records point here.', problems: ['Bank account'] }) });
    at({ mode: 'edit', id: 'R1' });
    fireEvent.click(await screen.findByRole('button', { name: 'Delete this record…' }));
    let dialog = await screen.findByRole('dialog');
    fireEvent.change(within(dialog).getByLabelText('To confirm, type the word delete'), { target: { value: 'delete' } });
    fireEvent.click(within(dialog).getByRole('button', { name: 'Delete for good' }));
    const alert = await within(dialog).findByRole('alert');
    expect(alert).toHaveTextContent('Other records point here.');
    expect(alert).toHaveTextContent('Bank account');
    fireEvent.click(within(dialog).getByRole('button', { name: 'Keep it — change nothing' }));
    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
    fireEvent.click(screen.getByRole('button', { name: 'Delete this record…' }));
    dialog = await screen.findByRole('dialog');
    expect(within(dialog).getByLabelText('To confirm, type the word delete')).toHaveValue('');
    expect(within(dialog).queryByRole('alert')).toBeNull();
  });

  it.each<SupportLevel>(['simple', 'guided'])('is not offered at %s', async (level) => {
    answers(view('x'));
    at({ mode: 'edit', id: 'R1' }, level);
    expect(await screen.findByRole('button', { name: 'Replace with a newer record…' })).toBeInTheDocument();
    expect(screen.queryByRole('button', { name: 'Delete this record…' })).toBeNull();
  });
});

describe('SupersedeDialog', () => {
  it('hands the reason and the day to the supersede route', async () => {
    answers(view('x'));
    at({ mode: 'edit', id: 'R1' });
    fireEvent.click(await screen.findByRole('button', { name: 'Replace with a newer record…' }));
    const dialog = await screen.findByRole('dialog');
    const day = within(dialog).getByLabelText('The new record is valid from', { exact: false });
    expect(day).toHaveValue(TODAY);
    fireEvent.change(within(dialog).getByLabelText('Why is it being replaced? (optional)'), { target: { value: 'New policy' } });
    fireEvent.change(day, { target: { value: '' } });
    expect(within(dialog).getByRole('button', { name: 'Continue to the new record' })).toBeDisabled();
    fireEvent.change(day, { target: { value: '2026-09-01' } });
    fireEvent.click(within(dialog).getByRole('button', { name: 'Continue to the new record' }));
    expect(window.location.pathname).toBe('/records/R1/supersede');
    expect(SupersedeHandoff.take()).toEqual({ id: 'R1', reason: 'New policy', validFrom: '2026-09-01' });
  });
});
