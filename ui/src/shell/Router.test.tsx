import { act, render, screen } from '@testing-library/react';
import { ThemeProvider } from '@mui/material/styles';
import { beforeEach, describe, expect, it, vi } from 'vitest';

vi.mock('../host/host', () => ({ hostInvoke: vi.fn(), hostListen: vi.fn() }));
// Built screens load data when drawn; the routing rows only need to know which one was chosen.
vi.mock('../screens/ArrangeHomeScreen', async () => {
  const { StandIn } = await import('../screens/StandIn');
  return { ArrangeHomeScreen: () => <StandIn name="ArrangeHomeScreen" inputs={{}} /> };
});
vi.mock('../screens/HomeScreen', async () => {
  const { StandIn } = await import('../screens/StandIn');
  return { HomeScreen: () => <StandIn name="HomeScreen" inputs={{}} /> };
});
// Built screens are replaced by a stand-in that shows the inputs the router gave them.
vi.mock('../screens/RecordScreen', async () => {
  const { StandIn } = await import('../screens/StandIn');
  return { RecordScreen: (props: Record<string, unknown>) => <StandIn name="RecordScreen" inputs={props} /> };
});
vi.mock('../screens/RecordEditor', async () => {
  const { StandIn } = await import('../screens/StandIn');
  return { RecordEditor: (props: Record<string, unknown>) => <StandIn name="RecordEditor" inputs={props} /> };
});
vi.mock('../screens/SearchScreen', async () => {
  const { StandIn } = await import('../screens/StandIn');
  return { SearchScreen: () => <StandIn name="SearchScreen" inputs={{}} /> };
});
vi.mock('../screens/TimelineScreen', async () => {
  const { StandIn } = await import('../screens/StandIn');
  return { TimelineScreen: () => <StandIn name="TimelineScreen" inputs={{}} /> };
});
vi.mock('../screens/AboutMeScreen', async () => {
  const { StandIn } = await import('../screens/StandIn');
  return { AboutMeScreen: () => <StandIn name="AboutMeScreen" inputs={{}} /> };
});
vi.mock('../screens/ProceduresScreen', async () => {
  const { StandIn } = await import('../screens/StandIn');
  return { ProceduresScreen: () => <StandIn name="ProceduresScreen" inputs={{}} /> };
});
vi.mock('../screens/ProcedureRunner', async () => {
  const { StandIn } = await import('../screens/StandIn');
  return { ProcedureRunner: (props: Record<string, unknown>) => <StandIn name="ProcedureRunner" inputs={props} /> };
});
vi.mock('../screens/MeHome', async () => {
  const { StandIn } = await import('../screens/StandIn');
  return { MeHome: () => <StandIn name="MeHome" inputs={{}} /> };
});
vi.mock('../screens/PeopleScreen', async () => {
  const { StandIn } = await import('../screens/StandIn');
  return { PeopleScreen: () => <StandIn name="PeopleScreen" inputs={{}} /> };
});
vi.mock('../screens/PapersScreen', async () => {
  const { StandIn } = await import('../screens/StandIn');
  return { PapersScreen: () => <StandIn name="PapersScreen" inputs={{}} /> };
});
vi.mock('../screens/SettingsScreen', async () => {
  const { StandIn } = await import('../screens/StandIn');
  return { SettingsScreen: () => <StandIn name="SettingsScreen" inputs={{}} /> };
});
vi.mock('../screens/HowItOpensScreen', async () => {
  const { StandIn } = await import('../screens/StandIn');
  return { HowItOpensScreen: (props: Record<string, unknown>) => <StandIn name="HowItOpensScreen" inputs={props} /> };
});
import { Router } from './Router';
import { buildTheme, LevelContext } from '../theme/theme';
import { session } from '../testing/host';
import type { SessionView, SupportLevel } from '../api/backend';

beforeEach(() => {
  window.history.replaceState(null, '', '/');
  window.scrollTo = vi.fn();
});

function show(path: string, level: SupportLevel = 'standard') {
  window.history.replaceState(null, '', path);
  const refresh = vi.fn();
  render(
    <ThemeProvider theme={buildTheme('light', level)}>
      <LevelContext.Provider value={{ level, name: null, save: async () => {} }}>
        <Router session={session({ unlocked: true }) as SessionView} refresh={refresh} />
      </LevelContext.Provider>
    </ThemeProvider>,
  );
}

const inputs = () =>
  Object.fromEntries([...document.querySelectorAll('[data-input]')].map((el) => [el.getAttribute('data-input'), el.querySelector('dd')!.textContent]));

describe('Router', () => {
  it.each([
    ['/', 'standard', 'HomeScreen', {}],
    ['/', 'simple', 'HomeScreen', {}],
    ['/', 'guided', 'MeHome', {}],
    ['/people', 'standard', 'PeopleScreen', {}],
    ['/papers', 'standard', 'PapersScreen', {}],
    ['/search?q=x&area=people', 'standard', 'SearchScreen', {}],
    ['/procedures', 'standard', 'ProceduresScreen', {}],
    ['/timeline', 'standard', 'TimelineScreen', {}],
    ['/about-me', 'standard', 'AboutMeScreen', {}],
    ['/settings', 'standard', 'SettingsScreen', {}],
    ['/home/arrange', 'guided', 'ArrangeHomeScreen', {}],
    ['/how-it-opens', 'standard', 'HowItOpensScreen', { session: expect.stringContaining('"unlocked":true'), onChange: 'function' }],
    ['/backups', 'standard', 'Backups', {}],
    ['/procedures/P1', 'standard', 'ProcedureRunner', { id: '"P1"' }],
    ['/new', 'standard', 'RecordEditor', { mode: '"create"' }],
    ['/new?type=person&section=people', 'standard', 'RecordEditor', { mode: '"create"', type: '"person"', section: '"people"' }],
    ['/records/R1/edit', 'standard', 'RecordEditor', { mode: '"edit"', id: '"R1"' }],
    ['/records/R1/supersede', 'standard', 'RecordEditor', { mode: '"supersede"', id: '"R1"' }],
    ['/records/R1/versions/V2', 'standard', 'RecordScreen', { id: '"R1"', version: '"V2"' }],
    ['/records/R1', 'standard', 'RecordScreen', { id: '"R1"' }],
    ['/records/R1?asOf=2025-03-01', 'standard', 'RecordScreen', { id: '"R1"', asOf: '"2025-03-01"' }],
  ] as const)('%s at %s shows %s', (path, level, name, given) => {
    show(path, level);
    expect(screen.getByRole('heading', { level: 1 })).toHaveTextContent(name);
    expect(inputs()).toEqual(given);
    expect(window.location.pathname + window.location.search).toBe(path);
  });

  it.each(['/Settings', '/records/X/other', '/settings/', '/nowhere', '/records'])('replaces %s with /', async (path) => {
    const before = window.history.length;
    show(path);
    await act(async () => {});
    expect(window.location.pathname).toBe('/');
    expect(window.history.length).toBe(before);
    expect(screen.getByRole('heading', { level: 1 })).toHaveTextContent('HomeScreen');
  });
});
