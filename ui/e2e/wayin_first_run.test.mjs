// The first run in the real window against the real back end, with no data
// folder given (no QUENMARROW_DATA): Welcome, a folder typed into the
// wizard's folder box, a password (refused at 11 characters and while the two
// differ), the paper kit written by hand, a check with one group altered
// (refused, the text kept), then the right code: the shell opens and no group
// of the code is left in the page. On disk: the data folder's files and the
// profile naming it.
import assert from 'node:assert/strict';
import { existsSync, readFileSync } from 'node:fs';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { freshFolders, startApp, waitFor } from './support.mjs';
import { screenOf } from './screen.mjs';
import { checkpoint, englishText, guard, paperCodeGroups, settle } from './screens.mjs';

const password = 'a long enough password';
let app;
let ui;
let folders;

const shot = (name) => checkpoint(app, name);

// One character of a group changed to another of the code's own alphabet.
function alter(group) {
  const at = group.length - 1;
  return group.slice(0, at) + (group[at] === 'q' || group[at] === 'Q' ? 'p' : 'q');
}

before(async () => {
  folders = await freshFolders('wayin-first-run');
  app = await startApp({ folders });
  app.language = 'en';
  ui = screenOf(app, { timeoutMs: 60_000 });
});
after(async () => app?.stop());

test('first run with written proof', async () => {
  await ui.waitText(englishText('setup.start.title'));
  await shot('welcome');
  await ui.click(englishText('setup.start.setUp'));

  const folderLabel = englishText('setup.folder.folder');
  await ui.waitText(englishText('setup.folder.title'));
  await shot('folder');
  await ui.typeKeys(folderLabel, folders.vault);
  assert.equal(await ui.value(folderLabel), folders.vault);
  await ui.click('Continue');

  await ui.waitText(englishText('setup.opens.title'));
  await ui.click(englishText('setup.opens.password'));
  await ui.typeKeys('Password', 'elevenchars');
  await ui.typeKeys(englishText('setup.opens.again'), 'elevenchars');
  await settle(app);
  assert.equal(await ui.isDisabled('Continue'), true, 'Continue at 11 characters');
  await ui.typeKeys('Password', password);
  await ui.typeKeys(englishText('setup.opens.again'), password + 'x');
  await ui.waitText(englishText('setup.opens.notTheSame'));
  assert.equal(await ui.isDisabled('Continue'), true, 'Continue while the two differ');
  await shot('opens-not-the-same');
  await ui.typeKeys(englishText('setup.opens.again'), password);
  await waitFor(async () => (await ui.isDisabled('Continue')) === false, { what: 'Continue enabled' });
  await shot('opens-password');
  await ui.click('Continue');

  await ui.waitText(englishText('setup.paper.title'), 120_000);
  const groups = await paperCodeGroups(app);
  assert.ok(groups.length > 3, `the code in groups: ${groups.length}`);
  await shot('paper-kit');
  await ui.click(englishText('setup.paper.write'));
  await ui.waitText(englishText('setup.write.title'));
  await shot('write');
  await ui.click(englishText('setup.write.done'));

  const field = englishText('setup.check.writtenField');
  await ui.waitText(englishText('setup.check.writtenTitle'));
  await shot('check');
  const wrongAt = 3;
  const wrong = groups.map((g, i) => (i === wrongAt ? alter(g) : g)).join(' ');
  await ui.typeKeys(field, wrong);
  await ui.click(englishText('setup.check.finish'));
  await ui.waitText(' is not the same as the code. Nothing was made yet.');
  const shown = (await ui.text()).match(/Group (\d+) is not the same as the code/);
  assert.ok(shown, 'the group number is named');
  // Positions count from the start of the code as shown on the write step.
  assert.equal(Number(shown[1]), wrongAt + 1, `the altered group is ${wrongAt + 1}, the page says ${shown[1]}`);
  assert.equal(await ui.value(field), wrong, 'the typed text is kept');
  assert.ok((await ui.text()).includes(englishText('setup.check.writtenTitle')), 'the check step stays');
  await shot('check-refused');

  await ui.typeKeys(field, groups.join(' '));
  await ui.click(englishText('setup.check.finish'));
  await ui.waitText('Lock now', 120_000);
  await shot('shell');
  const html = await app.execute('return document.documentElement.outerHTML;');
  const left = groups.slice(1).filter((g) => html.includes(g));
  assert.deepEqual(left, [], 'no group of the code is left in the DOM');

  for (const file of ['vault.tar.age', 'unlock.age', 'READ-ME-FIRST.txt']) {
    assert.ok(existsSync(path.join(folders.vault, file)), `${file} in the data folder`);
  }
  const settings = JSON.parse(readFileSync(path.join(folders.profile, 'settings.json'), 'utf8'));
  assert.equal(settings.dataFolder, folders.vault);
});
