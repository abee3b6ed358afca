import type { SessionView } from '../api/backend';
import { StandIn } from './StandIn';

export interface HowItOpensScreenProps {
  session: SessionView;
  onChange: () => void;
}

// Stand-in until the screen itself is built.
export function HowItOpensScreen(props: HowItOpensScreenProps) {
  return <StandIn name="HowItOpensScreen" inputs={{ ...props }} />;
}
