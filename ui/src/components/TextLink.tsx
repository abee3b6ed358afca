import type { MouseEvent, ReactNode } from 'react';
import { useTheme } from '@mui/material/styles';
import { isPlainClick, navigate } from '../shell/navigation';

export interface TextLinkProps {
  href: string;
  children: ReactNode;
  onClick?: (event: MouseEvent<HTMLAnchorElement>) => void;
  size?: 'small' | 'normal';
}

/** An underlined link in the primary colour; a plain click runs on-click, then navigates. */
export function TextLink({ href, children, onClick, size = 'small' }: TextLinkProps) {
  const theme = useTheme();
  return (
    <a
      href={href}
      style={{
        color: theme.palette.primary.main,
        fontWeight: 600,
        fontSize: size === 'small' ? theme.ct.small : theme.ct.fs,
        textDecoration: 'underline',
        textUnderlineOffset: 3,
      }}
      onClick={(event) => {
        if (!isPlainClick(event)) return;
        onClick?.(event);
        event.preventDefault();
        navigate(href);
      }}
    >
      {children}
    </a>
  );
}
