import { defineConfig } from 'vitest/config';
import react from '@vitejs/plugin-react';

export default defineConfig({
  plugins: [react()],
  test: {
    environment: 'jsdom',
    setupFiles: ['./src/test-setup.ts'],
    include: ['src/**/*.test.{ts,tsx}'],
    // A loaded machine (parallel ctest) can take seconds to render a screen
    // under jsdom; the default 5 s limit then fails tests that are not slow.
    testTimeout: 30_000,
  },
});
