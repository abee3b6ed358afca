import '@testing-library/jest-dom/vitest';
import { cleanup, configure } from '@testing-library/react';
import { afterEach } from 'vitest';

afterEach(() => {
  cleanup();
});

// findBy… and waitFor give up after 1 s by default; on a machine loaded by a
// parallel build and test run a render can take longer than that.
configure({ asyncUtilTimeout: 10_000 });

// jsdom does not scroll; navigate() scrolls to the top after every change of path.
window.scrollTo = () => {};
