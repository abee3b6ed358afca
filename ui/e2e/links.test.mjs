// Links in the real window: web, mail and telephone addresses go to the
// desktop's default handler (here a logger) with their exact text, the page
// stays where it is, no second window opens, and other addresses go nowhere.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { setTimeout as sleep } from 'node:timers/promises';
import { fakeHandler, freshFolders, startApp, waitBooted, waitFor } from './support.mjs';

let app;
let handler;
before(async () => {
  const folders = await freshFolders('links');
  handler = await fakeHandler(folders);
  app = await startApp({ folders });
});
after(async () => app?.stop());

async function expectLogged(count, what) {
  await waitFor(() => handler.lines().length >= count, { timeoutMs: 10_000, what });
}

async function stillHome() {
  assert.equal(await app.execute('return location.href;'), 'quenmarrow://localhost/');
  assert.deepEqual((await app.session.windowHandles()).length, 1);
}

test('web addresses from a script, window.open and a target link go to the handler', async () => {
  await app.execute("location.href = 'https://example.com/x?y=1';");
  await expectLogged(1, 'the location change');
  await app.execute("window.open('https://example.com/w');");
  await expectLogged(2, 'window.open');
  await app.execute(`
    const a = document.createElement('a');
    a.id = 'blank-link'; a.href = 'https://example.com/blank#t'; a.target = '_blank'; a.textContent = 'open';
    a.style = 'position:fixed;top:10px;left:10px;z-index:99999;font-size:40px;background:#fff';
    document.body.appendChild(a);`);
  await app.session.click(await app.session.findElement('#blank-link'));
  await expectLogged(3, 'the target link');
  assert.deepEqual(handler.lines(), ['https://example.com/x?y=1', 'https://example.com/w', 'https://example.com/blank#t']);
  await stillHome();
  await app.screenshot('after-links');
});

test('mail addresses lose their attachments and telephone addresses are handed on', async () => {
  const before = handler.lines().length;
  await app.execute("location.href = 'mailto:a@b.example?subject=Hi&attach=notes.txt';");
  await expectLogged(before + 1, 'the mailto link');
  await app.execute("location.href = 'tel:+1-555-0100';");
  await expectLogged(before + 2, 'the tel link');
  assert.deepEqual(handler.lines().slice(before), ['mailto:a@b.example?subject=Hi', 'tel:+1-555-0100']);
  await stillHome();
});

test('data, file and the own origin with a port go nowhere, and a reload works', async () => {
  const before = handler.lines().length;
  for (const address of ['data:text/html,<p>x</p>', 'file:///etc/hostname', 'quenmarrow://localhost:8080/']) {
    await app.execute('location.href = arguments[0];', [address]);
    await sleep(300);
  }
  await sleep(1000);
  assert.deepEqual(handler.lines().slice(before), []);
  await stillHome();
  await app.execute('window.__beforeReload = true; setTimeout(() => location.reload(), 10);');
  await waitFor(async () => (await app.execute('return window.__beforeReload === undefined;')) === true, {
    what: 'the reload',
  });
  await waitBooted(app.session);
  await stillHome();
});
