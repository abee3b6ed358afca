import { createElement, type CSSProperties, type ElementType, type ReactNode } from 'react';
import { styled, useTheme } from '@mui/material/styles';
import { Icon } from './Icon';
import { recordContent } from './recordContent';
import { followLink } from '../shell/navigation';

export interface CardProps {
  children?: ReactNode;
  style?: CSSProperties;
  dashed?: boolean;
  sunken?: boolean;
  /** The element to draw, a div unless given (section, article, li, ...). */
  as?: ElementType;
  [attribute: `aria-${string}` | `data-${string}`]: unknown;
}

/** A bordered box on paper (or sunken), dashed for a place to add something. */
export function Card({ children, style, dashed = false, sunken = false, as = 'div', ...rest }: CardProps) {
  const theme = useTheme();
  const ct = theme.ct;
  const p = theme.palette;
  return createElement(
    as,
    {
      ...rest,
      style: {
        background: sunken ? p.surface.sunken : p.background.paper,
        border: dashed ? `${ct.bw}px dashed ${p.border.strong}` : `${ct.bw}px solid ${p.divider}`,
        borderRadius: ct.rc,
        boxSizing: 'border-box',
        ...style,
      },
    },
    children,
  );
}

/** A card holding a column of rows. */
export function ListCard({ children }: { children: ReactNode }) {
  return (
    <Card style={{ padding: 8, display: 'flex', flexDirection: 'column' }}>
      {children}
    </Card>
  );
}

const RowAnchor = styled('a')({
  display: 'flex',
  alignItems: 'center',
  width: '100%',
  boxSizing: 'border-box',
  minHeight: 60,
  paddingTop: 14,
  paddingBottom: 14,
  gap: 14,
  color: 'inherit',
  textDecoration: 'none',
  '&:hover [data-row-title]': { textDecoration: 'underline' },
});

export interface RowLinkProps {
  href: string;
  children: ReactNode;
  aside?: ReactNode;
  last?: boolean;
}

/** A full-width row that links somewhere, with an aside and a chevron. */
export function RowLink({ href, children, aside, last = false }: RowLinkProps) {
  const theme = useTheme();
  return (
    <RowAnchor
      href={href}
      onClick={(event) => followLink(event, href)}
      style={{ borderBottom: last ? undefined : `1px solid ${theme.palette.divider}` }}
    >
      <span style={{ display: 'flex', flexDirection: 'column', gap: 4, flex: 1, minWidth: 0 }}>{children}</span>
      {aside}
      <Icon name="chevronRight" size={20} colour={theme.palette.text.tertiary} />
    </RowAnchor>
  );
}

export function RowTitle({ children }: { children: ReactNode }) {
  const theme = useTheme();
  return (
    <span data-row-title="" {...recordContent} style={{ fontSize: theme.ct.fs, fontWeight: 600, lineHeight: 1.35 }}>
      {children}
    </span>
  );
}

export function RowDetail({ children }: { children: ReactNode }) {
  const theme = useTheme();
  return (
    <span style={{ fontSize: theme.ct.small, color: theme.palette.text.tertiary, lineHeight: 1.45 }}>{children}</span>
  );
}

/** A fully rounded small label. */
export function Pill({ children }: { children: ReactNode }) {
  const theme = useTheme();
  return (
    <span
      style={{
        display: 'inline-block',
        borderRadius: 999,
        border: `1px solid ${theme.palette.border.strong}`,
        padding: '2px 10px',
        fontSize: theme.ct.small,
        fontWeight: 600,
        color: theme.palette.text.secondary,
        whiteSpace: 'nowrap',
      }}
    >
      {children}
    </span>
  );
}

export interface FactRow {
  label: ReactNode;
  value: ReactNode;
}

/** Label and value pairs as a definition list. */
export function FactsList({ rows }: { rows: FactRow[] }) {
  const theme = useTheme();
  const size = theme.ct.small + 1;
  return (
    <dl style={{ margin: 0 }}>
      {rows.map((row, i) => (
        <div
          key={i}
          style={{
            display: 'flex',
            justifyContent: 'space-between',
            gap: 16,
            padding: '10px 0',
            borderBottom: `1px solid ${theme.palette.divider}`,
          }}
        >
          <dt style={{ fontSize: size, color: theme.palette.text.tertiary, flexShrink: 0 }}>{row.label}</dt>
          <dd style={{ margin: 0, fontSize: size, fontWeight: 500, textAlign: 'right', overflowWrap: 'anywhere', wordBreak: 'break-word' }}>
            {row.value}
          </dd>
        </div>
      ))}
    </dl>
  );
}
