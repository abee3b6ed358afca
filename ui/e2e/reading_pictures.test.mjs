// A record's pictures in the real window against the real back end: a JPEG
// and a text file given to the hidden file chooser through WebDriver's file
// upload, the one-file refusal and the saved notice; the viewer takes the
// picture off again, and the history lists both changes.
import assert from 'node:assert/strict';
import { writeFile } from 'node:fs/promises';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { waitFor } from './support.mjs';
import { screenOf } from './screen.mjs';
import { checkpoint, guard, openVault, recordMeta, settle } from './screens.mjs';

let vault;
let app;
let ui;

const shot = (name) => checkpoint(app, name);

before(async () => {
  vault = await openVault({
    label: 'reading-pictures',
    records: [{ meta: recordMeta('note', 'documents', 'The garden shed'), body: 'Built in 2015.\n' }],
  });
  app = vault.app;
  ui = screenOf(app, { timeoutMs: 30_000 });
});
after(async () => app?.stop());

test('a JPEG and a text file through the chooser, the viewer takes it off, and the history lists both', async () => {
  const where = `/records/${vault.ids[0]}`;
  await ui.go(where);
  await ui.waitText('No pictures yet.');
  await shot('pictures-none');

  // A real JPEG, drawn and encoded by the engine itself.
  const jpeg = await app.execute(`
    const canvas = document.createElement('canvas');
    canvas.width = 40; canvas.height = 30;
    const g = canvas.getContext('2d');
    g.fillStyle = '#3a7'; g.fillRect(0, 0, 40, 30); g.fillStyle = '#fff'; g.fillRect(10, 8, 20, 14);
    const blob = await new Promise((resolve) => canvas.toBlob(resolve, 'image/jpeg', 0.9));
    return Array.from(new Uint8Array(await blob.arrayBuffer()));`);
  assert.deepEqual(jpeg.slice(0, 3), [0xff, 0xd8, 0xff]);
  const photo = path.join(vault.folders.root, 'shed.jpg');
  const notes = path.join(vault.folders.root, 'notes.txt');
  await writeFile(photo, Buffer.from(jpeg));
  await writeFile(notes, 'not a picture\n');

  // WebDriver's file upload into the hidden chooser: one path a line.
  const chooser = await app.session.findElement('input[type=file]');
  await app.session.call('POST', `/element/${chooser}/value`, { text: `${photo}\n${notes}` });
  await ui.waitText('Saved. The picture was added.');
  await ui.waitText('One file was not added: only JPEG and PNG pictures can be added.');
  await waitFor(() => app.execute(
    `const img = document.querySelector('[aria-label="Open picture 1 of 1 full size"] img, button[aria-label="Open picture 1 of 1 full size"] img');
     return !!img && img.complete && img.naturalWidth === 40;`,
  ), { timeoutMs: 20_000, what: 'the thumbnail to show the picture' });
  await shot('pictures-added');

  await ui.click('Open picture 1 of 1 full size');
  await waitFor(() => app.execute(`return !!document.querySelector('[role=dialog]');`), { what: 'the viewer' });
  await shot('pictures-viewer');
  await ui.click('Take off this record…');
  await ui.waitText('Take this picture off the record?');
  await shot('pictures-take-off-question');
  await ui.click('Yes, take it off');
  await ui.waitText('Saved. The picture was taken off this record.');
  await ui.waitText('No pictures yet.');
  await ui.waitText('A picture was added.');
  await ui.waitText('A picture was taken off.');
  await shot('pictures-taken-off');
});
