// The homes in the real window against the real back end: a vault seeded
// with dated obligations and a document around the day `attention` calls
// today, a record not checked for years, one not to touch and one marked
// important. The Standard home's lead, Next card, tiles and their scroll;
// the arrangement saved to and removed from the profile's settings.json;
// then Simple's home, wide and in the compact frame. One vault, one window.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { freshFolders, seed, startApp, waitFor } from './support.mjs';
import { call, screenOf } from './screen.mjs';
import { checkpoint, guard, recordMeta, reload, setLevel, setWidth, settle, visit } from './screens.mjs';

let app;
let ui;
let folders;
let today;
let steps;
const ids = {};

// Day `offset` days from `day` (YYYY-MM-DD), in the calendar, not the clock.
function dayFrom(day, offset) {
  const d = new Date(`${day}T12:00:00Z`);
  d.setUTCDate(d.getUTCDate() + offset);
  return d.toISOString().slice(0, 10);
}

function obligation(title, due, procedure = null) {
  return {
    type: 'obligation',
    area: 'obligations',
    statement: 'fact',
    title,
    review_interval: 'P3M',
    valid_from: 'unknown',
    valid_until: null,
    do_not_touch: false,
    due,
    recurrence: 'P1Y',
    lead_time: 'P30D',
    last_done: null,
    consequence: 'A late fee.',
    procedure,
  };
}

async function seedAll(lines) {
  const answers = await seed(folders, lines);
  answers.forEach((answer, i) => {
    if (!('ok' in answer)) throw new Error(`seeding ${JSON.stringify(lines[i])}: ${JSON.stringify(answer)}`);
  });
  return answers.map((a) => a.ok);
}

const shot = (name) => checkpoint(app, name);

function settingsFile() {
  return JSON.parse(readFileSync(path.join(folders.profile, 'settings.json'), 'utf8'));
}

before(async () => {
  folders = await freshFolders('homes');
  const [made] = await seed(folders, [{ createVault: folders.vault }]);
  if (!made.ok) throw new Error(`createVault: ${JSON.stringify(made)}`);
  const code = made.ok.daily;
  await seedAll([
    { call: 'unlock', args: { code } },
    { call: 'save_settings', args: { chosen: { level: 'standard', name: 'Mara' } } },
  ]);
  app = await startApp({ folders, env: { QUENMARROW_DATA: folders.vault } });
  app.language = 'en';
  await call(app, 'unlock', { code });
  // The records are dated around the window's own today, as attention reports it (the
  // command driver runs on a fixed clock of its own), and written through the same
  // JSON commands from the page's transport.
  ({ today } = await call(app, 'attention'));
  assert.match(today, /^\d{4}-\d{2}-\d{2}$/);
  const create = (meta, body = 'A few words.\n') => call(app, 'create', { meta, body });
  steps = await create(recordMeta('procedure', 'procedures', 'How to pay the rent'), '## Steps\n\n1. Open the bank\n2. Pay\n');
  const creates = [
    ['overdue', obligation('Pay the rent', dayFrom(today, -3), steps.id)],
    ['today', obligation('Renew the parking permit', today)],
    ['fortnight', obligation('Pay the phone bill', dayFrom(today, 14))],
    ['later', obligation('Pay the insurance', dayFrom(today, 15))],
    ['passport', recordMeta('document', 'documents', 'Passport', { kind: 'identity', expires: dayFrom(today, 30) })],
    ['old', recordMeta('note', 'myself', 'Where the spare key is')],
    ['dnt', recordMeta('account', 'accounts', 'Old pension account', { do_not_touch: true, do_not_touch_note: 'Leave it until the transfer ends.' })],
    ['important', recordMeta('person', 'people', 'Ana Kovač', { important: true })],
  ];
  for (const [key, meta] of creates) ids[key] = await create(meta);
  // An old last_verified makes the note stale.
  const [oldNote] = await call(app, 'record', { id: ids.old.id });
  await call(app, 'update', {
    id: ids.old.id,
    baseSha: oldNote.sha256,
    meta: { ...oldNote.meta, last_verified: dayFrom(today, -800) },
    body: 'Under the flower pot.\n',
  });
  await reload(app);
  ui = screenOf(app, { timeoutMs: 30_000 });
});
after(async () => app?.stop());

