import { StandIn } from './StandIn';

export interface RecordEditorProps {
  mode: 'create' | 'edit' | 'supersede';
  id?: string;
  type?: string;
  section?: string;
}

// Stand-in until the screen itself is built.
export function RecordEditor(props: RecordEditorProps) {
  return <StandIn name="RecordEditor" inputs={{ ...props }} />;
}
