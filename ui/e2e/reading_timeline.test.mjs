// The timeline in the real window against the real back end: with entries
// in three years the oldest year opens first, and Jump to today opens this
// year and scrolls to it.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { waitFor } from './support.mjs';
import { screenOf } from './screen.mjs';
import { guard, openVault, recordMeta, settle } from './screens.mjs';

const thisYear = new Date().getFullYear();
const records = [
  { meta: recordMeta('note', 'documents', 'Moved into the flat', { valid_from: '2019-05-10' }), body: 'The lease began.\n' },
  { meta: recordMeta('note', 'documents', 'New boiler fitted', { valid_from: '2022-08-01' }), body: 'Fitted by Harrowgate.\n' },
  { meta: recordMeta('note', 'documents', 'Roof mended', { valid_from: `${thisYear}-01-15` }), body: 'After the storm.\n' },
];

let vault;
let app;
let ui;

before(async () => {
  vault = await openVault({ label: 'reading-timeline', records });
  app = vault.app;
  ui = screenOf(app, { timeoutMs: 30_000 });
});
after(async () => app?.stop());

const openYears = () => app.execute(`return [...document.querySelectorAll('section[data-year]')].map((s) => s.dataset.year);`);

test('the oldest year opens first, and Jump to today opens and scrolls to this year', async () => {
  await ui.go('/timeline');
  await ui.waitText('Moved into the flat');
  await settle(app);
  assert.deepEqual(await openYears(), ['2019']);
  const text = await ui.text();
  assert.doesNotMatch(text, /Roof mended/, 'this year is closed at first');
  await guard(app, { label: 'timeline-oldest-open' });
  await app.screenshot('timeline-oldest-open');

  await ui.click('Jump to today');
  await ui.waitText('Roof mended');
  await waitFor(() => app.execute(
    `const s = document.querySelector('section[data-year="${thisYear}"]');
     if (!s) return false;
     const top = s.getBoundingClientRect().top;
     return top >= -2 && top < window.innerHeight / 2;`,
  ), { timeoutMs: 20_000, what: `the ${thisYear} section scrolled into view` });
  assert.ok((await openYears()).includes(String(thisYear)));
  await settle(app);
  await guard(app, { label: 'timeline-today' });
  await app.screenshot('timeline-today');
});
