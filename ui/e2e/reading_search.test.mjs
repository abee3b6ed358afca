// Searching in the real window against the real back end: a body word finds
// its record, the card opens it; a misspelt word finds no record with every
// word and offers close matches.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { waitFor } from './support.mjs';
import { screenOf } from './screen.mjs';
import { checkpoint, guard, openVault, recordMeta, settle } from './screens.mjs';

const records = [
  { meta: recordMeta('note', 'documents', 'The boiler'), body: 'The boiler is serviced by Harrowgate Heating every spring.\n' },
  { meta: recordMeta('document', 'documents', 'Passport'), body: 'In the top drawer of the desk.\n' },
];

let vault;
let app;
let ui;

const shot = (name) => checkpoint(app, name);

before(async () => {
  vault = await openVault({ label: 'reading-search', records });
  app = vault.app;
  ui = screenOf(app, { timeoutMs: 30_000 });
});
after(async () => app?.stop());

test('a body word finds its one record, and the card opens it', async () => {
  await ui.go('/search?q=Harrowgate');
  await ui.waitText('1 record match “Harrowgate”');
  await ui.waitText('Best match first · nothing is hidden');
  await shot('search-found');
  await ui.click('The boiler');
  await ui.waitPath(`/records/${vault.ids[0]}`);
  await ui.waitText('serviced by Harrowgate Heating');
  await shot('search-opened-record');
});

// Two misspelt words that no one record holds: the some-word
// matches and the close word found for the misspelt one.
test('a misspelt word finds no record with every word, and offers close matches', async () => {
  await ui.go('/search?q=Harowgate%20drawr');
  try {
    await ui.waitText('No record has every word of “Harowgate drawr”.');
  } catch (e) {
    await app.screenshot('search-close-matches-failed');
    throw new Error(`${e.message}\n${await ui.text()}`);
  }
  await settle(app);
  const text = await ui.text();
  assert.match(text, /Close matches for “(harowgate|drawr)”: (harrowgate|drawer)\./i);
  assert.match(text, /The boiler/);
  assert.match(text, /Passport/);
  await shot('search-close-matches');
});
