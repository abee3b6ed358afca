import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

vi.mock('./host/host', () => ({ hostInvoke: vi.fn(), hostListen: vi.fn() }));
import { hostInvoke } from './host/host';
import { boot } from './boot';
import { currentLanguage, useTablesForTest } from './words/words';

const tables = {
  en: { 'language.name': 'English' },
  es: { 'language.name': 'Español' },
  'sr-Cyrl': { 'language.name': 'Српски' },
};

beforeEach(() => {
  useTablesForTest(tables);
  document.body.innerHTML = '<div id="root"></div>';
  document.documentElement.lang = 'en';
});
afterEach(() => {
  useTablesForTest(null);
  vi.restoreAllMocks();
});

describe('boot', () => {
  it.each([
    ['the saved tag', async () => ({ language: 'es' }), ['sr-RS'], 'es'],
    ['the browser when none is saved', async () => ({ language: null }), ['sr-Latn-RS'], 'sr-Latn'],
    ['the browser when the saved tag has no table', async () => ({ language: 'de' }), ['sr'], 'sr-Cyrl'],
    ['the browser when session fails', async () => Promise.reject('no'), ['es-MX'], 'es'],
  ])('takes %s, then sets <html lang>, then loads and renders the screens', async (_name, answer, browser, tag) => {
    vi.mocked(hostInvoke).mockImplementation(answer as () => Promise<unknown>);
    vi.spyOn(navigator, 'languages', 'get').mockReturnValue(browser);
    const order: string[] = [];
    const App = () => null;
    await boot(
      async () => {
        order.push(`load ${currentLanguage()} ${document.documentElement.lang}`);
        return App;
      },
      (root, app) => {
        order.push(`render ${root.id} ${app === App}`);
      },
    );
    expect(vi.mocked(hostInvoke).mock.calls[0]![0]).toBe('session');
    expect(order).toEqual([`load ${tag} ${tag}`, 'render root true']);
  });
});
