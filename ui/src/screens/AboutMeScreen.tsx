import { StandIn } from './StandIn';

// Stand-in until the screen itself is built.
export function AboutMeScreen() {
  return <StandIn name="AboutMeScreen" inputs={{}} />;
}
