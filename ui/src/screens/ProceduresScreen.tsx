import { StandIn } from './StandIn';

// Stand-in until the screen itself is built.
export function ProceduresScreen() {
  return <StandIn name="ProceduresScreen" inputs={{}} />;
}
