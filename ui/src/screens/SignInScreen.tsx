import type { SessionView } from '../api/backend';
import { StandIn } from './StandIn';

export interface SignInScreenProps {
  session: SessionView;
  onOpened: () => void;
}

// Stand-in until the screen itself is built.
export function SignInScreen(props: SignInScreenProps) {
  return <StandIn name="SignInScreen" inputs={{ ...props }} />;
}
