import { act, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { ThemeProvider } from '@mui/material/styles';
import { StrictMode, useState } from 'react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

vi.mock('../host/host', () => ({ hostInvoke: vi.fn(), hostListen: vi.fn() }));

import { backend, type Opening, type SessionView } from '../api/backend';
import { SIGNED_OUT_EVENT } from '../api/errors';
import { fail, scriptHost, session, type Answerer } from '../testing/host';
import { installMatchMedia } from '../testing/matchMedia';
import { buildTheme } from '../theme/theme';
import en from '../words/en.json';
import { useTablesForTest, type WordTable } from '../words/words';
import { SignInScreen } from './SignInScreen';
import { useAttempt } from './signInPieces';

beforeEach(() => {
  installMatchMedia({ width: 1280 });
});
afterEach(() => {
  useTablesForTest(null);
});

function wrap(ui: React.ReactNode) {
  return <ThemeProvider theme={buildTheme('light', 'standard')}>{ui}</ThemeProvider>;
}

function show(opening: Opening, answers: Record<string, Answerer> = {}, over: Record<string, unknown> = {}) {
  const host = scriptHost(answers);
  const onOpened = vi.fn();
  render(wrap(<SignInScreen session={session({ opening, ...over }) as SessionView} onOpened={onOpened} />));
  return { host, onOpened };
}

const button = (name: string | RegExp) => screen.getByRole('button', { name }) as HTMLButtonElement;
const type = (label: string | RegExp, text: string) =>
  fireEvent.change(screen.getByLabelText(label), { target: { value: text } });

describe('CodeForm', () => {
  it.each([
    ['19 characters', 'A'.repeat(19), true],
    ['20 characters', 'A'.repeat(20), false],
    ['19 characters in blanks', `   ${'A'.repeat(19)}   `, true],
    ['20 with spaces inside', 'ABCDE FGHIJ KLMNO PQ', false],
    ['nothing', '', true],
  ])('%s: Unlock disabled is %s', (_what, code, disabled) => {
    show('code');
    type('Your code', code);
    expect(button('Unlock').disabled).toBe(disabled);
  });

  it('unlocks with the code exactly as typed, then clears it and opens', async () => {
    const { host, onOpened } = show('code', { unlock: () => null });
    type('Your code', '  abcde-fghij-klmno-pqrst ');
    fireEvent.click(button('Unlock'));
    await waitFor(() => expect(onOpened).toHaveBeenCalledTimes(1));
    expect(host.calls).toContainEqual(['unlock', { code: '  abcde-fghij-klmno-pqrst ' }]);
    expect((screen.getByLabelText('Your code') as HTMLInputElement).value).toBe('');
  });

  it('keeps the code and says so when it is refused', async () => {
    const { onOpened } = show('code', { unlock: fail({ kind: 'conflict', message: 'That code is not right.' }) });
    type('Your code', 'ABCDEFGHIJKLMNOPQRSTU');
    fireEvent.click(button('Unlock'));
    expect((await screen.findByRole('alert')).textContent).toBe('That code is not right. You can try again.');
    expect((screen.getByLabelText('Your code') as HTMLInputElement).value).toBe('ABCDEFGHIJKLMNOPQRSTU');
    expect(onOpened).not.toHaveBeenCalled();
  });
});

describe('PasswordForm', () => {
  it.each([
    ['', true],
    ['x', false],
    [' ', false],
  ])('password %j: Unlock disabled is %s', (password, disabled) => {
    show('password');
    type('Password', password);
    expect(button('Unlock').disabled).toBe(disabled);
  });

  it('files the password under the product for the password manager', () => {
    show('password');
    const user = document.querySelector('input[name=username]') as HTMLInputElement;
    expect(user.value).toBe('Quenmarrow');
    expect(user.readOnly).toBe(true);
    expect(user.autocomplete).toBe('username');
    expect((screen.getByLabelText('Password') as HTMLInputElement).autocomplete).toBe('current-password');
  });

  it('announces the forgot panel, and removes it from the page when closed', () => {
    show('password');
    const toggle = button('I forgot my password');
    expect(toggle.getAttribute('aria-expanded')).toBe('false');
    expect(screen.queryByLabelText('The code on your paper kit')).toBeNull();
    fireEvent.click(toggle);
    expect(toggle.getAttribute('aria-expanded')).toBe('true');
    expect(screen.getByLabelText('The code on your paper kit')).toBeTruthy();
    fireEvent.click(toggle);
    expect(toggle.getAttribute('aria-expanded')).toBe('false');
    expect(screen.queryByLabelText('The code on your paper kit')).toBeNull();
  });
});

describe('the locked page', () => {
  it.each([
    [1280, true],
    [600, true],
    [599, false],
  ])('at %i pixels the reassurance points show: %s', (width, shown) => {
    installMatchMedia({ width });
    show('password');
    expect(screen.queryByText('Private') !== null).toBe(shown);
    expect(screen.queryByText('Safe') !== null).toBe(shown);
  });

  it.each([
    ['password', 'Quenmarrow is locked', /locks itself after 15 minutes/],
    ['code', 'Quenmarrow is locked', /nothing that can open it yet/],
  ] as const)('%s is titled %s', (opening, title, line) => {
    show(opening);
    expect(screen.getByRole('heading', { level: 1 }).textContent).toBe(title);
    expect(screen.getByText(line)).toBeTruthy();
  });

  it('shows no language select with only one words table', () => {
    useTablesForTest({ en: en as WordTable });
    show('password');
    expect(screen.queryByLabelText('Language')).toBeNull();
  });

  it('saves a chosen language and reloads; a refusal keeps the page and says so', async () => {
    const reload = vi.fn();
    Object.defineProperty(window, 'location', { value: { ...window.location, reload }, configurable: true });
    let refuse = false;
    const { host } = show('password', {
      set_language: () => {
        if (refuse) throw { kind: 'conflict', code: 'io' };
        return null;
      },
    });
    fireEvent.change(screen.getByLabelText('Language'), { target: { value: 'es' } });
    await waitFor(() => expect(reload).toHaveBeenCalledTimes(1));
    expect(host.calls).toContainEqual(['set_language', { language: 'es' }]);
    refuse = true;
    fireEvent.change(screen.getByLabelText('Language'), { target: { value: 'es' } });
    expect((await screen.findByRole('alert')).textContent).toBe(
      'The language could not be saved on this computer. Nothing was changed.',
    );
    expect(reload).toHaveBeenCalledTimes(1);
  });
});

describe('OpenByItself', () => {
  it('calls open_without_password once under StrictMode and opens', async () => {
    const host = scriptHost({ open_without_password: () => null });
    const onOpened = vi.fn();
    render(
      <StrictMode>
        {wrap(<SignInScreen session={session({ opening: 'noPassword' }) as SessionView} onOpened={onOpened} />)}
      </StrictMode>,
    );
    expect(screen.getByRole('heading', { level: 1 }).textContent).toBe('Quenmarrow');
    await waitFor(() => expect(onOpened).toHaveBeenCalledTimes(1));
    expect(host.calls.filter(([c]) => c === 'open_without_password')).toHaveLength(1);
  });

  it('on failure shows the stale notice and the paper-code form', async () => {
    show('noPassword', { open_without_password: fail({ kind: 'conflict', message: 'The daily code is gone.' }) });
    expect(await screen.findByText('Quenmarrow could not open by itself')).toBeTruthy();
    expect(screen.getByText(/The daily code is gone\./).closest('[data-state]')?.getAttribute('data-state')).toBe('stale');
    expect(screen.getByLabelText('The code on your paper kit')).toBeTruthy();
  });
});

describe('FolderProblemScreen', () => {
  it.each([
    ['missing', 'Your data folder is not here', true],
    ['earlierBuild', 'This data folder is from an earlier version', false],
  ] as const)('%s is titled %s; Try again shown: %s', (opening, title, tryAgain) => {
    show(opening, {}, { dataFolder: '/home/me/Quenmarrow' });
    expect(screen.getByRole('heading', { level: 1 }).textContent).toBe(title);
    expect(screen.getByText('/home/me/Quenmarrow').tagName).toBe('STRONG');
    expect(screen.queryByRole('button', { name: 'Try again' }) !== null).toBe(tryAgain);
  });

  it('uses another folder, trimmed, and opens', async () => {
    const { host, onOpened } = show('missing', { choose_folder: () => '/media/usb/Quenmarrow', use_existing: () => null });
    expect(button('Use this folder').disabled).toBe(true);
    fireEvent.click(button('Choose a folder…'));
    await waitFor(() => expect((screen.getByLabelText(/somewhere else/) as HTMLInputElement).value).toBe('/media/usb/Quenmarrow'));
    type(/somewhere else/, '  /media/usb/Quenmarrow ');
    fireEvent.click(button('Use this folder'));
    await waitFor(() => expect(onOpened).toHaveBeenCalledTimes(1));
    expect(host.calls).toContainEqual(['use_existing', { folder: '/media/usb/Quenmarrow' }]);
  });

  it('restore mode holds the restore form with Go back at its end', () => {
    show('missing');
    fireEvent.click(button('Restore from a backup'));
    expect(screen.getByRole('heading', { level: 1 }).textContent).toBe('Restore from a backup');
    expect(screen.getByLabelText('The folder or drive with your backup')).toBeTruthy();
    fireEvent.click(button('Go back'));
    expect(screen.getByRole('heading', { level: 1 }).textContent).toBe('Your data folder is not here');
  });

  it('after a successful Start again asks for the session again and shows the wizard', async () => {
    let started = false;
    const host = scriptHost({
      session: () => session({ opening: started ? 'firstRun' : 'missing', dataFolder: started ? null : '/old' }),
      start_over: () => {
        started = true;
        return null;
      },
    });
    function Root({ first }: { first: SessionView }) {
      const [view, setView] = useState(first);
      return <SignInScreen session={view} onOpened={() => void backend.session().then(setView)} />;
    }
    render(wrap(<Root first={session({ opening: 'missing', dataFolder: '/old' }) as SessionView} />));
    fireEvent.click(button('Start again with no records…'));
    const named = screen.getAllByText('/old').at(-1)!;
    expect(named.tagName).toBe('STRONG');
    expect(named.closest('[data-state]')?.getAttribute('data-state')).toBe('stale');
    fireEvent.click(button('Yes, start again'));
    await waitFor(() => expect(screen.getByRole('heading', { level: 1 }).textContent).toBe('Welcome to Quenmarrow'));
    expect(host.calls.map(([c]) => c).slice(0, 2)).toEqual(['start_over', 'session']);
  });

  it('shows a refused Start again in the screen error notice', async () => {
    const { onOpened } = show('missing', { start_over: fail({ kind: 'conflict', message: 'It could not be done.' }) });
    fireEvent.click(button('Start again with no records…'));
    fireEvent.click(button('Yes, start again'));
    expect((await screen.findByRole('alert')).textContent).toBe('It could not be done. You can try again.');
    expect(onOpened).not.toHaveBeenCalled();
  });
});

describe('AttemptState', () => {
  let state: ReturnType<typeof useAttempt>;
  function Probe() {
    state = useAttempt();
    return <p data-testid="error">{state.error ?? ''}</p>;
  }

  it.each([
    ['a failure of the command client', fail({ kind: 'conflict', message: 'That password is not right.' }), 'That password is not right. You can try again.'],
    ['a thrown non-error', fail('x'), 'x You can try again.'],
  ])('%s becomes %j', async (_what, answer, text) => {
    scriptHost({ unlock: answer });
    render(wrap(<Probe />));
    await act(() => state.attempt(() => backend.unlock('x')));
    expect(screen.getByTestId('error').textContent).toBe(text);
    expect(state.busy).toBe(false);
  });

  it('a thrown value that is no error gives the general text', async () => {
    render(wrap(<Probe />));
    await act(() =>
      state.attempt(() => {
        throw 42;
      }),
    );
    expect(screen.getByTestId('error').textContent).toBe('Something went wrong.');
  });

  it('a locked failure fires the signed-out event', async () => {
    scriptHost({ unlock: fail({ kind: 'locked' }) });
    const heard = vi.fn();
    window.addEventListener(SIGNED_OUT_EVENT, heard);
    render(wrap(<Probe />));
    await act(() => state.attempt(() => backend.unlock('x')));
    window.removeEventListener(SIGNED_OUT_EVENT, heard);
    expect(heard).toHaveBeenCalledTimes(1);
  });
});
