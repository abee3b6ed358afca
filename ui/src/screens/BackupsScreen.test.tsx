import { fireEvent, render, screen, waitFor } from '@testing-library/react';
import { ThemeProvider } from '@mui/material/styles';
import { beforeEach, describe, expect, it, vi } from 'vitest';

vi.mock('../host/host', () => ({ hostInvoke: vi.fn(), hostListen: vi.fn() }));

import type { BackupStatus, SupportLevel } from '../api/backend';
import { fail, scriptHost, type Answerer } from '../testing/host';
import { installMatchMedia } from '../testing/matchMedia';
import { buildTheme, LevelContext } from '../theme/theme';
import { BackupsScreen } from './BackupsScreen';
import { RestoreForm } from './RestoreForm';

beforeEach(() => {
  installMatchMedia({ width: 1280 });
});

const none: BackupStatus = { copies: 0, places: [] };
const onePlace: BackupStatus = {
  copies: 1,
  places: [
    {
      folder: '/media/usb',
      reachable: true,
      size: 4096,
      lastTested: '2026-12-01T10:00:00Z',
      sets: [
        { name: '2026-12-01', made: '2026-12-01T10:00:00Z', tested: '2026-12-01T10:00:00Z', passed: true, problems: [], present: true },
      ],
    },
  ],
};

function show(level: SupportLevel, answers: Record<string, Answerer>, ui = <BackupsScreen onChange={() => {}} />) {
  const host = scriptHost(answers);
  render(
    <ThemeProvider theme={buildTheme('light', level)}>
      <LevelContext.Provider value={{ level, name: null, save: async () => {} }}>{ui}</LevelContext.Provider>
    </ThemeProvider>,
  );
  return host;
}

const named = (name: string | RegExp) => screen.getByRole('button', { name });
const field = (label: string | RegExp) => screen.getByLabelText(label) as HTMLInputElement;
const type = (label: string | RegExp, text: string) => fireEvent.change(field(label), { target: { value: text } });

describe('BackupsScreen', () => {
  it.each([
    [0, 'You have no tested backup yet.'],
    [1, 'You have one tested backup.'],
    [3, 'You have tested backups in 3 places.'],
  ])('with %i copies leads with %s', async (copies, lead) => {
    show('standard', { backup_status: () => ({ copies, places: [] }) });
    expect(await screen.findByText(new RegExp(lead.replace('.', '\\.')))).toBeTruthy();
  });

  it.each([
    ['standard', true],
    ['simple', false],
    ['guided', false],
  ] as const)('at %s the export and restore sections are shown: %s', async (level, shown) => {
    show(level, { backup_status: () => none });
    await screen.findByText(/You have no tested backup yet/);
    expect(screen.queryByRole('heading', { name: 'Export an archive' }) !== null).toBe(shown);
    expect(screen.queryByRole('heading', { name: 'Restore from a backup' }) !== null).toBe(shown);
    expect(screen.getByRole('heading', { name: 'Make a backup' })).toBeTruthy();
  });

  it('shows the PAPER-code field only once a place exists', async () => {
    show('standard', { backup_status: () => none });
    await screen.findByText(/You have no tested backup yet/);
    expect(screen.queryByLabelText(/The code on your paper kit/)).toBeNull();
  });

  it('makes a backup into the trimmed folder, shows the outcome and loads the status again', async () => {
    let status = none;
    const host = show('standard', {
      backup_status: () => status,
      make_backup: () => {
        status = onePlace;
        return { folder: '/media/usb', name: '2026-12-01', passed: true, problems: [] };
      },
    });
    await screen.findByText(/You have no tested backup yet/);
    expect((named('Make a backup and test it') as HTMLButtonElement).disabled).toBe(true);
    type('Where to put it', '   ');
    expect((named('Make a backup and test it') as HTMLButtonElement).disabled).toBe(true);
    type('Where to put it', '  /media/usb ');
    fireEvent.click(named('Make a backup and test it'));
    expect(await screen.findByText(/You have one tested backup/)).toBeTruthy();
    expect(host.calls).toContainEqual(['make_backup', { folder: '/media/usb' }]);
    expect(screen.getByText(/Saved and tested/)).toBeTruthy();
    expect(field(/The code on your paper kit/).type).toBe('password');
  });

  it.each([
    { what: 'a passed test', kept: false, answer: () => ({ folder: '/media/usb', name: '2026-12-01', passed: true, problems: [] }) },
    {
      what: 'a failed test',
      kept: false,
      answer: () => ({ folder: '/media/usb', name: '2026-12-01', passed: false, problems: ['unlock.age is damaged'] }),
    },
    { what: 'a refused test command', kept: true, answer: fail({ kind: 'conflict', message: 'The folder cannot be read.' }) },
  ])('after $what the PAPER-code field is kept: $kept', async ({ answer, kept }) => {
    const host = show('standard', { backup_status: () => onePlace, test_backup: answer });
    await screen.findByLabelText(/The code on your paper kit/);
    type(/The code on your paper kit/, '  ABCD-EFGH ');
    fireEvent.click(named('Test 2026-12-01 again'));
    await waitFor(() => expect(host.calls.filter(([c]) => c === 'backup_status').length + (kept ? 1 : 0)).toBe(2));
    await waitFor(() => expect((named('Test 2026-12-01 again') as HTMLButtonElement).disabled).toBe(false));
    expect(host.calls).toContainEqual(['test_backup', { folder: '/media/usb', name: '2026-12-01', code: 'ABCD-EFGH' }]);
    expect(field(/The code on your paper kit/).value).toBe(kept ? '  ABCD-EFGH ' : '');
    if (kept) expect(screen.getByRole('alert').textContent).toContain('The folder cannot be read.');
    else expect(screen.getByText(/2026-12-01/, { selector: '[role=status] span, [role=alert] div' })).toBeTruthy();
  });

  it('tests without a code when the field is blank', async () => {
    const host = show('standard', {
      backup_status: () => onePlace,
      test_backup: () => ({ folder: '/media/usb', name: '2026-12-01', passed: true, problems: [] }),
    });
    fireEvent.click(await screen.findByRole('button', { name: 'Test 2026-12-01 again' }));
    await screen.findByText(/Saved and tested/);
    expect(host.calls).toContainEqual(['test_backup', { folder: '/media/usb', name: '2026-12-01', code: null }]);
  });

  it('names only the archive in the export confirmation, and shows archiveThere on a second export', async () => {
    let exports = 0;
    show('standard', {
      backup_status: () => none,
      export_archive: () => {
        exports += 1;
        if (exports === 1) return { folder: '/media/usb', files: ['quenmarrow-2026-12-26.tar.age'] };
        throw { kind: 'conflict', code: 'archiveThere', values: { name: 'quenmarrow-2026-12-26.tar.age' } };
      },
    });
    await screen.findByText(/You have no tested backup yet/);
    type('Where to put the archive', ' /media/usb ');
    fireEvent.click(named('Export an archive'));
    const saved = await screen.findByText(/Saved and checked/);
    expect(saved.textContent).toBe('Saved and checked. quenmarrow-2026-12-26.tar.age is in /media/usb.');
    expect(saved.textContent).not.toMatch(/sha256|checksum/i);
    fireEvent.click(named('Export an archive'));
    const alert = await screen.findByRole('alert');
    expect(alert.textContent).toContain('quenmarrow-2026-12-26.tar.age is already there. Nothing was written.');
    expect(screen.queryByText(/Saved and checked/)).toBeNull();
  });

  it.each([
    ['a failure without a message', { kind: 'conflict' }, 'Nothing was saved.'],
    ['a thrown non-error', 'io', 'io'],
  ])('shows a status failure (%s) as one alert', async (_what, failure, text) => {
    show('standard', { backup_status: fail(failure) });
    expect((await screen.findByRole('alert')).textContent).toContain(text);
  });
});

