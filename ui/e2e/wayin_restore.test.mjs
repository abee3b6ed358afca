// Restore and start over in the real window against the real back end: the
// profile's data folder is moved away, so the page says it is not here and
// names it in bold; a backup is found and restored into a new folder, whose
// locked page opens with its password; with that folder moved away too,
// Start again leads to the set-up wizard.
import assert from 'node:assert/strict';
import fs from 'node:fs/promises';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { freshFolders, seed, startApp, waitFor } from './support.mjs';
import { call, screenOf } from './screen.mjs';
import { checkpoint, englishText, guard, reload, settle } from './screens.mjs';

const password = 'correct horse battery staple';
let app;
let ui;
let folders;
let place;
let target;

const shot = (name) => checkpoint(app, name);

async function boldTexts() {
  return app.execute(`return [...document.querySelectorAll('b, strong')].map((e) => e.textContent);`);
}

before(async () => {
  folders = await freshFolders('wayin-restore');
  place = path.join(folders.root, 'backup drive');
  target = path.join(folders.root, 'restored');
  await fs.mkdir(place);
  const [made] = await seed(folders, [{ createVault: folders.vault }]);
  assert.ok(made.ok, JSON.stringify(made));
  const answers = await seed(folders, [
    { call: 'unlock', args: { code: made.ok.daily } },
    { call: 'set_password', args: { password, newDaily: false } },
    { call: 'make_backup', args: { folder: place } },
  ]);
  for (const answer of answers) assert.ok('ok' in answer, JSON.stringify(answer));
  // The data folder as the profile names it, so that moving it away is what the page finds.
  await fs.writeFile(path.join(folders.profile, 'settings.json'), JSON.stringify({ dataFolder: folders.vault }));
  app = await startApp({ folders });
  app.language = 'en';
  ui = screenOf(app, { timeoutMs: 60_000 });
});
after(async () => app?.stop());

test('the data folder moved away, then restored from a backup into a new folder', async () => {
  await ui.waitText('Quenmarrow is locked');
  await fs.rename(folders.vault, folders.vault + '-moved');
  await reload(app);
  await ui.waitText(englishText('locked.folder.missingTitle'));
  assert.ok((await boldTexts()).includes(folders.vault), 'the folder is named in bold');
  await shot('missing');

  await ui.click(englishText('common.restoreFromBackup'));
  await ui.typeKeys(englishText('backups.restore.from'), place);
  await ui.click(englishText('backups.restore.look'));
  await ui.waitText(englishText('backups.restore.which'));
  // The first backup found is chosen without a click.
  assert.equal(await app.execute(`return document.querySelectorAll('input[type=radio]:checked').length;`), 1);
  await ui.typeKeys(englishText('backups.restore.target'), target);
  await shot('restore-form');
  await ui.click(englishText('backups.restore.restore'));

  await ui.waitText('Quenmarrow is locked');
  await waitFor(async () => (await call(app, 'session')).dataFolder === target, { what: 'the restored folder in use' });
  await shot('restored-locked');
  await ui.typeKeys('Password', password);
  await ui.click('Unlock');
  await ui.waitText('Lock now');
  await shot('restored-open');
});

test('the folder moved away again: Start again leads to the wizard', async () => {
  await ui.click('Lock now');
  await ui.waitText('Quenmarrow is locked');
  await fs.rename(target, target + '-moved');
  await reload(app);
  await ui.waitText(englishText('locked.folder.missingTitle'));
  assert.ok((await boldTexts()).includes(target), 'the restored folder is named in bold');
  await ui.click(englishText('locked.startOver.button'));
  await ui.waitText(englishText('locked.startOver.yes'));
  await shot('start-over-confirm');
  await ui.click(englishText('locked.startOver.yes'));
  await ui.waitText(englishText('setup.start.title'));
  await shot('wizard-after-start-over');
  assert.equal((await call(app, 'session')).opening, 'firstRun');
});
