// Support levels and appearances: their names, metrics, colours and font stacks.
import type { Appearance, SupportLevel } from '../api/backend';
import { translate } from '../words/words';

export type Mode = 'light' | 'dark';
export type StateName = 'current' | 'stale' | 'superseded' | 'doNotTouch' | 'urgent' | 'past';

export const SupportLevels: SupportLevel[] = ['standard', 'simple', 'guided'];

// Translated once when the screens load; a change of language reloads the page.
export const LevelNames: Record<SupportLevel, string> = {
  standard: translate('level.standard'),
  simple: translate('level.simple'),
  guided: translate('level.guided'),
};
export const AppearanceNames: Record<Appearance, string> = {
  system: translate('appearance.asThisComputerIsSet'),
  light: translate('appearance.light'),
  dark: translate('appearance.dark'),
};

export interface Metrics {
  fs: number;
  h1: number;
  h2: number;
  h3: number;
  small: number;
  caption: number;
  lead: number;
  target: number;
  big: number;
  r: number;
  rc: number;
  spacing: number;
  bw: number;
  pad: number;
  gap: number;
  icon: number;
}

export const LevelMetrics: Record<SupportLevel, Metrics> = {
  standard: { fs: 16, h1: 32, h2: 22, h3: 18, small: 14, caption: 13, lead: 19, target: 44, big: 56, r: 8, rc: 12, spacing: 8, bw: 1, pad: 20, gap: 36, icon: 20 },
  simple: { fs: 20, h1: 40, h2: 28, h3: 22, small: 17, caption: 16, lead: 23, target: 56, big: 84, r: 12, rc: 16, spacing: 10, bw: 1.5, pad: 25, gap: 35, icon: 24 },
  guided: { fs: 24, h1: 46, h2: 34, h3: 27, small: 21, caption: 19, lead: 24, target: 64, big: 96, r: 14, rc: 20, spacing: 12, bw: 2, pad: 30, gap: 42, icon: 28 },
};

export interface PaletteColours {
  bg: string;
  surface: string;
  sunken: string;
  ink: string;
  ink2: string;
  ink3: string;
  line: string;
  line2: string;
  primary: string;
  onprimary: string;
  psoft: string;
  pink: string;
  mark: string;
}

export const Palette: Record<Mode, PaletteColours> = {
  light: {
    bg: '#F6F3EC', surface: '#FFFDF9', sunken: '#ECE7DB', ink: '#221E18', ink2: '#4A4338', ink3: '#62594B',
    line: '#D8D0BF', line2: '#948B77', primary: '#24546A', onprimary: '#FFFFFF', psoft: '#E0EBEF', pink: '#16374A', mark: '#F3DE9A',
  },
  dark: {
    bg: '#16140F', surface: '#1F1C16', sunken: '#100E0A', ink: '#EEE9DF', ink2: '#D0C9BA', ink3: '#A9A190',
    line: '#38342A', line2: '#7A7360', primary: '#92C6D8', onprimary: '#0D2330', psoft: '#1E343D', pink: '#C5E3EE', mark: '#5C4A12',
  },
};

const contrastOverrides: Partial<Record<SupportLevel, Partial<PaletteColours>>> = {
  simple: { ink3: '#4A4338' },
  guided: {
    bg: '#FBF9F3', surface: '#FFFFFF', ink: '#12100C', ink2: '#2A251D', ink3: '#3D372D',
    line: '#7D7460', line2: '#5D5545', primary: '#163F52', pink: '#0E2B3A',
  },
};

/** The palette of a mode at a level: light Simple and light Guided raise the contrast. */
export function paletteFor(mode: Mode, level: SupportLevel): PaletteColours {
  if (mode === 'dark') return Palette.dark;
  return { ...Palette.light, ...contrastOverrides[level] };
}

export interface StateColour {
  fg: string;
  bg: string;
  border: string;
}
export type StateColourSet = Record<StateName, StateColour>;

const s = (fg: string, bg: string, border: string): StateColour => ({ fg, bg, border });
export const StateColours: Record<Mode, StateColourSet> = {
  light: {
    current: s('#1D5C41', '#E2EFE6', '#5E9A7C'),
    stale: s('#74490A', '#FBEFD2', '#B98A2A'),
    superseded: s('#574F43', '#E9E4D9', '#8E8676'),
    doNotTouch: s('#5A2450', '#F4E5EF', '#7A3B6D'),
    urgent: s('#8F3520', '#FAE7DF', '#B9553A'),
    past: s('#29396B', '#E5E9F6', '#6F82B8'),
  },
  dark: {
    current: s('#93D3AE', '#1B3025', '#4F8C6B'),
    stale: s('#F1C878', '#392D12', '#A8802C'),
    superseded: s('#C2BAA9', '#2B2720', '#766F5E'),
    doNotTouch: s('#EBB9E0', '#38203A', '#A9679C'),
    urgent: s('#F4AE98', '#3C2018', '#C0705A'),
    past: s('#BCC9F0', '#212A46', '#6E82BA'),
  },
};

/** The state colours of a mode at a level: light Guided deepens three states. */
export function stateColoursFor(mode: Mode, level: SupportLevel): StateColourSet {
  if (mode === 'light' && level === 'guided') {
    return {
      ...StateColours.light,
      current: s('#124A32', '#DFF0E5', '#2F7A57'),
      doNotTouch: s('#48173F', '#F3DFEC', '#6A2C5D'),
      urgent: s('#732613', '#F9E0D6', '#9C3F25'),
    };
  }
  return StateColours[mode];
}

export const SansStack = '"Source Sans 3", "Source Sans Pro", "Segoe UI", system-ui, sans-serif';
export const SerifStack = '"Source Serif 4", "Source Serif Pro", Georgia, "Times New Roman", serif';
export const MonoStack = '"Source Code Pro", monospace';
export const EditorMonoStack = '"Source Code Pro", ui-monospace, Consolas, monospace';
