import { StandIn } from './StandIn';

export interface SetupWizardProps {
  onOpened: () => void;
}

// Stand-in until the wizard itself is built.
export function SetupWizard(props: SetupWizardProps) {
  return <StandIn name="SetupWizard" inputs={{ ...props }} />;
}
