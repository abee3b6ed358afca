import { act, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { ThemeProvider } from '@mui/material/styles';
import { beforeEach, describe, expect, it, vi } from 'vitest';

vi.mock('../host/host', () => ({ hostInvoke: vi.fn(), hostListen: vi.fn() }));
import { backend, type SupportLevel } from '../api/backend';
import { buildTheme, LevelContext } from '../theme/theme';
import { fail, scriptHost } from '../testing/host';
import { installMatchMedia, setWidth } from '../testing/matchMedia';
import { Button } from '../components/Button';
import { DamageBanner } from './banners';
import { usePauseConfirm } from './help';
import { Shell } from './Shell';

beforeEach(() => {
  window.history.replaceState(null, '', '/');
  window.scrollTo = vi.fn();
  scriptHost({
    records: () => [
      { area: 'people' },
      { area: 'accounts' },
      { area: 'people' },
    ],
    vault: () => ({}),
  });
});

function Frame({ level, children }: { level: SupportLevel; children?: React.ReactNode }) {
  return (
    <ThemeProvider theme={buildTheme('light', level)}>
      <LevelContext.Provider value={{ level, name: 'ana', save: async () => {} }}>
        {children ?? (
          <Shell timeoutSeconds={900} onLock={() => {}}>
            <p>screen</p>
          </Shell>
        )}
      </LevelContext.Provider>
    </ThemeProvider>
  );
}

const frameKind = () => document.querySelector('[data-frame]')?.getAttribute('data-frame');
const mainNav = () => screen.queryByRole('navigation', { name: 'Main' });
const labels = (nav: HTMLElement | null) => (nav ? within(nav).getAllByRole('link').map((a) => a.textContent) : []);

describe('Shell frames', () => {
  it.each([
    ['standard', 1280, 'sidebar', true],
    ['standard', 1200, 'sidebar', true],
    ['standard', 1100, 'sidebar', false],
    ['standard', 900, 'sidebar', false],
    ['standard', 899, 'compact', false],
    ['simple', 1000, 'topbar', false],
    ['guided', 1000, 'topbar', false],
    ['simple', 800, 'compact', false],
    ['guided', 800, 'compact', false],
  ] as const)('%s at %s px: %s frame, header search %s', async (level, width, kind, search) => {
    installMatchMedia({ width });
    render(<Frame level={level} />);
    expect(frameKind()).toBe(kind);
    expect(screen.queryByRole('search') !== null).toBe(search);
    await act(async () => {});
  });

  it('Standard wide: the sidebar items, New record, the areas with counts, lock status', async () => {
    installMatchMedia({ width: 1280 });
    render(<Frame level="standard" />);
    expect(labels(mainNav())).toEqual(['Attention', 'Search', 'Procedures', 'Timeline', 'About me']);
    expect(screen.getByRole('link', { name: 'New record' })).toHaveAttribute('href', '/new');
    expect(screen.getByText('Locks in 15 min')).toBeInTheDocument();
    expect(screen.getByRole('button', { name: 'Lock now' })).toBeInTheDocument();
    expect(screen.getByText('ana (you)')).toBeInTheDocument();
    expect(screen.getAllByText('A').length).toBeGreaterThan(0);
    const areaList = await screen.findByRole('region', { name: 'Areas' });
    await waitFor(() => expect(within(areaList).getAllByRole('link')).toHaveLength(2));
    const links = within(areaList).getAllByRole('link');
    expect(links.map((a) => [a.getAttribute('href'), a.textContent])).toEqual([
      ['/search?area=accounts', 'Accounts1'],
      ['/search?area=people', 'People2'],
    ]);
  });

  it('switches from the sidebar to the compact frame at once when the window narrows', async () => {
    installMatchMedia({ width: 1000 });
    render(<Frame level="standard" />);
    expect(frameKind()).toBe('sidebar');
    act(() => setWidth(800));
    expect(frameKind()).toBe('compact');
    expect(labels(mainNav())).toEqual(['Attention', 'Search', 'Steps', 'About me']);
    expect(screen.getByRole('button', { name: 'More' })).toBeInTheDocument();
    await act(async () => {});
  });

  it('Guided at 1000: navigation on its own row, the help bar with the not-sure button, no New record', async () => {
    installMatchMedia({ width: 1000 });
    render(<Frame level="guided" />);
    expect(labels(mainNav())).toEqual(['Home', 'My people', 'Ask my memory']);
    expect(mainNav()).toHaveStyle({ flexBasis: '100%' });
    const help = screen.getByRole('navigation', { name: 'Help and navigation' });
    expect(within(help).getByRole('button', { name: 'I\'m not sure — what should I do?' })).toBeInTheDocument();
    expect(screen.queryByRole('link', { name: 'New record' })).toBeNull();
    expect(screen.queryByText(/Locks in/)).toBeNull();
    fireEvent.click(within(help).getByRole('button', { name: 'I\'m not sure — what should I do?' }));
    expect(await screen.findByRole('dialog', { name: 'That is all right.' })).toBeInTheDocument();
  });

  it('Simple at 1000: New record follows the navigation and the help bar has no not-sure button', () => {
    installMatchMedia({ width: 1000 });
    render(<Frame level="simple" />);
    expect(screen.getByRole('link', { name: 'New record' })).toBeInTheDocument();
    const help = screen.getByRole('navigation', { name: 'Help and navigation' });
    expect(within(help).queryByRole('button', { name: /not sure/ })).toBeNull();
    expect(within(help).getByRole('button', { name: 'Go back' })).toBeInTheDocument();
  });

  it('Guided at 800: the compact frame without a bottom navigation', () => {
    installMatchMedia({ width: 800 });
    render(<Frame level="guided" />);
    expect(frameKind()).toBe('compact');
    expect(mainNav()).toBeNull();
    expect(screen.getByRole('navigation', { name: 'Help and navigation' })).toBeInTheDocument();
  });

  it.each([
    ['simple', '18px'],
    ['guided', '21px'],
  ] as const)('%s compact: Lock now at least 56 high with %s text and a narrow padding', (level, font) => {
    installMatchMedia({ width: 360 });
    render(<Frame level={level} />);
    const header = document.querySelector('[data-frame=compact] > header') as HTMLElement;
    expect(within(header).getByRole('button', { name: 'Lock now' })).toHaveStyle({ minHeight: '56px', fontSize: font, paddingInline: '16px' });
  });

  it.each(['standard', 'simple', 'guided'] as const)('%s at 360: a long Lock now may wrap to its own row at the end', (level) => {
    installMatchMedia({ width: 360 });
    render(<Frame level={level} />);
    const header = document.querySelector('[data-frame=compact] > header') as HTMLElement;
    expect(header).toHaveStyle({ display: 'flex', flexWrap: 'wrap' });
    expect(within(header).getByRole('button', { name: 'Lock now' })).toHaveStyle({ marginLeft: 'auto' });
  });

  it.each(['simple', 'guided'] as const)('%s at 360: Go back and Start over may wrap rather than run past the edge', (level) => {
    installMatchMedia({ width: 360 });
    render(<Frame level={level} />);
    const help = screen.getByRole('navigation', { name: 'Help and navigation' });
    const back = within(help).getByRole('button', { name: 'Go back' });
    const row = back.parentElement!;
    expect(within(row).getByRole('button', { name: 'Start over' })).toBeInTheDocument();
    expect(row).toHaveStyle({ display: 'flex', flexWrap: 'wrap' });
  });

  it.each([
    ['/records/X', 'back'],
    ['/new', 'back'],
    ['/papers', 'brand'],
    ['/', 'brand'],
    ['/procedures/P1', 'back'],
  ])('the compact header on %s shows the %s', (path, shown) => {
    installMatchMedia({ width: 800 });
    window.history.replaceState(null, '', path);
    render(<Frame level="standard" />);
    expect(screen.queryByRole('button', { name: 'Go back' }) !== null).toBe(shown === 'back');
    expect(screen.queryByRole('link', { name: 'Quenmarrow, home' }) !== null).toBe(shown === 'brand');
  });

  it.each([
    ['/records/ABC', 'Search'],
    ['/search', 'Search'],
    ['/procedures/P1', 'Procedures'],
    ['/', 'Attention'],
  ])('on %s the active item is %s', (path, active) => {
    installMatchMedia({ width: 1280 });
    window.history.replaceState(null, '', path);
    render(<Frame level="standard" />);
    const current = within(mainNav()!).getAllByRole('link').filter((a) => a.getAttribute('aria-current') === 'page');
    expect(current.map((a) => a.textContent)).toEqual([active]);
  });
});

describe('HeaderSearch', () => {
  it.each([
    ['  Ana & Bo/1  ', '/search?q=Ana%20%26%20Bo%2F1'],
    ['día', '/search?q=d%C3%ADa'],
    ['   ', null],
  ])('submitting %j goes to %s', (typed, target) => {
    installMatchMedia({ width: 1280 });
    window.history.replaceState(null, '', '/timeline');
    render(<Frame level="standard" />);
    const field = screen.getByLabelText('Search everything');
    fireEvent.change(field, { target: { value: typed } });
    fireEvent.submit(field.closest('form')!);
    expect(window.location.pathname + window.location.search).toBe(target ?? '/timeline');
  });

  it('starts with the q query parameter', () => {
    installMatchMedia({ width: 1280 });
    window.history.replaceState(null, '', '/search?q=bank');
    render(<Frame level="standard" />);
    expect(screen.getByLabelText('Search everything')).toHaveValue('bank');
  });
});

function Asker({ onAnswer }: { onAnswer: (yes: boolean) => void }) {
  const { ask, dialog } = usePauseConfirm();
  return (
    <>
      <Button onClick={() => void ask('Save the record', 'It keeps the earlier version.').then(onAnswer)}>ask</Button>
      {dialog}
    </>
  );
}

describe('PauseConfirm', () => {
  it.each(['standard', 'simple'] as const)('answers yes at once at %s and shows nothing', async (level) => {
    const onAnswer = vi.fn();
    render(<Frame level={level}><Asker onAnswer={onAnswer} /></Frame>);
    fireEvent.click(screen.getByRole('button', { name: 'ask' }));
    await waitFor(() => expect(onAnswer).toHaveBeenCalledWith(true));
    expect(screen.queryByRole('dialog')).toBeNull();
  });

  it.each([
    ['Yes — go on', true],
    ['No, wait — take me back', false],
  ])('opens at Guided; %s answers %s', async (choice, yes) => {
    const onAnswer = vi.fn();
    render(<Frame level="guided"><Asker onAnswer={onAnswer} /></Frame>);
    fireEvent.click(screen.getByRole('button', { name: 'ask' }));
    const dialog = await screen.findByRole('dialog', { name: 'Please stop for a moment.' });
    expect(within(dialog).getByText('Save the record')).toBeInTheDocument();
    expect(within(dialog).getByText('Nothing has been changed yet.')).toBeInTheDocument();
    expect(onAnswer).not.toHaveBeenCalled();
    fireEvent.click(within(dialog).getByRole('button', { name: choice }));
    await waitFor(() => expect(onAnswer).toHaveBeenCalledWith(yes));
  });

  it('Escape answers no', async () => {
    const onAnswer = vi.fn();
    render(<Frame level="guided"><Asker onAnswer={onAnswer} /></Frame>);
    fireEvent.click(screen.getByRole('button', { name: 'ask' }));
    const dialog = await screen.findByRole('dialog');
    fireEvent.keyDown(dialog, { key: 'Escape' });
    await waitFor(() => expect(onAnswer).toHaveBeenCalledWith(false));
  });
});

describe('DamageBanner', () => {
  const reload = vi.fn();
  beforeEach(() => {
    reload.mockReset();
    vi.spyOn(window, 'location', 'get').mockReturnValue({ ...window.location, reload });
  });

  it.each([
    ['no damage', () => ({ level: 'x' })],
    ['a failing vault call', fail({ kind: 'conflict', code: 'io' })],
  ])('shows nothing for %s', async (_name, vault) => {
    const host = scriptHost({ vault });
    const { container } = render(<Frame level="standard"><DamageBanner /></Frame>);
    await waitFor(() => expect(host.calls).toHaveLength(1));
    await act(async () => {});
    expect(container).toBeEmptyDOMElement();
  });

  it('confirms, then uses the previous copy and reloads', async () => {
    const host = scriptHost({ vault: () => ({ damage: 'vault.tar.age is damaged: bad tag' }), use_previous_copy: () => null });
    render(<Frame level="standard"><DamageBanner /></Frame>);
    const banner = await screen.findByRole('alert');
    expect(banner).toHaveTextContent('Your records could not be opened');
    expect(banner).toHaveTextContent('vault.tar.age is damaged: bad tag');
    expect(banner).toHaveTextContent('Nothing was changed. Until this is put right, nothing can be saved.');
    fireEvent.click(within(banner).getByRole('button', { name: 'Use the previous copy…' }));
    expect(banner).toHaveTextContent('This puts back the copy from before your latest save');
    fireEvent.click(within(banner).getByRole('button', { name: 'Keep it as it is' }));
    expect(within(banner).getByRole('button', { name: 'Use the previous copy…' })).toBeInTheDocument();
    fireEvent.click(within(banner).getByRole('button', { name: 'Use the previous copy…' }));
    fireEvent.click(within(banner).getByRole('button', { name: 'Yes, use the previous copy' }));
    await waitFor(() => expect(reload).toHaveBeenCalledTimes(1));
    expect(host.calls.map((c) => c[0])).toEqual(['vault', 'use_previous_copy']);
  });

  it.each([
    ['a failure', { kind: 'conflict', code: 'damaged', values: { file: 'vault.tar.age.bak', reason: 'short' } }, 'vault.tar.age.bak is damaged: short'],
    ['a failure without code or message', { kind: 'conflict' }, 'Nothing was saved.'],
  ])('returns to its first state with the message of %s', async (_name, failure, message) => {
    scriptHost({ vault: () => ({ damage: 'gone' }), use_previous_copy: fail(failure) });
    render(<Frame level="standard"><DamageBanner /></Frame>);
    const banner = await screen.findByRole('alert');
    fireEvent.click(within(banner).getByRole('button', { name: 'Use the previous copy…' }));
    fireEvent.click(within(banner).getByRole('button', { name: 'Yes, use the previous copy' }));
    expect(await within(banner).findByText(message)).toHaveStyle({ fontWeight: '700' });
    expect(within(banner).getByRole('button', { name: 'Use the previous copy…' })).toBeInTheDocument();
    expect(reload).not.toHaveBeenCalled();
  });

  it('shows its own words for a rejection that is no error object', async () => {
    scriptHost({ vault: () => ({ damage: 'gone' }) });
    vi.spyOn(backend, 'usePreviousCopy').mockRejectedValue('not an error');
    render(<Frame level="standard"><DamageBanner /></Frame>);
    const banner = await screen.findByRole('alert');
    fireEvent.click(within(banner).getByRole('button', { name: 'Use the previous copy…' }));
    fireEvent.click(within(banner).getByRole('button', { name: 'Yes, use the previous copy' }));
    expect(await within(banner).findByText('The previous copy could not be used.')).toBeInTheDocument();
  });
});
