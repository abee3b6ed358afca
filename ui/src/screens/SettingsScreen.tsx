import { StandIn } from './StandIn';

// Stand-in until the screen itself is built.
export function SettingsScreen() {
  return <StandIn name="SettingsScreen" inputs={{}} />;
}
