// The restore-from-a-backup form: find the sets in a folder, pick one, restore it into a new folder.
import { useState, type ReactNode } from 'react';
import { useTheme } from '@mui/material/styles';
import { backend, type FoundBackup } from '../api/backend';
import { FolderField } from '../components/backupPieces';
import { Button } from '../components/Button';
import { backupErrorText, stampDate } from '../components/format';
import { Notice } from '../components/Notice';
import { translate } from '../words/words';

export interface RestoreFormProps {
  onDone: () => void;
  extra?: ReactNode;
}

export function RestoreForm({ onDone, extra }: RestoreFormProps) {
  const theme = useTheme();
  const [folder, setFolder] = useState('');
  const [found, setFound] = useState<FoundBackup[] | null>(null);
  const [chosen, setChosen] = useState<FoundBackup | null>(null);
  const [target, setTarget] = useState('');
  const [failure, setFailure] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);

  const step = async (work: () => Promise<void>) => {
    setBusy(true);
    setFailure(null);
    try {
      await work();
    } catch (error) {
      setFailure(backupErrorText(error));
    } finally {
      setBusy(false);
    }
  };

  const changeFolder = (text: string) => {
    setFolder(text);
    setFound(null);
    setChosen(null);
  };

  const look = () =>
    step(async () => {
      const list = await backend.findBackups(folder.trim());
      setFound(list);
      setChosen(list[0] ?? null);
    });

  const restore = () =>
    step(async () => {
      if (!chosen) return;
      await backend.restoreBackup(chosen.folder, target.trim());
      onDone();
    });

  return (
    <div style={{ display: 'flex', flexDirection: 'column', gap: 14 }}>
      {failure !== null && <Notice state="urgent" icon="warning" role="alert" title={failure} />}
      <FolderField label={translate('backups.restore.from')} value={folder} onChange={changeFolder} disabled={busy} />
      <div>
        <Button variant="secondary" disabled={busy || folder.trim() === ''} onClick={() => void look()}>
          {translate('backups.restore.look')}
        </Button>
      </div>
      {found !== null && found.length === 0 && <Notice icon="help" title={translate('backups.restore.none')} />}
      {found !== null && found.length > 0 && (
        <>
          <fieldset style={{ border: 0, margin: 0, padding: 0, display: 'flex', flexDirection: 'column', gap: 8 }}>
            <legend style={{ fontWeight: 600, padding: 0, marginBottom: 6 }}>{translate('backups.restore.which')}</legend>
            {found.map((backup) => (
              <label key={backup.folder} style={{ display: 'flex', alignItems: 'center', gap: 10 }}>
                <input
                  type="radio"
                  name="backup"
                  checked={chosen?.folder === backup.folder}
                  onChange={() => setChosen(backup)}
                />
                {translate('backups.restore.made', { name: backup.name, date: stampDate(backup.made) })}
              </label>
            ))}
          </fieldset>
          <FolderField label={translate('backups.restore.target')} value={target} onChange={setTarget} disabled={busy} />
          {chosen && (
            <p style={{ margin: 0, fontSize: 15, lineHeight: 1.55, color: theme.palette.text.secondary }}>
              {translate(chosen.hasPassword ? 'backups.restore.asksPassword' : 'backups.restore.asksCode')}
            </p>
          )}
          <div>
            <Button disabled={busy || !chosen || target.trim() === ''} onClick={() => void restore()}>
              {translate(busy ? 'backups.restore.restoring' : 'backups.restore.restore')}
            </Button>
          </div>
        </>
      )}
      {extra}
    </div>
  );
}
