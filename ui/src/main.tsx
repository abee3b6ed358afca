// Entry module: the font faces (the only CSS of the page), the words and the command client;
// the language is fixed before the screens are loaded through the one dynamic import.
import '@fontsource/source-sans-3/400.css';
import '@fontsource/source-sans-3/400-italic.css';
import '@fontsource/source-sans-3/500.css';
import '@fontsource/source-sans-3/600.css';
import '@fontsource/source-sans-3/700.css';
import '@fontsource/source-serif-4/400.css';
import '@fontsource/source-serif-4/600.css';
import '@fontsource/source-code-pro/400.css';
import { StrictMode, createElement } from 'react';
import { createRoot } from 'react-dom/client';
import { boot } from './boot';

void boot(async () => (await import('./App')).App, (root, App) =>
  createRoot(root).render(createElement(StrictMode, null, createElement(App))),
);
