// The printed route of the first run in the real window: Print the paper kit
// writes a PDF (the test build's --print-to, no dialog) whose first page
// starts with the START HERE text and whose code sheet holds its title,
// "Secret." and the code once; then I have it printed, the last group, and
// Finish opens the shell. No data folder is given (no QUENMARROW_DATA).
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { freshFolders, pdfText, startApp, waitFor, waitPrinted } from './support.mjs';
import { screenOf } from './screen.mjs';
import { checkpoint, englishText, guard, paperCodeGroups, settle } from './screens.mjs';

const password = 'a long enough password';
let app;
let ui;
let folders;
let pdf;

const shot = (name) => checkpoint(app, name);

const pagesText = (...range) => pdfText(pdf, '-layout', ...range);

const flat = (text) => text.replace(/\s+/g, ' ').trim();

before(async () => {
  folders = await freshFolders('wayin-printed');
  pdf = path.join(folders.root, 'paper kit.pdf');
  app = await startApp({ folders, args: [`--print-to=${pdf}`] });
  app.language = 'en';
  ui = screenOf(app, { timeoutMs: 60_000 });
});
after(async () => app?.stop());

test('the paper kit printed, checked by its last group', async () => {
  await ui.waitText(englishText('setup.start.title'));
  await ui.click(englishText('setup.start.setUp'));
  await ui.waitText(englishText('setup.folder.title'));
  await ui.typeKeys(englishText('setup.folder.folder'), folders.vault);
  await ui.click('Continue');
  await ui.waitText(englishText('setup.opens.title'));
  await ui.click(englishText('setup.opens.password'));
  await ui.typeKeys('Password', password);
  await ui.typeKeys(englishText('setup.opens.again'), password);
  await waitFor(async () => (await ui.isDisabled('Continue')) === false, { what: 'Continue enabled' });
  await ui.click('Continue');

  await ui.waitText(englishText('setup.paper.title'), 120_000);
  const groups = await paperCodeGroups(app);
  assert.equal(await ui.isDisabled(englishText('setup.paper.printed')), true, 'I have it printed before Print');
  await shot('paper-kit');
  await ui.click(englishText('setup.paper.print'));
  await waitPrinted(pdf);

  const readMe = await app.execute(`return document.querySelector('[data-print-kit] pre').textContent;`);
  const firstLine = readMe.split('\n').find((l) => l.trim() !== '').trim();
  assert.ok(firstLine.length > 0);
  const first = flat(pagesText('-f', '1', '-l', '1'));
  assert.ok(first.startsWith(flat(firstLine)), `the first page starts with START HERE: ${JSON.stringify(first.slice(0, 60))} / ${JSON.stringify(firstLine)}`);
  const all = flat(pagesText());
  const code = groups.join(' ');
  assert.equal(all.split(code).length - 1, 1, 'the code once in the PDF');
  // The code sheet: the page that holds the code also holds its title and "Secret."
  const pages = pagesText().split('\f').map(flat);
  const sheet = pages.find((p) => p.includes(code));
  assert.ok(sheet.includes(englishText('setup.sheet.title')), 'the sheet title');
  assert.ok(sheet.includes('Secret.'), 'Secret.');
  assert.ok(!pages[0].includes(code), 'the code is not on the START HERE page');

  await waitFor(async () => (await ui.isDisabled(englishText('setup.paper.printed'))) === false, {
    what: 'I have it printed enabled after Print',
  });
  await ui.click(englishText('setup.paper.printed'));
  const field = englishText('setup.check.printedField');
  await ui.waitText(englishText('setup.check.printedTitle'));
  await shot('check-printed');
  await ui.typeKeys(field, groups[groups.length - 1]);
  await ui.click(englishText('setup.check.finish'));
  await ui.waitText('Lock now', 120_000);
  await shot('shell');
  const html = await app.execute('return document.documentElement.outerHTML;');
  assert.deepEqual(groups.slice(1).filter((g) => html.includes(g)), [], 'no group of the code is left in the DOM');
  assert.equal(readFileSync(path.join(folders.vault, 'READ-ME-FIRST.txt'), 'utf8').trim().split('\n')[0].trim(), firstLine);
});
