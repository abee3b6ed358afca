// Making and testing backups, testing with the PAPER code, and at Standard exporting and restoring.
import { useEffect, useState } from 'react';
import { useTheme } from '@mui/material/styles';
import { backend, type BackupStatus, type BackupTest } from '../api/backend';
import { BackupOutcome, BackupPlaceCard, FolderField } from '../components/backupPieces';
import { Button } from '../components/Button';
import { Card } from '../components/cards';
import { TextField } from '../components/fields';
import { backupErrorText } from '../components/format';
import { PageHeading, SectionHeading } from '../components/headings';
import { Notice } from '../components/Notice';
import { SavedNotice } from '../components/notices';
import { WhereYouAreBanner } from '../shell/help';
import { useLevel } from '../theme/theme';
import { translate } from '../words/words';
import { RestoreForm } from './RestoreForm';

export interface BackupsScreenProps {
  onChange: () => void;
}

const SECTION = { padding: 22, display: 'flex', flexDirection: 'column', gap: 14 } as const;

function leadFor(copies: number): string {
  if (copies === 0) return translate('backups.youHaveNoTestedBackup');
  if (copies === 1) return translate('backups.youHaveOneTestedBackup');
  return translate('backups.youHaveTestedIn', { count: copies });
}

export function BackupsScreen({ onChange }: BackupsScreenProps) {
  const theme = useTheme();
  const level = useLevel();
  const [status, setStatus] = useState<BackupStatus | null>(null);
  const [backupFolder, setBackupFolder] = useState('');
  const [archiveFolder, setArchiveFolder] = useState('');
  const [code, setCode] = useState('');
  const [outcome, setOutcome] = useState<BackupTest | null>(null);
  const [exported, setExported] = useState<string | null>(null);
  const [failure, setFailure] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);

  const loadStatus = async () => {
    try {
      setStatus(await backend.backupStatus());
    } catch (error) {
      setFailure(backupErrorText(error));
    }
  };

  useEffect(() => {
    void loadStatus();
  }, []);

  // One action at a time; its own failure or the status reload's shows as the failure text.
  const run = async (action: () => Promise<void>) => {
    setBusy(true);
    setFailure(null);
    setOutcome(null);
    setExported(null);
    try {
      await action();
      await loadStatus();
    } catch (error) {
      setFailure(backupErrorText(error));
    } finally {
      setBusy(false);
    }
  };

  const make = () =>
    run(async () => {
      setOutcome(await backend.makeBackup(backupFolder.trim()));
    });

  const test = (folder: string, name: string) =>
    run(async () => {
      const typed = code.trim();
      setOutcome(await backend.testBackup(folder, name, typed === '' ? null : typed));
      setCode('');
    });

  const exportArchive = () =>
    run(async () => {
      const answer = await backend.exportArchive(archiveFolder.trim());
      setExported(translate('backups.exported', { files: answer.files.join(', '), folder: answer.folder }));
    });

  const places = status?.places ?? [];
  return (
    <div style={{ maxWidth: 720, margin: '0 auto', display: 'flex', flexDirection: 'column', gap: 24 }}>
      <WhereYouAreBanner title={translate('settings.backups')} />
      <PageHeading title={translate('settings.backups')} lead={status ? leadFor(status.copies) : undefined} />
      {outcome && <BackupOutcome outcome={outcome} />}
      {exported !== null && <SavedNotice>{exported}</SavedNotice>}
      {failure !== null && <Notice state="urgent" icon="warning" role="alert" title={failure} />}
      <Card as="section" style={SECTION}>
        <SectionHeading title={translate('backups.makeABackup')} note={translate('backups.aUsbDriveOrA')} />
        <FolderField label={translate('backups.whereToPutIt')} value={backupFolder} onChange={setBackupFolder} disabled={busy} />
        <div>
          <Button disabled={busy || backupFolder.trim() === ''} onClick={() => void make()}>
            {translate(busy ? 'backups.working' : 'backups.makeABackupAndTest')}
          </Button>
        </div>
        {busy && (
          <div role="status" style={{ fontSize: 15, color: theme.palette.text.secondary }}>
            {translate('backups.thisCanTakeAWhile')}
          </div>
        )}
      </Card>
      {places.map((place) => (
        <BackupPlaceCard key={place.folder} place={place} busy={busy} onTest={(name) => void test(place.folder, name)} />
      ))}
      {places.length > 0 && (
        <Card as="section" style={SECTION}>
          <SectionHeading title={translate('backups.testingWithYourPaperCode')} note={translate('backups.toTestThatYourPaper')} />
          <TextField type="password" label={translate('backups.theCodeOnYourPaper')} value={code} onChange={setCode} />
        </Card>
      )}
      {level === 'standard' && (
        <>
          <Card as="section" style={SECTION}>
            <SectionHeading title={translate('backups.exportAnArchive')} note={translate('backups.onceAYearForLong')} />
            <FolderField
              label={translate('backups.whereToPutTheArchive')}
              value={archiveFolder}
              onChange={setArchiveFolder}
              disabled={busy}
            />
            <div>
              <Button variant="secondary" disabled={busy || archiveFolder.trim() === ''} onClick={() => void exportArchive()}>
                {translate('backups.exportAnArchive')}
              </Button>
            </div>
          </Card>
          <Card as="section" style={SECTION}>
            <SectionHeading title={translate('common.restoreFromBackup')} note={translate('backups.thisMakesANewData')} />
            <RestoreForm onDone={onChange} />
          </Card>
        </>
      )}
    </div>
  );
}
