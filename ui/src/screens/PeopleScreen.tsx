import { StandIn } from './StandIn';

// Stand-in until the screen itself is built.
export function PeopleScreen() {
  return <StandIn name="PeopleScreen" inputs={{}} />;
}
