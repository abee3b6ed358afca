// Form fields: one label, control and help line each, sized by the level metrics.
import { useId, type CSSProperties, type ReactNode } from 'react';
import { useTheme, type Theme } from '@mui/material/styles';
import { Icon } from './Icon';
import { useWidthAtLeast, WIDE } from '../shell/width';

/** The common look of text inputs and selects. */
export function fieldStyle(theme: Theme, disabled = false): CSSProperties {
  const ct = theme.ct;
  const p = theme.palette;
  return {
    width: '100%',
    boxSizing: 'border-box',
    minHeight: ct.target,
    padding: '0 14px',
    border: `${ct.bw}px solid ${p.border.strong}`,
    borderRadius: ct.r,
    background: disabled ? p.surface.sunken : p.background.paper,
    color: disabled ? p.text.secondary : p.text.primary,
    fontFamily: 'inherit',
    fontSize: ct.fs,
  };
}

export function FieldLabel({ target, children, required = false }: { target: string; children: ReactNode; required?: boolean }) {
  const theme = useTheme();
  return (
    <label htmlFor={target} style={{ fontSize: theme.ct.small, fontWeight: 600 }}>
      {children}
      {required && (
        <span aria-hidden style={{ color: theme.palette.text.tertiary }}>
          {' *'}
        </span>
      )}
    </label>
  );
}

export function FieldHelp({ children, id }: { children: ReactNode; id?: string }) {
  const theme = useTheme();
  return (
    <p id={id} style={{ margin: 0, fontSize: theme.ct.small, lineHeight: 1.55, color: theme.palette.text.tertiary }}>
      {children}
    </p>
  );
}

export interface ControlIds {
  id: string;
  helpId: string | undefined;
}

export interface FieldProps {
  label: ReactNode;
  help?: ReactNode;
  id?: string;
  required?: boolean;
  control: (ids: ControlIds) => ReactNode;
}

/** A label bound to the control, the control, and the help that describes it. */
export function Field({ label, help, id, required = false, control }: FieldProps) {
  const generated = useId();
  const controlId = id ?? `field-${generated}`;
  const helpId = help !== undefined && help !== null && help !== '' ? `${controlId}-help` : undefined;
  return (
    <div style={{ display: 'flex', flexDirection: 'column', gap: 6, width: '100%' }}>
      <FieldLabel target={controlId} required={required}>
        {label}
      </FieldLabel>
      {control({ id: controlId, helpId })}
      {helpId && <FieldHelp id={helpId}>{help}</FieldHelp>}
    </div>
  );
}

export interface TextFieldProps {
  label: ReactNode;
  help?: ReactNode;
  id?: string;
  value: string;
  onChange: (text: string) => void;
  type?: string;
  required?: boolean;
  disabled?: boolean;
  placeholder?: string;
  multiline?: boolean;
  rows?: number;
}

export function TextField({
  label,
  help,
  id,
  value,
  onChange,
  type = 'text',
  required = false,
  disabled = false,
  placeholder,
  multiline = false,
  rows = 3,
}: TextFieldProps) {
  const theme = useTheme();
  const style = fieldStyle(theme, disabled);
  return (
    <Field
      label={label}
      help={help}
      id={id}
      required={required}
      control={({ id: controlId, helpId }) => {
        const common = {
          id: controlId,
          value,
          required,
          disabled,
          placeholder,
          'aria-describedby': helpId,
        };
        return multiline ? (
          <textarea
            {...common}
            rows={rows}
            onChange={(event) => onChange(event.target.value)}
            style={{ ...style, padding: '12px 14px', lineHeight: 1.5, resize: 'vertical' }}
          />
        ) : (
          <input {...common} type={type} onChange={(event) => onChange(event.target.value)} style={style} />
        );
      }}
    />
  );
}

export interface Option {
  value: string;
  label: ReactNode;
}

export interface SelectFieldProps {
  label: ReactNode;
  help?: ReactNode;
  id?: string;
  value: string;
  onChange: (value: string) => void;
  options: Option[];
  disabled?: boolean;
}

export function SelectField({ label, help, id, value, onChange, options, disabled = false }: SelectFieldProps) {
  const theme = useTheme();
  return (
    <Field
      label={label}
      help={help}
      id={id}
      control={({ id: controlId, helpId }) => (
        <span style={{ position: 'relative', display: 'block' }}>
          <select
            id={controlId}
            value={value}
            disabled={disabled}
            aria-describedby={helpId}
            onChange={(event) => onChange(event.target.value)}
            style={{ ...fieldStyle(theme, disabled), appearance: 'none', paddingRight: 44 }}
          >
            {options.map((option) => (
              <option key={option.value} value={option.value}>
                {option.label}
              </option>
            ))}
          </select>
          <Icon
            name="chevronDown"
            size={20}
            colour={theme.palette.text.secondary}
            style={{ position: 'absolute', right: 14, top: '50%', transform: 'translateY(-50%)', pointerEvents: 'none' }}
          />
        </span>
      )}
    />
  );
}

export interface RadioCardOption extends Option {
  help?: ReactNode;
}

export interface RadioCardsProps {
  label: ReactNode;
  value: string;
  onChange: (value: string) => void;
  options: RadioCardOption[];
}

