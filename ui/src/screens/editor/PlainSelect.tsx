// A bare select in the field look, with the page's own chevron in place of the web view's.
import type { CSSProperties, SelectHTMLAttributes } from 'react';
import { useTheme } from '@mui/material/styles';
import { Icon } from '../../components/Icon';

export function PlainSelect({ style, wrapStyle, ...rest }: SelectHTMLAttributes<HTMLSelectElement> & { wrapStyle?: CSSProperties }) {
  const theme = useTheme();
  return (
    <span style={{ position: 'relative', display: 'block', ...wrapStyle }}>
      <select {...rest} style={{ ...style, width: '100%', appearance: 'none', paddingRight: 44 }} />
      <Icon
        name="chevronDown"
        size={20}
        colour={theme.palette.text.secondary}
        style={{ position: 'absolute', right: 14, top: '50%', transform: 'translateY(-50%)', pointerEvents: 'none' }}
      />
    </span>
  );
}
