import { act, fireEvent, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

vi.mock('../host/host', () => ({ hostInvoke: vi.fn(), hostListen: vi.fn() }));

import { FlashNotice, type SupportLevel } from '../api/backend';
import { fail, scriptHost, session } from '../testing/host';
import { installMatchMedia } from '../testing/matchMedia';
import { chooseWordTable } from '../words/words';
import { ArrangeHomeScreen } from './ArrangeHomeScreen';
import { renderAt } from './home/testing';

const DEFAULT = { order: ['glance', 'comingUp', 'toCheck', 'important'], hidden: [] };
const failure = { kind: 'conflict', code: 'io', message: 'no', values: {}, problems: [], nothingWritten: true };

beforeEach(() => {
  installMatchMedia({ width: 1280 });
  window.history.replaceState(null, '', '/home/arrange');
  FlashNotice.take();
});
afterEach(() => chooseWordTable('en'));

function start(homeLayout: unknown = null, setLayout: (args: unknown) => unknown = () => null) {
  const host = scriptHost({ session: () => session({ unlocked: true, homeLayout }), set_home_layout: setLayout });
  renderAt('standard', <ArrangeHomeScreen />);
  return host;
}
const row = (name: string) => screen.getByRole('listitem', { name });
const sent = (host: ReturnType<typeof scriptHost>) => host.calls.filter(([c]) => c === 'set_home_layout').map(([, a]) => a);

describe('ArrangeHomeScreen', () => {
  it('disables Up on the first row and Down on the last, and moves rows', async () => {
    start();
    await screen.findByText('1. At a glance');
    expect(within(row('At a glance')).getByRole('button', { name: 'Move At a glance up' })).toBeDisabled();
    expect(within(row('Important')).getByRole('button', { name: 'Move Important down' })).toBeDisabled();
    fireEvent.click(screen.getByRole('button', { name: 'Move Coming up up' }));
    expect(screen.getByText('1. Coming up')).toBeInTheDocument();
    expect(within(row('At a glance')).getByRole('button', { name: 'Move At a glance up' })).toBeEnabled();
    expect(within(row('Coming up')).getByRole('button', { name: 'Move Coming up up' })).toBeDisabled();
  });

  it.each(['en', 'es', 'pt-BR', 'sr-Cyrl'])('the check box reads Show in %s', async (tag) => {
    chooseWordTable(tag);
    start();
    const boxes = await screen.findAllByRole('checkbox');
    expect(boxes).toHaveLength(4);
    for (const box of boxes) expect(box.closest('label')!.textContent!.startsWith('Show ')).toBe(true);
  });

  it.each([
    ['the default order is sent as null', DEFAULT, [] as string[], null],
    ['a stored order moved back to the default is null', { order: ['comingUp', 'glance', 'toCheck', 'important'], hidden: [] }, ['Move Coming up down'], null],
    [
      'hiding all four keeps the sections order',
      { order: ['important', 'toCheck', 'comingUp', 'glance'], hidden: [] },
      ['Show Important', 'Show Coming up', 'Show At a glance', 'Show To check'],
      { order: ['important', 'toCheck', 'comingUp', 'glance'], hidden: ['glance', 'comingUp', 'toCheck', 'important'] },
    ],
  ])('Save this order: %s', async (_name, stored, clicks, expected) => {
    const host = start(stored);
    await screen.findByText('1. ' + ({ glance: 'At a glance', comingUp: 'Coming up', toCheck: 'To check', important: 'Important' } as Record<string, string>)[stored.order[0]!]);
    for (const name of clicks) {
      const control = screen.queryByRole('button', { name }) ?? screen.getByRole('checkbox', { name });
      fireEvent.click(control);
    }
    fireEvent.click(screen.getByRole('button', { name: 'Save this order' }));
    await waitFor(() => expect(window.location.pathname).toBe('/'));
    expect(sent(host)).toEqual([{ layout: expected }]);
    expect(FlashNotice.take()).toBe('Saved. Home is in your order on this computer. Nothing else was changed.');
  });

  it('Back to how it was sends null, shows the default order and stays', async () => {
    const host = start({ order: ['important', 'toCheck', 'comingUp', 'glance'], hidden: ['toCheck'] });
    await screen.findByText('1. Important');
    fireEvent.click(screen.getByRole('button', { name: 'Back to how it was' }));
    expect(await screen.findByText('Saved. Home is back to how it was. Nothing else was changed.')).toBeInTheDocument();
    expect(screen.getByText('1. At a glance')).toBeInTheDocument();
    expect(screen.getAllByRole('checkbox').every((b) => (b as HTMLInputElement).checked)).toBe(true);
    expect(sent(host)).toEqual([{ layout: null }]);
    expect(window.location.pathname).toBe('/home/arrange');
  });

  it('a failed save shows the error line, keeps the page and disables controls while it runs', async () => {
    let reject: (e: unknown) => void = () => {};
    start(null, () => new Promise((_r, rj) => (reject = rj)));
    await screen.findByText('1. At a glance');
    fireEvent.click(screen.getByRole('checkbox', { name: 'Show To check' }));
    fireEvent.click(screen.getByRole('button', { name: 'Save this order' }));
    await waitFor(() => expect(screen.getByRole('button', { name: 'Save this order' })).toBeDisabled());
    expect(screen.getByRole('button', { name: 'Back to how it was' })).toBeDisabled();
    expect(screen.getAllByRole('checkbox').every((b) => (b as HTMLInputElement).disabled)).toBe(true);
    expect(screen.getByRole('button', { name: 'Move Coming up down' })).toBeDisabled();
    await act(async () => reject(failure));
    expect(await screen.findByRole('alert')).toHaveTextContent('Nothing was saved. The order could not be written on this computer. Try again.');
    expect(screen.getByRole('checkbox', { name: 'Show To check' })).not.toBeChecked();
    expect(window.location.pathname).toBe('/home/arrange');
    expect(FlashNotice.take()).toBeUndefined();
  });

  it('a failed session call starts from the default layout', async () => {
    scriptHost({ session: fail(failure) });
    renderAt('standard', <ArrangeHomeScreen />);
    expect(await screen.findByText('1. At a glance')).toBeInTheDocument();
    expect(screen.getByText('4. Important')).toBeInTheDocument();
  });

  it.each(['simple', 'guided'] as SupportLevel[])('at %s shows only the explanation and never saves', async (level) => {
    const host = scriptHost({ session: () => session({ unlocked: true }), set_home_layout: () => null });
    renderAt(level, <ArrangeHomeScreen />);
    expect(screen.getByRole('heading', { name: 'Arrange your Home' })).toBeInTheDocument();
    expect(screen.getByText(/Arranging Home is for Standard/)).toBeInTheDocument();
    expect(screen.getByRole('link', { name: 'Go to Home' })).toHaveAttribute('href', '/');
    expect(screen.queryByRole('checkbox')).toBeNull();
    expect(screen.queryByRole('button')).toBeNull();
    await act(async () => {});
    expect(host.calls.map(([c]) => c)).not.toContain('set_home_layout');
  });
});
