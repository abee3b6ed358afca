import { StandIn } from './StandIn';

export interface ProcedureRunnerProps {
  id: string;
}

// Stand-in until the screen itself is built.
export function ProcedureRunner(props: ProcedureRunnerProps) {
  return <StandIn name="ProcedureRunner" inputs={{ ...props }} />;
}
