import { StandIn } from './StandIn';

// Stand-in until the screen itself is built.
export function HomeScreen() {
  return <StandIn name="HomeScreen" inputs={{}} />;
}
