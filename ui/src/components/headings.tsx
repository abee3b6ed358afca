import type { CSSProperties, ReactNode } from 'react';
import { useTheme } from '@mui/material/styles';
import { Icon } from './Icon';
import type { IconName } from './icons';
import { ROOMY, useWidthAtLeast } from '../shell/width';

/** A small upper-case line above a heading. */
export function Eyebrow({ children, colour, style }: { children: ReactNode; colour?: string; style?: CSSProperties }) {
  const theme = useTheme();
  return (
    <div
      style={{
        fontSize: theme.ct.caption,
        fontWeight: 600,
        letterSpacing: '0.08em',
        textTransform: 'uppercase',
        color: colour ?? theme.palette.text.tertiary,
        ...style,
      }}
    >
      {children}
    </div>
  );
}

export interface PageHeadingProps {
  eyebrow?: ReactNode;
  title: ReactNode;
  lead?: ReactNode;
  children?: ReactNode;
}

/** The page's first-level heading with its eyebrow and lead. */
export function PageHeading({ eyebrow, title, lead, children }: PageHeadingProps) {
  const theme = useTheme();
  const ct = theme.ct;
  const roomy = useWidthAtLeast(ROOMY);
  const size = roomy ? ct.h1 : Math.min(ct.h1, 28 + (ct.h1 - 32) / 2);
  return (
    <div style={{ display: 'flex', flexDirection: 'column', gap: 10 }}>
      {eyebrow !== undefined && <Eyebrow>{eyebrow}</Eyebrow>}
      <h1
        style={{
          margin: 0,
          fontFamily: theme.typography.h1.fontFamily,
          fontWeight: 600,
          fontSize: size,
          lineHeight: 1.2,
          letterSpacing: '-0.01em',
          color: theme.palette.text.primary,
        }}
      >
        {title}
      </h1>
      {lead !== undefined && (
        <p style={{ margin: 0, fontSize: ct.lead, lineHeight: 1.55, color: theme.palette.text.secondary }}>{lead}</p>
      )}
      {children}
    </div>
  );
}

export interface SectionHeadingProps {
  title: ReactNode;
  count?: ReactNode;
  note?: ReactNode;
  id?: string;
}

/** A second-level heading with an optional count beside it and a note under it. */
export function SectionHeading({ title, count, note, id }: SectionHeadingProps) {
  const theme = useTheme();
  const ct = theme.ct;
  const tertiary = theme.palette.text.tertiary;
  return (
    <div>
      <div style={{ display: 'flex', alignItems: 'baseline', gap: 10, flexWrap: 'wrap' }}>
        <h2
          id={id}
          style={{ margin: 0, fontFamily: theme.typography.h2.fontFamily, fontWeight: 600, fontSize: ct.h2, lineHeight: 1.25 }}
        >
          {title}
        </h2>
        {count !== undefined && <span style={{ fontSize: ct.small, fontWeight: 600, color: tertiary }}>{count}</span>}
      </div>
      {note !== undefined && <p style={{ margin: '4px 0 0', fontSize: ct.small, color: tertiary }}>{note}</p>}
    </div>
  );
}

/** A small tertiary text after an icon. */
export function MetaItem({ icon, children }: { icon: IconName; children: ReactNode }) {
  const theme = useTheme();
  const ct = theme.ct;
  return (
    <span style={{ display: 'inline-flex', alignItems: 'center', gap: 6, fontSize: ct.small, color: theme.palette.text.tertiary }}>
      <Icon name={icon} size={ct.small + 2} />
      {children}
    </span>
  );
}

export function MetaRow({ children }: { children: ReactNode }) {
  return <div style={{ display: 'flex', flexWrap: 'wrap', gap: 14, alignItems: 'center' }}>{children}</div>;
}
