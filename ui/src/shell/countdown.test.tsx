import { act, render, renderHook, screen } from '@testing-library/react';
import { ThemeProvider } from '@mui/material/styles';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

vi.mock('../host/host', () => ({ hostInvoke: vi.fn(), hostListen: vi.fn() }));
import { hostInvoke } from '../host/host';
import { backend } from '../api/backend';
import { SIGNED_OUT_EVENT } from '../api/errors';
import { buildTheme, LevelContext } from '../theme/theme';
import { installMatchMedia } from '../testing/matchMedia';
import { useIdleCountdown } from './countdown';
import { Shell } from './Shell';

const T0 = Date.parse('2026-03-01T10:00:00Z');
const signedOut = vi.fn();

beforeEach(async () => {
  vi.useFakeTimers();
  vi.setSystemTime(T0);
  vi.mocked(hostInvoke).mockReset();
  vi.mocked(hostInvoke).mockResolvedValue([]);
  await backend.attention(); // the last successful command: T0
  signedOut.mockReset();
  window.addEventListener(SIGNED_OUT_EVENT, signedOut);
  installMatchMedia({ width: 1280 });
  window.history.replaceState(null, '', '/');
});
afterEach(() => {
  window.removeEventListener(SIGNED_OUT_EVENT, signedOut);
  vi.useRealTimers();
});

describe('useIdleCountdown', () => {
  it.each([
    [0, 15],
    [780.5, 2],
    [840, 1],
    [899, 1],
    [60, 14],
    [61, 14],
  ])('%s s after the last success of 900 shows %s min', (elapsed, minutes) => {
    vi.setSystemTime(T0 + elapsed * 1000);
    const { result } = renderHook(() => useIdleCountdown(900));
    expect(result.current).toBe(minutes);
    expect(signedOut).not.toHaveBeenCalled();
  });

  it('ticks every 5 s and signs out on the first tick past 900 s, once', () => {
    vi.setSystemTime(T0 + 890_000);
    const { result } = renderHook(() => useIdleCountdown(900));
    expect(result.current).toBe(1);
    act(() => vi.advanceTimersByTime(5000));
    expect(signedOut).not.toHaveBeenCalled();
    act(() => vi.advanceTimersByTime(5000));
    expect(signedOut).toHaveBeenCalledTimes(1);
    expect(result.current).toBe(1);
    act(() => vi.advanceTimersByTime(20_000));
    expect(signedOut).toHaveBeenCalledTimes(1);
  });

  it('moves with a later success', async () => {
    vi.setSystemTime(T0 + 800_000);
    const { result } = renderHook(() => useIdleCountdown(900));
    expect(result.current).toBe(2);
    await act(async () => {
      await backend.attention();
    });
    act(() => vi.advanceTimersByTime(5000));
    expect(result.current).toBe(15);
  });

  it('gives nothing and never signs out without a timeout', () => {
    const { result } = renderHook(() => useIdleCountdown(undefined));
    expect(result.current).toBeUndefined();
    act(() => vi.advanceTimersByTime(2_000_000));
    expect(signedOut).not.toHaveBeenCalled();
  });
});

function frame(props: { timeoutSeconds?: number; onLock?: () => void }) {
  return render(
    <ThemeProvider theme={buildTheme('light', 'standard')}>
      <LevelContext.Provider value={{ level: 'standard', name: null, save: async () => {} }}>
        <Shell {...props}>
          <p>screen</p>
        </Shell>
      </LevelContext.Provider>
    </ThemeProvider>,
  );
}

describe('the lock status', () => {
  it('turns to the stale colour at 2 minutes', () => {
    vi.setSystemTime(T0 + 780_500);
    frame({ timeoutSeconds: 900, onLock: () => {} });
    const text = screen.getByText('Locks in 2 min');
    expect(text).toHaveAttribute('data-soon', 'true');
    expect(text).toHaveStyle({ color: buildTheme('light', 'standard').palette.state.stale.fg, fontWeight: '600' });
  });

  it('is plain above 2 minutes, with Lock now', () => {
    vi.setSystemTime(T0 + 700_000);
    frame({ timeoutSeconds: 900, onLock: () => {} });
    expect(screen.getByText('Locks in 4 min')).toHaveAttribute('data-soon', 'false');
    expect(screen.getByRole('button', { name: 'Lock now' })).toBeInTheDocument();
  });

  it.each([1280, 800])('at %s px without locks: no countdown, no Lock now, "Opens without a password"', (width) => {
    installMatchMedia({ width });
    frame({});
    expect(screen.getByText('Opens without a password')).toBeInTheDocument();
    expect(screen.queryByText(/Locks in/)).toBeNull();
    expect(screen.queryByRole('button', { name: 'Lock now' })).toBeNull();
    act(() => vi.advanceTimersByTime(2_000_000));
    expect(signedOut).not.toHaveBeenCalled();
  });
});
