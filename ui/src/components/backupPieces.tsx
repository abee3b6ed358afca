// The pieces that the backups screen and the restore form share.
import { useState, type ReactNode } from 'react';
import { useTheme } from '@mui/material/styles';
import { backend, type BackupTest, type PlaceStatus } from '../api/backend';
import { translate } from '../words/words';
import { Button } from './Button';
import { Card } from './cards';
import { TextField } from './fields';
import { backupErrorText, formatSize, stampDate } from './format';
import { Notice } from './Notice';
import { SavedNotice } from './notices';

export interface FolderFieldProps {
  label: ReactNode;
  value: string;
  onChange: (folder: string) => void;
  disabled?: boolean;
}

/** A folder typed or chosen through the system folder window. */
export function FolderField({ label, value, onChange, disabled = false }: FolderFieldProps) {
  const [failure, setFailure] = useState<string | null>(null);
  const choose = async () => {
    setFailure(null);
    try {
      const chosen = await backend.chooseFolder();
      if (typeof chosen === 'string' && chosen !== '') onChange(chosen);
    } catch (error) {
      setFailure(backupErrorText(error));
    }
  };
  return (
    <div style={{ display: 'flex', flexDirection: 'column', gap: 10, alignItems: 'flex-start' }}>
      <TextField label={label} value={value} onChange={onChange} />
      {failure !== null && <Notice state="urgent" icon="warning" role="alert" title={failure} style={{ alignSelf: 'stretch' }} />}
      <Button variant="secondary" icon="folder" disabled={disabled} onClick={() => void choose()}>
        {translate('common.chooseFolder')}
      </Button>
    </div>
  );
}

/** What a backup or a test came to: saved and tested, or the problems that failed it. */
export function BackupOutcome({ outcome }: { outcome: Pick<BackupTest, 'name' | 'passed' | 'problems'> }) {
  if (outcome.passed) return <SavedNotice>{translate('backups.savedAndTested', { name: outcome.name })}</SavedNotice>;
  return (
    <Notice state="urgent" icon="warning" role="alert" title={translate('backups.didNotPass', { name: outcome.name })}>
      {outcome.problems.length > 0 && (
        <ul style={{ margin: 0, paddingInlineStart: 20 }}>
          {outcome.problems.map((problem, i) => (
            <li key={i}>{problem}</li>
          ))}
        </ul>
      )}
    </Notice>
  );
}

export interface BackupPlaceCardProps {
  place: PlaceStatus;
  busy: boolean;
  onTest: (name: string) => void;
}

/** One backup place: its folder, how much it holds or that it cannot be reached, and its sets. */
export function BackupPlaceCard({ place, busy, onTest }: BackupPlaceCardProps) {
  const theme = useTheme();
  const ct = theme.ct;
  const p = theme.palette;
  return (
    <Card as="section" style={{ padding: 22, display: 'flex', flexDirection: 'column', gap: 12 }}>
      <div style={{ fontWeight: 600, overflowWrap: 'anywhere', fontSize: ct.fs }}>{place.folder}</div>
      <div style={{ fontSize: ct.small, color: p.text.secondary }}>
        {place.reachable
          ? translate('backups.takesUp', { size: formatSize(place.size ?? 0) })
          : translate('backups.itCannotBeReachedRight')}
      </div>
      {place.sets
        .filter((set) => set.present)
        .map((set) => (
          <div
            key={set.name}
            data-set={set.name}
            style={{
              borderTop: `1px solid ${p.divider}`,
              paddingTop: 12,
              display: 'flex',
              flexWrap: 'wrap',
              alignItems: 'center',
              justifyContent: 'space-between',
              gap: 12,
            }}
          >
            <div style={{ display: 'flex', flexDirection: 'column', gap: 2, minWidth: 0 }}>
              <span style={{ fontWeight: 600 }}>{set.name}</span>
              {set.passed ? (
                <span style={{ color: p.text.secondary, fontSize: ct.small }}>
                  {translate('backups.passedOn', { date: stampDate(set.tested) })}
                </span>
              ) : (
                <span style={{ color: p.state.urgent.fg, fontSize: ct.small }}>
                  {translate('backups.failedOn', { date: stampDate(set.tested), problems: set.problems.join(' ') })}
                </span>
              )}
            </div>
            <Button
              variant="secondary"
              label={translate('backups.testNameAgain', { name: set.name })}
              disabled={busy || !place.reachable}
              onClick={() => onTest(set.name)}
            >
              {translate('backups.testAgain')}
            </Button>
          </div>
        ))}
    </Card>
  );
}
