// The records a field links to, each looked up once by id, and a title search to add more.
import { useEffect, useId, useRef, useState, type KeyboardEvent } from 'react';
import { styled, useTheme } from '@mui/material/styles';
import { backend } from '../../api/backend';
import { Button } from '../../components/Button';
import { FieldHelp, FieldLabel, fieldStyle } from '../../components/fields';
import { Icon } from '../../components/Icon';
import { typeName } from '../../components/names';
import type { RecordView } from '../../records/views';
import { translate } from '../../words/words';

export const MAX_RESULTS = 8;

interface Found {
  title: string;
  type: string | null;
}
// A looked-up id: found, or null when no record has it (or the lookup failed).
type Lookup = Found | null;

export interface LinkPickerProps {
  label: string;
  help?: string;
  ids: string[];
  single?: boolean;
  selfId?: string;
  prefer?: string;
  onChange: (ids: string[]) => void;
}

/** Results without the record itself and the linked ones, the preferred type first. */
export function orderResults(list: RecordView[], ids: string[], selfId: string | undefined, prefer: string | undefined): RecordView[] {
  const left = list.filter((r) => r.id !== selfId && !ids.includes(r.id));
  if (prefer === undefined) return left;
  return [...left.filter((r) => r.type === prefer), ...left.filter((r) => r.type !== prefer)];
}

const ResultButton = styled('button')({});

export function LinkPicker({ label, help, ids, single = false, selfId, prefer, onChange }: LinkPickerProps) {
  const theme = useTheme();
  const ct = theme.ct;
  const p = theme.palette;
  const base = useId();
  const [known, setKnown] = useState<Record<string, Lookup>>({});
  const asked = useRef(new Set<string>());
  const [text, setText] = useState('');
  const [results, setResults] = useState<RecordView[] | null>(null);
  const [failed, setFailed] = useState(false);

  useEffect(() => {
    for (const id of ids) {
      if (asked.current.has(id)) continue;
      asked.current.add(id);
      const settle = (found: Lookup) => setKnown((all) => ({ ...all, [id]: found }));
      backend.record(id).then(
        (list: unknown) => {
          const first = Array.isArray(list) ? (list[0] as RecordView | undefined) : undefined;
          settle(first ? { title: first.title, type: first.type } : null);
        },
        () => settle(null),
      );
    }
  }, [ids]);

  const find = () => {
    const wanted = text.trim();
    if (wanted === '') return;
    setFailed(false);
    backend.search(wanted, false).then(
      (list: unknown) => setResults(Array.isArray(list) ? (list as RecordView[]) : []),
      () => {
        setResults(null);
        setFailed(true);
      },
    );
  };
  const onKey = (event: KeyboardEvent<HTMLInputElement>) => {
    if (event.key !== 'Enter') return;
    event.preventDefault();
    find();
  };
  const choose = (record: RecordView) => {
    setKnown((all) => ({ ...all, [record.id]: { title: record.title, type: record.type } }));
    asked.current.add(record.id);
    onChange(single ? [record.id] : [...ids, record.id]);
    setResults(null);
    setText('');
  };

  const shown = results === null ? null : orderResults(results, ids, selfId, prefer);
  const more = shown === null ? 0 : shown.length - MAX_RESULTS;
  const row = {
    display: 'flex',
    alignItems: 'center',
    gap: 10,
    padding: '8px 8px 8px 14px',
    border: `1px solid ${p.border.strong}`,
    borderRadius: ct.r,
    background: p.background.paper,
  };
  const helpId = help ? `${base}-help` : undefined;
  return (
    <div role="group" aria-labelledby={`${base}-label`} style={{ display: 'flex', flexDirection: 'column', gap: 8 }}>
      <span id={`${base}-label`}>
        <FieldLabel target={`${base}-search`}>{label}</FieldLabel>
      </span>
      {ids.length > 0 && (
        <ul style={{ margin: 0, padding: 0, listStyle: 'none', display: 'flex', flexDirection: 'column', gap: 6 }}>
          {ids.map((id) => {
            const lookup = known[id];
            const name = lookup === undefined ? translate('linkPicker.lookingItUp') : lookup === null ? translate('linkPicker.aRecordThatCannotBe') : lookup.title;
            return (
              <li key={id} style={row}>
                <Icon name="file" size={18} colour={p.text.tertiary} />
                <span style={{ display: 'flex', flexDirection: 'column', flex: 1, minWidth: 0 }}>
                  <span style={{ fontWeight: 600, overflowWrap: 'anywhere' }}>{name}</span>
                  {lookup && <span style={{ fontSize: ct.small, color: p.text.tertiary }}>{typeName(lookup.type)}</span>}
                </span>
                <Button
                  variant="secondary"
                  size="small"
                  label={translate('linkPicker.takeOffLinkTo', { name })}
                  onClick={() => onChange(ids.filter((other) => other !== id))}
                >
                  {translate('linkPicker.takeOff')}
                </Button>
              </li>
            );
          })}
        </ul>
      )}
      <div style={{ display: 'flex', gap: 10 }}>
        <input
          id={`${base}-search`}
          type="search"
          aria-describedby={helpId}
          placeholder={translate(single && ids.length > 0 ? 'linkPicker.findAnotherRecordByIts' : 'linkPicker.findARecordByIts')}
          value={text}
          onChange={(event) => setText(event.target.value)}
          onKeyDown={onKey}
          style={fieldStyle(theme)}
        />
        <Button variant="secondary" icon="search" disabled={text.trim() === ''} onClick={find} style={{ flexShrink: 0, whiteSpace: 'nowrap' }}>
          {translate('linkPicker.find')}
        </Button>
      </div>
      {failed && <FieldHelp>{translate('linkPicker.theSearchDidNotWork')}</FieldHelp>}
      {shown !== null && shown.length === 0 && <FieldHelp>{translate('linkPicker.noOtherRecordHasThat')}</FieldHelp>}
      {shown !== null && shown.length > 0 && (
        <ul
          aria-label={translate('linkPicker.recordsToLinkAs', { label })}
          style={{ margin: 0, padding: 0, listStyle: 'none', display: 'flex', flexDirection: 'column', gap: 6 }}
        >
          {shown.slice(0, MAX_RESULTS).map((record) => (
            <li key={record.id}>
              <ResultButton
                type="button"
                onClick={() => choose(record)}
                sx={{
                  display: 'flex',
                  alignItems: 'center',
                  gap: '10px',
                  width: '100%',
                  minHeight: ct.target,
                  padding: '8px 14px',
                  fontSize: ct.fs,
                  fontFamily: 'inherit',
                  textAlign: 'start',
                  color: p.text.primary,
                  background: p.background.paper,
                  border: `1px solid ${p.border.strong}`,
                  borderRadius: `${ct.r}px`,
                  cursor: 'pointer',
                  '&:hover': { borderColor: p.primary.main },
                }}
              >
                <Icon name="plus" size={18} />
                <span style={{ display: 'flex', flexDirection: 'column' }}>
                  <span style={{ fontWeight: 600 }}>{record.title}</span>
                  <span style={{ fontSize: ct.small, color: p.text.tertiary }}>
                    {typeName(record.type)}
                    {record.status?.state === 'SUPERSEDED' ? ' · Replaced' : ''}
                  </span>
                </span>
              </ResultButton>
            </li>
          ))}
        </ul>
      )}
      {more > 0 && <FieldHelp>{translate('linkPicker.more', { count: more })}</FieldHelp>}
      {helpId && <FieldHelp id={helpId}>{help}</FieldHelp>}
    </div>
  );
}
