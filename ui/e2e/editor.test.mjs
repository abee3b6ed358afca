// Writing records in the real window against the real back end: a new
// person, changes that keep every other byte, replacing a record twice,
// deleting with and without records that point at it, a procedure with a
// step that has no title, and Guided's pause before a save. One vault and
// one window serve all of them, in order.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { setTimeout as sleep } from 'node:timers/promises';
import { freshFolders, seed, startApp, waitBooted, waitFor } from './support.mjs';
import { call, localDay, screenOf } from './screen.mjs';
import { checkpoint, guard, settle } from './screens.mjs';

function meta(type, title, extra = {}) {
  const areas = { person: 'people', note: 'myself', procedure: 'procedures' };
  const reviews = { person: 'P3M', note: 'P1Y', procedure: 'P1Y' };
  return {
    type,
    statement: 'fact',
    area: areas[type],
    title,
    last_verified: null,
    review_interval: reviews[type],
    valid_from: '2020-01-01',
    valid_until: null,
    superseded_by: null,
    do_not_touch: false,
    ...extra,
  };
}

// CR LF line ends, a title line and a heading the person template lacks.
const graceBody =
  '# Grace Hopper\r\n\r\n## Who they are\r\n\r\nMy old teacher.\r\n\r\n' +
  '## Favourite books\r\n\r\nCompilers, mostly.\r\n\r\n## How to reach them\r\n\r\nBy letter.\r\n';

let app;
let ui;
let code;
const ids = {};

async function reloadPage() {
  await app.execute('window.__beforeReload = true; setTimeout(() => location.reload(), 10);');
  await waitFor(async () => (await app.execute('return window.__beforeReload === undefined;')) === true, {
    timeoutMs: 20_000,
    what: 'the reload',
  });
  await waitBooted(app.session, 30_000);
}

const current = async (id) => (await call(app, 'record', { id }))[0];
// Every named step: the page settled and its dialog's opening over, the words
// guard on what shows, then the picture.
const shot = (name) => checkpoint(app, name);

const recordCount = async () => {
  const list = await call(app, 'records', {});
  return Array.isArray(list) ? list.length : list.records.length;
};

before(async () => {
  const folders = await freshFolders('editor');
  const [made] = await seed(folders, [{ createVault: folders.vault }]);
  assert.ok(made.ok?.daily, JSON.stringify(made));
  code = made.ok.daily;
  const creates = [
    ['grace', meta('person', 'Grace Hopper', { relationship: 'My teacher' }), graceBody],
    ['manual', meta('note', 'Boiler manual'), 'In the drawer.\n'],
    ['meter', meta('note', 'Old gas meter'), 'Read in March.\n'],
    ['key', meta('note', 'Spare key'), 'Under the blue pot.\n'],
  ];
  const answers = await seed(folders, [
    { call: 'unlock', args: { code } },
    ...creates.map(([, m, body]) => ({ call: 'create', args: { meta: m, body } })),
  ]);
  creates.forEach(([name], i) => {
    assert.ok(answers[i + 1].ok?.id, JSON.stringify(answers[i + 1]));
    ids[name] = answers[i + 1].ok.id;
  });
  const [, boiler] = await seed(folders, [
    { call: 'unlock', args: { code } },
    { call: 'create', args: { meta: meta('note', 'Boiler', { links: [{ id: ids.manual, rel: 'see also' }] }), body: 'Gas.\n' } },
  ]);
  assert.ok(boiler.ok?.id, JSON.stringify(boiler));
  ids.boiler = boiler.ok.id;

  app = await startApp({ folders, env: { QUENMARROW_DATA: folders.vault } });
  ui = screenOf(app, { timeoutMs: 30_000 });
  await call(app, 'unlock', { code });
  await reloadPage();
  await ui.waitText('New record');
});
after(async () => app?.stop());

