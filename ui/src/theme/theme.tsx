// The toolkit theme of a mode and level, the baseline styles, the live system appearance, and
// the two contexts through which screens read the appearance and the support level.
import { createContext, useContext, useEffect, useState } from 'react';
import { createTheme, type Theme } from '@mui/material/styles';
import CssBaseline from '@mui/material/CssBaseline';
import GlobalStyles from '@mui/material/GlobalStyles';
import type { Appearance, SupportLevel } from '../api/backend';
import {
  LevelMetrics,
  paletteFor,
  SansStack,
  SerifStack,
  stateColoursFor,
  type Metrics,
  type Mode,
  type StateColourSet,
} from './levels';

export type ThemeMetrics = Metrics & { level: SupportLevel };

declare module '@mui/material/styles' {
  interface Theme {
    ct: ThemeMetrics;
  }
  interface ThemeOptions {
    ct?: ThemeMetrics;
  }
  interface PaletteColor {
    soft?: string;
    ink?: string;
  }
  interface SimplePaletteColorOptions {
    soft?: string;
    ink?: string;
  }
  interface Palette {
    surface: { sunken: string };
    border: { strong: string };
    state: StateColourSet;
    highlight: string;
  }
  interface PaletteOptions {
    surface?: { sunken: string };
    border?: { strong: string };
    state?: StateColourSet;
    highlight?: string;
  }
  interface TypeText {
    tertiary: string;
  }
}

/** The one toolkit theme of the page for a resolved mode and a level. */
export function buildTheme(mode: Mode, level: SupportLevel): Theme {
  const m = LevelMetrics[level];
  const p = paletteFor(mode, level);
  return createTheme({
    ct: { ...m, level },
    palette: {
      mode,
      background: { default: p.bg, paper: p.surface },
      text: { primary: p.ink, secondary: p.ink2, tertiary: p.ink3 },
      divider: p.line,
      primary: { main: p.primary, contrastText: p.onprimary, soft: p.psoft, ink: p.pink },
      surface: { sunken: p.sunken },
      border: { strong: p.line2 },
      state: stateColoursFor(mode, level),
      highlight: p.mark,
    },
    spacing: m.spacing,
    shape: { borderRadius: m.r },
    typography: {
      fontFamily: SansStack,
      fontSize: m.fs * 0.875,
      htmlFontSize: 16,
      body1: { fontSize: m.fs, lineHeight: 1.55 },
      body2: { fontSize: m.small, lineHeight: 1.55 },
      caption: { fontSize: m.caption, lineHeight: 1.45 },
      overline: { fontSize: m.caption, fontWeight: 600, letterSpacing: '0.08em', lineHeight: 1.4 },
      h1: { fontFamily: SerifStack, fontWeight: 600, fontSize: m.h1, lineHeight: 1.2, letterSpacing: '-0.01em' },
      h2: { fontFamily: SerifStack, fontWeight: 600, fontSize: m.h2, lineHeight: 1.25 },
      h3: { fontFamily: SansStack, fontWeight: 600, fontSize: m.h3, lineHeight: 1.3 },
      button: { fontWeight: 600, fontSize: m.fs, textTransform: 'none' },
    },
    components: {
      MuiButton: {
        defaultProps: { disableElevation: true },
        styleOverrides: { root: { minHeight: m.target, borderRadius: m.r, paddingInline: 20 } },
      },
      MuiIconButton: { styleOverrides: { root: { minWidth: m.target, minHeight: m.target } } },
      MuiOutlinedInput: {
        styleOverrides: {
          root: { minHeight: m.target, borderRadius: m.r, background: p.surface },
          notchedOutline: { borderColor: p.line2, borderWidth: m.bw },
        },
      },
      MuiPaper: {
        defaultProps: { elevation: 0 },
        styleOverrides: { root: { backgroundImage: 'none' }, outlined: { borderColor: p.line } },
      },
      MuiCard: {
        defaultProps: { variant: 'outlined' },
        styleOverrides: { root: { borderRadius: m.rc, borderColor: p.line } },
      },
      MuiLink: { defaultProps: { underline: 'always' }, styleOverrides: { root: { textUnderlineOffset: 3 } } },
      MuiTooltip: { defaultProps: { enterDelay: 400 } },
      MuiAlert: { styleOverrides: { root: { borderRadius: m.r }, message: { fontSize: m.small, lineHeight: 1.55 } } },
    },
  });
}

/** The toolkit's baseline plus the page's global rules: scroll bars, focus ring, press, reduced motion. */
export function Baseline() {
  return (
    <>
      <CssBaseline enableColorScheme />
      <GlobalStyles
        styles={(theme: Theme) => ({
          body: { background: theme.palette.background.default, overflowWrap: 'anywhere' },
          '::-webkit-scrollbar': { width: 14, height: 14 },
          '::-webkit-scrollbar-track': { background: 'transparent' },
          '::-webkit-scrollbar-thumb': {
            background: theme.palette.border.strong,
            borderRadius: 999,
            border: `4px solid ${theme.palette.background.default}`,
            minHeight: 40,
            minWidth: 40,
          },
          '::-webkit-scrollbar-thumb:hover': { background: theme.palette.text.tertiary },
          ':focus-visible': { outline: `3px solid ${theme.palette.primary.main}`, outlineOffset: 2 },
          'a:focus-visible, button:focus-visible, input:focus-visible, select:focus-visible, textarea:focus-visible, [tabindex]:focus-visible':
            { outline: `3px solid ${theme.palette.primary.main}`, outlineOffset: 2 },
          'a:active, button:not(:disabled):active, [role="button"]:not([aria-disabled="true"]):active': {
            transform: 'translateY(1px)',
          },
          '@media print': { '.qm-no-print': { display: 'none !important' } },
          '@media (prefers-reduced-motion: reduce)': {
            '*, *::before, *::after': {
              animation: 'none !important',
              transition: 'none !important',
              scrollBehavior: 'auto !important',
            },
          },
        })}
      />
    </>
  );
}

const DARK_QUERY = '(prefers-color-scheme: dark)';

/** light and dark as they are; system follows the colour-scheme preference. */
export function resolveAppearance(appearance: Appearance, systemDark: boolean): Mode {
  if (appearance === 'light' || appearance === 'dark') return appearance;
  return systemDark ? 'dark' : 'light';
}

/** The resolved mode of an appearance, re-rendered live when the system preference changes. */
export function useResolvedAppearance(appearance: Appearance): Mode {
  const [systemDark, setSystemDark] = useState(() => window.matchMedia?.(DARK_QUERY).matches ?? false);
  useEffect(() => {
    const query = window.matchMedia?.(DARK_QUERY);
    if (!query) return undefined;
    const follow = () => setSystemDark(query.matches);
    follow();
    query.addEventListener('change', follow);
    return () => query.removeEventListener('change', follow);
  }, []);
  return resolveAppearance(appearance, systemDark);
}

export interface AppearanceState {
  appearance: Appearance;
  choose: (appearance: Appearance) => Promise<void>;
}
export const AppearanceContext = createContext<AppearanceState>({ appearance: 'system', choose: async () => {} });

export interface LevelState {
  level: SupportLevel;
  name: string | null;
  save: (level: SupportLevel, name: string | null) => Promise<void>;
}
export const LevelContext = createContext<LevelState>({ level: 'standard', name: null, save: async () => {} });

export function useLevel(): SupportLevel {
  return useContext(LevelContext).level;
}
export function useOwnerName(): string | null {
  return useContext(LevelContext).name;
}
export function useAppearance(): AppearanceState {
  return useContext(AppearanceContext);
}
