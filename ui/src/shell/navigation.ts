// In-page navigation: the path lives in the window's history and every reader re-reads it on popstate.
import { useEffect, useState, type MouseEvent } from 'react';

/** Pushes (or replaces) a path, tells every location reader, and scrolls to the top. */
export function navigate(path: string, replace = false): void {
  if (replace) window.history.replaceState(null, '', path);
  else window.history.pushState(null, '', path);
  window.dispatchEvent(new PopStateEvent('popstate', { state: null }));
  window.scrollTo(0, 0);
}

export interface Location {
  path: string;
  query: URLSearchParams;
}

function readLocation(): Location {
  return { path: window.location.pathname, query: new URLSearchParams(window.location.search) };
}

/** The current path and query, re-read on every popstate. */
export function useLocation(): Location {
  const [location, setLocation] = useState(readLocation);
  useEffect(() => {
    const reread = () => setLocation(readLocation());
    window.addEventListener('popstate', reread);
    reread();
    return () => window.removeEventListener('popstate', reread);
  }, []);
  return location;
}

/** Matches a pattern such as /records/:id against a path; the captured names, or null. */
export function matchPath(pattern: string, path: string): Record<string, string> | null {
  const want = pattern.split('/').filter(Boolean);
  const have = path.split('/').filter(Boolean);
  if (want.length !== have.length) return null;
  const captured: Record<string, string> = {};
  for (let i = 0; i < want.length; i++) {
    const w = want[i]!;
    const h = have[i]!;
    if (w.startsWith(':')) {
      try {
        captured[w.slice(1)] = decodeURIComponent(h);
      } catch {
        return null;
      }
    } else if (w !== h) {
      return null;
    }
  }
  return captured;
}

/** Whether a click is a plain click of the main button with no modifier key. */
export function isPlainClick(event: MouseEvent | globalThis.MouseEvent): boolean {
  return event.button === 0 && !event.metaKey && !event.ctrlKey && !event.shiftKey && !event.altKey;
}

/** A plain click becomes page navigation; any other click is left to the web view. */
export function followLink(event: MouseEvent | globalThis.MouseEvent, path: string): void {
  if (!isPlainClick(event)) return;
  event.preventDefault();
  navigate(path);
}

/** One step back in the history, or Home when the history holds only this page. */
export function goBack(): void {
  if (window.history.length > 1) window.history.back();
  else navigate('/');
}
