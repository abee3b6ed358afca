// A date known to the day, the month or the year, not known at all, or (with a none label) not set.
import { useEffect, useId, useState, type CSSProperties, type ReactNode } from 'react';
import { useTheme } from '@mui/material/styles';
import { FieldHelp, FieldLabel, TextField, fieldStyle } from '../../components/fields';
import { localDateText } from '../../components/format';
import { translate } from '../../words/words';
import { PlainSelect } from './PlainSelect';

export type Precision = 'none' | 'unknown' | 'day' | 'month' | 'year' | 'other';

const DAY = /^\d{4}-\d{2}-\d{2}$/;
const MONTH = /^\d{4}-\d{2}$/;
const YEAR = /^\d{4}$/;
export const YEAR_MIN = 1900;
export const YEAR_MAX = 2200;

export const MonthWords = [
  'timeline.january', 'timeline.february', 'timeline.march', 'timeline.april', 'timeline.may', 'timeline.june',
  'timeline.july', 'timeline.august', 'timeline.september', 'timeline.october', 'timeline.november', 'timeline.december',
];

export function precisionOf(value: unknown): Precision {
  if (value === null || value === undefined) return 'none';
  if (typeof value !== 'string') return 'other';
  if (value === 'unknown') return 'unknown';
  if (DAY.test(value)) return 'day';
  if (MONTH.test(value)) return 'month';
  if (YEAR.test(value)) return 'year';
  return 'other';
}

/** The value stored when the precision is switched: the year and month carried over where known. */
export function withPrecision(value: unknown, to: Precision, today: string = localDateText()): string | null {
  const from = precisionOf(value);
  const text = typeof value === 'string' ? value : '';
  const year = from === 'day' || from === 'month' || from === 'year' ? text.slice(0, 4) : today.slice(0, 4);
  const month = from === 'day' || from === 'month' ? text.slice(5, 7) : today.slice(5, 7);
  switch (to) {
    case 'none':
      return null;
    case 'unknown':
      return 'unknown';
    case 'year':
      return year;
    case 'month':
      return `${year}-${month}`;
    case 'day':
      if (from === 'day') return text;
      if (from === 'month' || from === 'year') return `${year}-${month}-01`;
      return today;
    default:
      return text;
  }
}

export interface FuzzyDateFieldProps {
  label: string;
  help?: ReactNode;
  value: unknown;
  noneLabel?: string;
  required?: boolean;
  onChange: (value: string | null) => void;
}

export function FuzzyDateField({ label, help, value, noneLabel, required = false, onChange }: FuzzyDateFieldProps) {
  const theme = useTheme();
  const base = useId();
  const precision = precisionOf(value);
  const text = typeof value === 'string' ? value : '';
  if (precision === 'other' || (precision === 'none' && noneLabel === undefined)) {
    return (
      <TextField
        label={label}
        help={help}
        required={required}
        value={text}
        onChange={(next) => onChange(next === '' ? (noneLabel !== undefined ? null : 'unknown') : next)}
      />
    );
  }
  const box: CSSProperties = { ...fieldStyle(theme), width: undefined };
  const helpId = help !== undefined && help !== '' ? `${base}-help` : undefined;
  const choices: [Precision, string][] = [
    ...(noneLabel !== undefined ? [['none', noneLabel] as [Precision, string]] : []),
    ['day', translate('editor.onADay')],
    ['month', translate('editor.inAMonth')],
    ['year', translate('editor.inAYear')],
    ['unknown', translate('editor.iDontKnow')],
  ];
  const year = text.slice(0, 4);
  const month = text.slice(5, 7);
  return (
    <div style={{ display: 'flex', flexDirection: 'column', gap: 6, width: '100%' }}>
      <FieldLabel target={`${base}-precision`} required={required}>
        {label}
      </FieldLabel>
      <div style={{ display: 'flex', flexWrap: 'wrap', gap: 10 }}>
        <PlainSelect
          id={`${base}-precision`}
          aria-describedby={helpId}
          value={precision}
          onChange={(event) => onChange(withPrecision(value, event.target.value as Precision))}
          style={box}
          wrapStyle={{ minWidth: 180 }}
        >
          {choices.map(([key, name]) => (
            <option key={key} value={key}>
              {name}
            </option>
          ))}
        </PlainSelect>
        {precision === 'day' && <DayInput label={`${label}, day`} day={text} required={required} style={{ ...box, minWidth: 160 }} onDay={onChange} />}
        {precision === 'month' && (
          <PlainSelect
            aria-label={`${label}, month`}
            value={month}
            onChange={(event) => onChange(`${year}-${event.target.value}`)}
            style={box}
            wrapStyle={{ minWidth: 140 }}
          >
            {MonthWords.map((id, i) => {
              const digits = String(i + 1).padStart(2, '0');
              return (
                <option key={digits} value={digits}>
                  {translate(id)}
                </option>
              );
            })}
          </PlainSelect>
        )}
        {(precision === 'month' || precision === 'year') && (
          <YearInput
            label={`${label}, year`}
            year={year}
            style={{ ...box, width: 110 }}
            onYear={(digits) => onChange(precision === 'year' ? digits : `${digits}-${month}`)}
          />
        )}
      </div>
      {helpId && <FieldHelp id={helpId}>{help}</FieldHelp>}
    </div>
  );
}

// The inputs keep what is being typed; only a complete value is stored.
function DayInput({ label, day, required, style, onDay }: { label: string; day: string; required: boolean; style: CSSProperties; onDay: (day: string) => void }) {
  const [draft, setDraft] = useState(day);
  useEffect(() => setDraft(day), [day]);
  return (
    <input
      type="date"
      aria-label={label}
      required={required}
      value={draft}
      onChange={(event) => {
        setDraft(event.target.value);
        if (event.target.value !== '') onDay(event.target.value);
      }}
      style={style}
    />
  );
}

function YearInput({ label, year, style, onYear }: { label: string; year: string; style: CSSProperties; onYear: (year: string) => void }) {
  const [draft, setDraft] = useState(year);
  useEffect(() => setDraft(year), [year]);
  return (
    <input
      type="number"
      inputMode="numeric"
      aria-label={label}
      min={YEAR_MIN}
      max={YEAR_MAX}
      value={draft}
      onChange={(event) => {
        setDraft(event.target.value);
        if (YEAR.test(event.target.value)) onYear(event.target.value);
      }}
      style={style}
    />
  );
}
