import type { CSSProperties } from 'react';
import { IconSet, type IconName } from './icons';

export interface IconProps {
  name: IconName;
  size?: number;
  colour?: string;
  stroke?: number;
  style?: CSSProperties;
  label?: string;
}

/** One drawing of the IconSet as a stroked SVG; hidden from screen readers unless labelled. */
export function Icon({ name, size = 20, colour, stroke, style, label }: IconProps) {
  const width = stroke ?? (name === 'logo' ? 1.9 : 1.75);
  const named = label !== undefined ? { role: 'img', 'aria-label': label } : { 'aria-hidden': true as const };
  return (
    <svg
      viewBox="0 0 24 24"
      width={size}
      height={size}
      fill="none"
      stroke="currentColor"
      strokeWidth={width}
      strokeLinecap="round"
      strokeLinejoin="round"
      focusable="false"
      data-icon={name}
      style={{ flexShrink: 0, color: colour, ...style }}
      {...named}
    >
      {IconSet[name]}
    </svg>
  );
}
