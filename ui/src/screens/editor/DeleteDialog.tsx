// Deleting a record for good (Standard only): what goes, and the typed word that confirms it.
import { useState } from 'react';
import { styled, useTheme } from '@mui/material/styles';
import { backend, FlashNotice } from '../../api/backend';
import { FailureError } from '../../api/errors';
import { Button } from '../../components/Button';
import { TextField } from '../../components/fields';
import { Eyebrow } from '../../components/headings';
import { Icon } from '../../components/Icon';
import { Notice } from '../../components/Notice';
import { navigate } from '../../shell/navigation';
import { RichWords } from '../../words/RichWords';
import { translate } from '../../words/words';
import { EditorDialog } from './EditorDialog';

export interface DeleteDialogProps {
  open: boolean;
  onClose: () => void;
  id: string;
  title: string;
  sha256: string;
}

interface Refusal {
  message: string;
  problems: string[];
}

const UrgentButton = styled('button')({});

export function DeleteDialog({ open, onClose, id, title, sha256 }: DeleteDialogProps) {
  const theme = useTheme();
  const ct = theme.ct;
  const p = theme.palette;
  const urgent = p.state.urgent;
  const [typed, setTyped] = useState('');
  const [refusal, setRefusal] = useState<Refusal | null>(null);
  const [deleting, setDeleting] = useState(false);
  const word = translate('editor.deleteWord');
  const confirmed = typed.trim().toLocaleLowerCase() === word.toLocaleLowerCase();
  const close = () => {
    setTyped('');
    setRefusal(null);
    onClose();
  };
  const remove = async () => {
    setRefusal(null);
    setDeleting(true);
    try {
      const removal = (await backend.remove(id, sha256)) as { not_removed?: unknown } | null;
      const left = Array.isArray(removal?.not_removed) ? removal!.not_removed.length : 0;
      const done = translate('editor.deleted', { title });
      FlashNotice.set(left > 0 ? `${done} ${translate('editor.notRemoved', { count: left })}` : done);
      navigate('/search', true);
    } catch (error) {
      setRefusal(
        error instanceof FailureError
          ? { message: error.message, problems: error.problems }
          : { message: translate('editor.nothingWasDeletedTheApp'), problems: [] },
      );
    } finally {
      setDeleting(false);
    }
  };
  return (
    <EditorDialog
      open={open}
      onClose={close}
      icon="warning"
      iconColour={urgent.fg}
      border={urgent.border}
      gap={18}
      title={translate('editor.deleteQuestion')}
    >
      <p style={{ margin: 0, fontSize: ct.fs, lineHeight: 1.55 }}>
        <RichWords k="editor.youAreDeleting" values={{ title }} />
      </p>
      <div style={{ display: 'flex', flexDirection: 'column', gap: 8 }}>
        <Eyebrow>{translate('editor.whatWillBeRemoved')}</Eyebrow>
        <ul style={{ margin: 0, paddingInlineStart: 22, display: 'flex', flexDirection: 'column', gap: 6, fontSize: ct.fs, lineHeight: 1.5 }}>
          <li>{translate('editor.thisRecord')}</li>
          <li>{translate('editor.everyEarlierVersionOfIt')}</li>
          <li>{translate('editor.itsAttachmentsUnlessAnotherRecord')}</li>
        </ul>
      </div>
      <Notice state="stale" icon="archive" title={translate('editor.backupsStillHoldACopy')}>
        {translate('editor.olderBackupsAndArchiveCopies')}
      </Notice>
      {refusal && (
        <Notice state="urgent" role="alert" icon="warning" title={refusal.message}>
          {refusal.problems.length > 0 && (
            <ul style={{ margin: 0, paddingInlineStart: 22 }}>
              {refusal.problems.map((problem, i) => (
                <li key={i}>{problem}</li>
              ))}
            </ul>
          )}
        </Notice>
      )}
      <TextField label={translate('editor.toConfirmTypeTheWord', { word })} value={typed} onChange={setTyped} />
      <UrgentButton
        type="button"
        disabled={!confirmed || deleting}
        onClick={() => void remove()}
        sx={{
          display: 'flex',
          alignItems: 'center',
          justifyContent: 'center',
          gap: '10px',
          minHeight: ct.target,
          paddingInline: `${ct.pad}px`,
          borderRadius: `${ct.r}px`,
          fontFamily: 'inherit',
          fontSize: ct.fs,
          fontWeight: 600,
          color: p.background.paper,
          background: urgent.fg,
          border: `${ct.bw}px solid ${urgent.fg}`,
          cursor: 'pointer',
          '&:hover:not(:disabled)': { filter: 'brightness(0.9)' },
          '&:disabled': { opacity: 0.5, cursor: 'default' },
        }}
      >
        <Icon name="close" size={ct.icon} />
        {translate('editor.deleteForGood')}
      </UrgentButton>
      <Button variant="quiet" onClick={close}>
        {translate('editor.keepItChangeNothing')}
      </Button>
    </EditorDialog>
  );
}
