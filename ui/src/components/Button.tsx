import type { MouseEvent, ReactNode } from 'react';
import { useTheme } from '@mui/material/styles';
import { Icon } from './Icon';
import type { IconName } from './icons';
import { isPlainClick, navigate } from '../shell/navigation';

export interface ButtonProps {
  variant?: 'primary' | 'secondary' | 'quiet' | 'text';
  size?: 'small' | 'normal' | 'big';
  icon?: IconName;
  iconEnd?: IconName;
  href?: string;
  onClick?: (event: MouseEvent<HTMLElement>) => void;
  type?: 'button' | 'submit' | 'reset';
  disabled?: boolean;
  full?: boolean;
  label?: string;
  children?: ReactNode;
  style?: React.CSSProperties;
}

const BIG_TEXT = { standard: 18, simple: 22, guided: 26 } as const;

/** The page's button; with an href (and not disabled) a real link that navigates in the page. */
export function Button({
  variant = 'primary',
  size = 'normal',
  icon,
  iconEnd,
  href,
  onClick,
  type = 'button',
  disabled = false,
  full = false,
  label,
  children,
  style,
}: ButtonProps) {
  const theme = useTheme();
  const ct = theme.ct;
  const p = theme.palette;
  const smallStandard = size === 'small' && ct.level === 'standard';
  const fontSize = size === 'big' ? BIG_TEXT[ct.level] : smallStandard ? 14 : ct.fs;
  const iconSize = size === 'big' ? ct.icon + 4 : smallStandard ? 16 : ct.icon;
  const colours: React.CSSProperties =
    variant === 'primary'
      ? { background: p.primary.main, color: p.primary.contrastText, border: `${ct.bw}px solid ${p.primary.main}` }
      : variant === 'secondary'
        ? { background: p.background.paper, color: p.primary.main, border: `${Math.max(ct.bw, 1.5)}px solid ${p.primary.main}` }
        : variant === 'quiet'
          ? {
              background: p.surface.sunken,
              color: p.text.primary,
              border: `${ct.bw}px solid ${ct.level === 'guided' ? p.border.strong : p.divider}`,
            }
          : {
              background: 'none',
              color: p.primary.main,
              border: `${ct.bw}px solid transparent`,
              textDecoration: 'underline',
              textUnderlineOffset: 4,
            };
  const css: React.CSSProperties = {
    ...colours,
    display: full ? 'flex' : 'inline-flex',
    width: full ? '100%' : undefined,
    alignItems: 'center',
    justifyContent: 'center',
    gap: 10,
    minHeight: size === 'big' ? ct.big : ct.target,
    paddingInline: variant === 'text' ? Math.min(ct.pad, 12) : ct.pad,
    borderRadius: ct.r,
    fontFamily: 'inherit',
    fontSize,
    fontWeight: 600,
    lineHeight: 1.2,
    textAlign: 'center',
    // The page breaks long words anywhere; a button's label breaks between words only, so a
    // squeezed button wraps "Lock now" onto two lines instead of one letter per line.
    overflowWrap: 'break-word',
    cursor: disabled ? 'default' : 'pointer',
    opacity: disabled ? 0.5 : 1,
    boxSizing: 'border-box',
    ...(variant === 'text' ? {} : { textDecoration: 'none' }),
    ...style,
  };
  const content = (
    <>
      {icon && <Icon name={icon} size={iconSize} />}
      {children}
      {iconEnd && <Icon name={iconEnd} size={iconSize} />}
    </>
  );
  if (href !== undefined && !disabled) {
    return (
      <a
        href={href}
        aria-label={label}
        style={css}
        onClick={(event) => {
          onClick?.(event);
          if (event.defaultPrevented || !isPlainClick(event)) return;
          event.preventDefault();
          navigate(href);
        }}
      >
        {content}
      </a>
    );
  }
  return (
    <button type={type} aria-label={label} disabled={disabled} onClick={onClick} style={css}>
      {content}
    </button>
  );
}
