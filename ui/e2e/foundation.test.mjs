// The page's foundation in the real window: the boot (language, title, sign-in, background and
// the fonts under the page's policy), the wide and compact frames of an opened vault, the
// router's replacement of unknown paths, Lock now, and dark from the desktop theme.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { freshFolders, seedPasswordVault, startApp, waitFor } from './support.mjs';
import { guard, reload, setWidth, settle, visit } from './screens.mjs';

const background = 'return getComputedStyle(document.body).backgroundColor;';
const signInShown = `return !!document.querySelector('[data-sign-in-frame]');`;

// The trimmed texts of the elements matching `css` inside the frame.
const texts = (app, css) =>
  app.execute(`return [...document.querySelectorAll(arguments[0])].map((e) => e.textContent.replace(/\\s+/g, ' ').trim());`, [css]);

// Three windows at once: a fresh boot, an opened vault, and a dark start.
describe('the foundation', { concurrency: true }, () => {
  test('a fresh profile boots in English to the sign-in screen, with the fonts of the table', async () => {
    const app = await startApp({ folders: await freshFolders('boot') });
    try {
      await waitFor(() => app.execute(signInShown), { what: 'the sign-in screen' });
      assert.equal(await app.execute('return document.documentElement.lang;'), 'en');
      assert.equal(await app.session.title(), 'Quenmarrow');
      assert.equal(await app.execute(background), 'rgb(246, 243, 236)');
      const faces = await app.execute(`
        const faces = await document.fonts.load("16px 'Source Sans 3'");
        return faces.map((f) => [f.family.replace(/["']/g, ''), f.status]);`);
      assert.ok(faces.length > 0, 'no face of Source Sans 3 loaded');
      for (const [family, status] of faces) {
        assert.equal(family, 'Source Sans 3');
        assert.equal(status, 'loaded');
      }
      await settle(app);
      await guard(app, { label: 'sign-in' });
      await app.screenshot('boot');
    } finally {
      await app.stop();
    }
  });

  describe('an opened vault', { concurrency: false }, () => {
    let app;
    before(async () => {
      const folders = await freshFolders('opened');
      const password = await seedPasswordVault(folders);
      app = await startApp({ folders, env: { QUENMARROW_DATA: folders.vault } });
      const opened = await app.invoke('unlock_with_password', { password });
      assert.equal(opened.resolved, true, JSON.stringify(opened));
      await reload(app);
    });
    after(async () => app?.stop());

    test('at 1280 px the sidebar frame shows the navigation, New record and the lock status', async () => {
      await setWidth(app, 1280);
      await visit(app, '/');
      assert.equal(await app.execute(`return !!document.querySelector('[data-frame=sidebar]');`), true);
      assert.deepEqual(await texts(app, '[data-frame=sidebar] aside nav a'), [
        'Attention',
        'Search',
        'Procedures',
        'Timeline',
        'About me',
      ]);
      const shown = await app.execute(`return document.querySelector('[data-frame=sidebar]').innerText;`);
      for (const text of ['New record', 'Locks in 15 min', 'Lock now']) assert.ok(shown.includes(text), `no "${text}"`);
      await guard(app, { label: 'sidebar' });
      await app.screenshot('wide');
    });

    test('an unknown path is replaced with /', async () => {
      await visit(app, '/search');
      await visit(app, '/Settings');
      await waitFor(async () => (await app.execute('return location.pathname;')) === '/', { what: 'the path /' });
      // Replaced, not pushed: one step back is the screen before it.
      await app.execute('history.back();');
      await waitFor(async () => (await app.execute('return location.pathname;')) === '/search', { what: 'the path /search' });
    });

    test('at 800 px the compact frame shows its navigation, and a record has the back button', async () => {
      await setWidth(app, 800);
      await visit(app, '/');
      assert.equal(await app.execute(`return !!document.querySelector('[data-frame=compact]');`), true);
      assert.deepEqual(await texts(app, '[data-frame=compact] > nav a, [data-frame=compact] > nav button'), [
        'Attention',
        'Search',
        'Steps',
        'About me',
        'More',
      ]);
      assert.equal(await app.execute(`return !!document.querySelector('header button[aria-label="Go back"]');`), false);
      await app.screenshot('compact');
      await visit(app, '/records/X');
      assert.equal(await app.execute(`return !!document.querySelector('header button[aria-label="Go back"]');`), true);
      await app.screenshot('compact-record');
      await setWidth(app, 1280);
    });

    test('Lock now gives the sign-in screen and ends the session', async () => {
      await visit(app, '/');
      await app.execute(`[...document.querySelectorAll('button')].find((b) => b.textContent.trim() === 'Lock now').click();`);
      await waitFor(() => app.execute(signInShown), { what: 'the sign-in screen' });
      const session = await app.invoke('session');
      assert.equal(session.value.unlocked, false, JSON.stringify(session));
      await app.screenshot('locked');
    });
  });

  test('with GTK_THEME=Adwaita:dark the page is dark', async () => {
    const app = await startApp({ folders: await freshFolders('dark'), env: { GTK_THEME: 'Adwaita:dark' } });
    try {
      await waitFor(() => app.execute(signInShown), { what: 'the sign-in screen' });
      await waitFor(async () => (await app.execute(background)) === 'rgb(22, 20, 15)', { what: 'the dark background #16140F' });
      await app.screenshot('dark');
    } finally {
      await app.stop();
    }
  });
});
