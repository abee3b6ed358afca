// The body of an about-me sources-of-distress record: what upsets, and the What helps paragraph.
import { TextField } from '../../components/fields';
import { joinWhatHelps, splitWhatHelps } from '../../records/sections';
import { translate } from '../../words/words';
import { rowsFor } from './ItemBox';
import { useTextItems } from './useTextItems';

interface Parts {
  text: string;
  helps: string;
}
const write = ({ text, helps }: Parts) => joinWhatHelps(text, helps);

export function WhatHelpsEditor({ text, onChange }: { text: string; onChange: (text: string) => void }) {
  const [parts, setParts] = useTextItems(text, splitWhatHelps, write, onChange);
  return (
    <div style={{ display: 'flex', flexDirection: 'column', gap: 20 }}>
      <TextField
        label={translate('editor.whatUpsetsYou')}
        multiline
        rows={rowsFor(parts.text, 4, 14)}
        value={parts.text}
        onChange={(next) => setParts({ ...parts, text: next })}
      />
      <TextField
        label={translate('aboutMe.whatHelps')}
        help={translate('editor.shownInItsOwnGreen')}
        multiline
        rows={rowsFor(parts.helps, 3, 8)}
        value={parts.helps}
        onChange={(next) => setParts({ ...parts, helps: next })}
      />
    </div>
  );
}
