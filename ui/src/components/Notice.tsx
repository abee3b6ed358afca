import type { AriaRole, CSSProperties, ReactNode } from 'react';
import { useTheme } from '@mui/material/styles';
import { Icon } from './Icon';
import type { IconName } from './icons';
import type { StateName } from '../theme/levels';

export interface NoticeProps {
  state?: 'plain' | StateName;
  icon?: IconName;
  title?: ReactNode;
  children?: ReactNode;
  actions?: ReactNode;
  role?: AriaRole;
  style?: CSSProperties;
  iconColour?: string;
}

/** A boxed message: plain on paper, or in a state's colours. */
export function Notice({ state = 'plain', icon, title, children, actions, role, style, iconColour }: NoticeProps) {
  const theme = useTheme();
  const ct = theme.ct;
  const p = theme.palette;
  const colours =
    state === 'plain'
      ? { fg: p.primary.main, bg: p.background.paper, border: p.border.strong, body: p.text.secondary }
      : { ...p.state[state], body: p.state[state].fg };
  const standard = ct.level === 'standard';
  return (
    <div
      role={role}
      data-state={state}
      style={{
        display: 'flex',
        gap: 14,
        alignItems: 'flex-start',
        color: colours.fg,
        background: colours.bg,
        border: `${ct.bw}px solid ${colours.border}`,
        borderRadius: ct.rc,
        padding: standard ? '16px 20px' : '24px 30px',
        ...style,
      }}
    >
      {icon && <Icon name={icon} size={ct.icon + 2} stroke={1.9} colour={iconColour ?? colours.fg} />}
      <div style={{ display: 'flex', flexDirection: 'column', gap: actions ? 12 : 6, minWidth: 0, flex: 1 }}>
        {title !== undefined && <div style={{ fontSize: ct.fs, fontWeight: 700, lineHeight: 1.3 }}>{title}</div>}
        {children !== undefined && (
          <div style={{ fontSize: standard ? 15 : ct.small, lineHeight: 1.5, color: colours.body }}>{children}</div>
        )}
        {actions && <div style={{ display: 'flex', flexWrap: 'wrap', gap: 10 }}>{actions}</div>}
      </div>
    </div>
  );
}
