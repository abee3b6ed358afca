import { fireEvent, render, screen, waitFor } from '@testing-library/react';
import { useContext } from 'react';
import { useTheme } from '@mui/material/styles';
import { beforeEach, describe, expect, it, vi } from 'vitest';

vi.mock('./host/host', () => ({ hostInvoke: vi.fn(), hostListen: vi.fn() }));
vi.mock('./shell/Router', () => ({
  Router: () => {
    const theme = useTheme();
    const level = useContext(LevelContext);
    const appearance = useContext(AppearanceContext);
    return (
      <div>
        <p data-testid="probe">{`${theme.ct.level} ${level.name} ${appearance.appearance}`}</p>
        <button onClick={() => void level.save('guided', 'Bo').catch(() => {})}>save</button>
        <button onClick={() => void appearance.choose('dark')}>dark</button>
      </div>
    );
  },
}));
import { App } from './App';
import { AppearanceContext, LevelContext } from './theme/theme';
import { scriptHost, session } from './testing/host';
import { installMatchMedia } from './testing/matchMedia';

beforeEach(() => {
  installMatchMedia({ width: 1280 });
  window.history.replaceState(null, '', '/');
});

describe('App contexts', () => {
  it('save changes the level at once; choose saves the appearance and refreshes', async () => {
    let appearance = 'light';
    const host = scriptHost({
      session: () => session({ unlocked: true, appearance }),
      settings: () => ({ level: 'standard', name: 'Ana' }),
      save_settings: (args) => (args as { chosen: unknown }).chosen,
      set_appearance: (args) => {
        appearance = (args as { appearance: string }).appearance;
        return null;
      },
      vault: () => ({}),
      records: () => [],
    });
    render(<App />);
    expect(await screen.findByTestId('probe')).toHaveTextContent('standard Ana light');
    fireEvent.click(screen.getByRole('button', { name: 'save' }));
    await waitFor(() => expect(screen.getByTestId('probe')).toHaveTextContent('guided Bo light'));
    expect(host.calls).toContainEqual(['save_settings', { chosen: { level: 'guided', name: 'Bo' } }]);
    fireEvent.click(screen.getByRole('button', { name: 'dark' }));
    await waitFor(() => expect(screen.getByTestId('probe')).toHaveTextContent('guided Bo dark'));
    expect(host.calls.filter((c) => c[0] === 'session')).toHaveLength(2);
  });

  it('a failed save keeps the level', async () => {
    scriptHost({
      session: () => session({ unlocked: true }),
      settings: () => ({ level: 'simple', name: null }),
      save_settings: () => {
        throw { kind: 'conflict', code: 'io', values: { file: 'app/settings.json', reason: 'full' } };
      },
      vault: () => ({}),
      records: () => [],
    });
    render(<App />);
    expect(await screen.findByTestId('probe')).toHaveTextContent('simple null system');
    fireEvent.click(screen.getByRole('button', { name: 'save' }));
    await new Promise((r) => setTimeout(r, 0));
    expect(screen.getByTestId('probe')).toHaveTextContent('simple null system');
  });
});
