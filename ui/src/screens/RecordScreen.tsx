import { StandIn } from './StandIn';

export interface RecordScreenProps {
  id: string;
  version?: string;
  asOf?: string;
}

// Stand-in until the screen itself is built.
export function RecordScreen(props: RecordScreenProps) {
  return <StandIn name="RecordScreen" inputs={{ ...props }} />;
}
