// The page in the real window: it boots from the embedded table under its
// policy, the window keeps its size, and the transport answers and refuses
// commands with their exact texts.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { freshFolders, seed, startApp } from './support.mjs';

let app;
before(async () => {
  app = await startApp({ folders: await freshFolders('page') });
});
after(async () => app?.stop());

test('the page boots from the embedded table under its policy', async () => {
  assert.equal(await app.session.url(), 'quenmarrow://localhost/');
  assert.equal(await app.session.title(), 'Quenmarrow');
  const found = await app.execute(`
    const violations = [];
    document.addEventListener('securitypolicyviolation', (e) => violations.push(e.effectiveDirective));
    window.__inlineRan = false;
    const inline = document.createElement('script');
    inline.textContent = 'window.__inlineRan = true;';
    document.body.appendChild(inline);
    let fetched;
    try {
      await fetch('https://example.com/');
      fetched = 'loaded';
    } catch (e) {
      fetched = e.name;
    }
    await new Promise((r) => setTimeout(r, 100));
    const scripts = [...document.querySelectorAll('script[src]')].map((s) => s.src);
    return { ran: window.__inlineRan, violations, fetched, scripts,
             styles: document.styleSheets.length, font: getComputedStyle(document.body).fontFamily };`);
  assert.equal(found.ran, false, 'an inserted inline script must not run');
  assert.ok(found.violations.includes('script-src-elem'), JSON.stringify(found.violations));
  assert.equal(found.fetched, 'TypeError');
  assert.ok(found.scripts.some((s) => /^quenmarrow:\/\/localhost\/assets\/index-.*\.js$/.test(s)), found.scripts);
  await app.screenshot('booted');
});

test('the window is 1280x900 and never smaller than 360x480', async () => {
  const rect = await app.session.windowRect();
  assert.equal(rect.width, 1280);
  assert.equal(rect.height, 900);
  const inner = await app.execute('return [window.innerWidth, window.innerHeight];');
  assert.deepEqual(inner, [1280, 900]);
  await app.session.setWindowRect({ width: 300, height: 300 });
  const small = await app.session.windowRect();
  assert.ok(small.width >= 360 && small.height >= 480, JSON.stringify(small));
  await app.screenshot('smallest');
  await app.session.setWindowRect({ width: 1280, height: 900 });
});

test('commands are answered, and refused with their exact texts', async () => {
  const session = await app.invoke('session');
  assert.equal(session.resolved, true, JSON.stringify(session));
  assert.equal(session.value.unlocked, false);
  for (const name of ['Session', 'plugin:window|close', 'plugin:app|version']) {
    assert.deepEqual(await app.invoke(name), { resolved: false, error: `Command ${name} not allowed by ACL` });
  }
  assert.deepEqual(await app.invoke('update', { id: 'A', baseSha: 'b', body: 'x' }), {
    resolved: false,
    error: 'invalid args `meta` for command `update`: command update missing required key meta',
  });
  // A malformed message gets a plain-text rejection.
  const malformed = await app.execute(
    "return window.webkit.messageHandlers.quenmarrow.postMessage('not json').then((r) => JSON.parse(r));");
  assert.equal(malformed.ok, false);
  assert.equal(typeof malformed.error, 'string');
  // The byte transport checks the sender and the name as well.
  const viaIpc = await app.execute(`
    const r = await fetch('ipc://localhost/plugin:window%7Cclose', { method: 'POST', body: '{}' });
    return [r.headers.get('x-answer'), await r.text()];`);
  assert.deepEqual(viaIpc, ['rejected', 'Command plugin:window|close not allowed by ACL']);
});

test('add_picture reads its record from the headers and its picture from a raw body', async () => {
  const bytes = Buffer.from([0x00, 0xff, 0x01, 0x80, 0x7f, 0x00, 0xfe]);
  const bare = await app.invoke('add_picture', bytes);
  assert.equal(bare.resolved, false);
  assert.equal(bare.error.code, 'pictureWithoutRecord', JSON.stringify(bare));
  const json = await app.execute(`
    const r = await fetch('ipc://localhost/add_picture', {
      method: 'POST',
      headers: { 'content-type': 'application/json', 'x-record': 'X', 'x-base-sha': 'Y' },
      body: '{"id":"X"}' });
    return [r.headers.get('x-answer'), await r.text()];`);
  assert.equal(json[0], 'rejected');
  assert.equal(JSON.parse(json[1]).code, 'pictureWrongForm', json[1]);
});

// A 1x1 PNG.
const png = Buffer.from(
  'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNkYPhfDwAChwGA60e6kgAAAABJRU5ErkJggg==',
  'base64',
);

test('on a seeded vault a picture comes back byte for byte', async () => {
  const folders = await freshFolders('picture');
  const [made] = await seed(folders, [{ createVault: folders.vault }]);
  const [, created] = await seed(folders, [
    { call: 'unlock', args: { code: made.ok.daily } },
    { call: 'create', args: { meta: noteMeta('Water meter'), body: 'Some words.\n' } },
  ]);
  assert.ok(created.ok?.id, JSON.stringify(created));
  const seeded = await startApp({ folders, env: { QUENMARROW_DATA: folders.vault } });
  try {
    assert.equal((await seeded.invoke('unlock', { code: made.ok.daily })).resolved, true);
    const added = await seeded.invoke('add_picture', png, {
      'x-record': created.ok.id,
      'x-base-sha': created.ok.sha256,
    });
    assert.equal(added.resolved, true, JSON.stringify(added));
    const back = await seeded.invoke('picture', { id: created.ok.id, file: added.value.file });
    assert.equal(back.resolved, true, JSON.stringify(back));
    assert.ok(Buffer.isBuffer(back.value));
    assert.deepEqual(back.value, png);
    await seeded.screenshot('seeded');
  } finally {
    await seeded.stop();
  }
});

function noteMeta(title) {
  return {
    type: 'note',
    statement: 'fact',
    area: 'myself',
    title,
    last_verified: null,
    review_interval: 'P1Y',
    valid_from: 'unknown',
    valid_until: null,
    superseded_by: null,
    do_not_touch: false,
  };
}