/** A choice of one among cards, each a radio button with its label and help. */
export function RadioCards({ label, value, onChange, options }: RadioCardsProps) {
  const theme = useTheme();
  const ct = theme.ct;
  const p = theme.palette;
  const name = useId();
  return (
    <fieldset style={{ border: 0, margin: 0, padding: 0, display: 'flex', flexDirection: 'column', gap: 10, minWidth: 0 }}>
      <legend style={{ fontSize: ct.small, fontWeight: 600, padding: 0, marginBottom: 6 }}>{label}</legend>
      {options.map((option) => {
        const chosen = option.value === value;
        return (
          <label
            key={option.value}
            style={{
              display: 'flex',
              gap: 12,
              alignItems: 'flex-start',
              padding: '12px 14px',
              borderRadius: ct.r,
              border: chosen ? `2px solid ${p.primary.main}` : `${ct.bw}px solid ${p.border.strong}`,
              background: chosen ? p.primary.soft : p.background.paper,
              cursor: 'pointer',
            }}
          >
            <input
              type="radio"
              name={name}
              value={option.value}
              checked={chosen}
              onChange={() => onChange(option.value)}
              style={{ width: 20, height: 20, margin: 0, flexShrink: 0, accentColor: p.primary.main }}
            />
            <span style={{ display: 'flex', flexDirection: 'column', gap: 2 }}>
              <span style={{ fontWeight: 600, fontSize: ct.fs }}>{option.label}</span>
              {option.help !== undefined && (
                <span style={{ fontSize: ct.small, color: p.text.tertiary }}>{option.help}</span>
              )}
            </span>
          </label>
        );
      })}
    </fieldset>
  );
}

export interface SwitchProps {
  label: ReactNode;
  help?: ReactNode;
  checked: boolean;
  onChange: (checked: boolean) => void;
  colour?: string;
}

/** An on-off switch named by its label. */
export function Switch({ label, help, checked, onChange, colour }: SwitchProps) {
  const theme = useTheme();
  const ct = theme.ct;
  const p = theme.palette;
  const labelId = useId();
  const helpId = useId();
  return (
    <div style={{ display: 'flex', alignItems: 'flex-start', gap: 14 }}>
      <button
        type="button"
        role="switch"
        aria-checked={checked}
        aria-labelledby={labelId}
        aria-describedby={help !== undefined ? helpId : undefined}
        onClick={() => onChange(!checked)}
        style={{
          position: 'relative',
          width: 48,
          height: 28,
          flexShrink: 0,
          borderRadius: 14,
          border: 0,
          padding: 0,
          cursor: 'pointer',
          background: checked ? (colour ?? p.primary.main) : p.border.strong,
        }}
      >
        <span
          style={{
            position: 'absolute',
            top: 3,
            left: checked ? 23 : 3,
            width: 22,
            height: 22,
            borderRadius: '50%',
            background: p.background.paper,
            display: 'inline-flex',
            alignItems: 'center',
            justifyContent: 'center',
            color: colour ?? p.primary.main,
          }}
        >
          {checked && <Icon name="check" size={14} stroke={2.4} />}
        </span>
      </button>
      <span style={{ display: 'flex', flexDirection: 'column', gap: 2, fontSize: ct.fs }}>
        <span id={labelId} style={{ fontWeight: 600 }}>
          {label}
        </span>
        {help !== undefined && (
          <span id={helpId} style={{ fontSize: ct.small, color: p.text.tertiary }}>
            {help}
          </span>
        )}
      </span>
    </div>
  );
}

export interface SegmentOption extends Option {
  hideOnPhone?: boolean;
}

export interface SegmentedChoiceProps {
  label: string;
  value: string;
  onChange: (value: string) => void;
  options: SegmentOption[];
}

/** A row of toggle buttons of which one is chosen. */
export function SegmentedChoice({ label, value, onChange, options }: SegmentedChoiceProps) {
  const theme = useTheme();
  const ct = theme.ct;
  const p = theme.palette;
  const wide = useWidthAtLeast(WIDE);
  return (
    <div role="group" aria-label={label} style={{ display: 'flex', gap: 8 }}>
      {options
        .filter((option) => wide || !option.hideOnPhone)
        .map((option) => {
          const chosen = option.value === value;
          return (
            <button
              key={option.value}
              type="button"
              aria-pressed={chosen}
              onClick={() => onChange(option.value)}
              style={{
                minHeight: ct.target,
                padding: '0 16px',
                borderRadius: ct.r,
                border: `1px solid ${chosen ? p.primary.main : p.border.strong}`,
                background: chosen ? p.primary.soft : p.background.paper,
                color: chosen ? p.primary.ink : p.text.secondary,
                fontWeight: chosen ? 700 : 500,
                fontFamily: 'inherit',
                fontSize: ct.level === 'standard' ? 15 : ct.fs,
                cursor: 'pointer',
              }}
            >
              {option.label}
            </button>
          );
        })}
    </div>
  );
}

const BOX = { standard: 22, simple: 32, guided: 36 } as const;

/** A large system check box with a bold label. */
export function BigCheckbox({ checked, onChange, label }: { checked: boolean; onChange: (checked: boolean) => void; label: ReactNode }) {
  const theme = useTheme();
  const size = BOX[theme.ct.level];
  return (
    <label style={{ display: 'flex', alignItems: 'center', gap: 12, fontWeight: 700, fontSize: theme.ct.fs, cursor: 'pointer' }}>
      <input
        type="checkbox"
        checked={checked}
        onChange={(event) => onChange(event.target.checked)}
        style={{ width: size, height: size, margin: 0, flexShrink: 0, accentColor: theme.palette.primary.main }}
      />
      {label}
    </label>
  );
}
