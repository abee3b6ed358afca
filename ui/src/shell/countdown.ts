// The page's own idle countdown from its last successful command.
import { useEffect, useState } from 'react';
import { lastActivity } from '../api/backend';
import { SIGNED_OUT_EVENT } from '../api/errors';

export const COUNTDOWN_TICK_MS = 5000;

function remainingSeconds(seconds: number): number {
  return Math.max(0, seconds - Math.floor((Date.now() - lastActivity) / 1000));
}

/** Minutes left (never shown as 0), or undefined without a timeout; at zero the page signs out. */
export function useIdleCountdown(timeoutSeconds: number | undefined): number | undefined {
  const [remaining, setRemaining] = useState(() =>
    timeoutSeconds === undefined ? undefined : remainingSeconds(timeoutSeconds),
  );
  useEffect(() => {
    if (timeoutSeconds === undefined) {
      setRemaining(undefined);
      return undefined;
    }
    let signedOut = false;
    const check = () => {
      const left = remainingSeconds(timeoutSeconds);
      setRemaining(left);
      if (left === 0 && !signedOut) {
        signedOut = true;
        window.dispatchEvent(new Event(SIGNED_OUT_EVENT));
      }
    };
    check();
    const timer = window.setInterval(check, COUNTDOWN_TICK_MS);
    return () => window.clearInterval(timer);
  }, [timeoutSeconds]);
  if (remaining === undefined || timeoutSeconds === undefined) return undefined;
  return Math.max(1, Math.ceil(remaining / 60));
}