test('the seeded records are where attention puts them', async () => {
  const attention = await call(app, 'attention');
  assert.equal(attention.today, today);
  assert.ok(attention.stale.some((i) => i.id === ids.old.id), 'the note is stale');
  assert.ok(attention.doNotTouch.some((i) => i.id === ids.dnt.id), 'the pension account is not to be touched');
});

test('Standard home: the lead, the Next card, the tiles and the scroll to To check', async () => {
  assert.equal((await app.session.windowRect()).width, 1280);
  await visit(app, '/');
  await ui.waitText('Three things need you in the next two weeks. Everything else can wait.');
  await ui.waitText('Next · overdue by 3 days');
  await ui.waitText('Open the steps');
  await ui.waitText('Open the record');
  await ui.waitText('Also within two weeks');
  const links = await app.execute(
    `const href = (words) => [...document.querySelectorAll('a')].find((a) => a.textContent.trim() === words)?.getAttribute('href');
     return [href('Open the steps'), href('Open the record')];`,
  );
  assert.deepEqual(links, [`/procedures/${steps.id}`, `/records/${ids.overdue.id}`]);
  const text = await ui.text();
  const also = text.slice(text.toLowerCase().indexOf('also within two weeks'));
  assert.ok(also.length < text.length, 'the Also within two weeks list');
  for (const title of ['Renew the parking permit', 'Pay the phone bill']) assert.ok(also.includes(title), `${title} within two weeks`);
  await ui.waitText('2 later');
  // No backup yet.
  const backupTile = await app.execute(
    `const a = [...document.querySelectorAll('a[href="/backups"]')].find((e) => e.querySelector('[data-fact-value]'));
     return a ? a.querySelector('[data-fact-value]').textContent.trim() : null;`,
  );
  assert.equal(backupTile, 'Not yet');
  await shot('standard-home-1280');

  // The To check tile scrolls its section smoothly to the top of the view; this page is too
  // short for that, so it ends where the page ends, with the heading in view and higher up.
  const where = () =>
    app.execute(
      `const s = document.scrollingElement;
       return { top: document.getElementById('sec-to-check').getBoundingClientRect().top, y: s.scrollTop,
                end: s.scrollHeight - s.clientHeight, view: s.clientHeight };`,
    );
  const before = await where();
  assert.equal(before.y, 0);
  const toCheck = await app.session.findElement('a[href="#sec-to-check"]');
  await app.session.call('POST', `/element/${toCheck}/click`, {});
  const after = await waitFor(
    async () => {
      const a = await where();
      await new Promise((r) => setTimeout(r, 250));
      const b = await where();
      return b.y > 0 && a.y === b.y ? b : false;
    },
    { timeoutMs: 10_000, what: 'the page to scroll to To check' },
  );
  assert.ok(after.top < before.top, `the heading moved up (${before.top} → ${after.top})`);
  assert.ok(after.top >= -2, `the heading is not scrolled past (${after.top})`);
  assert.ok(
    Math.abs(after.top) <= 2 || after.y >= after.end - 1,
    `at the top of the view, or the page is at its end: ${JSON.stringify(after)}`,
  );
  assert.ok(after.top < after.view - 60, `the heading is in view: ${JSON.stringify(after)}`);
  await shot('standard-home-to-check');

  // The compact frame shows the same home.
  await setWidth(app, 800);
  await visit(app, '/');
  await ui.waitText('Three things need you in the next two weeks. Everything else can wait.');
  await ui.waitText('Next · overdue by 3 days');
  assert.ok(await app.execute(`return !!document.querySelector('[data-frame=compact]');`));
  await shot('standard-home-800');
  await visit(app, '/home/arrange');
  await ui.waitText('Save this order');
  await shot('arrange-800');
  await setWidth(app, 1280);
});

