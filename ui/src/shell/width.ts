// Live window widths: the frame switches at once when the window is resized.
import { useSyncExternalStore } from 'react';

export const WIDE = 900;
export const HEADER_SEARCH = 1200;
export const ROOMY = 600;

/** Whether the window is at least this many CSS pixels wide, followed live. */
export function useWidthAtLeast(pixels: number): boolean {
  const query = `(min-width: ${pixels}px)`;
  return useSyncExternalStore(
    (notify) => {
      const list = window.matchMedia?.(query);
      list?.addEventListener('change', notify);
      window.addEventListener('resize', notify);
      return () => {
        list?.removeEventListener('change', notify);
        window.removeEventListener('resize', notify);
      };
    },
    () => window.matchMedia?.(query).matches ?? window.innerWidth >= pixels,
  );
}
