// Boot, once per page load: session, language, <html lang>, the screens, then the render.
import type { ComponentType } from 'react';
import { backend } from './api/backend';
import { chooseWordTable, pickLanguage } from './words/words';

export async function boot(
  loadApp: () => Promise<ComponentType>,
  render: (root: HTMLElement, App: ComponentType) => void,
): Promise<void> {
  let saved: string | null = null;
  try {
    const session = await backend.session();
    saved = session?.language ?? null;
  } catch {
    // No saved language: the browser's languages decide.
  }
  const tag = pickLanguage(saved, navigator.languages ?? [navigator.language]);
  chooseWordTable(tag);
  document.documentElement.lang = tag;
  const App = await loadApp();
  const root = document.getElementById('root');
  if (root === null) throw new Error('The page has no root element.');
  render(root, App);
}
