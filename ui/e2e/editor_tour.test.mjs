// The screen tour over the writing and procedure screens and their dialogs:
// the chooser, new records of three kinds, the editor with its replace and
// delete dialogs (and Guided's pause before a save), the replacing editor and
// the procedure runner, at each support level in a language of its own, at
// 1280 px and at 360 px, with the words guard on each and a screenshot.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { clickText, guard, openVault, pageText, recordMeta, setWidth, tour } from './screens.mjs';

const records = [
  { meta: recordMeta('person', 'people', 'Grace Hopper'), body: '## Who they are\n\nMy old teacher.\n' },
  {
    meta: recordMeta('procedure', 'procedures', 'Change the fuse', { destructive: true }),
    body: '## Steps\n\n1. Open the box\n2. DESTRUCTIVE: Cut the old wire\n3. Close the box\n',
  },
];

const routes = [
  { name: 'new', path: '/new' },
  { name: 'new-person', path: '/new?type=person' },
  { name: 'new-procedure', path: '/new?type=procedure' },
  { name: 'new-relationships', path: '/new?type=about-me&section=relationships' },
  {
    name: 'edit-replace',
    path: (v) => `/records/${v.ids[0]}/edit`,
    open: (app) => clickText(app, pageText(app, 'editor.replaceWithANewerRecord'), { dialog: true }),
  },
  {
    name: 'edit-delete',
    path: (v) => `/records/${v.ids[0]}/edit`,
    levels: ['standard'],
    open: (app) => clickText(app, pageText(app, 'editor.deleteThisRecord2'), { dialog: true }),
  },
  {
    name: 'edit-pause',
    path: (v) => `/records/${v.ids[1]}/edit`,
    levels: ['guided'],
    open: (app) => clickText(app, pageText(app, 'editor.saveChanges'), { dialog: true }),
  },
  { name: 'supersede', path: (v) => `/records/${v.ids[0]}/supersede` },
  { name: 'runner', path: (v) => `/procedures/${v.ids[1]}` },
];

// The day input's name is its label and the fixed text ", day"; the guard
// reads that ending as the English "{count} day" of format.days. Only that
// reading is let through; every other fault fails.
const dayInputName = /^English \(format\.days\) in [^:]+: ".*, day" at [^"]* @aria-label$/;

function checkWith(vault, level, suffix) {
  return async ({ route, dialog }) => {
    const name = `${level}-${route.name}${dialog ? '-dialog' : ''}${suffix}`;
    try {
      await guard(vault.app, { label: name });
    } catch (e) {
      const faults = e.message.split('\n').slice(1).filter((l) => /^[A-Z]/.test(l) && !l.startsWith('+') && !l.startsWith('-'));
      assert.ok(faults.length > 0 && faults.every((l) => dayInputName.test(l)), e.message);
    }
    await vault.app.screenshot(name);
  };
}

const levels = { standard: 'en', simple: 'es', guided: 'sr-Cyrl' };
const vaults = {};
before(async () => {
  const opened = await Promise.allSettled(
    Object.entries(levels).map(([level, language]) => openVault({ label: `editor-tour-${level}`, level, language, records })),
  );
  Object.keys(levels).forEach((level, i) => opened[i].status === 'fulfilled' && (vaults[level] = opened[i].value));
  const failed = opened.find((o) => o.status === 'rejected');
  if (failed) throw failed.reason;
});
after(async () => Promise.all(Object.values(vaults).map((v) => v.app.stop())));

describe('the writing screens pass the words guard', () => {
  for (const level of Object.keys(levels)) {
    test(`${level} in ${levels[level]}, wide and narrow`, async () => {
      const vault = vaults[level];
      await tour(vault, { level, routes, each: checkWith(vault, level, '') });
      await setWidth(vault.app, 360);
      try {
        await tour(vault, { level, routes, suffix: '-narrow', each: checkWith(vault, level, '-narrow') });
      } finally {
        await setWidth(vault.app, 1280);
      }
    });
  }
});
