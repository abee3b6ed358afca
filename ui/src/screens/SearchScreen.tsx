import { StandIn } from './StandIn';

// Stand-in until the screen itself is built.
export function SearchScreen() {
  return <StandIn name="SearchScreen" inputs={{}} />;
}
