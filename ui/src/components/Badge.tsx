import type { ReactNode } from 'react';
import { useTheme } from '@mui/material/styles';
import { Icon } from './Icon';
import type { IconName } from './icons';
import type { StateName } from '../theme/levels';

export type BadgeKind = 'fact' | 'decision' | 'historical' | 'neutral' | 'important' | StateName;

const DEFAULT_ICON: Record<BadgeKind, IconName | null> = {
  fact: 'file',
  decision: 'flag',
  historical: 'history',
  current: 'checkCircle',
  stale: 'clock',
  superseded: 'layers',
  doNotTouch: 'noEntry',
  urgent: 'warning',
  past: 'history',
  important: 'star',
  neutral: null,
};

const STATEMENT_KINDS: BadgeKind[] = ['fact', 'decision', 'historical'];

export interface BadgeProps {
  kind: BadgeKind;
  children?: ReactNode;
  /** Replaces the kind's icon; null shows none. */
  icon?: IconName | null;
}

/** A small label for a statement, a state, or importance. */
export function Badge({ kind, children, icon }: BadgeProps) {
  const theme = useTheme();
  const ct = theme.ct;
  const p = theme.palette;
  const statement = STATEMENT_KINDS.includes(kind);
  const colours =
    statement
      ? { fg: p.primary.ink, bg: p.primary.soft, border: p.border.strong }
      : kind === 'neutral'
        ? { fg: p.text.secondary, bg: p.surface.sunken, border: p.divider }
        : kind === 'important'
          ? { fg: p.primary.ink, bg: p.primary.soft, border: p.primary.main }
          : p.state[kind as StateName];
  const shown = icon === undefined ? DEFAULT_ICON[kind] : icon;
  const dashed = kind === 'stale' || kind === 'historical';
  return (
    <span
      data-badge={kind}
      style={{
        display: 'inline-flex',
        alignItems: 'center',
        gap: 6,
        color: colours.fg,
        background: colours.bg,
        border: `${Math.max(ct.bw, statement ? 1 : 1.5)}px ${dashed ? 'dashed' : 'solid'} ${colours.border}`,
        borderRadius: kind === 'decision' ? 999 : kind === 'fact' || kind === 'historical' ? 3 : 6,
        padding: kind === 'decision' ? '3px 12px 3px 8px' : '3px 10px 3px 8px',
        fontSize: ct.caption,
        fontWeight: 600,
        lineHeight: 1.35,
        // One line where the row has room; a label longer than a narrow row wraps inside the
        // badge instead of running past the window's edge.
        maxWidth: '100%',
        boxSizing: 'border-box',
        fontStyle: kind === 'historical' ? 'italic' : undefined,
      }}
    >
      {shown && <Icon name={shown} size={ct.caption + 3} stroke={1.9} />}
      {children}
    </span>
  );
}

/** A wrapping row of badges. */
export function BadgeRow({ children }: { children: ReactNode }) {
  return <div style={{ display: 'flex', flexWrap: 'wrap', gap: 8, alignItems: 'center' }}>{children}</div>;
}
