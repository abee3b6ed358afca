// The toolkit's modal dialog on the page's paper with its titled heading; the
// page's dialogs differ only in the frame's measures and what follows the title.
import { useId, type ReactNode } from 'react';
import Dialog from '@mui/material/Dialog';
import { useTheme } from '@mui/material/styles';
import useMediaQuery from '@mui/material/useMediaQuery';

export interface DialogFrameProps {
  open: boolean;
  onClose: () => void;
  id?: string;
  /** Drawn before the title inside the heading. */
  icon?: ReactNode;
  title: ReactNode;
  radius: number;
  border: string;
  gap: number;
  titleSize: number;
  children?: ReactNode;
}

/** Escape and a click outside close it. */
export function DialogFrame({ open, onClose, id, icon, title, radius, border, gap, titleSize, children }: DialogFrameProps) {
  const theme = useTheme();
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
            borderRadius: radius,
            border,
            background: theme.palette.background.paper,
            padding: narrow ? 24 : 36,
            display: 'flex',
            flexDirection: 'column',
            gap,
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
          fontSize: titleSize,
          lineHeight: 1.25,
        }}
      >
        {icon}
        {title}
      </h2>
      {children}
    </Dialog>
  );
}
