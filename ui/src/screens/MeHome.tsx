import { StandIn } from './StandIn';

// Stand-in until the screen itself is built.
export function MeHome() {
  return <StandIn name="MeHome" inputs={{}} />;
}
