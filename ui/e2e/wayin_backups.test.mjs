// The backups screen in the real window against the real back end: no
// tested backup at first; a backup made and tested in a folder outside the
// data folder, with its outcome, its place card and the lead; a test again
// with the PAPER code, which empties the field; backup.json in the dated set.
import assert from 'node:assert/strict';
import { existsSync, readdirSync } from 'node:fs';
import fs from 'node:fs/promises';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { freshFolders, seed, startApp, waitFor } from './support.mjs';
import { screenOf } from './screen.mjs';
import { checkpoint, englishText, guard, reload, settle } from './screens.mjs';

let app;
let ui;
let folders;
let paper;
let place;

const shot = (name) => checkpoint(app, name);

before(async () => {
  folders = await freshFolders('wayin-backups');
  const [made] = await seed(folders, [{ createVault: folders.vault }]);
  assert.ok(made.ok, JSON.stringify(made));
  paper = made.ok.paper;
  const answers = await seed(folders, [
    { call: 'unlock', args: { code: made.ok.daily } },
    { call: 'save_settings', args: { chosen: { level: 'standard', name: 'Mara' } } },
  ]);
  for (const answer of answers) assert.ok('ok' in answer, JSON.stringify(answer));
  place = path.join(folders.root, 'usb drive');
  await fs.mkdir(place);
  app = await startApp({ folders, env: { QUENMARROW_DATA: folders.vault } });
  app.language = 'en';
  const opened = await app.invoke('unlock', { code: made.ok.daily });
  assert.equal(opened.resolved, true, JSON.stringify(opened));
  await reload(app);
  ui = screenOf(app, { timeoutMs: 60_000 });
});
after(async () => app?.stop());

test('no tested backup, then one made and tested in a folder outside the data folder', async () => {
  await ui.go('/backups');
  await ui.waitText(englishText('backups.youHaveNoTestedBackup'));
  await shot('none-yet');
  await ui.typeKeys(englishText('backups.whereToPutIt'), place);
  await ui.click(englishText('backups.makeABackupAndTest'));
  await ui.waitText('Saved and tested. The backup ');
  await ui.waitText('Passed its test on ');
  await ui.waitText(englishText('backups.youHaveOneTestedBackup'));
  await shot('made-and-tested');
  assert.ok((await ui.text()).includes(place), 'the place card names the folder');
});

test('Test again with the PAPER code shows the outcome and empties the field', async () => {
  const label = englishText('backups.theCodeOnYourPaper');
  await ui.typeKeys(label, paper);
  assert.equal(await ui.value(label), paper);
  await ui.click(englishText('backups.testAgain'));
  // The field is emptied only once the test has given its outcome.
  await waitFor(async () => (await ui.value(label)) === '', { timeoutMs: 60_000, what: 'the code field emptied' });
  await ui.waitText('Saved and tested. The backup ');
  await shot('tested-with-paper');

  // The dated set holds its record of the backup.
  const sets = readdirSync(place, { withFileTypes: true }).filter((e) => e.isDirectory());
  assert.ok(sets.length >= 1, `a dated set in ${place}`);
  const found = [];
  const walk = (dir) => {
    for (const e of readdirSync(dir, { withFileTypes: true })) {
      const full = path.join(dir, e.name);
      if (e.isDirectory()) walk(full);
      else if (e.name === 'backup.json') found.push(full);
    }
  };
  walk(place);
  assert.equal(found.length, 1, `one backup.json under ${place}: ${found}`);
  assert.match(path.basename(path.dirname(found[0])), /\d{4}-\d{2}-\d{2}/);
  assert.ok(existsSync(found[0]));
});
