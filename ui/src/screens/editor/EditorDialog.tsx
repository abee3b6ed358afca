// The frame of the editor's two dialogs: the page's dialog frame with a titled heading.
import type { ReactNode } from 'react';
import { DialogFrame } from '../../components/DialogFrame';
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
  return (
    <DialogFrame
      open={open}
      onClose={onClose}
      icon={<Icon name={icon} size={30} colour={iconColour} />}
      title={title}
      radius={16}
      border={`1px solid ${border}`}
      gap={gap}
      titleSize={26}
    >
      {children}
    </DialogFrame>
  );
}
