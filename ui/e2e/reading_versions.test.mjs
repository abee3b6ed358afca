// A record's versions and Mark as checked in the real window against the
// real back end: a record changed once through `update` lists the change,
// its earlier version and a past day can be viewed and left; a stale record
// is marked as checked and its notice goes.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { call, localDay, screenOf } from './screen.mjs';
import { checkpoint, guard, openVault, recordMeta, settle } from './screens.mjs';

const records = [
  { meta: recordMeta('note', 'documents', 'Where the spare key is'), body: 'Under the blue flowerpot.\n' },
  { meta: recordMeta('note', 'documents', 'The gas meter'), body: 'Behind the kitchen door.\n' },
];

let vault;
let app;
let ui;

const shot = (name) => checkpoint(app, name);

// Changes a record through `update` from the page, `change` given its meta and body.
async function update(id, change) {
  const [now] = await call(app, 'record', { id });
  const { meta, body } = change(now.meta, now.body);
  return call(app, 'update', { id, baseSha: now.sha256, meta, body });
}

before(async () => {
  vault = await openVault({ label: 'reading-versions', records });
  app = vault.app;
  ui = screenOf(app, { timeoutMs: 30_000 });
  await update(vault.ids[0], (meta) => ({ meta, body: 'In the shed, on the hook by the door.\n' }));
  await update(vault.ids[1], (meta) => ({ meta: { ...meta, last_verified: '2020-01-01' }, body: 'Behind the kitchen door.\n' }));
});
after(async () => app?.stop());

test('a changed record: its history, the earlier version and a past day', async () => {
  const id = vault.ids[0];
  await ui.go(`/records/${id}`);
  await ui.waitText('In the shed, on the hook by the door.');
  await ui.waitText('Changed in the editor.');
  await ui.waitText('This version');
  await shot('versions-history');

  await ui.click('View as it was before this change');
  await ui.waitPath(new RegExp(`^/records/${id}/versions/[^/?]+$`));
  await ui.waitText('You are looking at an earlier version');
  await ui.waitText('Under the blue flowerpot.');
  assert.doesNotMatch(await ui.text(), /In the shed/);
  await shot('versions-earlier');
  await ui.click('Return to today');
  await ui.waitPath(`/records/${id}`);
  await ui.waitText('In the shed, on the hook by the door.');

  // From 1200 px the as-of form stands beside the record, with no button to open it.
  await ui.waitText('View as of a date');
  await shot('versions-as-of-form');
  await ui.click('1 year ago');
  await ui.waitText('You are viewing the past');
  // The same day of the year before, as the page counts days.
  const today = localDay();
  const yearAgo = `${Number(today.slice(0, 4)) - 1}${today.slice(4)}`;
  await ui.waitPath(`/records/${id}?asOf=${yearAgo}`);
  // The strip: its section, with its ticks placed along it.
  const ticks = await app.execute(
    `const strip = document.querySelector('section[aria-label="As of date"]');
     return strip ? strip.querySelectorAll('[data-tick]').length : -1;`,
  );
  assert.ok(ticks > 0, `the as-of strip with ticks (found ${ticks})`);
  await shot('versions-past');
  await ui.click('Return to today');
  await ui.waitPath(`/records/${id}`);
});

test('Mark as checked on a stale record saves, says so, and the stale notice goes', async () => {
  const id = vault.ids[1];
  await ui.go(`/records/${id}`);
  await ui.waitText('This record has not been checked for');
  await shot('stale-record');
  const [before] = await call(app, 'record', { id });
  await ui.click('It is still correct — mark as checked');
  await ui.waitText('Saved. Marked as checked today. Nothing else was changed.');
  await settle(app);
  assert.doesNotMatch(await ui.text(), /This record has not been checked for/);
  await shot('marked-as-checked');
  const [after] = await call(app, 'record', { id });
  assert.equal(after.body, before.body, 'nothing else was changed');
  assert.notEqual(after.sha256, before.sha256, 'a new version was saved');
});