test('J2: a new person is saved only with a title and a relationship', async () => {
  await ui.click('New record');
  await ui.waitPath('/new');
  await ui.waitText('Someone in my life');
  await shot('j2-chooser');
  await ui.click('Someone in my life');
  await ui.waitPath('/new?type=person');
  await ui.waitText('New person');
  await shot('j2-new-person');
  const before = await recordCount();

  const missing = () =>
    app.execute(`return [...document.querySelectorAll('input:invalid')].filter((i) => i.validity.valueMissing).length;`);
  await ui.click('Save changes');
  assert.ok((await missing()) >= 2, 'the empty title and relationship stop the submit');
  assert.equal(await ui.path(), '/new?type=person');
  await ui.fill('Title', 'Ada Lovelace');
  await ui.click('Save changes');
  await sleep(300);
  assert.equal(await ui.path(), '/new?type=person');
  assert.equal(await recordCount(), before, 'nothing was sent without a relationship');
  await shot('j2-relationship-missing');
  await ui.fill('Title', '');
  await ui.fill('Relationship', 'My friend');
  await ui.click('Save changes');
  await sleep(300);
  assert.equal(await ui.path(), '/new?type=person');
  assert.equal(await recordCount(), before, 'nothing was sent without a title');

  await ui.fill('Title', 'Ada Lovelace');
  await ui.fill('Who they are', 'A friend who counts everything.');
  await ui.click('Save changes');
  await ui.waitText('Saved. The new record is kept with the others.');
  const path = await ui.waitPath(/^\/records\/[^/]+$/);
  await ui.waitText('Record created.');
  await shot('j2-saved');
  assert.equal(await recordCount(), before + 1);
  const saved = await current(decodeURIComponent(path.split('/')[2]));
  assert.equal(saved.meta.title, 'Ada Lovelace');
  assert.equal(saved.meta.relationship, 'My friend');
  assert.match(saved.body, /## Who they are\n\nA friend who counts everything\.\n/);
});

test('J3: a change keeps every other byte, and two replacements date themselves', async () => {
  // A written body reads back after one empty line below the front matter.
  const seeded = (await current(ids.grace)).body;
  assert.equal(seeded, `\n${graceBody}`);
  await ui.go(`/records/${ids.grace}`);
  await ui.waitText('Edit this record');
  await ui.click('Edit this record');
  await ui.waitPath(`/records/${ids.grace}/edit`);
  const was = await ui.value('Who they are');
  assert.ok(was.includes('My old teacher.'), JSON.stringify(was));
  await ui.fill('Who they are', was.replace('My old teacher.', 'My old teacher, and a friend.'));
  await shot('j3-edit');
  await ui.click('Save changes');
  await ui.waitText('Saved. The earlier version is kept in History.');
  await ui.waitPath(`/records/${ids.grace}`);
  await shot('j3-saved');
  const edited = await current(ids.grace);
  // Only the changed box is rewritten (with the line feeds a text box
  // gives); every byte around it is as seeded.
  const head = seeded.slice(0, seeded.indexOf('## Who they are\r\n') + '## Who they are\r\n'.length);
  const tail = seeded.slice(seeded.indexOf('## Favourite books'));
  assert.ok(edited.body.startsWith(head) && edited.body.endsWith(tail), JSON.stringify(edited.body));
  assert.equal(edited.body.slice(head.length, edited.body.length - tail.length), '\nMy old teacher, and a friend.\n\n');

  // The first replacement, from a day typed into the dialog's date input.
  await ui.click('Edit this record');
  await ui.waitPath(`/records/${ids.grace}/edit`);
  await ui.click('Replace with a newer record…');
  await ui.waitText('The new record is valid from');
  await ui.fill('Why is it being replaced? (optional)', 'She moved abroad.');
  await ui.typeKeys('The new record is valid from', '03/14/2025');
  assert.equal(await ui.value('The new record is valid from'), '2025-03-14');
  await shot('j3-replace-dialog');
  await ui.click('Continue to the new record');
  await ui.waitPath(`/records/${ids.grace}/supersede`);
  await ui.waitText('Save the new record');
  await shot('j3-supersede');
  await ui.click('Save the new record');
  await ui.waitText('Saved. The earlier record is kept, marked Replaced, and linked to this one.');
  const second = decodeURIComponent((await ui.waitPath(/^\/records\/(?!.*\/)/)).split('/')[2]);
  assert.notEqual(second, ids.grace);
  await shot('j3-replaced');
  const newer = await current(second);
  assert.equal(newer.meta.valid_from, '2025-03-14');
  assert.ok(
    newer.body.endsWith('\n\n## Why this replaced the earlier record\n\nShe moved abroad.\n'),
    JSON.stringify(newer.body),
  );

  await ui.go(`/records/${ids.grace}`);
  await ui.waitText('Open the newer record');
  await ui.waitText('Replaced');
  await shot('j3-old-record');
  const old = await current(ids.grace);
  assert.equal(old.body, edited.body, 'the replaced record keeps its body');

  // The second replacement, with True since set to I don't know in the editor.
  await ui.go(`/records/${second}/edit`);
  await ui.click('Replace with a newer record…');
  await ui.click('Continue to the new record');
  await ui.waitPath(`/records/${second}/supersede`);
  await ui.fill('True since', 'unknown');
  await shot('j3-supersede-unknown');
  const today = localDay();
  await ui.click('Save the new record');
  await ui.waitText('Saved. The earlier record is kept, marked Replaced, and linked to this one.');
  const third = decodeURIComponent((await ui.waitPath(/^\/records\/(?!.*\/)/)).split('/')[2]);
  assert.notEqual(third, second);
  const newest = await current(third);
  const before = await current(second);
  // The day may turn while the test runs.
  const days = [today, localDay()];
  assert.ok(days.includes(newest.meta.valid_from), JSON.stringify([newest.meta.valid_from, days]));
  const dayBefore = (day) => {
    const d = new Date(`${day}T12:00:00`);
    d.setDate(d.getDate() - 1);
    return `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, '0')}-${String(d.getDate()).padStart(2, '0')}`;
  };
  assert.equal(before.meta.valid_until, dayBefore(newest.meta.valid_from));
});

test('Delete: refused while another record points here, then a free record goes', async () => {
  await ui.go(`/records/${ids.manual}/edit`);
  await ui.click('Delete this record…');
  await ui.fill('To confirm, type the word delete', 'delete');
  await shot('delete-dialog');
  await ui.click('Delete for good');
  await ui.waitText('Other records point to this one. Change them first; nothing was removed.');
  const refused = await ui.dialogText();
  assert.ok(refused?.includes(`Boiler (${ids.boiler})`), refused);
  await shot('delete-refused');
  await ui.click('Keep it — change nothing');
  await waitFor(async () => (await ui.dialogText()) === null, { timeoutMs: 20_000, what: 'the dialog to close' });
  assert.equal((await current(ids.manual)).meta.title, 'Boiler manual');

  await ui.go(`/records/${ids.meter}/edit`);
  await ui.click('Delete this record…');
  assert.equal(await ui.isDisabled('Delete for good'), true);
  await ui.fill('To confirm, type the word delete', 'delete');
  await ui.click('Delete for good');
  await ui.waitPath('/search');
  await ui.waitText('Deleted. “Old gas meter” and its earlier versions are gone from your records.');
  await shot('delete-done');
  const gone = await app.invoke('record', { id: ids.meter });
  assert.equal(gone.resolved, false, JSON.stringify(gone));
});

test('a procedure written with a titleless step runs with the titled steps only', async () => {
  await ui.go('/new');
  await ui.click('Step-by-step instructions');
  await ui.waitPath('/new?type=procedure');
  await ui.fill('Title', 'Turn off the water');
  await ui.fill('Step 1', 'Open the cupboard under the sink');
  await ui.fill('More about step 2', 'Only details, no title');
  await ui.waitText('Give this step a few words above, or it will not be shown as a step.');
  await ui.click('Add a step');
  await ui.fill('Step 3', 'Turn the red tap');
  await shot('procedure-editor');
  await ui.click('Save changes');
  await ui.waitText('Saved. The new record is kept with the others.');
  const id = decodeURIComponent((await ui.waitPath(/^\/records\/[^/]+$/)).split('/')[2]);
  const detail = await call(app, 'procedure', { id });
  const steps = detail.steps ?? detail.procedure?.steps;
  assert.deepEqual(
    steps.map((s) => s.title),
    ['Open the cupboard under the sink', 'Turn the red tap'],
  );
  await ui.go(`/procedures/${id}`);
  const listed = await waitFor(
    () =>
      app.execute(
        `const list = document.querySelector('ol[aria-label="All steps"]');
         return list ? [...list.children].map((li) => li.innerText.replace(/\\s+/g, ' ').trim()) : null;`,
      ),
    { timeoutMs: 30_000, what: 'the list of steps' },
  );
  assert.equal(listed.length, 2, JSON.stringify(listed));
  assert.ok(listed[0].includes('Open the cupboard under the sink') && listed[1].includes('Turn the red tap'), JSON.stringify(listed));
  await shot('procedure-runner');
});

test('Guided: a save pauses first; taking it back saves nothing, going on saves', async () => {
  const settings = await call(app, 'settings');
  await call(app, 'save_settings', { chosen: { ...settings, level: 'guided' } });
  await reloadPage();
  await ui.go(`/records/${ids.key}/edit`);
  await ui.fill('Title', 'Spare key, blue tag');
  const was = await current(ids.key);
  await ui.click('Save changes');
  await ui.waitText('Please stop for a moment.');
  await shot('guided-pause');
  await ui.click('No, wait — take me back');
  await waitFor(async () => (await ui.dialogText()) === null, { timeoutMs: 20_000, what: 'the question to close' });
  assert.equal(await ui.path(), `/records/${ids.key}/edit`);
  assert.equal((await current(ids.key)).sha256, was.sha256, 'nothing was saved');
  assert.equal(await ui.value('Title'), 'Spare key, blue tag', 'the form keeps what was typed');

  await ui.click('Save changes');
  await ui.waitText('Please stop for a moment.');
  await ui.click('Yes — go on');
  await ui.waitText('Saved. The earlier version is kept in History.');
  await ui.waitPath(`/records/${ids.key}`);
  await shot('guided-saved');
  const now = await current(ids.key);
  assert.notEqual(now.sha256, was.sha256);
  assert.equal(now.meta.title, 'Spare key, blue tag');
});