describe('RestoreForm', () => {
  const found = [
    { folder: '/media/usb/2026-12-20', name: '2026-12-20', made: '2026-12-20T09:00:00Z', hasPassword: true },
    { folder: '/media/usb/2026-11-02', name: '2026-11-02', made: '2026-11-02T09:00:00Z', hasPassword: false },
  ];

  it('chooses the first backup found, so a restore needs only a target', async () => {
    const done = vi.fn();
    const host = show('standard', { find_backups: () => found, restore_backup: () => null }, <RestoreForm onDone={done} extra={<p>Extra at the end</p>} />);
    type('The folder or drive with your backup', ' /media/usb ');
    fireEvent.click(named('Look for backups'));
    const radios = (await screen.findAllByRole('radio')) as HTMLInputElement[];
    expect(radios.map((r) => r.checked)).toEqual([true, false]);
    expect(host.calls).toContainEqual(['find_backups', { folder: '/media/usb' }]);
    expect(screen.getByText(/It will ask for the password you had/)).toBeTruthy();
    expect((named('Restore this backup') as HTMLButtonElement).disabled).toBe(true);
    fireEvent.click(radios[1]!);
    expect(screen.getByText(/It will ask for the code on your paper kit/)).toBeTruthy();
    fireEvent.click(radios[0]!);
    type(/Where to put the restored data/, ' /home/me/restored ');
    fireEvent.click(named('Restore this backup'));
    await waitFor(() => expect(done).toHaveBeenCalledTimes(1));
    expect(host.calls).toContainEqual(['restore_backup', { set: '/media/usb/2026-12-20', target: '/home/me/restored' }]);
    const extra = screen.getByText('Extra at the end');
    expect(extra.parentElement?.lastElementChild).toBe(extra);
  });

  it('says there is no backup, and drops that when the folder changes', async () => {
    show('standard', { find_backups: () => [] }, <RestoreForm onDone={() => {}} />);
    type('The folder or drive with your backup', '/empty');
    fireEvent.click(named('Look for backups'));
    expect(await screen.findByText('There is no backup in that folder.')).toBeTruthy();
    type('The folder or drive with your backup', '/empty2');
    expect(screen.queryByText('There is no backup in that folder.')).toBeNull();
  });

  it('shows a refused restore through the back end message and does not finish', async () => {
    const done = vi.fn();
    show(
      'standard',
      {
        find_backups: () => found,
        restore_backup: fail({ kind: 'conflict', code: 'restoreOnlyInStandard' }),
      },
      <RestoreForm onDone={done} />,
    );
    type('The folder or drive with your backup', '/media/usb');
    fireEvent.click(named('Look for backups'));
    await screen.findAllByRole('radio');
    type(/Where to put the restored data/, '/new');
    fireEvent.click(named('Restore this backup'));
    expect((await screen.findByRole('alert')).textContent).toContain('Restoring can only be started at the Standard support level.');
    expect(done).not.toHaveBeenCalled();
  });
});
