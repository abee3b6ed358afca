import { StandIn } from './StandIn';

// Stand-in until the screen itself is built.
export function PapersScreen() {
  return <StandIn name="PapersScreen" inputs={{}} />;
}
