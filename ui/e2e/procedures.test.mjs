// Following a procedure, the settings screen and Guided's own home in the
// real window against the real back end: a run at Standard with a careful
// step, paused and carried on and finished; a first name and the dark
// palette; the change to Guided through Settings, its home with people and
// papers, and the pause before a careful step. One vault and one window.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { freshFolders, seed, startApp, waitFor } from './support.mjs';
import { call, screenOf } from './screen.mjs';
import { checkpoint, guard, openVault, recordMeta, reload, settle } from './screens.mjs';

const stepsBody =
  '## When to use this\n\nWhen a fuse has gone.\n\n## Steps\n\n' +
  '1. Open the box\n2. Find the fuse that has gone\n3. DESTRUCTIVE: Cut the old wire\n4. Fit the new wire\n5. Close the box\n';

const records = [
  { meta: recordMeta('procedure', 'procedures', 'Change the fuse', { destructive: true, estimated_minutes: 20 }), body: stepsBody },
  { meta: recordMeta('person', 'people', 'Tomas Berg', { relationship: 'brother' }), body: 'Lives nearby.\n' },
  { meta: recordMeta('person', 'people', 'Lena Berg', { relationship: 'sister' }), body: 'Lives far away.\n' },
  {
    meta: {
      type: 'obligation',
      area: 'obligations',
      statement: 'fact',
      title: 'Pay the water bill',
      review_interval: 'P3M',
      valid_from: 'unknown',
      valid_until: null,
      do_not_touch: false,
      due: '2020-01-01',
      recurrence: 'P1Y',
      lead_time: 'P30D',
      last_done: null,
      consequence: 'The water is cut off.',
      procedure: null,
    },
    body: 'By bank transfer.\n',
  },
];

// A 1x1 PNG.
const png = Buffer.from(
  'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNkYPhfDwAChwGA60e6kgAAAABJRU5ErkJggg==',
  'base64',
);

let vault;
let app;
let ui;
let ids;

const shot = (name) => checkpoint(app, name);

before(async () => {
  vault = await openVault({ label: 'procedures', records });
  app = vault.app;
  ids = vault.ids;
  ui = screenOf(app, { timeoutMs: 30_000 });
  await ui.waitText('New record');
});
after(async () => app?.stop());

test('a run at Standard, wide: a careful step, a pause, welcome back and finished', async () => {
  const [procedure] = ids;
  assert.equal((await app.session.windowRect()).width, 1280);
  await ui.go('/procedures');
  await ui.click('Change the fuse');
  await ui.waitPath(`/procedures/${procedure}`);
  await ui.waitText('Step 1 of 5');
  await shot('run-step-1');
  await ui.click('I did this — next step');
  await ui.waitText('Step 2 of 5');
  await ui.click('I did this — next step');
  await ui.waitText('Step 3 of 5');
  await ui.waitText('I understand. I want to go on.');
  assert.equal(await ui.isDisabled('I did this — next step'), true, 'Done waits for the careful box');
  await ui.click('I understand. I want to go on.');
  await waitFor(async () => (await ui.isDisabled('I did this — next step')) === false, { what: 'Done to be enabled' });
  await shot('run-careful-ticked');
  // Away and back clears the box.
  await ui.click('Back to step 2');
  await ui.waitText('Step 2 of 5');
  await ui.click('Go to step 3');
  await ui.waitText('Step 3 of 5');
  assert.equal(await ui.isDisabled('I did this — next step'), true, 'the box is cleared after moving away');
  await ui.click('I understand. I want to go on.');
  await ui.click('I did this — next step');
  await ui.waitText('Step 4 of 5');
  await ui.click('Pause — come back later');
  await ui.waitPath('/procedures');
  await ui.waitText('Progress saved. You can carry on with “Change the fuse” at step 4 at any time.');
  await ui.waitText('3 of 5 done');
  await ui.waitText('In progress, started ');
  await shot('run-paused');

  await ui.click('Change the fuse');
  await ui.waitPath(`/procedures/${procedure}`);
  await ui.waitText('Welcome back — you already did steps 1–3');
  await shot('run-welcome-back');
  await ui.click('I did this — next step');
  await ui.waitText('Step 5 of 5');
  await ui.click('I did this — last step done');
  await ui.click('Mark as finished');
  await ui.waitPath('/procedures');
  await ui.waitText('Finished. “Change the fuse” is done, and this run is kept in its history.');
  await ui.waitText('Last finished ');
  await shot('run-finished');
});

