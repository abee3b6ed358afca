// The first run in Spanish in the real window: on the Welcome screen Language → Español reloads
// the page in Spanish with the two fixed buttons of the START HERE page; the printed route then
// writes a PDF (the test build's --print-to) holding the Spanish START HERE, the code sheet in
// Spanish and in English, and the code once; a wrong last group is refused in Spanish, and the
// right one opens the shell.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { freshFolders, pdfText, startApp, waitFor, waitPrinted } from './support.mjs';
import { screenOf } from './screen.mjs';
import { englishText, guard, pageText, paperCodeGroups, settle, wordTables } from './screens.mjs';

const password = 'a long enough password';
let app;
let ui;
let folders;
let pdf;

// The printed kit carries the code sheet again in English (a block marked lang="en") on purpose;
// only English texts of that block are let through the guard.
async function shot(name) {
  await settle(app);
  try {
    await guard(app, { label: name });
  } catch (e) {
    const english = new Set(
      await app.execute(`return [...document.querySelectorAll('[data-print-kit] [lang=en] *')].flatMap((el) =>
        [...el.childNodes].filter((n) => n.nodeType === 3).map((n) => n.nodeValue.replace(/\\s+/g, ' ').trim()));`),
    );
    const faults = e.message.split('\n').filter((l) => /^(a words id|an unfilled placeholder|a visible <b>|English \()/.test(l));
    const outside = faults.filter((l) => {
      const m = /^English \([^)]+\) in es: (".*") at /.exec(l);
      return !m || !english.has(JSON.parse(m[1]));
    });
    assert.ok(faults.length > 0 && outside.length === 0, e.message);
  }
  await app.screenshot(name);
}


const flat = (text) => text.replace(/\s+/g, ' ').trim();
const buttonTexts = () =>
  app.execute(`return [...document.querySelectorAll('button, a')].map((b) => b.textContent.replace(/\\s+/g, ' ').trim());`);

before(async () => {
  folders = await freshFolders('words-spanish');
  pdf = path.join(folders.root, 'paper kit.pdf');
  app = await startApp({ folders, args: [`--print-to=${pdf}`] });
  app.language = 'en';
  ui = screenOf(app, { timeoutMs: 60_000 });
});
after(async () => app?.stop());

test('Welcome in Spanish, the printed kit in Spanish, a wrong last group refused in Spanish', async () => {
  await ui.waitText(englishText('setup.start.title'));
  await shot('welcome-en');
  const es = wordTables().get('es');
  const value = await app.execute(
    `const option = [...document.querySelectorAll('option')].find((o) => o.textContent.trim() === arguments[0]);
     return option ? option.value : null;`,
    [es['language.name']],
  );
  assert.equal(value, 'es');
  await ui.fill(englishText('language.choose'), value);
  await waitFor(async () => (await app.execute('return document.documentElement.lang;')) === 'es', {
    timeoutMs: 20_000,
    what: '<html lang="es"> after the reload',
  });
  app.language = 'es';
  await ui.waitText(pageText(app, 'setup.start.title'));
  const buttons = await buttonTexts();
  for (const id of ['setup.start.existing', 'common.restoreFromBackup']) {
    assert.ok(buttons.includes(es[id]), `no button ${JSON.stringify(es[id])} in ${JSON.stringify(buttons)}`);
  }
  await shot('welcome-es');

  await ui.click(pageText(app, 'setup.start.setUp'));
  await ui.waitText(pageText(app, 'setup.folder.title'));
  await ui.typeKeys(pageText(app, 'setup.folder.folder'), folders.vault);
  await ui.click(pageText(app, 'common.continue'));
  await ui.waitText(pageText(app, 'setup.opens.title'));
  await ui.click(pageText(app, 'setup.opens.password'));
  await ui.typeKeys(pageText(app, 'common.password'), password);
  await ui.typeKeys(pageText(app, 'setup.opens.again'), password);
  await waitFor(async () => (await ui.isDisabled(pageText(app, 'common.continue'))) === false, { what: 'Continue enabled' });
  await ui.click(pageText(app, 'common.continue'));

  await ui.waitText(pageText(app, 'setup.paper.title'), 120_000);
  const groups = await paperCodeGroups(app);
  await shot('paper-kit-es');
  await ui.click(pageText(app, 'setup.paper.print'));
  await waitPrinted(pdf);

  const text = pdfText(pdf, '-layout');
  const pages = text.split('\f').map(flat);
  // The PDF starts with the Spanish START HERE, and the code sheet follows it.
  const readMePage = 0;
  assert.ok(pages[0].startsWith('EMPIECE AQUÍ'), `the PDF starts: ${JSON.stringify(pages.map((p) => p.slice(0, 40)))}`);
  const code = groups.join(' ');
  const kit = pages;
  assert.equal(text.replace(/\s+/g, ' ').split(code).length - 1, 1, 'the code once in the PDF');
  const sheetPage = readMePage + kit.findIndex((p) => p.includes(code));
  assert.ok(sheetPage > readMePage, `the sheet (page ${sheetPage}) after START HERE (page ${readMePage})`);
  const sheet = pages[sheetPage];
  const spanish = sheet.indexOf(es['setup.sheet.title']);
  const english = sheet.indexOf(englishText('setup.sheet.title'));
  assert.ok(spanish >= 0 && english > spanish, `the sheet title in Spanish, then in English: ${sheet.slice(0, 300)}`);
  // Its two texts, in Spanish and again in English (the date left out).
  for (const id of ['setup.sheet.secret', 'setup.sheet.typing']) {
    for (const words of [es[id], wordTables().get('en')[id]]) {
      const shown = flat(words.replace(/<\/?b>/g, '').split('{')[0]);
      assert.ok(sheet.includes(shown), `the sheet holds ${JSON.stringify(shown)}: ${sheet}`);
    }
  }

  await waitFor(async () => (await ui.isDisabled(pageText(app, 'setup.paper.printed'))) === false, {
    what: 'I have it printed enabled after Print',
  });
  await ui.click(pageText(app, 'setup.paper.printed'));
  const field = pageText(app, 'setup.check.printedField');
  await ui.waitText(pageText(app, 'setup.check.printedTitle'));
  const last = groups[groups.length - 1];
  const wrong = last.slice(0, -1) + (last.endsWith('A') ? 'B' : 'A');
  await ui.typeKeys(field, wrong);
  await ui.click(pageText(app, 'setup.check.finish'));
  // The message, with the Spanish "you can try again" wording around it.
  await ui.waitText(pageText(app, 'common.youCanTryAgain', { message: es['messages.notLastGroup'] }));
  assert.equal(await ui.value(field), wrong, 'the typed group is kept');
  await shot('wrong-last-group-es');
  await ui.typeKeys(field, last);
  await ui.click(pageText(app, 'setup.check.finish'));
  await ui.waitText(pageText(app, 'shell.lockNow'), 120_000);
  await shot('shell-es');
  const readMe = readFileSync(path.join(folders.vault, 'READ-ME-FIRST.txt'), 'utf8');
  assert.ok(readMe.startsWith('EMPIECE AQUÍ'), readMe.slice(0, 100));
});
