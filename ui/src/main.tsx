// Entry module: the font faces (the only CSS of the page), then the screens,
// loaded through one dynamic import so the bundler makes exactly two chunks.
import '@fontsource/source-sans-3/400.css';
import '@fontsource/source-sans-3/400-italic.css';
import '@fontsource/source-sans-3/500.css';
import '@fontsource/source-sans-3/600.css';
import '@fontsource/source-sans-3/700.css';
import '@fontsource/source-serif-4/400.css';
import '@fontsource/source-serif-4/600.css';
import '@fontsource/source-code-pro/400.css';
import { createElement } from 'react';
import { createRoot } from 'react-dom/client';

async function boot(): Promise<void> {
  const root = document.getElementById('root');
  if (root === null) throw new Error('The page has no root element.');
  const { App } = await import('./App');
  createRoot(root).render(createElement(App));
}

void boot();