test('Settings at Standard: the first name greets, and Use dark darkens the page', async () => {
  await ui.go('/settings');
  await ui.fill('Your first name', 'Ines');
  await ui.click('Save the name');
  await ui.waitText('Saved. Quenmarrow will call you Ines.');
  await shot('settings-name');
  await ui.go('/');
  await waitFor(async () => /(Good morning|Good afternoon|Good evening|Hello), Ines/.test(await ui.text()), {
    timeoutMs: 30_000,
    what: 'the greeting with the name',
  });
  await shot('home-greeting');

  const background = () => app.execute('return getComputedStyle(document.body).backgroundColor;');
  const light = await background();
  await ui.go('/settings');
  await ui.click('Dark');
  await ui.click('Use dark');
  await ui.waitText('Saved. The screens are now dark.');
  const dark = await waitFor(async () => {
    const now = await background();
    return now !== light ? now : false;
  }, { timeoutMs: 20_000, what: 'the background to change' });
  const [r, g, b] = dark.match(/\d+/g).map(Number);
  assert.ok(r + g + b < 3 * 80, `a dark background, not ${dark} (light was ${light})`);
  await shot('settings-dark');
  await ui.click('Light');
  await ui.click('Use light');
  await ui.waitText('Saved. The screens are now light.');
});

test('Guided: chosen in Settings, its home, and the pause before a careful step', async () => {
  const [procedure, tomas] = ids;
  const person = (await call(app, 'record', { id: tomas }))[0];
  const added = await app.invoke('add_picture', png, { 'x-record': tomas, 'x-base-sha': person.sha256 });
  assert.equal(added.resolved, true, JSON.stringify(added));

  await ui.go('/settings');
  await ui.click('Guided');
  await ui.click('Change to Guided…');
  await ui.waitText('Yes, change it');
  await shot('settings-guided-question');
  await ui.click('Yes, change it');
  await ui.waitText('Saved. The support level is now Guided.');
  await shot('settings-guided-saved');
  assert.equal((await call(app, 'settings')).level, 'guided');

  await ui.go('/');
  await ui.waitText('Your people');
  await ui.waitText('Tomas Berg');
  const cards = await waitFor(
    () =>
      app.execute(`
        const people = [...document.querySelectorAll('a, [role="link"], section, li')]
          .filter((el) => /Tomas Berg|Lena Berg/.test(el.innerText) && el.innerText.length < 200);
        const card = (name) => people.filter((el) => el.innerText.includes(name)).sort((a, b) => a.innerText.length - b.innerText.length)[0];
        const t = card('Tomas Berg'), l = card('Lena Berg');
        if (!t || !l) return null;
        const photo = t.querySelector('img');
        if (!photo || !photo.complete || photo.naturalWidth === 0) return null;
        return { tomasImg: true, tomasInitials: !!t.querySelector('[data-initials]'),
                 lenaImg: !!l.querySelector('img'), lenaInitials: l.querySelector('[data-initials]')?.textContent };`),
    { timeoutMs: 30_000, what: 'the photo card and the initials card' },
  );
  assert.deepEqual(cards, { tomasImg: true, tomasInitials: false, lenaImg: false, lenaInitials: 'LB' });
  await ui.waitText('Some papers and accounts need a person to look at them.');
  await shot('me-home');
  await app.execute(`[...document.querySelectorAll('h2, h3')].find((h) => h.innerText.trim() === 'Your people')?.scrollIntoView();`);
  await shot('me-home-people');

  await ui.fill('Ask your memory', 'fuse');
  await ui.click('Find it');
  await ui.waitPath('/search?q=fuse');
  await shot('me-ask');
  await ui.go('/');
  await ui.clickNear('Some papers and accounts need a person to look at them.', 'Papers and accounts');
  await ui.waitPath('/papers');
  await ui.waitText('Pay the water bill');
  await shot('papers');

  await call(app, 'restart_run', { id: procedure });
  await ui.go(`/procedures/${procedure}`);
  await ui.waitText('Step 1 of 5');
  for (const n of [1, 2]) {
    await ui.click('Next step');
    await ui.waitText(`Step ${n + 1} of 5`);
  }
  await ui.waitText('Please stop for a moment.');
  await ui.waitText('Yes — go on to the next step');
  await ui.waitText('No, wait — take me back');
  await shot('guided-careful-step');
});

