import { fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

vi.mock('../host/host', () => ({ hostInvoke: vi.fn(), hostListen: vi.fn() }));

import { App } from '../App';
import { FlashNotice, type SessionView, type SupportLevel } from '../api/backend';
import { fail, scriptHost, session, type Answerer, type FakeHost } from '../testing/host';
import { installMatchMedia } from '../testing/matchMedia';
import { renderAt } from './home/testing';
import { HowItOpensScreen } from './HowItOpensScreen';
import { SettingsScreen } from './SettingsScreen';

const refused = { kind: 'conflict', code: 'io', message: 'x', values: { file: 'vault.tar.age', reason: 'disk full' }, problems: [] };

let host: FakeHost;
/** The whole page at /settings, with the vault's settings kept between calls. */
function app(level: SupportLevel, name: string | null, answers: Record<string, Answerer> = {}) {
  let settings = { level, name };
  host = scriptHost({
    session: () => session({ unlocked: true, locks: false }),
    settings: () => settings,
    save_settings: (args) => {
      settings = (args as { chosen: typeof settings }).chosen;
      return settings;
    },
    vault: () => ({}),
    read_me_language: () => 'en',
    set_appearance: () => null,
    ...answers,
  });
  window.history.replaceState(null, '', '/settings');
  render(<App />);
  return screen.findByRole('heading', { level: 1, name: 'Settings' });
}
const radio = (name: RegExp | string) => screen.getByRole('radio', { name });

beforeEach(() => {
  installMatchMedia({ width: 1280 });
  FlashNotice.take();
});
afterEach(() => vi.restoreAllMocks());

describe('SettingsScreen: the support level', () => {
  it('describes each level and marks the one in force', async () => {
    await app('standard', null);
    expect(radio(/^Standard \(now\)/)).toBeChecked();
    expect(
      screen.getByText(
        'For when things get harder to keep track of. Every screen says where you are and what was already done. Largest text and buttons · A pause and a question before anything is saved · “I’m not sure — what should I do?” on every screen.',
      ),
    ).toBeInTheDocument();
  });

  it('choosing the level in force hides the change button, and No, keep … restores the choice', async () => {
    await app('standard', null);
    expect(screen.queryByRole('button', { name: /^Change to/ })).toBeNull();
    fireEvent.click(radio(/^Simple/));
    expect(screen.getByRole('button', { name: 'Change to Simple…' })).toBeInTheDocument();
    fireEvent.click(radio(/^Standard/));
    expect(screen.queryByRole('button', { name: /^Change to/ })).toBeNull();
    fireEvent.click(radio(/^Guided/));
    fireEvent.click(screen.getByRole('button', { name: 'Change to Guided…' }));
    expect(screen.getByText('Change the support level from Standard to Guided?')).toBeInTheDocument();
    fireEvent.click(screen.getByRole('button', { name: 'No, keep Standard' }));
    expect(radio(/^Standard/)).toBeChecked();
    expect(screen.queryByText('Change the support level from Standard to Guided?')).toBeNull();
    expect(host.calls.map(([c]) => c)).not.toContain('save_settings');
  });

  it.each([
    ['standard', 'guided', 'Guided'],
    ['simple', 'guided', 'Guided'],
    ['guided', 'standard', 'Standard'],
  ] as const)('a change from %s to %s is confirmed on the settings screen of the new level', async (from, to, toName) => {
    await app(from, 'Ana');
    fireEvent.click(radio(new RegExp(`^${toName}`)));
    fireEvent.click(screen.getByRole('button', { name: `Change to ${toName}…` }));
    fireEvent.click(screen.getByRole('button', { name: 'Yes, change it' }));
    expect(await screen.findByText(`Saved. The support level is now ${toName}. Nothing else was changed.`)).toBeInTheDocument();
    expect(radio(new RegExp(`^${toName} \\(now\\)`))).toBeChecked();
    expect(host.calls).toContainEqual(['save_settings', { chosen: { level: to, name: 'Ana' } }]);
    expect(FlashNotice.take()).toBeUndefined();
  });

  it.each([
    ['standard', 'Guided'],
    ['simple', 'Guided'],
    ['guided', 'Standard'],
  ] as const)('from %s to %s the confirmation is never shown while its notice still waits', async (from, toName) => {
    await app(from, 'Ana');
    const text = `Saved. The support level is now ${toName}. Nothing else was changed.`;
    let shownWhileWaiting = false;
    // Looks at every change of the page as it is made, before any effect runs.
    const watcher = new MutationObserver(() => {
      if (!document.body.textContent?.includes(text)) return;
      const waiting = FlashNotice.take();
      if (waiting !== undefined) {
        shownWhileWaiting = true;
        FlashNotice.set(waiting);
      }
    });
    watcher.observe(document.body, { childList: true, subtree: true, characterData: true });
    fireEvent.click(radio(new RegExp(`^${toName}`)));
    fireEvent.click(screen.getByRole('button', { name: `Change to ${toName}…` }));
    fireEvent.click(screen.getByRole('button', { name: 'Yes, change it' }));
    await screen.findByText(text);
    watcher.disconnect();
    expect(shownWhileWaiting).toBe(false);
  });

  it('a failed level change shows the notice, and the next screen claims no save', async () => {
    await app('standard', null, { save_settings: fail(refused) });
    fireEvent.click(radio(/^Guided/));
    fireEvent.click(screen.getByRole('button', { name: 'Change to Guided…' }));
    fireEvent.click(screen.getByRole('button', { name: 'Yes, change it' }));
    expect(await screen.findByRole('alert')).toHaveTextContent('It could not be saved. Nothing was changed.');
    expect(screen.queryByText(/^Saved\./)).toBeNull();
    expect(FlashNotice.take()).toBeUndefined();
  });
});

describe('SettingsScreen: the first name', () => {
  it.each([
    ['the same name', 'Ana', true],
    ['the same name with blanks around it', '  Ana ', true],
    ['another name', 'Anna', false],
    ['an empty name', '', false],
  ])('%s: Save is disabled %s', async (_what, typed, disabled) => {
    await app('standard', 'Ana');
    fireEvent.change(screen.getByRole('textbox', { name: 'Your first name' }), { target: { value: typed } });
    const button = screen.getByRole('button', { name: 'Save the name' });
    if (disabled) expect(button).toBeDisabled();
    else expect(button).toBeEnabled();
  });

  it.each([
    ['a new name', ' Luis ', 'Luis', 'Saved. Quenmarrow will call you Luis.'],
    ['an empty one', '   ', null, 'Saved. Quenmarrow will greet you without a name.'],
  ])('saving %s', async (_what, typed, saved, text) => {
    await app('standard', 'Ana');
    fireEvent.change(screen.getByRole('textbox', { name: 'Your first name' }), { target: { value: typed } });
    fireEvent.click(screen.getByRole('button', { name: 'Save the name' }));
    expect(await screen.findByText(text)).toBeInTheDocument();
    expect(host.calls).toContainEqual(['save_settings', { chosen: { level: 'standard', name: saved } }]);
    expect(FlashNotice.take()).toBeUndefined();
  });

  it('a refused name shows only the settings failure, never the back end message', async () => {
    await app('standard', 'Ana', { save_settings: fail({ ...refused, code: 'nameTooLong', message: 'The name is too long.' }) });
    fireEvent.change(screen.getByRole('textbox', { name: 'Your first name' }), { target: { value: 'x'.repeat(61) } });
    fireEvent.click(screen.getByRole('button', { name: 'Save the name' }));
    expect(await screen.findByRole('alert')).toHaveTextContent(/^It could not be saved\. Nothing was changed\.$/);
  });
});

describe('SettingsScreen: appearance and START HERE', () => {
  it('Use dark saves the appearance and says so', async () => {
    await app('standard', null);
    const section = screen.getByRole('region', { name: 'Light or dark' });
    expect(within(section).getByRole('radio', { name: /^As this computer is set \(now\)/ })).toBeChecked();
    fireEvent.click(within(section).getByRole('radio', { name: 'Dark' }));
    fireEvent.click(within(section).getByRole('button', { name: 'Use dark' }));
    expect(await within(section).findByText('Saved. The screens are now dark.')).toBeInTheDocument();
    expect(host.calls).toContainEqual(['set_appearance', { appearance: 'dark' }]);
  });

  it('a failed appearance change shows the settings failure', async () => {
    await app('standard', null, { set_appearance: fail(refused) });
    const section = screen.getByRole('region', { name: 'Light or dark' });
    fireEvent.click(within(section).getByRole('radio', { name: 'Light' }));
    fireEvent.click(within(section).getByRole('button', { name: 'Use light' }));
    expect(await within(section).findByRole('alert')).toHaveTextContent('It could not be saved. Nothing was changed.');
  });

  it.each([
    ['in the interface language', () => 'en'],
    ['unknown', () => null],
    ['not answered', fail(refused)],
  ])('START HERE is hidden when its language is %s', async (_what, answer) => {
    await app('standard', null, { read_me_language: answer });
    await waitFor(() => expect(host.calls.map(([c]) => c)).toContain('read_me_language'));
    await new Promise((r) => setTimeout(r, 0));
    expect(screen.queryByRole('region', { name: 'START HERE' })).toBeNull();
  });

  it('START HERE in another language is rewritten and stays visible with its confirmation', async () => {
    await app('standard', null, { read_me_language: () => 'es', write_read_me: () => null });
    const section = await screen.findByRole('region', { name: 'START HERE' });
    expect(section).toHaveTextContent('is written in Español and in English.');
    fireEvent.click(within(section).getByRole('button', { name: 'Write it in English only' }));
    expect(await within(section).findByText(/^Saved\. START HERE is written again\./)).toBeInTheDocument();
    expect(within(section).queryByRole('button')).toBeNull();
    expect(section).toHaveTextContent('is written in English. It is in the data folder');
    expect(host.calls).toContainEqual(['write_read_me', { language: 'en' }]);
  });

  it('links to how it opens and the backups, and at Guided says where you are', async () => {
    scriptHost({ read_me_language: () => 'en' });
    renderAt('guided', <SettingsScreen />);
    expect(screen.getByText('This is the Settings page.')).toBeInTheDocument();
    expect(screen.getByRole('link', { name: 'How Quenmarrow opens on this computer' })).toHaveAttribute('href', '/how-it-opens');
    expect(screen.getByRole('link', { name: 'Backups' })).toHaveAttribute('href', '/backups');
  });
});

function opens(level: SupportLevel, over: Partial<SessionView>, answers: Record<string, Answerer> = {}) {
  host = scriptHost({ set_password: () => null, remove_password: () => null, suggest_password: () => 'tide-ember-quartz-maple', ...answers });
  const onChange = vi.fn();
  const view = session({ unlocked: true, ...over }) as SessionView;
  renderAt(level, <HowItOpensScreen session={view} onChange={onChange} />);
  return onChange;
}
const field = (name: string) => screen.getByLabelText(name) as HTMLInputElement;
const type = (first: string, second = first) => {
  fireEvent.change(field('New password'), { target: { value: first } });
  fireEvent.change(field('The same password again'), { target: { value: second } });
};
const saveButton = () => screen.getByRole('button', { name: 'Save the password' });

describe('HowItOpensScreen', () => {
  it.each([
    ['simple', 'a password opening', { locks: true, openedWithCode: false }, false, false],
    ['guided', 'a password opening', { locks: true, openedWithCode: false }, false, false],
    ['guided', 'a PAPER-code opening', { locks: true, openedWithCode: true }, true, false],
    ['simple', 'a PAPER-code opening', { locks: true, openedWithCode: true }, true, false],
    ['standard', 'a PAPER-code opening', { locks: true, openedWithCode: true }, true, true],
    ['standard', 'a password opening', { locks: true, openedWithCode: false }, true, true],
    ['standard', 'no lock', { locks: false, openedWithCode: false }, true, false],
  ] as const)('at %s after %s: password box %s, removal box %s', (level, _what, over, passwordBox, removalBox) => {
    opens(level, over);
    expect(screen.queryByText('This can only be changed at the Standard support level.') === null).toBe(passwordBox);
    expect(screen.queryByLabelText('New password') !== null).toBe(passwordBox);
    expect(screen.queryByRole('region', { name: 'Open without a password' }) !== null).toBe(removalBox);
  });

  it.each([
    [{ locks: true, openedWithCode: true }, 'You came in with your PAPER code. Choose how Quenmarrow opens on this computer from now on.', 'Use a password'],
    [{ locks: false, openedWithCode: false }, 'Quenmarrow opens on this computer without a password. Your files are still encrypted.', 'Use a password'],
    [{ locks: true, openedWithCode: false }, 'Quenmarrow asks for a password when it opens. Your files are encrypted either way.', 'Change the password'],
  ])('the lead and box title follow how it opened (%j)', (over, lead, box) => {
    opens('standard', over);
    expect(screen.getByText(lead)).toBeInTheDocument();
    expect(screen.getByRole('heading', { level: 2, name: box })).toBeInTheDocument();
  });

  it('with no lock: the new daily code tick, ticked, goes with the password', async () => {
    const onChange = opens('standard', { locks: false, openedWithCode: false });
    const tick = screen.getByRole('checkbox', { name: 'Also make a new daily code' });
    expect(tick).toBeChecked();
    expect(screen.getByText('Old backups still open with the old code.').tagName).toBe('STRONG');
    type('correct horse battery');
    fireEvent.click(saveButton());
    expect(await screen.findByText('Saved. Quenmarrow now opens with this password and locks itself after 15 minutes.')).toBeInTheDocument();
    expect(host.calls).toContainEqual(['set_password', { password: 'correct horse battery', newDaily: true }]);
    expect(field('New password').value).toBe('');
    expect(field('The same password again').value).toBe('');
    expect(onChange).toHaveBeenCalledTimes(1);
  });

  it('without the tick, or when a lock exists, no new daily code is asked for', async () => {
    opens('standard', { locks: true, openedWithCode: false });
    expect(screen.queryByRole('checkbox')).toBeNull();
    type('correct horse battery');
    fireEvent.click(saveButton());
    expect(await screen.findByText(/^Saved\. The password was changed\./)).toBeInTheDocument();
    expect(host.calls).toContainEqual(['set_password', { password: 'correct horse battery', newDaily: false }]);
  });

  it.each([
    ['11 characters', '12345678901', '12345678901', true, false],
    ['12 characters', '123456789012', '123456789012', false, false],
    ['two different fields', '123456789012', '123456789013', true, true],
    ['a second field still empty', '123456789012', '', true, false],
  ])('Save with %s: disabled %s', (_what, first, second, disabled, notTheSame) => {
    opens('standard', { locks: true, openedWithCode: true });
    type(first, second);
    if (disabled) expect(saveButton()).toBeDisabled();
    else expect(saveButton()).toBeEnabled();
    expect(screen.queryByText('These two are not the same yet.') !== null).toBe(notTheSame);
  });

  it('a password long enough in UTF-16 but not in characters gets the back end message', async () => {
    opens('standard', { locks: true, openedWithCode: true }, {
      set_password: fail({ kind: 'conflict', code: 'passwordTooShort', message: 'x', values: { minimum: '12' }, problems: [] }),
    });
    const emoji = '🔑🔑🔑🔑🔑🔑';
    expect(emoji.length).toBe(12);
    type(emoji);
    fireEvent.click(saveButton());
    expect(await screen.findByRole('alert')).toHaveTextContent('A password needs at least 12 characters.');
    expect(field('New password').value).toBe(emoji);
  });

  it('Suggest a password fills both fields and shows it until one changes; a failed suggestion changes nothing', async () => {
    opens('standard', { locks: true, openedWithCode: true });
    fireEvent.click(screen.getByRole('button', { name: 'Suggest a password' }));
    const shown = await screen.findByRole('note', { name: 'Your new password' });
    expect(shown).toHaveTextContent('tide-ember-quartz-maple');
    expect(field('The same password again').value).toBe('tide-ember-quartz-maple');
    fireEvent.change(field('New password'), { target: { value: 'tide-ember-quartz-maplX' } });
    expect(screen.queryByRole('note', { name: 'Your new password' })).toBeNull();
    fireEvent.change(field('New password'), { target: { value: 'tide-ember-quartz-maple' } });
    fireEvent.click(saveButton());
    expect(await screen.findByText(/^Saved\. Quenmarrow now opens with this password, on a new daily code\./)).toBeInTheDocument();
    expect(screen.queryByRole('note', { name: 'Your new password' })).toBeNull();
    expect(screen.queryByText('tide-ember-quartz-maple')).toBeNull();

    host.answers.suggest_password = fail(refused);
    fireEvent.click(screen.getByRole('button', { name: 'Suggest a password' }));
    await waitFor(() => expect(host.calls.filter(([c]) => c === 'suggest_password')).toHaveLength(2));
    expect(field('New password').value).toBe('');
    expect(screen.queryByRole('alert')).toBeNull();
  });

  it('removing the password asks first, then reads the session again', async () => {
    const onChange = opens('standard', { locks: true, openedWithCode: false });
    const region = screen.getByRole('region', { name: 'Open without a password' });
    fireEvent.click(within(region).getByRole('button', { name: 'Remove the password…' }));
    expect(within(region).getByText('Remove the password from this computer?')).toBeInTheDocument();
    fireEvent.click(within(region).getByRole('button', { name: 'No, keep the password' }));
    expect(host.calls.map(([c]) => c)).not.toContain('remove_password');
    fireEvent.click(within(region).getByRole('button', { name: 'Remove the password…' }));
    fireEvent.click(within(region).getByRole('button', { name: 'Yes, remove it' }));
    expect(await screen.findByText('Saved. Quenmarrow now opens on this computer without a password.')).toBeInTheDocument();
    expect(within(region).queryByText('Remove the password from this computer?')).toBeNull();
    expect(onChange).toHaveBeenCalledTimes(1);
  });

  it('a refused removal shows the back end message', async () => {
    opens('standard', { locks: true, openedWithCode: false }, {
      remove_password: fail({ kind: 'conflict', code: 'passwordRemoveOnlyInStandard', message: 'x', values: {}, problems: [] }),
    });
    fireEvent.click(screen.getByRole('button', { name: 'Remove the password…' }));
    fireEvent.click(screen.getByRole('button', { name: 'Yes, remove it' }));
    expect(await screen.findByRole('alert')).toHaveTextContent(
      'The password can only be removed at the Standard support level. Nothing was changed.',
    );
  });
});
