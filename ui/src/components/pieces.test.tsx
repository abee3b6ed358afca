import { act, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { ThemeProvider } from '@mui/material/styles';
import { useEffect, useState } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

vi.mock('../host/host', () => ({ hostInvoke: vi.fn(), hostListen: vi.fn() }));

import type { PlaceStatus, SupportLevel } from '../api/backend';
import { fail, scriptHost } from '../testing/host';
import { installMatchMedia } from '../testing/matchMedia';
import { restoreTimeZone, setTimeZone } from '../testing/timeZone';
import { buildTheme } from '../theme/theme';
import { Badge } from './Badge';
import { BackupOutcome, BackupPlaceCard, FolderField } from './backupPieces';
import { Button } from './Button';
import { RowLink, RowTitle } from './cards';
import { ChoiceChips } from './ChoiceChips';
import { Field, SegmentedChoice, SelectField, Switch, TextField } from './fields';
import { PageHeading } from './headings';
import { ModalDialog } from './ModalDialog';
import { DoNotTouchNotice, Loading, SavedNotice } from './notices';
import { TextLink } from './TextLink';

beforeEach(() => {
  installMatchMedia({ width: 1280 });
  window.history.replaceState(null, '', '/');
});
afterEach(() => {
  vi.useRealTimers();
  restoreTimeZone();
});

function at(level: SupportLevel, ui: React.ReactNode) {
  return render(<ThemeProvider theme={buildTheme('light', level)}>{ui}</ThemeProvider>);
}

describe('links follow the plain-click rule', () => {
  const links: [string, React.ReactNode][] = [
    ['Button', <Button href="/people">Go</Button>],
    ['TextLink', <TextLink href="/people">Go</TextLink>],
    ['RowLink', <RowLink href="/people"><RowTitle>Go</RowTitle></RowLink>],
  ];
  it.each(links)('%s navigates on a plain click', (_name, link) => {
    at('standard', link);
    fireEvent.click(screen.getByRole('link', { name: 'Go' }));
    expect(window.location.pathname).toBe('/people');
  });

  it.each(
    links.flatMap(([name, link]) =>
      [
        ['Ctrl', { ctrlKey: true }],
        ['Meta', { metaKey: true }],
        ['middle', { button: 1 }],
      ].map(([how, init]) => [name, how, link, init] as const),
    ),
  )('%s does not navigate on a %s click', (_name, _how, link, init) => {
    at('standard', link);
    const anchor = screen.getByRole('link', { name: 'Go' });
    const event = new MouseEvent('click', { bubbles: true, cancelable: true, ...(init as MouseEventInit) });
    anchor.dispatchEvent(event);
    expect(window.location.pathname).toBe('/');
    expect(event.defaultPrevented).toBe(false);
  });
});

describe('Loading', () => {
  function LoadsIn({ ms }: { ms: number }) {
    const [done, setDone] = useState(false);
    useEffect(() => {
      const t = setTimeout(() => setDone(true), ms);
      return () => clearTimeout(t);
    }, [ms]);
    return done ? <p>Loaded</p> : <Loading />;
  }

  it('keeps its place but stays invisible for 300 ms, then shows', () => {
    vi.useFakeTimers();
    at('standard', <Loading />);
    const status = screen.getByRole('status', { hidden: true });
    expect(status).toHaveTextContent('Loading…');
    expect(screen.queryByRole('status')).toBeNull();
    expect(status).toHaveStyle({ visibility: 'hidden' });
    act(() => vi.advanceTimersByTime(299));
    expect(status).toHaveStyle({ visibility: 'hidden' });
    act(() => vi.advanceTimersByTime(1));
    expect(status).toHaveStyle({ visibility: 'visible' });
    expect(screen.getByRole('status')).toBe(status);
  });

  it('never shows when the load resolves within 300 ms', () => {
    vi.useFakeTimers();
    at('standard', <LoadsIn ms={250} />);
    const seen: string[] = [];
    for (let t = 0; t < 400; t += 50) {
      const status = screen.queryByRole('status', { hidden: true });
      if (status) seen.push(status.style.visibility);
      act(() => vi.advanceTimersByTime(50));
    }
    expect(seen).toEqual(['hidden', 'hidden', 'hidden', 'hidden', 'hidden']);
    expect(screen.getByText('Loaded')).toBeInTheDocument();
    expect(screen.queryByRole('status', { hidden: true })).toBeNull();
  });
});

describe('ModalDialog', () => {
  it('is labelled by its title and calls on-close for Escape and for a click outside', async () => {
    const onClose = vi.fn();
    at('guided', <ModalDialog open onClose={onClose} title="Not sure?">Body</ModalDialog>);
    const dialog = screen.getByRole('dialog', { name: 'Not sure?' });
    fireEvent.keyDown(dialog, { key: 'Escape' });
    expect(onClose).toHaveBeenCalledTimes(1);
    const backdrop = document.querySelector('.MuiBackdrop-root')!;
    fireEvent.mouseDown(backdrop);
    fireEvent.click(backdrop);
    expect(onClose).toHaveBeenCalledTimes(2);
  });
});

describe('fields', () => {
  it('Field binds its label to the control and the help as its description', () => {
    at('standard', <TextField id="who" label="Who it is with" help="The bank." value="" onChange={() => {}} required />);
    const input = screen.getByRole('textbox', { name: /Who it is with/ });
    expect(input.id).toBe('who');
    expect(input).toHaveAttribute('aria-describedby', 'who-help');
    expect(document.getElementById('who-help')).toHaveTextContent('The bank.');
    expect(input).toHaveAccessibleDescription('The bank.');
    expect(screen.getByText('*', { exact: false })).toHaveAttribute('aria-hidden');
  });

  it('Field generates an id when none is given and leaves out a missing help', () => {
    at('standard', <Field label="Name" control={({ id, helpId }) => <input id={id} aria-describedby={helpId} />} />);
    const input = screen.getByRole('textbox', { name: 'Name' });
    expect(input.id).not.toBe('');
    expect(input).not.toHaveAttribute('aria-describedby');
  });

  it('Switch has the switch role, its label as name, and toggles', () => {
    const onChange = vi.fn();
    at('standard', <Switch label="Lock when idle" help="After 15 minutes." checked={false} onChange={onChange} />);
    const control = screen.getByRole('switch', { name: 'Lock when idle' });
    expect(control).toHaveAttribute('aria-checked', 'false');
    expect(control).toHaveAccessibleDescription('After 15 minutes.');
    fireEvent.click(control);
    expect(onChange).toHaveBeenCalledWith(true);
  });

  it('SelectField and ChoiceChips report the chosen value', () => {
    const onSelect = vi.fn();
    const onChip = vi.fn();
    at(
      'simple',
      <>
        <SelectField label="Kind" value="a" onChange={onSelect} options={[{ value: 'a', label: 'A' }, { value: 'b', label: 'B' }]} />
        <ChoiceChips label="Show" value="x" onChange={onChip} options={[{ value: 'x', label: 'X' }, { value: 'y', label: 'Y' }]} />
      </>,
    );
    fireEvent.change(screen.getByRole('combobox', { name: 'Kind' }), { target: { value: 'b' } });
    expect(onSelect).toHaveBeenCalledWith('b');
    const chips = within(screen.getByRole('group', { name: 'Show' }));
    expect(chips.getByRole('button', { name: 'X' })).toHaveAttribute('aria-pressed', 'true');
    expect(chips.getByRole('button', { name: 'X' })).toHaveStyle({ minHeight: '56px', fontSize: '20px' });
    fireEvent.click(chips.getByRole('button', { name: 'Y' }));
    expect(onChip).toHaveBeenCalledWith('y');
  });

  it('SegmentedChoice hides phone-hidden options below 900 wide', () => {
    installMatchMedia({ width: 700 });
    const options = [{ value: 'a', label: 'All' }, { value: 'b', label: 'Big', hideOnPhone: true }];
    at('standard', <SegmentedChoice label="View" value="a" onChange={() => {}} options={options} />);
    expect(screen.queryByRole('button', { name: 'Big' })).toBeNull();
    expect(screen.getByRole('button', { name: 'All' })).toHaveAttribute('aria-pressed', 'true');
  });
});

describe('headings, badges and notices', () => {
  it.each([
    ['standard', 1280, '32px'],
    ['standard', 400, '28px'],
    ['simple', 400, '32px'],
    ['guided', 400, '35px'],
    ['guided', 1280, '46px'],
  ] as const)('PageHeading at %s, %i wide, is %s', (level, width, size) => {
    installMatchMedia({ width });
    at(level, <PageHeading title="Backups" />);
    expect(screen.getByRole('heading', { level: 1, name: 'Backups' })).toHaveStyle({ fontSize: size });
  });

  it.each([
    ['fact', 'file', 'solid', '3px'],
    ['decision', 'flag', 'solid', '999px'],
    ['historical', 'history', 'dashed', '3px'],
    ['stale', 'clock', 'dashed', '6px'],
    ['important', 'star', 'solid', '6px'],
    ['neutral', null, 'solid', '6px'],
  ] as const)('a %s badge has the %s icon, a %s border, radius %s', (kind, icon, border, radius) => {
    const { container } = at('standard', <Badge kind={kind}>Label</Badge>);
    const badge = container.querySelector('[data-badge]') as HTMLElement;
    expect(badge.querySelector('svg')?.getAttribute('data-icon') ?? null).toBe(icon);
    expect(badge.style.border).toContain(border);
    expect(badge).toHaveStyle({ borderRadius: radius });
  });

  it('a long badge may wrap inside its row rather than run past it', () => {
    const { container } = at('standard', <Badge kind="current">Atual · data de início desconhecida</Badge>);
    const badge = container.querySelector('[data-badge]') as HTMLElement;
    expect(badge.style.whiteSpace).toBe('');
    expect(badge).toHaveStyle({ maxWidth: '100%', boxSizing: 'border-box' });
  });

  it('a badge icon can be replaced or left out', () => {
    const { container } = at('standard', <><Badge kind="fact" icon="pin">A</Badge><Badge kind="fact" icon={null}>B</Badge></>);
    const [a, b] = [...container.querySelectorAll('[data-badge]')];
    expect(a!.querySelector('svg')!.getAttribute('data-icon')).toBe('pin');
    expect(b!.querySelector('svg')).toBeNull();
  });

  it('SavedNotice is a status; DoNotTouchNotice draws its disc by level', () => {
    const { container } = at('simple', <><SavedNotice>Saved.</SavedNotice><DoNotTouchNotice label="Do not touch">Leave it.</DoNotTouchNotice></>);
    expect(screen.getByRole('status')).toHaveTextContent('Saved.');
    const disc = container.querySelector('[data-state="doNotTouch"] > span') as HTMLElement;
    expect(disc).toHaveStyle({ width: '42px', height: '42px' });
  });
});

describe('backup pieces', () => {
  it('FolderField shows a failed choice and clears it when a folder is chosen', async () => {
    const host = scriptHost({ choose_folder: fail({ kind: 'conflict', code: 'folderWindow', message: 'The folder window could not be opened.' }) });
    const onChange = vi.fn();
    at('standard', <FolderField label="Where to put it" value="/media/usb" onChange={onChange} />);
    fireEvent.click(screen.getByRole('button', { name: 'Choose a folder…' }));
    expect(await screen.findByRole('alert')).toHaveTextContent('The folder window could not be opened.');
    expect(onChange).not.toHaveBeenCalled();

    host.answers.choose_folder = () => '/media/usb2';
    fireEvent.click(screen.getByRole('button', { name: 'Choose a folder…' }));
    await waitFor(() => expect(onChange).toHaveBeenCalledWith('/media/usb2'));
    expect(screen.queryByRole('alert')).toBeNull();

    host.answers.choose_folder = () => null;
    fireEvent.click(screen.getByRole('button', { name: 'Choose a folder…' }));
    await waitFor(() => expect(host.calls.filter(([c]) => c === 'choose_folder')).toHaveLength(3));
    expect(onChange).toHaveBeenCalledTimes(1);
  });

  it('FolderField keeps its text editable while its button is disabled', () => {
    scriptHost({});
    const onChange = vi.fn();
    at('standard', <FolderField label="Where to put it" value="" onChange={onChange} disabled />);
    expect(screen.getByRole('button', { name: 'Choose a folder…' })).toBeDisabled();
    fireEvent.change(screen.getByRole('textbox', { name: 'Where to put it' }), { target: { value: '/x' } });
    expect(onChange).toHaveBeenCalledWith('/x');
  });

  it('BackupOutcome: passed is a saved notice, not passed an alert with its problems', () => {
    at(
      'standard',
      <>
        <BackupOutcome outcome={{ name: '2026-01-31', passed: true, problems: [] }} />
        <BackupOutcome outcome={{ name: '2026-02-01-incomplete', passed: false, problems: ['vault.tar.age differs', 'a file is missing'] }} />
      </>,
    );
    expect(screen.getByRole('status')).toHaveTextContent(
      'Saved and tested. The backup 2026-01-31 opens, and it holds what your records hold.',
    );
    const alert = screen.getByRole('alert');
    expect(alert).toHaveTextContent('The backup 2026-02-01-incomplete did not pass its test, so it does not count.');
    expect(within(alert).getAllByRole('listitem').map((li) => li.textContent)).toEqual(['vault.tar.age differs', 'a file is missing']);
  });

  const place = (over: Partial<PlaceStatus>): PlaceStatus => ({
    folder: '/media/usb/Quenmarrow backup',
    reachable: true,
    size: 5_000_000,
    lastTested: '2026-01-31T10:00:00Z',
    sets: [
      { name: '2026-01-31', made: '2026-01-31T10:00:00Z', tested: '2026-01-31T10:00:00Z', passed: true, problems: [], present: true },
      { name: '2026-01-15', made: '2026-01-15T10:00:00Z', tested: '2026-01-15T23:30:00Z', passed: false, problems: ['one', 'two'], present: true },
      { name: '2025-12-01', made: '2025-12-01T10:00:00Z', tested: '2025-12-01T10:00:00Z', passed: true, problems: [], present: false },
    ],
    ...over,
  });

  it('BackupPlaceCard for a reachable place lists its present sets and tests one by name', () => {
    setTimeZone('Europe/Belgrade');
    const onTest = vi.fn();
    at('standard', <BackupPlaceCard place={place({})} busy={false} onTest={onTest} />);
    expect(screen.getByText(/^It takes up 5 MB there\./)).toBeInTheDocument();
    expect(screen.getByText('Passed its test on 31 January 2026')).toBeInTheDocument();
    expect(screen.getByText('Did not pass its test on 16 January 2026: one two')).toBeInTheDocument();
    expect(screen.queryByText('2025-12-01')).toBeNull();
    const again = screen.getByRole('button', { name: 'Test 2026-01-15 again' });
    expect(again).toHaveTextContent('Test again');
    fireEvent.click(again);
    expect(onTest).toHaveBeenCalledWith('2026-01-15');
  });

  it.each<[string, Partial<PlaceStatus>, boolean]>([
    ['an unreachable place', { reachable: false, size: null }, false],
    ['a busy screen', {}, true],
  ])('BackupPlaceCard for %s disables Test again', (_name, over, busy) => {
    at('standard', <BackupPlaceCard place={place(over)} busy={busy} onTest={() => {}} />);
    for (const b of screen.getAllByRole('button', { name: /^Test .* again$/ })) expect(b).toBeDisabled();
    if (over.reachable === false) {
      expect(screen.getByText('It cannot be reached right now. If it is on a drive, plug the drive in.')).toBeInTheDocument();
    }
  });
});
