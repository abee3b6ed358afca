// Replacing a record by a newer one: what will happen, an optional reason and the new record's
// first day, handed to the editor's supersede route through one module slot.
import { useState } from 'react';
import { useTheme } from '@mui/material/styles';
import { Button } from '../../components/Button';
import { TextField } from '../../components/fields';
import { localDateText } from '../../components/format';
import { Eyebrow } from '../../components/headings';
import { Notice } from '../../components/Notice';
import { navigate } from '../../shell/navigation';
import { RichWords } from '../../words/RichWords';
import { translate } from '../../words/words';
import { EditorDialog } from './EditorDialog';

export interface Handoff {
  id: string;
  reason: string;
  validFrom: string;
}

let slot: Handoff | undefined;

/** Filled by the dialog before it opens the supersede route; emptied by the editor that reads it. */
export const SupersedeHandoff = {
  fill(handoff: Handoff): void {
    slot = handoff;
  },
  take(): Handoff | undefined {
    const handoff = slot;
    slot = undefined;
    return handoff;
  },
};

export interface SupersedeDialogProps {
  open: boolean;
  onClose: () => void;
  id: string;
  title: string;
}

export function SupersedeDialog({ open, onClose, id, title }: SupersedeDialogProps) {
  const theme = useTheme();
  const ct = theme.ct;
  const p = theme.palette;
  const [reason, setReason] = useState('');
  const [validFrom, setValidFrom] = useState(() => localDateText());
  const steps = [
    translate('editor.supersedeStep1'),
    <RichWords key="2" k="editor.supersedeStep2" />,
    translate('editor.supersedeStep3'),
  ];
  const go = () => {
    SupersedeHandoff.fill({ id, reason, validFrom });
    onClose();
    navigate(`/records/${encodeURIComponent(id)}/supersede`);
  };
  return (
    <EditorDialog
      open={open}
      onClose={onClose}
      icon="layers"
      iconColour={p.primary.main}
      border={p.divider}
      gap={20}
      title={translate('editor.replaceQuestion')}
    >
      <p style={{ margin: 0, fontSize: ct.fs, lineHeight: 1.55 }}>
        <RichWords k="editor.youAreReplacing" values={{ title }} />
      </p>
      <div style={{ display: 'flex', flexDirection: 'column', gap: 12 }}>
        <Eyebrow>{translate('editor.whatWillHappen')}</Eyebrow>
        <ol style={{ margin: 0, padding: 0, listStyle: 'none', display: 'flex', flexDirection: 'column', gap: 12 }}>
          {steps.map((step, i) => (
            <li key={i} style={{ display: 'flex', alignItems: 'center', gap: 14, fontSize: ct.fs }}>
              <span
                aria-hidden
                style={{
                  width: 32,
                  height: 32,
                  flexShrink: 0,
                  borderRadius: '50%',
                  background: p.primary.main,
                  color: p.primary.contrastText,
                  fontWeight: 700,
                  fontSize: 15,
                  display: 'inline-flex',
                  alignItems: 'center',
                  justifyContent: 'center',
                }}
              >
                {i + 1}
              </span>
              <span>{step}</span>
            </li>
          ))}
        </ol>
      </div>
      <Notice state="current" icon="shield" title={translate('editor.nothingIsDeleted')}>
        {translate('editor.youCanAlwaysOpenThe')}
      </Notice>
      <TextField label={translate('editor.whyIsItBeingReplaced')} multiline rows={3} value={reason} onChange={setReason} />
      <TextField label={translate('editor.theNewRecordIsValid')} type="date" required value={validFrom} onChange={setValidFrom} />
      <Button iconEnd="arrowRight" disabled={validFrom === ''} onClick={go}>
        {translate('editor.continueToNew')}
      </Button>
      <Button variant="quiet" onClick={onClose}>
        {translate('editor.cancelChangeNothing')}
      </Button>
    </EditorDialog>
  );
}
