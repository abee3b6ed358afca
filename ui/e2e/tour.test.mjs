// The screen tour: a vault with records in three areas, opened from the page, visited screen by
// screen at each support level, wide and at the narrowest window, with the words guard on every
// screen and a screenshot of each. Also the area list, the measured button sizes of each level and
// the Guided not-sure dialog.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { waitFor } from './support.mjs';
import {
  englishText,
  guard,
  measure,
  openVault,
  pressKey,
  setLevel,
  setWidth,
  settle,
  sidewaysOverflow,
  tour,
  visit,
} from './screens.mjs';

let vault;
before(async () => {
  vault = await openVault({ label: 'tour' });
});
after(async () => vault?.app.stop());

test('at Standard the sidebar lists the areas by name, sorted, with their counts', async () => {
  const { app } = vault;
  const areas = await app.execute(`
    const list = document.querySelector('[data-frame=sidebar] section[aria-labelledby=areas-heading]');
    return [...list.querySelectorAll('li a')].map((a) => [...a.querySelectorAll('span')].map((s) => s.textContent));`);
  const expected = [
    [englishText('format.accounts'), '2'],
    [englishText('format.documents'), '1'],
    [englishText('format.people'), '1'],
  ];
  assert.deepEqual(areas, expected);
  assert.deepEqual(
    areas.map((a) => a[0]),
    [...areas.map((a) => a[0])].sort((a, b) => a.localeCompare(b)),
  );
  await app.screenshot('standard-areas');
});

// A normal Button is at least `target` high with `fs` text at each level.
const sizes = [
  { level: 'standard', text: () => englishText('shell.newRecord'), height: 44, fontSize: 16 },
  { level: 'simple', text: () => englishText('shell.newRecord'), height: 56, fontSize: 20 },
  { level: 'guided', text: () => englishText('level.imNotSureWhatShould'), height: 64, fontSize: 24 },
];

for (const level of ['standard', 'simple', 'guided']) {
  test(`the tour at ${level}`, async () => {
    const { app } = vault;
    await setWidth(app, 1280);
    if (level !== 'standard') await setLevel(app, level);
    await visit(app, '/');
    const want = sizes.find((s) => s.level === level);
    const button = await measure(app, want.text());
    assert.ok(button, `no ${want.text()} button at ${level}`);
    assert.ok(button.height >= want.height, `${level}: ${JSON.stringify(button)}`);
    assert.equal(button.fontSize, want.fontSize, `${level}: ${JSON.stringify(button)}`);

    await tour(vault, { level });
    await setWidth(app, 360);
    await tour(vault, {
      level,
      suffix: '-360',
      each: async ({ route, where }) => {
        const name = `${level}-${route.name}-360`;
        const { over, wide } = await sidewaysOverflow(app);
        assert.equal(over, 0, `${where} at ${level} scrolls sideways by ${over} px: ${wide.join(' | ')}`);
        await guard(app, { label: name });
        await app.screenshot(name);
      },
    });
    await setWidth(app, 1280);
  });
}

test('at Guided the not-sure dialog opens and Escape closes it', async () => {
  const { app } = vault;
  await setWidth(app, 1280);
  await setLevel(app, 'guided');
  await visit(app, '/people');
  const text = englishText('level.imNotSureWhatShould');
  await app.execute(
    `const [text] = arguments;
     [...document.querySelectorAll('button')].find((b) => b.textContent.trim() === text).click();`,
    [text],
  );
  const title = englishText('level.thatIsAllRight');
  await waitFor(
    () => app.execute(`return document.querySelector('[role=dialog]')?.textContent.includes(arguments[0]) ?? false;`, [title]),
    { what: 'the not-sure dialog' },
  );
  await settle(app);
  await guard(app, { label: 'not-sure dialog' });
  await app.screenshot('guided-not-sure');
  await pressKey(app, 'Escape');
  await waitFor(async () => !(await app.execute(`return !!document.querySelector('[role=dialog]');`)), {
    what: 'the dialog to close',
  });
  assert.equal(await app.execute('return location.pathname;'), '/people');
});
