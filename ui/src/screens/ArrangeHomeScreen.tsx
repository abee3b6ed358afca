import { StandIn } from './StandIn';

// Stand-in until the screen itself is built.
export function ArrangeHomeScreen() {
  return <StandIn name="ArrangeHomeScreen" inputs={{}} />;
}
