import '@testing-library/jest-dom/vitest';
import { cleanup } from '@testing-library/react';
import { afterEach } from 'vitest';

afterEach(() => {
  cleanup();
});

// jsdom does not scroll; navigate() scrolls to the top after every change of path.
window.scrollTo = () => {};
