import { StandIn } from './StandIn';

export interface BackupsScreenProps {
  onChange: () => void;
}

// Stand-in until the screen itself is built.
export function BackupsScreen(props: BackupsScreenProps) {
  return <StandIn name="BackupsScreen" inputs={{ ...props }} />;
}
