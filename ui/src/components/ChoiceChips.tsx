import type { ReactNode } from 'react';
import { useTheme } from '@mui/material/styles';
import { Eyebrow } from './headings';
import { Icon } from './Icon';

export interface ChoiceChipsProps {
  label: string;
  value: string;
  options: { value: string; label: ReactNode }[];
  onChange: (value: string) => void;
}

/** A labelled group of toggle chips of which one is chosen. */
export function ChoiceChips({ label, value, options, onChange }: ChoiceChipsProps) {
  const theme = useTheme();
  const ct = theme.ct;
  const p = theme.palette;
  return (
    <div role="group" aria-label={label} style={{ display: 'flex', flexDirection: 'column', gap: 8 }}>
      <Eyebrow style={{ letterSpacing: '0.06em' }}>{label}</Eyebrow>
      <div style={{ display: 'flex', flexWrap: 'wrap', gap: 8 }}>
        {options.map((option) => {
          const chosen = option.value === value;
          return (
            <button
              key={option.value}
              type="button"
              aria-pressed={chosen}
              onClick={() => onChange(option.value)}
              style={{
                display: 'inline-flex',
                alignItems: 'center',
                gap: 6,
                minHeight: ct.target,
                padding: '0 14px',
                borderRadius: ct.r,
                border: `${Math.max(ct.bw, 1)}px solid ${chosen ? p.primary.main : p.border.strong}`,
                background: chosen ? p.primary.soft : p.background.paper,
                color: chosen ? p.primary.ink : p.text.primary,
                fontWeight: chosen ? 700 : 500,
                fontFamily: 'inherit',
                fontSize: ct.level === 'standard' ? 15 : ct.fs,
                cursor: 'pointer',
              }}
            >
              {chosen && <Icon name="check" size={16} />}
              {option.label}
            </button>
          );
        })}
      </div>
    </div>
  );
}
