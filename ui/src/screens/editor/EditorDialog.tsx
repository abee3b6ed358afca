// The frame of the editor's two dialogs: the toolkit's dialog on paper with a titled heading.
import { useId, type ReactNode } from 'react';
import Dialog from '@mui/material/Dialog';
import { useTheme } from '@mui/material/styles';
import useMediaQuery from '@mui/material/useMediaQuery';
import { Icon } from '../../components/Icon';
import type { IconName } from '../../components/icons';

export interface EditorDialogProps {
  open: boolean;
  onClose: () => void;
  icon: IconName;
  iconColour: string;
  border: string;
  gap: number;
  title: ReactNode;
  children: ReactNode;
}

export function EditorDialog({ open, onClose, icon, iconColour, border, gap, title, children }: EditorDialogProps) {
  const theme = useTheme();
  const narrow = useMediaQuery('(max-width: 599.98px)');
  const titleId = `dialog-${useId()}`;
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
            borderRadius: 16,
            border: `1px solid ${border}`,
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
          fontSize: 26,
          lineHeight: 1.25,
        }}
      >
        <Icon name={icon} size={30} colour={iconColour} />
        {title}
      </h2>
      {children}
    </Dialog>
  );
}
