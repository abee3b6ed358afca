import { defineConfig } from 'vite';
import react from '@vitejs/plugin-react';

// The build output goes where the caller's --outDir says (the CMake build
// folder); the embedded page table expects exactly these file names.
export default defineConfig({
  plugins: [react()],
  build: {
    // Inline data: URLs would be blocked by font-src 'self' and drop files
    // from the table, so every asset stays a file of its own.
    assetsInlineLimit: 0,
    emptyOutDir: true,
    // WebKitGTK knows modulepreload; the polyfill would only add code.
    modulePreload: { polyfill: false },
    reportCompressedSize: false,
    rolldownOptions: {
      output: {
        // Letters and digits only, so a hash never holds the '-' that
        // separates the parts of a font file's name.
        hashCharacters: 'base36',
        entryFileNames: 'assets/[name]-[hash:8].js',
        chunkFileNames: 'assets/[name]-[hash:8].js',
        assetFileNames: 'assets/[name]-[hash:8][extname]',
      },
    },
  },
});
