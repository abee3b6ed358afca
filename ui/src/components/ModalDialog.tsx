import { useId, type ReactNode } from 'react';
import Dialog from '@mui/material/Dialog';
import { useTheme } from '@mui/material/styles';
import useMediaQuery from '@mui/material/useMediaQuery';
import { Icon } from './Icon';
import type { IconName } from './icons';

export interface ModalDialogProps {
  open: boolean;
  onClose: () => void;
  id?: string;
  icon?: IconName;
  iconSize?: number;
  iconStroke?: number;
  title: ReactNode;
  children?: ReactNode;
  actions?: ReactNode;
}

/** The toolkit's modal dialog in the page's frame; Escape and a click outside close it. */
export function ModalDialog({ open, onClose, id, icon, iconSize, iconStroke, title, children, actions }: ModalDialogProps) {
  const theme = useTheme();
  const ct = theme.ct;
  const narrow = useMediaQuery('(max-width: 599.98px)');
  const generated = useId();
  const titleId = id ?? `dialog-${generated}`;
  return (
    <Dialog
      open={open}
      onClose={onClose}
      aria-labelledby={titleId}
      fullWidth
      maxWidth={false}
      slotProps={{
        paper: {
          style: {
            maxWidth: 600,
            width: '100%',
            margin: theme.spacing(2),
            borderRadius: ct.rc,
            border: `${ct.bw}px solid ${theme.palette.border.strong}`,
            background: theme.palette.background.paper,
            padding: narrow ? 24 : 36,
            display: 'flex',
            flexDirection: 'column',
            gap: 20,
          },
        },
      }}
    >
      <h2
        id={titleId}
        style={{
          margin: 0,
          display: 'flex',
          alignItems: 'center',
          gap: 12,
          fontFamily: theme.typography.h2.fontFamily,
          fontWeight: 600,
          fontSize: ct.h2,
          lineHeight: 1.25,
        }}
      >
        {icon && <Icon name={icon} size={iconSize ?? ct.icon + 4} stroke={iconStroke} colour={theme.palette.primary.main} />}
        {title}
      </h2>
      {children !== undefined && (
        <div style={{ display: 'flex', flexDirection: 'column', gap: 12, fontSize: ct.fs, lineHeight: 1.55 }}>{children}</div>
      )}
      {actions && <div style={{ display: 'flex', flexDirection: 'column', gap: 12 }}>{actions}</div>}
    </Dialog>
  );
}
