import { act, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { ThemeProvider } from '@mui/material/styles';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

vi.mock('../host/host', () => ({ hostInvoke: vi.fn(), hostListen: vi.fn() }));

import { fail, scriptHost, type Answerer } from '../testing/host';
import { installMatchMedia } from '../testing/matchMedia';
import { buildTheme } from '../theme/theme';
import { chooseWordTable, translate } from '../words/words';
import { PrintKit, SetupWizard, type PaperKit } from './SetupWizard';

const KIT: PaperKit = {
  groups: ['AGE-SECRET-KEY-1', 'QWERTY', 'ASDFGH', 'ZXCVBN', 'POIUYT', 'LKJHGF', 'MNBVCX', 'QAZWSX', 'EDCRFV', 'TGBYHN'],
  readMe: 'START HERE\n\nThis folder holds\nyour records.',
  folder: '/home/me/Quenmarrow',
};

beforeEach(() => {
  installMatchMedia({ width: 1280 });
  window.print = vi.fn();
});
afterEach(() => {
  chooseWordTable('en');
});

function wrap(ui: React.ReactNode) {
  return <ThemeProvider theme={buildTheme('light', 'standard')}>{ui}</ThemeProvider>;
}

function show(answers: Record<string, Answerer> = {}) {
  const host = scriptHost({
    suggest_folder: () => '/home/me/Quenmarrow',
    begin_setup: () => KIT,
    cancel_setup: () => null,
    forget_archive: () => null,
    ...answers,
  });
  const onOpened = vi.fn();
  const view = render(wrap(<SetupWizard onOpened={onOpened} />));
  return { host, onOpened, view };
}

const button = (name: string | RegExp) => screen.getByRole('button', { name }) as HTMLButtonElement;
const click = (name: string | RegExp) => fireEvent.click(button(name));
const type = (label: string | RegExp, text: string) => fireEvent.change(screen.getByLabelText(label), { target: { value: text } });
const value = (label: string | RegExp) => (screen.getByLabelText(label) as HTMLInputElement).value;
const title = () => screen.getByRole('heading', { level: 1 }).textContent;

async function toOpens(answers: Record<string, Answerer> = {}) {
  const shown = show(answers);
  click('Set up Quenmarrow');
  await waitFor(() => expect(value('The data folder (new or empty)')).toBe('/home/me/Quenmarrow'));
  click('Continue');
  expect(title()).toBe('How should it open?');
  return shown;
}

async function toPaper(answers: Record<string, Answerer> = {}) {
  const shown = await toOpens(answers);
  type('Password', 'correct horse battery');
  type('The same password again', 'correct horse battery');
  click('Continue');
  await waitFor(() => expect(title()).toBe('Your paper kit'));
  return shown;
}

describe('the folder suggestion', () => {
  it('fills an empty field', async () => {
    show();
    click('Set up Quenmarrow');
    await waitFor(() => expect(value('The data folder (new or empty)')).toBe('/home/me/Quenmarrow'));
  });

  it('leaves a field that was typed into before it arrived', async () => {
    let answer: ((folder: string) => void) | undefined;
    show({ suggest_folder: () => new Promise((resolve) => (answer = resolve)) });
    click('Set up Quenmarrow');
    type('The data folder (new or empty)', '/mine');
    // Answered only once asked for, or the test would pass without the answer.
    await waitFor(() => expect(answer).toBeDefined());
    await act(async () => answer!('/home/me/Quenmarrow'));
    expect(value('The data folder (new or empty)')).toBe('/mine');
  });
});

describe('the one attempt state', () => {
  it('keeps an error across steps until the next attempt', async () => {
    show({
      choose_folder: fail({ kind: 'conflict', message: 'The folder window could not open.' }),
      suggest_password: () => 'apple brick cloud delta eagle fable',
    });
    click('Set up Quenmarrow');
    click('Choose a folder…');
    expect((await screen.findByRole('alert')).textContent).toBe('The folder window could not open. You can try again.');
    await waitFor(() => expect(value('The data folder (new or empty)')).toBe('/home/me/Quenmarrow'));
    click('Continue');
    expect(screen.getByRole('alert').textContent).toBe('The folder window could not open. You can try again.');
    click('Suggest a password');
    await waitFor(() => expect(screen.queryByRole('alert')).toBeNull());
  });
});

describe('the archive step', () => {
  const summaries = [{ file: 'vault-2026-01-31.tar.age', date: '2026-01-31', records: 1, attachments: 3 }];

  async function checked() {
    const shown = show({ check_archive: () => summaries });
    click('Bring in an archive from an earlier system');
    expect(value('The folder with the archive')).toBe('');
    type('The folder with the archive', ' /media/old ');
    type('A code that opens the archive', 'A'.repeat(19));
    expect(button('Check the archive').disabled).toBe(true);
    type('A code that opens the archive', ' AGE-SECRET-KEY-1QWERTYASDF ');
    click('Check the archive');
    const list = await screen.findByRole('list', { name: 'What the archive holds' });
    expect(list.textContent).toBe('vault-2026-01-31.tar.age: 1 record and 3 files, from 2026-01-31');
    expect(shown.host.calls).toContainEqual(['check_archive', { folder: '/media/old', code: ' AGE-SECRET-KEY-1QWERTYASDF ' }]);
    return shown;
  }

  it('Go back forgets the archive', async () => {
    const { host } = await checked();
    click('Go back');
    expect(title()).toBe('Welcome to Quenmarrow');
    expect(host.calls.map(([c]) => c)).toContain('forget_archive');
  });

  it('Use this archive keeps it pending and goes on to the folder', async () => {
    const { host } = await checked();
    click('Use this archive');
    expect(title()).toBe('Where should your records be kept?');
    expect(value('The data folder (new or empty)')).toBe('/home/me/Quenmarrow');
    expect(host.calls.map(([c]) => c)).not.toContain('forget_archive');
    click('Go back');
    expect(title()).toBe('Bring in an archive');
  });
});

describe('the opens step', () => {
  it.each([
    ['11 characters', 'password', 'elevenchars', 'elevenchars', false, false],
    ['12 characters', 'password', 'twelve chars', 'twelve chars', false, true],
    ['two different passwords', 'password', 'twelve chars', 'twelve charz', false, false],
    ['no password without the tick', 'none', '', '', false, false],
    ['no password with the tick', 'none', '', '', true, true],
  ] as const)('%s: Continue enabled is %s', async (_what, opens, first, second, tick, enabled) => {
    await toOpens();
    if (opens === 'none') {
      fireEvent.click(screen.getByRole('radio', { name: /Without a password/ }));
      if (tick) fireEvent.click(screen.getByRole('checkbox', { name: /I understand what this means/ }));
    } else {
      type('Password', first);
      type('The same password again', second);
    }
    expect(button('Continue').disabled).toBe(!enabled);
  });

  it('says the two are not the same while the second differs', async () => {
    await toOpens();
    type('Password', 'twelve chars');
    expect(screen.queryByText('These two are not the same yet.')).toBeNull();
    type('The same password again', 'twelve');
    expect(screen.getByText('These two are not the same yet.')).toBeTruthy();
  });

  it('shows a suggested password in plain text only while both fields hold it', async () => {
    await toOpens({ suggest_password: () => 'apple brick cloud delta eagle fable' });
    click('Suggest a password');
    const box = await screen.findByRole('group', { name: 'Your password' });
    expect(box.textContent).toBe('apple brick cloud delta eagle fable');
    expect(value('Password')).toBe('apple brick cloud delta eagle fable');
    type('Password', 'apple brick cloud delta eagle fables');
    expect(screen.queryByRole('group', { name: 'Your password' })).toBeNull();
  });

  it('sends the trimmed folder, the password as typed and the language', async () => {
    const { host } = show();
    click('Set up Quenmarrow');
    await waitFor(() => expect(value('The data folder (new or empty)')).toBe('/home/me/Quenmarrow'));
    type('The data folder (new or empty)', '  /data/new  ');
    click('Continue');
    type('Password', '  spaces kept  ');
    type('The same password again', '  spaces kept  ');
    click('Continue');
    await waitFor(() => expect(title()).toBe('Your paper kit'));
    expect(host.calls).toContainEqual(['begin_setup', { folder: '/data/new', password: '  spaces kept  ', language: 'en' }]);
  });

  it('sends null for no password', async () => {
    const { host } = await toOpens();
    fireEvent.click(screen.getByRole('radio', { name: /Without a password/ }));
    fireEvent.click(screen.getByRole('checkbox', { name: /I understand what this means/ }));
    click('Continue');
    await waitFor(() => expect(title()).toBe('Your paper kit'));
    expect(host.calls).toContainEqual(['begin_setup', { folder: '/home/me/Quenmarrow', password: null, language: 'en' }]);
  });

  it('passes six emoji to the back end and shows its passwordTooShort message', async () => {
    const emoji = '😀😀😀😀😀😀';
    expect(emoji.length).toBe(12);
    const { host } = await toOpens({
      begin_setup: fail({ kind: 'conflict', code: 'passwordTooShort', values: { minimum: 12 } }),
    });
    type('Password', emoji);
    type('The same password again', emoji);
    expect(button('Continue').disabled).toBe(false);
    click('Continue');
    expect((await screen.findByRole('alert')).textContent).toBe('A password needs at least 12 characters. You can try again.');
    expect(title()).toBe('How should it open?');
    expect(host.calls.some(([c]) => c === 'begin_setup')).toBe(true);
  });
});

describe('the paper step', () => {
  it('I have it printed waits for Print, also after Go back makes a new kit', async () => {
    const { host } = await toPaper();
    expect(button('I have it printed').disabled).toBe(true);
    click('Print the paper kit');
    expect(window.print).toHaveBeenCalledTimes(1);
    expect(button('I have it printed').disabled).toBe(false);
    click('Go back');
    expect(title()).toBe('How should it open?');
    expect(host.calls.map(([c]) => c)).toContain('cancel_setup');
    expect(screen.queryByText('QWERTY', { exact: false })).toBeNull();
    click('Continue');
    await waitFor(() => expect(title()).toBe('Your paper kit'));
    expect(button('I have it printed').disabled).toBe(true);
  });

  it('keeps the code out of the screen twice: the print kit is not displayed', async () => {
    await toPaper();
    const kit = document.querySelector('[data-print-kit]') as HTMLElement;
    expect(getComputedStyle(kit).display).toBe('none');
    expect(screen.getAllByRole('group', { name: 'Your PAPER code' })).toHaveLength(1);
  });

  it('the write step draws the positions from an attribute, not as text', async () => {
    await toPaper();
    click('Write it down by hand');
    const list = screen.getByRole('list', { name: 'Your PAPER code, group by group' });
    const items = within(list).getAllByRole('listitem');
    expect(items.map((item) => item.textContent)).toEqual(KIT.groups);
    expect(items.map((item) => item.querySelector('[data-position]')!.getAttribute('data-position'))).toEqual(
      KIT.groups.map((_g, i) => String(i + 1)),
    );
    expect(items[0]!.querySelector('[data-position]')!.getAttribute('aria-hidden')).toBe('true');
  });
});

describe('the check step', () => {
  async function toWrittenCheck(answers: Record<string, Answerer> = {}) {
    const shown = await toPaper(answers);
    click('Write it down by hand');
    click('I have written it down');
    expect(title()).toBe('Check what you wrote');
    return shown;
  }

  it.each([
    ['', true],
    ['  \n \t', true],
    ['TGBYHN', false],
  ])('Finish with %j disabled is %s', async (text, disabled) => {
    await toWrittenCheck();
    type('The whole code from your sheet', text);
    expect(button('Finish').disabled).toBe(disabled);
  });

  it('a refused finish keeps the step and the text', async () => {
    const { host, onOpened } = await toWrittenCheck({
      finish_setup: fail({ kind: 'conflict', code: 'writtenGroupDiffers', values: { group: 3 } }),
    });
    const typed = KIT.groups.join(' ').replace('ASDFGH', 'ASDFGX');
    type('The whole code from your sheet', typed);
    click('Finish');
    expect((await screen.findByRole('alert')).textContent).toBe(
      'Group 3 is not the same as the code. Nothing was made yet. You can try again.',
    );
    expect(title()).toBe('Check what you wrote');
    expect(value('The whole code from your sheet')).toBe(typed);
    expect(host.calls).toContainEqual(['finish_setup', { copy: 'written', typed }]);
    expect(onOpened).not.toHaveBeenCalled();
  });

  it('finishing the printed way sends the text as typed and leaves no group of the code in the page', async () => {
    const { host, onOpened } = await toPaper({ finish_setup: () => null });
    click('Print the paper kit');
    click('I have it printed');
    expect(title()).toBe('Check your printed page');
    type('The last group of the code', ' tgbyhn ');
    click('Finish');
    await waitFor(() => expect(onOpened).toHaveBeenCalledTimes(1));
    expect(host.calls).toContainEqual(['finish_setup', { copy: 'printed', typed: ' tgbyhn ' }]);
    for (const group of KIT.groups.slice(1)) expect(document.body.textContent).not.toContain(group);
  });
});

describe('PrintKit', () => {
  it.each([
    ['en', 1],
    ['es', 2],
  ])('in %s has the sheet texts %i times and the code once', (language, times) => {
    chooseWordTable(language);
    render(wrap(<PrintKit kit={KIT} />));
    const kit = document.querySelector('[data-print-kit]') as HTMLElement;
    const text = kit.textContent!;
    expect(text.split(KIT.groups.join(' ')).length - 1).toBe(1);
    expect(kit.querySelector('pre')!.textContent).toBe(KIT.readMe);
    expect(kit.querySelectorAll('h1, h2')).toHaveLength(times);
    expect(text.includes('Spaces and capitals do not matter')).toBe(true);
    expect(kit.querySelector('h1')!.textContent).toBe(translate('setup.sheet.title'));
    const englishBlock = kit.querySelector('[lang=en]');
    expect(englishBlock !== null).toBe(times === 2);
    if (englishBlock) {
      expect(englishBlock.querySelector('h2')!.textContent).toBe('Quenmarrow: PAPER code');
      expect(englishBlock.textContent).toContain('Secret.');
      expect(englishBlock.textContent).toContain('Spaces and capitals do not matter');
      expect(englishBlock.textContent).not.toContain('QWERTY');
    }
  });
});
