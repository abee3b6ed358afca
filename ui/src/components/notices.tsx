import { useEffect, useState, type CSSProperties, type ReactNode } from 'react';
import { useTheme } from '@mui/material/styles';
import { Icon } from './Icon';
import { translate } from '../words/words';

/** A confirmation that something was saved, announced politely. */
export function SavedNotice({ children, style }: { children: ReactNode; style?: CSSProperties }) {
  const theme = useTheme();
  const ct = theme.ct;
  const colours = theme.palette.state.current;
  return (
    <div
      role="status"
      style={{
        display: 'flex',
        alignItems: 'center',
        gap: 10,
        padding: '10px 16px',
        color: colours.fg,
        background: colours.bg,
        border: `${ct.bw}px solid ${colours.border}`,
        borderRadius: ct.r,
        fontSize: ct.level === 'standard' ? 15 : ct.small + 1,
        fontWeight: 600,
        textAlign: 'start',
        ...style,
      }}
    >
      <Icon name="checkCircle" size={ct.icon - 1} />
      <span>{children}</span>
    </div>
  );
}

const DISC = { standard: 33, simple: 42, guided: 50 } as const;

/** The box that marks something that must not be touched. */
export function DoNotTouchNotice({ label, children, style }: { label: ReactNode; children?: ReactNode; style?: CSSProperties }) {
  const theme = useTheme();
  const ct = theme.ct;
  const colours = theme.palette.state.doNotTouch;
  const standard = ct.level === 'standard';
  const disc = DISC[ct.level];
  return (
    <div
      data-state="doNotTouch"
      style={{
        display: 'flex',
        alignItems: 'flex-start',
        gap: standard ? 14 : 21,
        padding: standard ? '14px 18px' : '21px 27px',
        borderRadius: standard ? 8 : ct.r,
        color: colours.fg,
        background: colours.bg,
        border: `2px solid ${colours.border}`,
        ...style,
      }}
    >
      <span
        aria-hidden
        style={{
          width: disc,
          height: disc,
          borderRadius: '50%',
          flexShrink: 0,
          background: colours.border,
          display: 'inline-flex',
          alignItems: 'center',
          justifyContent: 'center',
        }}
      >
        <Icon name="noEntry" size={Math.round(disc * 0.7)} colour={theme.palette.background.default} />
      </span>
      <div style={{ display: 'flex', flexDirection: 'column', gap: 4, minWidth: 0 }}>
        <div style={{ fontSize: ct.caption, fontWeight: 700, letterSpacing: '0.09em', textTransform: 'uppercase' }}>{label}</div>
        {children !== undefined && <div style={{ fontSize: ct.fs, fontWeight: 600, lineHeight: 1.45 }}>{children}</div>}
      </div>
    </div>
  );
}

const QUIET_MS = 300;

/** A loading line that keeps its place but shows only after 300 ms, so fast loads show nothing. */
export function Loading({ text }: { text?: string }) {
  const theme = useTheme();
  const [shown, setShown] = useState(false);
  useEffect(() => {
    const timer = window.setTimeout(() => setShown(true), QUIET_MS);
    return () => window.clearTimeout(timer);
  }, []);
  return (
    <div
      role="status"
      aria-live="polite"
      style={{
        display: 'flex',
        alignItems: 'center',
        gap: 10,
        padding: '24px 0',
        color: theme.palette.text.secondary,
        fontSize: theme.ct.fs,
        visibility: shown ? 'visible' : 'hidden',
      }}
    >
      <Icon name="clock" size={theme.ct.fs} />
      {text ?? translate('ui.loading')}
    </div>
  );
}
