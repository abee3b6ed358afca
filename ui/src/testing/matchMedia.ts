// A matchMedia double for jsdom: a dark flag for the colour-scheme query and a live width for
// min-width/max-width queries; changing either fires the change listeners of matching queries.
type Listener = (event: { matches: boolean }) => void;

interface FakeQuery {
  media: string;
  listeners: Set<Listener>;
  last: boolean;
}

const queries: FakeQuery[] = [];
let dark = false;

function evaluate(media: string): boolean {
  if (media.includes('prefers-color-scheme: dark')) return dark;
  if (media.includes('prefers-reduced-motion')) return false;
  const width = window.innerWidth;
  let ok = true;
  for (const m of media.matchAll(/\((min|max)-width:\s*([\d.]+)px\)/g)) {
    const n = Number(m[2]);
    ok = ok && (m[1] === 'min' ? width >= n : width <= n);
  }
  return ok;
}

function notify(): void {
  for (const q of queries) {
    const now = evaluate(q.media);
    if (now !== q.last) {
      q.last = now;
      for (const l of [...q.listeners]) l({ matches: now });
    }
  }
}

export function installMatchMedia(options: { dark?: boolean; width?: number } = {}): void {
  dark = options.dark ?? false;
  queries.length = 0;
  setWidth(options.width ?? 1280, false);
  window.matchMedia = ((media: string) => {
    const q: FakeQuery = { media, listeners: new Set(), last: evaluate(media) };
    queries.push(q);
    const mql = {
      media,
      get matches() {
        return evaluate(media);
      },
      onchange: null,
      addEventListener: (_type: string, l: Listener) => q.listeners.add(l),
      removeEventListener: (_type: string, l: Listener) => q.listeners.delete(l),
      addListener: (l: Listener) => q.listeners.add(l),
      removeListener: (l: Listener) => q.listeners.delete(l),
      dispatchEvent: () => true,
    };
    return mql as unknown as MediaQueryList;
  }) as typeof window.matchMedia;
}

export function setSystemDark(value: boolean): void {
  dark = value;
  notify();
}

export function setWidth(width: number, fire = true): void {
  Object.defineProperty(window, 'innerWidth', { configurable: true, writable: true, value: width });
  if (fire) {
    window.dispatchEvent(new Event('resize'));
    notify();
  }
}
