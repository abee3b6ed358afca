import { StandIn } from './StandIn';

// Stand-in until the screen itself is built.
export function TimelineScreen() {
  return <StandIn name="TimelineScreen" inputs={{}} />;
}
