import { act, render, screen } from '@testing-library/react';
import { ThemeProvider, useTheme } from '@mui/material/styles';
import { beforeEach, describe, expect, it } from 'vitest';
import { LevelMetrics, Palette, paletteFor, stateColoursFor, StateColours } from './levels';
import { buildTheme, useResolvedAppearance } from './theme';
import { installMatchMedia, setSystemDark } from '../testing/matchMedia';
import type { Appearance } from '../api/backend';

beforeEach(() => installMatchMedia());

describe('palettes', () => {
  it('light Guided raises the contrast', () => {
    const p = paletteFor('light', 'guided');
    expect(p.bg).toBe('#FBF9F3');
    expect(p.primary).toBe('#163F52');
    expect(buildTheme('light', 'guided').palette.background.default).toBe('#FBF9F3');
    expect(buildTheme('light', 'guided').palette.primary.main).toBe('#163F52');
  });

  it('light Simple differs from light Standard only in ink3', () => {
    const simple = paletteFor('light', 'simple');
    const standard = paletteFor('light', 'standard');
    const differing = Object.keys(standard).filter((k) => simple[k as keyof typeof simple] !== standard[k as keyof typeof standard]);
    expect(differing).toEqual(['ink3']);
    expect(simple.ink3).toBe('#4A4338');
    expect(stateColoursFor('light', 'simple')).toEqual(StateColours.light);
  });

  it.each(['standard', 'simple', 'guided'] as const)('dark %s has no overrides', (level) => {
    expect(paletteFor('dark', level)).toEqual(Palette.dark);
    expect(stateColoursFor('dark', level)).toEqual(StateColours.dark);
  });

  it('light Guided overrides three states', () => {
    const g = stateColoursFor('light', 'guided');
    expect(g.current).toEqual({ fg: '#124A32', bg: '#DFF0E5', border: '#2F7A57' });
    expect(g.doNotTouch.fg).toBe('#48173F');
    expect(g.urgent.border).toBe('#9C3F25');
    expect(g.stale).toEqual(StateColours.light.stale);
  });
});

describe('buildTheme', () => {
  it.each([
    ['standard', 14, 44, 8, '8px'],
    ['simple', 17.5, 56, 12, '10px'],
    ['guided', 21, 64, 14, '12px'],
  ] as const)('%s: font size %s, target %s, radius %s, spacing %s', (level, fontSize, target, r, spacing) => {
    const theme = buildTheme('light', level);
    expect(theme.typography.fontSize).toBe(fontSize);
    expect(theme.ct.target).toBe(target);
    expect(theme.ct.level).toBe(level);
    expect(theme.ct).toMatchObject(LevelMetrics[level]);
    expect(theme.shape.borderRadius).toBe(r);
    expect(theme.spacing(1)).toBe(spacing);
    expect(theme.typography.body1.fontSize).toBe(LevelMetrics[level].fs);
    expect(theme.typography.button.textTransform).toBe('none');
  });

  it('carries the custom colour members', () => {
    const t = buildTheme('dark', 'standard');
    expect(t.palette.mode).toBe('dark');
    expect(t.palette.surface.sunken).toBe('#100E0A');
    expect(t.palette.border.strong).toBe('#7A7360');
    expect(t.palette.primary.soft).toBe('#1E343D');
    expect(t.palette.primary.ink).toBe('#C5E3EE');
    expect(t.palette.highlight).toBe('#5C4A12');
    expect(t.palette.state.urgent.fg).toBe('#F4AE98');
    expect(t.palette.text.tertiary).toBe('#A9A190');
  });
});

describe('the appearance', () => {
  function Probe({ appearance }: { appearance: Appearance }) {
    const mode = useResolvedAppearance(appearance);
    return (
      <ThemeProvider theme={buildTheme(mode, 'standard')}>
        <Inner />
      </ThemeProvider>
    );
  }
  function Inner() {
    const theme = useTheme();
    return <p>{`${theme.palette.mode} ${theme.palette.background.default}`}</p>;
  }

  it('follows a change of the system preference without a remount', () => {
    render(<Probe appearance="system" />);
    const shown = screen.getByText('light #F6F3EC');
    act(() => setSystemDark(true));
    expect(shown).toHaveTextContent('dark #16140F');
    act(() => setSystemDark(false));
    expect(shown).toHaveTextContent('light #F6F3EC');
  });

  it.each(['light', 'dark'] as const)('keeps %s whatever the system says', (appearance) => {
    render(<Probe appearance={appearance} />);
    act(() => setSystemDark(appearance === 'light'));
    expect(screen.getByText(new RegExp(`^${appearance} `))).toBeInTheDocument();
  });
});
