// One item of the steps and people lists: its inputs in a sunken box, numbered for steps, with a
// row of actions under them.
import type { ReactNode } from 'react';
import { useTheme } from '@mui/material/styles';

export interface ItemBoxProps {
  number?: number;
  children: ReactNode;
  actions: ReactNode;
}

export function ItemBox({ number, children, actions }: ItemBoxProps) {
  const theme = useTheme();
  const ct = theme.ct;
  const numbered = number !== undefined;
  return (
    <li
      style={{
        display: 'flex',
        flexDirection: 'column',
        gap: 10,
        padding: '12px 14px',
        border: `1px solid ${theme.palette.border.strong}`,
        borderRadius: ct.r,
        background: theme.palette.surface.sunken,
        listStyle: 'none',
      }}
    >
      <div style={{ display: 'flex', gap: 10, alignItems: 'flex-start' }}>
        {numbered && (
          <span aria-hidden style={{ fontWeight: 700, minWidth: 22, textAlign: 'right', fontSize: ct.fs, lineHeight: `${ct.target}px` }}>
            {`${number}.`}
          </span>
        )}
        <div style={{ display: 'flex', flexDirection: 'column', gap: 10, flex: 1, minWidth: 0 }}>{children}</div>
      </div>
      <div style={{ display: 'flex', flexWrap: 'wrap', gap: 10, alignItems: 'center', marginInlineStart: numbered ? 32 : 0 }}>
        {actions}
      </div>
    </li>
  );
}

/** Rows for a text area: one more than its lines, within the bounds. */
export function rowsFor(text: string, least: number, most: number): number {
  return Math.min(most, Math.max(least, text.split('\n').length + 1));
}
