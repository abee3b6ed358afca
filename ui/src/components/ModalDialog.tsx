import type { ReactNode } from 'react';
import { useTheme } from '@mui/material/styles';
import { DialogFrame } from './DialogFrame';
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
  return (
    <DialogFrame
      open={open}
      onClose={onClose}
      id={id}
      icon={icon && <Icon name={icon} size={iconSize ?? ct.icon + 4} stroke={iconStroke} colour={theme.palette.primary.main} />}
      title={title}
      radius={ct.rc}
      border={`${ct.bw}px solid ${theme.palette.border.strong}`}
      gap={20}
      titleSize={ct.h2}
    >
      {children !== undefined && (
        <div style={{ display: 'flex', flexDirection: 'column', gap: 12, fontSize: ct.fs, lineHeight: 1.55 }}>{children}</div>
      )}
      {actions && <div style={{ display: 'flex', flexDirection: 'column', gap: 12 }}>{actions}</div>}
    </DialogFrame>
  );
}