test('J6, how it opens: in with the PAPER code, a suggested password, then only the new one opens', async () => {
  const folders = await freshFolders('opens');
  const [made] = await seed(folders, [{ createVault: folders.vault }]);
  assert.ok(made.ok?.paper, JSON.stringify(made));
  const old = 'correct horse battery staple';
  for (const answer of await seed(folders, [
    { call: 'unlock', args: { code: made.ok.daily } },
    { call: 'set_password', args: { password: old, newDaily: false } },
  ])) {
    assert.ok('ok' in answer, JSON.stringify(answer));
  }
  // The PAPER-code case is the profile's own folder, not a folder given
  // from outside, so the page takes the seeded vault as its existing folder.
  const locked = await startApp({ folders });
  try {
    const here = screenOf(locked, { timeoutMs: 30_000 });
    await call(locked, 'use_existing', { folder: folders.vault });
    await reload(locked);
    const picture = async (name) => {
      await settle(locked);
      await guard(locked, { label: name });
      await locked.screenshot(name);
    };
    await here.waitText('Quenmarrow is locked');
    await here.click('I forgot my password');
    await here.fill('The code on your paper kit', made.ok.paper);
    await picture('opens-paper-code');
    await here.clickNear('The code on your paper kit', 'Unlock');
    await here.waitText('You came in with your PAPER code').catch(async (e) => {
      await locked.screenshot('opens-debug');
      throw new Error(`${e.message}: ${await here.text()}`);
    });
    await picture('opens-banner');
    await here.click('Choose how it opens');
    await here.waitPath('/how-it-opens');
    await here.waitText('You came in with your PAPER code. Choose how Quenmarrow opens on this computer from now on.');
    await here.click('Suggest a password');
    const suggested = await waitFor(
      () => locked.execute(`return document.querySelector('[role="note"][aria-label="Your new password"]')?.innerText.trim() || null;`),
      { timeoutMs: 30_000, what: 'the suggested password in the plain box' },
    );
    assert.ok(suggested.length >= 12, `a suggestion of ${suggested.length} characters`);
    await picture('opens-suggested');
    await here.click('Save the password');
    await here.waitText('Saved. Quenmarrow now opens with this password, on a new daily code. Your paper kit still works.');
    await picture('opens-saved');

    await here.click('Lock now');
    await here.waitText('Quenmarrow is locked');
    await here.fill('Password', old);
    await here.click('Unlock');
    await here.waitText('That password is not right. You can try again.');
    await picture('opens-old-refused');
    await here.fill('Password', suggested);
    await here.click('Unlock');
    await waitFor(async () => (await locked.invoke('session')).value?.unlocked === true, {
      timeoutMs: 30_000,
      what: 'the new password to open it',
    });
    await here.waitText('New record');
    await picture('opens-new-password');
  } finally {
    await locked.stop();
  }
});
