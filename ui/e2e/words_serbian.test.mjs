// Serbian in the real window: a wrong password in sr-Cyrl shows the Serbian message; Settings →
// Language → the Latin entry reloads the page in Latin script; writing START HERE in that
// language makes the data folder's READ-ME-FIRST.txt start with the Latin Serbian heading.
import assert from 'node:assert/strict';
import { readFile } from 'node:fs/promises';
import path from 'node:path';
import { test } from 'node:test';
import { freshFolders, seed, seedPasswordVault, startApp, waitFor } from './support.mjs';
import { guard, pageText, reload, settle, visit, wordTables } from './screens.mjs';
import { screenOf } from './screen.mjs';

test('Serbian: wrong password, the Latin entry, and START HERE in Latin', async () => {
  const folders = await freshFolders('words-serbian');
  const password = await seedPasswordVault(folders);
  const [chosen] = await seed(folders, [{ call: 'set_language', args: { language: 'sr-Cyrl' } }]);
  assert.ok('ok' in chosen, JSON.stringify(chosen));
  const app = await startApp({ folders, env: { QUENMARROW_DATA: folders.vault } });
  app.language = 'sr-Cyrl';
  const ui = screenOf(app);
  try {
    await waitFor(() => app.execute(`return !!document.querySelector('#password');`), { what: 'the password form' });
    await settle(app);
    await guard(app, { label: 'sign-in sr-Cyrl' });
    await app.screenshot('sign-in-sr-Cyrl');

    await ui.fill(pageText(app, 'common.password'), 'not the password at all');
    await ui.click(pageText(app, 'locked.unlock'));
    const wrong = pageText(app, 'messages.wrongPassword');
    await ui.waitText(wrong);
    assert.notEqual(wrong, pageText({ language: 'en' }, 'messages.wrongPassword'));
    await settle(app);
    await guard(app, { label: 'wrong password sr-Cyrl' });
    await app.screenshot('wrong-password-sr-Cyrl');

    const opened = await app.invoke('unlock_with_password', { password });
    assert.equal(opened.resolved, true, JSON.stringify(opened));
    await reload(app);
    await visit(app, '/settings');
    await guard(app, { label: 'settings sr-Cyrl' });
    await app.screenshot('settings-sr-Cyrl');

    // The language list names the Latin entry in its own words.
    const latinName = wordTables().get('sr-Latn')['language.name'];
    assert.equal(latinName, 'Srpski');
    const value = await app.execute(
      `const option = [...document.querySelectorAll('option')].find((o) => o.textContent.trim() === arguments[0]);
       return option ? option.value : null;`,
      [latinName],
    );
    assert.equal(value, 'sr-Latn');
    await ui.fill(pageText(app, 'language.choose'), value);
    await waitFor(async () => (await app.execute('return document.documentElement.lang;')) === 'sr-Latn', {
      timeoutMs: 20_000,
      what: '<html lang="sr-Latn"> after the reload',
    });
    app.language = 'sr-Latn';
    await waitFor(() => app.execute(`return !!document.querySelector('[data-frame]');`), { timeoutMs: 20_000, what: 'the frame' });
    await visit(app, '/settings');
    await ui.waitText(pageText(app, 'settings.readMeTitle'));
    await guard(app, { label: 'settings sr-Latn' });
    const cyrillic = await app.execute(`return /\\p{Script=Cyrillic}/u.test(document.querySelector('main').innerText);`);
    assert.equal(cyrillic, false, 'Cyrillic in the Latin settings screen');
    await app.screenshot('settings-sr-Latn');

    // Write START HERE in this language: the button names the language after its fixed start.
    const [before] = pageText(app, 'settings.writeReadMeIn').split('{language}');
    await ui.click(before.trim());
    await ui.waitText(pageText(app, 'settings.readMeWritten'));
    await settle(app);
    await guard(app, { label: 'READ-ME written sr-Latn' });
    await app.screenshot('read-me-written-sr-Latn');
    const readMe = await readFile(path.join(folders.vault, 'READ-ME-FIRST.txt'), 'utf8');
    assert.ok(readMe.startsWith('POČNITE OVDE'), readMe.slice(0, 200));
  } finally {
    await app.stop();
  }
});
