// The input of one catalogue field, by its kind.
import { useEffect, useId, useState } from 'react';
import { useTheme } from '@mui/material/styles';
import { Field, FieldHelp, SelectField, Switch, TextField, fieldStyle } from '../../components/fields';
import { Icon } from '../../components/Icon';
import { optionLabel, type FieldDef, type MetaValue } from '../../records/catalog';
import { translate } from '../../words/words';
import { FuzzyDateField } from './FuzzyDateField';
import { LinkPicker } from './LinkPicker';
import { PlainSelect } from './PlainSelect';

export interface FieldEditorProps {
  field: FieldDef;
  value: MetaValue | undefined;
  onChange: (value: MetaValue) => void;
  selfId?: string;
}

const DURATION = /^P(\d+)([DWMY])$/;
const UNIT_WORDS: [string, string][] = [
  ['D', 'editor.unitDays'],
  ['W', 'editor.unitWeeks'],
  ['M', 'editor.unitMonths'],
  ['Y', 'editor.unitYears'],
];

export function FieldEditor({ field, value, onChange, selfId }: FieldEditorProps) {
  const { spec } = field;
  const nullable = spec.nullable === true;
  switch (spec.kind) {
    case 'ids': {
      const ids = Array.isArray(value) ? value.filter((v): v is string => typeof v === 'string') : [];
      return <LinkPicker label={field.label} help={field.help} ids={ids} selfId={selfId} prefer={spec.prefer} onChange={onChange} />;
    }
    case 'id': {
      const ids = typeof value === 'string' && value !== '' ? [value] : [];
      return (
        <LinkPicker
          label={field.label}
          help={field.help}
          ids={ids}
          single
          selfId={selfId}
          prefer={spec.prefer}
          onChange={(next) => onChange(next[0] ?? (nullable ? null : ''))}
        />
      );
    }
    case 'bool':
      return <Switch label={field.label} help={field.help} checked={value === true} onChange={onChange} />;
    case 'enum': {
      const current = typeof value === 'string' ? value : '';
      const options = [...(spec.options ?? [])];
      if (!options.includes(current)) options.push(current);
      return (
        <SelectField
          label={field.label}
          help={field.help}
          value={current}
          onChange={onChange}
          options={options.map((option) => ({ value: option, label: optionLabel(field.key, option) }))}
        />
      );
    }
    case 'duration':
      if (value === null || (typeof value === 'string' && DURATION.test(value))) {
        return <DurationInput field={field} value={value} onChange={onChange} />;
      }
      return <TextField label={field.label} help={field.help} value={typeof value === 'string' ? value : ''} onChange={onChange} />;
    case 'enumList':
      return <EnumChips field={field} value={value} onChange={onChange} />;
    case 'fuzzy':
      return (
        <FuzzyDateField
          label={field.label}
          value={value}
          required={field.required}
          {...(nullable ? { noneLabel: translate('editor.notSet') } : {})}
          onChange={onChange}
        />
      );
    default: {
      const help = field.help ?? (nullable ? translate('editor.leaveEmptyIfItDoes') : undefined);
      const shown = value === null || value === undefined ? '' : String(value);
      const type = spec.kind === 'date' ? 'date' : spec.kind === 'int' ? 'number' : 'text';
      return (
        <TextField
          label={field.label}
          help={help}
          type={type}
          required={field.required}
          value={shown}
          onChange={(text) => {
            if (spec.kind === 'int') {
              if (text === '') onChange(null);
              else if (Number.isFinite(Number(text))) onChange(Number(text));
              return;
            }
            onChange(text === '' && nullable ? null : text);
          }}
        />
      );
    }
  }
}

function DurationInput({ field, value, onChange }: { field: FieldDef; value: string | null; onChange: (value: MetaValue) => void }) {
  const theme = useTheme();
  const nullable = field.spec.nullable === true;
  const match = value === null ? null : DURATION.exec(value);
  const count = match ? Number(match[1]) : 1;
  const unit = match ? match[2]! : '';
  const [draft, setDraft] = useState(String(count));
  useEffect(() => setDraft(String(count)), [count]);
  const box = { ...fieldStyle(theme) };
  return (
    <Field
      label={field.label}
      help={field.help}
      control={({ id, helpId }) => (
        <div style={{ display: 'flex', gap: 10 }}>
          {unit !== '' && (
            <input
              type="number"
              min={1}
              step={1}
              aria-label={translate('editor.howMany', { label: field.label })}
              aria-describedby={helpId}
              value={draft}
              onChange={(event) => {
                const typed = event.target.value;
                setDraft(typed);
                if (/^\d+$/.test(typed) && Number(typed) > 0) onChange(`P${Number(typed)}${unit}`);
              }}
              style={{ ...box, width: 96, flexShrink: 0 }}
            />
          )}
          <PlainSelect
            id={id}
            aria-label={translate('editor.unit', { label: field.label })}
            aria-describedby={helpId}
            value={unit}
            onChange={(event) => onChange(event.target.value === '' ? null : `P${count}${event.target.value}`)}
            style={box}
            wrapStyle={{ flex: 1 }}
          >
            {(nullable || unit === '') && <option value="">{translate('editor.onlyOnce')}</option>}
            {UNIT_WORDS.map(([letter, id]) => (
              <option key={letter} value={letter}>
                {translate(id, { count })}
              </option>
            ))}
          </PlainSelect>
        </div>
      )}
    />
  );
}

function EnumChips({ field, value, onChange }: { field: FieldDef; value: MetaValue | undefined; onChange: (value: MetaValue) => void }) {
  const theme = useTheme();
  const ct = theme.ct;
  const p = theme.palette;
  const base = useId();
  const chosen = Array.isArray(value) ? value : [];
  const toggle = (option: string) =>
    onChange(chosen.includes(option) ? chosen.filter((v) => v !== option) : [...chosen, option]);
  return (
    <div role="group" aria-labelledby={`${base}-label`} style={{ display: 'flex', flexDirection: 'column', gap: 6 }}>
      <span id={`${base}-label`} style={{ fontSize: ct.small, fontWeight: 600 }}>
        {field.label}
      </span>
      <div style={{ display: 'flex', flexWrap: 'wrap', gap: 8 }}>
        {(field.spec.options ?? []).map((option) => {
          const pressed = chosen.includes(option);
          return (
            <button
              key={option}
              type="button"
              aria-pressed={pressed}
              onClick={() => toggle(option)}
              style={{
                display: 'inline-flex',
                alignItems: 'center',
                gap: 6,
                minHeight: 40,
                padding: '0 12px',
                borderRadius: 999,
                fontFamily: 'inherit',
                fontSize: ct.small,
                fontWeight: pressed ? 700 : 500,
                color: pressed ? p.primary.ink : p.text.secondary,
                background: pressed ? p.primary.soft : p.background.paper,
                border: `1px solid ${pressed ? p.primary.main : p.border.strong}`,
                cursor: 'pointer',
              }}
            >
              {pressed && <Icon name="check" size={14} stroke={2} />}
              {optionLabel(field.key, option)}
            </button>
          );
        })}
      </div>
      {field.help && <FieldHelp>{field.help}</FieldHelp>}
    </div>
  );
}
