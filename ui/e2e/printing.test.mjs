// Printing in the test build: the page's window.print() writes the PDF named
// by --print-to, with no dialog, and pdftotext finds the page's text in it.
import assert from 'node:assert/strict';
import path from 'node:path';
import { test } from 'node:test';
import { freshFolders, pdfText, startApp, waitPrinted } from './support.mjs';

test('window.print() writes the page as a PDF', async () => {
  const folders = await freshFolders('print');
  const pdf = path.join(folders.root, 'printed page.pdf');
  const app = await startApp({ folders, args: [`--print-to=${pdf}`] });
  try {
    await app.execute(`
      const p = document.createElement('p');
      p.textContent = 'Printed by the end-to-end check 4711';
      document.body.prepend(p);
      window.print();`);
    await waitPrinted(pdf, 15_000);
    assert.match(pdfText(pdf), /Printed by the end-to-end check 4711/);
  } finally {
    await app.stop();
  }
});
