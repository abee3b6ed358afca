// The Home screen at Standard and Simple: loads the attention lists, the records and the layout.
import { useEffect, useState } from 'react';
import Alert from '@mui/material/Alert';
import { backend, type HomeLayout } from '../api/backend';
import { Loading } from '../components/notices';
import { useLevel } from '../theme/theme';
import { translate } from '../words/words';
import { AttentionHome } from './home/AttentionHome';
import type { Attention, RecordItem } from './home/derive';
import { SimpleHome } from './home/SimpleHome';

type Loaded =
  | { kind: 'loading' }
  | { kind: 'failed' }
  | { kind: 'ready'; attention: Attention; records: RecordItem[]; layout: HomeLayout | null };

export function HomeScreen() {
  const level = useLevel();
  const [state, setState] = useState<Loaded>({ kind: 'loading' });
  useEffect(() => {
    let live = true;
    Promise.allSettled([backend.attention(), backend.records(), backend.session()]).then(([attention, records, session]) => {
      if (!live) return;
      if (attention.status === 'rejected') {
        setState({ kind: 'failed' });
        return;
      }
      setState({
        kind: 'ready',
        attention: attention.value as Attention,
        records: records.status === 'fulfilled' && Array.isArray(records.value) ? (records.value as RecordItem[]) : [],
        layout: session.status === 'fulfilled' ? (session.value.homeLayout ?? null) : null,
      });
    });
    return () => {
      live = false;
    };
  }, []);
  if (state.kind === 'loading') return <Loading />;
  if (state.kind === 'failed') return <Alert severity="error">{translate('procedures.theListCouldNotBe')}</Alert>;
  if (level === 'simple') return <SimpleHome attention={state.attention} records={state.records} />;
  return <AttentionHome attention={state.attention} records={state.records} layout={state.layout} />;
}
