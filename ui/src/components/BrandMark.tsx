import { useTheme } from '@mui/material/styles';
import { Icon } from './Icon';

/** The logo in the primary colour beside the product name. */
export function BrandMark({ size = 30, textSize }: { size?: number; textSize?: number }) {
  const theme = useTheme();
  return (
    <span style={{ display: 'inline-flex', alignItems: 'center', gap: 10, whiteSpace: 'nowrap' }}>
      <Icon name="logo" size={size} colour={theme.palette.primary.main} />
      <span
        style={{
          fontFamily: theme.typography.h1.fontFamily,
          fontWeight: 600,
          fontSize: textSize ?? Math.round(size * 0.74),
          letterSpacing: '-0.01em',
          color: theme.palette.text.primary,
        }}
      >
        Quenmarrow
      </span>
    </span>
  );
}
