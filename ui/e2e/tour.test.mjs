// The screen tour: a vault with records in three areas, opened from the page, visited screen by
// screen at each support level, at 1280 px and at the narrowest window of 360 px, with the words
// guard on every screen and a screenshot of each. Also the area list, the measured button sizes
// of each level and the Guided not-sure dialog. Each level has its own vault and window, and the
// levels run at the same time.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { wordTables } from './screens.mjs';
import { waitFor } from './support.mjs';
import {
  englishText,
  guard,
  guardFaults,
  RECORD_CONTENT,
  measure,
  openVault,
  pressKey,
  setWidth,
  settle,
  sidewaysOverflow,
  tour,
  visit,
} from './screens.mjs';

const levels = ['standard', 'simple', 'guided'];
const vaults = {};
before(async () => {
  const opened = await Promise.allSettled(levels.map((level) => openVault({ label: `tour-${level}`, level })));
  opened.forEach((o, i) => o.status === 'fulfilled' && (vaults[levels[i]] = o.value));
  const failed = opened.find((o) => o.status === 'rejected');
  if (failed) throw failed.reason;
});
after(async () => Promise.all(Object.values(vaults).map((v) => v.app.stop())));

// The guard's judgement, on texts as the page would show them (no window needed).
test('the words guard tells words faults from good texts', () => {
  const es = wordTables().get('es');
  const cases = [
    ['en', 'Lock now', []],
    ['en', 'shell.lockNow', ['a words id']],
    ['en', 'shell.noSuchWordsId', ['a words id']],
    ['en', 'Press shell.lockNow to end', ['a words id']],
    ['en', 'record.md', []],
    ['en', 'Locks in {minutes} min', ['an unfilled placeholder']],
    ['en', 'a <b>bold</b> word', ['a visible <b>']],
    ['es', es['shell.lockNow'], []],
    ['es', 'Lock now', ['English (shell.lockNow) in es']],
    ['es', 'Locks in 5 min', ['English (shell.locksIn) in es']],
    ['es', 'Quenmarrow', []],
    ['es', 'No', []],
    ['es', 'Show', []],
    ['es', 'Replaced', []],
    ['es', 'No, keep Estándar', []],
    ['es', 'AGE-SECRET-KEY-1QQQQ', []],
    ['es', 'Ana Kovač', []],
    ['es', 'English', []],
    ['es', 'Locks in 5 min · English', ['English (shell.locksIn) in es']],
  ];
  for (const [tag, text, want] of cases) {
    const got = guardFaults([{ text, where: 'test' }], tag).map((f) => f.slice(0, f.indexOf(':')));
    assert.deepEqual(got, want, `${tag} ${JSON.stringify(text)}`);
  }
});

test('the words guard reads the page and passes over record content', async () => {
  const { app, ids } = vaults.standard;
  // The first record's body holds an id, a placeholder and a visible <b> of its own.
  await visit(app, `/records/${ids[0]}`);
  const shown = await app.execute(
    `return [...document.querySelectorAll('[' + arguments[0] + ']')].map((e) => e.textContent).join(' ');`,
    [RECORD_CONTENT],
  );
  assert.ok(shown.includes('shell.lockNow, {name} and <b>.'), shown);
  await guard(app, { label: 'record with its own braces' });
  await visit(app, '/');
  const add = (marked) =>
    app.execute(
      `const [marked, attribute] = arguments;
       const outer = document.createElement('div');
       outer.id = 'guard-probe';
       if (marked) outer.setAttribute(attribute, '');
       outer.innerHTML = '<p><span title="shell.lockNow">{name} &lt;b&gt; shell.lockNow</span></p>';
       document.querySelector('main').append(outer);`,
      [marked, RECORD_CONTENT],
    );
  const remove = () => app.execute(`document.getElementById('guard-probe')?.remove();`);
  try {
    await add(true);
    await guard(app, { label: 'marked probe' });
    await remove();
    await add(false);
    await assert.rejects(guard(app, { label: 'unmarked probe' }), (e) => {
      assert.match(e.message, /a words id: "\{name\} <b> shell\.lockNow"/);
      assert.match(e.message, /an unfilled placeholder/);
      assert.match(e.message, /a visible <b>/);
      assert.match(e.message, /a words id: "shell\.lockNow" at .* @title/);
      return true;
    });
    await assert.rejects(guard(app, { tag: 'es' }), /<html lang> is "en", not the page's language es/);
  } finally {
    await remove();
  }
});

// A normal Button is at least `target` high with `fs` text at each level.
const sizes = {
  standard: { text: () => englishText('shell.newRecord'), height: 44, fontSize: 16 },
  simple: { text: () => englishText('shell.newRecord'), height: 56, fontSize: 20 },
  guided: { text: () => englishText('level.imNotSureWhatShould'), height: 64, fontSize: 24 },
};

describe('the tour', { concurrency: true }, () => {
  for (const level of levels) {
    test(`at ${level}`, async () => {
      const vault = vaults[level];
      const { app } = vault;
      await visit(app, '/');
      const want = sizes[level];
      const button = await measure(app, want.text());
      assert.ok(button, `no ${want.text()} button at ${level}`);
      assert.ok(button.height >= want.height, `${level}: ${JSON.stringify(button)}`);
      assert.equal(button.fontSize, want.fontSize, `${level}: ${JSON.stringify(button)}`);

      await tour(vault, { level });
      await setWidth(app, 360);
      await tour(vault, {
        level,
        each: async ({ route, where, dialog }) => {
          const name = `${level}-${route.name}${dialog ? '-dialog' : ''}-360`;
          const { over, wide } = await sidewaysOverflow(app);
          if (over !== 0) await app.screenshot(name);
          assert.equal(over, 0, `${where} at ${level} scrolls sideways by ${over} px: ${wide.join(' | ')}`);
          await guard(app, { label: name });
          if (route.name === 'home' || dialog) await app.screenshot(name);
          if (route.name === 'home') {
            // A squeezed button wraps between its words, never one letter per line.
            const lines = await app.execute(
              `const [text] = arguments;
               const label = [...document.querySelectorAll('header button')].find((b) => b.textContent.trim() === text);
               const tops = new Set();
               const walker = document.createTreeWalker(label, NodeFilter.SHOW_TEXT);
               for (let node = walker.nextNode(); node; node = walker.nextNode()) {
                 const range = document.createRange();
                 range.selectNodeContents(node);
                 for (const r of range.getClientRects()) tops.add(Math.round(r.top));
               }
               return tops.size;`,
              [englishText('shell.lockNow')],
            );
            assert.ok(lines <= 2, `Lock now at ${level} takes ${lines} lines`);
          }
        },
      });
      await setWidth(app, 1280);
    });
  }
});

test('at Standard the sidebar lists the areas by name, sorted, with their counts', async () => {
  const { app } = vaults.standard;
  await visit(app, '/');
  const areas = await app.execute(`
    const list = document.querySelector('[data-frame=sidebar] section[aria-labelledby=areas-heading]');
    return [...list.querySelectorAll('li a')].map((a) => [...a.querySelectorAll('span')].map((s) => s.textContent));`);
  assert.deepEqual(areas, [
    [englishText('format.accounts'), '2'],
    [englishText('format.documents'), '1'],
    [englishText('format.people'), '1'],
  ]);
  await app.screenshot('standard-areas');
});

test('at Guided the not-sure dialog opens and Escape closes it', async () => {
  const { app } = vaults.guided;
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
