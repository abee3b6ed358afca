// Lock and unlock in the real window against the real back end: a vault with
// a password opens on the locked page; a wrong password is refused with its
// message and the right one opens the shell; Lock now comes back to the
// locked page, and the PAPER code through "I forgot my password" opens the
// shell with its notice.
import assert from 'node:assert/strict';
import fs from 'node:fs/promises';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { freshFolders, seed, startApp, waitFor } from './support.mjs';
import { screenOf } from './screen.mjs';
import { checkpoint, guard, settle } from './screens.mjs';

const password = 'correct horse battery staple';
let app;
let ui;
let paper;

const shot = (name) => checkpoint(app, name);

before(async () => {
  const folders = await freshFolders('wayin-lock');
  const [made] = await seed(folders, [{ createVault: folders.vault }]);
  assert.ok(made.ok, JSON.stringify(made));
  paper = made.ok.paper;
  const answers = await seed(folders, [
    { call: 'unlock', args: { code: made.ok.daily } },
    { call: 'set_password', args: { password, newDaily: false } },
    { call: 'save_settings', args: { chosen: { level: 'standard', name: 'Mara' } } },
  ]);
  for (const answer of answers) assert.ok('ok' in answer, JSON.stringify(answer));
  // The data folder as the profile names it (not the QUENMARROW_DATA override,
  // under which a PAPER code sign-in is not told apart).
  await fs.writeFile(path.join(folders.profile, 'settings.json'), JSON.stringify({ dataFolder: folders.vault }));
  app = await startApp({ folders });
  app.language = 'en';
  ui = screenOf(app, { timeoutMs: 30_000 });
});
after(async () => app?.stop());

test('a wrong password is refused, the right one opens the shell', async () => {
  await ui.waitText('Quenmarrow is locked');
  await shot('locked');
  await ui.typeKeys('Password', 'not the password');
  await ui.click('Unlock');
  await ui.waitText('That password is not right. You can try again.');
  await shot('wrong-password');
  await ui.typeKeys('Password', password);
  await ui.click('Unlock');
  await ui.waitText('Lock now');
  await shot('opened');
});

test('Lock now, then the PAPER code through I forgot my password', async () => {
  await ui.click('Lock now');
  await ui.waitText('Quenmarrow is locked');
  assert.equal((await app.invoke('session')).value?.unlocked, false);
  await shot('locked-again');
  await ui.click('I forgot my password');
  await ui.waitText('The code on your paper kit');
  await shot('forgot-panel');
  await ui.typeKeys('The code on your paper kit', paper);
  // The panel's own Unlock is the last one on the page.
  await ui.click('Unlock', { within: '#forgot-panel' });
  await ui.waitText('You came in with your PAPER code');
  await waitFor(async () => (await app.invoke('session')).value?.unlocked === true, { what: 'the open session' });
  await shot('came-in-with-paper');
});