test('Arrangement: To check hidden and saved in settings.json, then shown again', async () => {
  await visit(app, '/');
  await ui.click('Arrange Home');
  await ui.waitPath('/home/arrange');
  await ui.waitText('Save this order');
  await shot('arrange-1280');
  await ui.clickNear('To check', 'Show');
  await ui.click('Save this order');
  await ui.waitPath('/');
  await ui.waitText('Saved. Home is in your order on this computer. Nothing else was changed.');
  await ui.waitText('You hid To check. One record in it is old and may no longer be right.');
  await shot('home-arranged');
  const stored = settingsFile();
  assert.ok('homeLayout' in stored, `settings.json holds homeLayout: ${JSON.stringify(stored)}`);
  assert.deepEqual(stored.homeLayout.hidden, ['toCheck']);
  // The saved notice is shown once: back on Home, it is gone and the order stays.
  await visit(app, '/search');
  await visit(app, '/');
  await ui.waitText('You hid To check.');
  assert.ok(!(await ui.text()).includes('Saved. Home is in your order'), 'the notice is taken once');

  await ui.click('Show it again');
  await waitFor(async () => !(await ui.text()).includes('You hid To check'), { timeoutMs: 20_000, what: 'the note to go' });
  await waitFor(() => app.execute(`return !!document.getElementById('sec-to-check');`), { what: 'To check back' });
  // The default arrangement: every part in its place, none hidden.
  const anchors = await app.execute(`return [...document.querySelectorAll('[id^="sec-"]')].map((e) => e.id);`);
  for (const id of ['sec-coming-up', 'sec-to-check', 'sec-important']) assert.ok(anchors.includes(id), `${id} in ${anchors}`);
  assert.ok(await app.execute(`return !!document.querySelector('a[href="#sec-to-check"]');`), 'the To check tile leads to it again');
  await waitFor(() => !('homeLayout' in settingsFile()), { timeoutMs: 20_000, what: 'homeLayout to leave settings.json' });
  await shot('home-shown-again');
});

test('Simple: Do this soon, the three rows, the arrangement explanation and the compact frame', async () => {
  await setLevel(app, 'simple');
  await visit(app, '/');
  await ui.waitText('Do this soon');
  await ui.waitText('was due 3 days ago');
  assert.ok((await ui.text()).includes('Pay the rent'), 'the overdue obligation is the one to do soon');
  await shot('simple-home-1280');

  await ui.waitText('Also coming up');
  const rows = await app.execute(
    `return [...document.querySelectorAll('button[aria-expanded]')]
       .filter((b) => !['Show details', 'Hide details'].includes(b.textContent.trim()))
       .map((b) => b.textContent.trim());`,
  );
  assert.equal(rows.length, 3, `three Also coming up rows: ${JSON.stringify(rows)}`);
  for (const label of rows) {
    const state = () =>
      app.execute(
        `return [...document.querySelectorAll('button[aria-expanded]')].find((b) => b.textContent.trim() === arguments[0]).getAttribute('aria-expanded');`,
        [label],
      );
    assert.equal(await state(), 'false');
    await ui.click(label);
    await waitFor(async () => (await state()) === 'true', { what: `${label} to open` });
    await shot(`simple-row-open-${rows.indexOf(label) + 1}`);
    await ui.click(label);
    await waitFor(async () => (await state()) === 'false', { what: `${label} to close` });
    // The next row moves while this one folds; click it once it stands still.
    await settle(app);
    await waitFor(() => app.execute('return document.getAnimations().length === 0;'), { what: 'the fold to end' });
  }

  await visit(app, '/home/arrange');
  await ui.waitText('Go to Home');
  const arrange = await ui.text();
  assert.ok(!arrange.includes('Save this order'), 'Simple shows only the explanation');
  await shot('simple-arrange');

  await visit(app, '/');
  await setWidth(app, 800);
  await ui.waitText('Do this soon');
  await ui.waitText('was due 3 days ago');
  assert.ok(await app.execute(`return !!document.querySelector('[data-frame=compact]');`));
  await shot('simple-home-800');
  await visit(app, '/home/arrange');
  await shot('simple-arrange-800');
  await setWidth(app, 1280);
});
