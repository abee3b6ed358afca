// Printing in the test build: the page's window.print() writes the PDF named
// by --print-to, with no dialog, and pdftotext finds the page's text in it.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { existsSync, statSync } from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';
import { setTimeout as sleep } from 'node:timers/promises';
import { freshFolders, startApp, waitFor } from './support.mjs';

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
    await waitFor(() => existsSync(pdf) && statSync(pdf).size > 0, { timeoutMs: 15_000, what: 'the PDF' });
    // Written once the size stops changing.
    let size = -1;
    while (statSync(pdf).size !== size) {
      size = statSync(pdf).size;
      await sleep(300);
    }
    const text = spawnSync('pdftotext', [pdf, '-'], { encoding: 'utf8' });
    assert.equal(text.status, 0, text.stderr);
    assert.match(text.stdout, /Printed by the end-to-end check 4711/);
  } finally {
    await app.stop();
  }
});
