import { act, render, screen, waitFor } from '@testing-library/react';
import { StrictMode } from 'react';
import { useTheme } from '@mui/material/styles';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

vi.mock('./host/host', () => ({ hostInvoke: vi.fn(), hostListen: vi.fn() }));
vi.mock('./screens/SignInScreen', () => ({
  SignInScreen: () => {
    const theme = useTheme();
    return <p data-testid="sign-in">{`SignInScreen ${theme.ct.level} ${theme.palette.mode}`}</p>;
  },
}));
// The shell tests only need to know which screen the home path chose.
vi.mock('./screens/HomeScreen', async () => {
  const { StandIn } = await import('./screens/StandIn');
  return { HomeScreen: () => <StandIn name="HomeScreen" inputs={{}} /> };
});
vi.mock('./screens/MeHome', async () => {
  const { StandIn } = await import('./screens/StandIn');
  return { MeHome: () => <StandIn name="MeHome" inputs={{}} /> };
});
import { App } from './App';
import { SIGNED_OUT_EVENT } from './api/errors';
import { fail, scriptHost, session } from './testing/host';
import { installMatchMedia } from './testing/matchMedia';

const reload = vi.fn();
beforeEach(() => {
  installMatchMedia({ width: 1280 });
  reload.mockReset();
  vi.spyOn(window, 'location', 'get').mockReturnValue({ ...window.location, reload });
  window.history.replaceState(null, '', '/');
});
afterEach(() => vi.restoreAllMocks());

const unlockedAnswers = (settings: () => unknown) => ({
  session: () => session({ unlocked: true }),
  settings,
  vault: () => ({}),
  records: () => [],
  lock: () => null,
});

describe('App', () => {
  it('shows nothing while the session is not loaded', async () => {
    scriptHost({ session: () => new Promise(() => {}) });
    const { container } = render(<App />);
    await act(async () => {});
    expect(container).toBeEmptyDOMElement();
  });

  it('shows nothing when session fails', async () => {
    const host = scriptHost({ session: fail('broken') });
    const { container } = render(<App />);
    await waitFor(() => expect(host.calls.map((c) => c[0])).toContain('session'));
    expect(container).toBeEmptyDOMElement();
  });

  it.each([
    ['dark', false, 'dark'],
    ['light', true, 'light'],
    ['system', true, 'dark'],
  ])('locked: the sign-in screen at Standard in the saved appearance %s', async (appearance, systemDark, mode) => {
    installMatchMedia({ dark: systemDark });
    const host = scriptHost({ session: () => session({ appearance }) });
    render(<App />);
    expect(await screen.findByTestId('sign-in')).toHaveTextContent(`SignInScreen standard ${mode}`);
    expect(host.calls.map((c) => c[0])).not.toContain('settings');
  });

  it('unlocked: the level comes from the settings', async () => {
    scriptHost(unlockedAnswers(() => ({ level: 'guided', name: 'Ana' })));
    render(<App />);
    expect(await screen.findByRole('heading', { name: 'MeHome' })).toBeInTheDocument();
    expect(document.querySelector('[data-frame="topbar"]')).not.toBeNull();
    expect(screen.getByText('Ana (you)')).toBeInTheDocument();
  });

  it('a settings failure gives Standard with no name', async () => {
    scriptHost(unlockedAnswers(fail({ kind: 'conflict', code: 'damaged', values: { file: 'app/settings.json', reason: 'x' } })));
    render(<App />);
    expect(await screen.findByRole('heading', { name: 'HomeScreen' })).toBeInTheDocument();
    expect(document.querySelector('[data-frame="sidebar"]')).not.toBeNull();
    expect(screen.getByText('You')).toBeInTheDocument();
    expect(screen.getByRole('button', { name: 'Lock now' })).toBeInTheDocument();
  });

  it('shows the PAPER code banner only when opened with the code', async () => {
    scriptHost({ ...unlockedAnswers(() => ({ level: 'standard', name: null })), session: () => session({ unlocked: true, openedWithCode: true }) });
    render(<App />);
    expect(await screen.findByText('You came in with your PAPER code')).toBeInTheDocument();
  });

  it.each([
    ['the window event', 'succeeds', () => window.dispatchEvent(new Event(SIGNED_OUT_EVENT))],
    ['the host event', 'succeeds', 'host'],
    ['the window event', 'fails', () => window.dispatchEvent(new Event(SIGNED_OUT_EVENT))],
    ['the host event', 'fails', 'host'],
  ] as const)('%s locks and reloads when lock %s', async (_name, outcome, fire) => {
    const host = scriptHost({
      session: () => session(),
      lock: outcome === 'succeeds' ? () => null : fail({ kind: 'conflict', code: 'io' }),
    });
    render(<App />);
    await screen.findByTestId('sign-in');
    await waitFor(() => expect(host.listeners.has('locked')).toBe(true));
    await act(async () => {
      if (fire === 'host') host.listeners.get('locked')!(null);
      else fire();
    });
    await waitFor(() => expect(reload).toHaveBeenCalledTimes(1));
    expect(host.calls.filter((c) => c[0] === 'lock')).toHaveLength(1);
  });

  it('ends a host subscription that resolves after unmount, also under StrictMode', async () => {
    const host = scriptHost({ session: () => session() });
    const { hostListen } = await import('./host/host');
    const pending: ((end: () => void) => void)[] = [];
    vi.mocked(hostListen).mockImplementation(
      () => new Promise<() => void>((resolve) => {
        pending.push(resolve);
      }),
    );
    const { unmount } = render(
      <StrictMode>
        <App />
      </StrictMode>,
    );
    await screen.findByTestId('sign-in');
    unmount();
    const ends = pending.map(() => vi.fn());
    await act(async () => pending.forEach((resolve, i) => resolve(ends[i]!)));
    expect(pending.length).toBeGreaterThan(0);
    for (const end of ends) expect(end).toHaveBeenCalledTimes(1);
    // After unmount no lock signal reaches the page.
    window.dispatchEvent(new Event(SIGNED_OUT_EVENT));
    await act(async () => {});
    expect(host.calls.filter((c) => c[0] === 'lock')).toHaveLength(0);
  });

  it('keeps one live host subscription under StrictMode', async () => {
    scriptHost({ session: () => session() });
    const { hostListen } = await import('./host/host');
    const ends: ReturnType<typeof vi.fn>[] = [];
    vi.mocked(hostListen).mockImplementation(async () => {
      const end = vi.fn();
      ends.push(end);
      return end;
    });
    render(
      <StrictMode>
        <App />
      </StrictMode>,
    );
    await screen.findByTestId('sign-in');
    expect(ends.length).toBe(2);
    expect(ends.filter((e) => e.mock.calls.length === 0)).toHaveLength(1);
  });
});
