// The about-me page in the real window against the real back end: with
// records in two sections, "Print for a trusted person" prints through the
// test build's print hook, and the PDF holds the section texts and not the
// page's own buttons.
import assert from 'node:assert/strict';
import path from 'node:path';
import { after, before, test } from 'node:test';
import { freshFolders, pdfText, seed, startApp, waitPrinted } from './support.mjs';
import { screenOf } from './screen.mjs';
import { guard, recordMeta, reload, settle } from './screens.mjs';

const aboutMe = (title, section, body) => ({
  meta: { ...recordMeta('note', 'myself', title), type: 'about-me', section },
  body,
});
const records = [
  aboutMe('Who I am', 'identity', 'I was a ship’s carpenter in Gdańsk for thirty years.\n'),
  aboutMe('What comforts me', 'comforts', 'Tea with honey, and the radio quietly in the evening.\n'),
];

let folders;
let app;
let ui;
let pdf;

before(async () => {
  folders = await freshFolders('reading-about-me');
  pdf = path.join(folders.root, 'about me.pdf');
  const [made] = await seed(folders, [{ createVault: folders.vault }]);
  assert.ok(made.ok, JSON.stringify(made));
  const lines = [
    { call: 'unlock', args: { code: made.ok.daily } },
    ...records.map((r) => ({ call: 'create', args: { meta: r.meta, body: r.body } })),
    { call: 'save_settings', args: { chosen: { level: 'standard', name: 'Mara' } } },
  ];
  const answers = await seed(folders, lines);
  answers.forEach((a, i) => assert.ok('ok' in a, `seeding ${JSON.stringify(lines[i])}: ${JSON.stringify(a)}`));
  app = await startApp({ folders, env: { QUENMARROW_DATA: folders.vault }, args: [`--print-to=${pdf}`] });
  app.language = 'en';
  const opened = await app.invoke('unlock', { code: made.ok.daily });
  assert.equal(opened.resolved, true, JSON.stringify(opened));
  await reload(app);
  ui = screenOf(app, { timeoutMs: 30_000 });
});
after(async () => app?.stop());

test('Print for a trusted person writes a PDF with the section texts and without the page buttons', async () => {
  await ui.go('/about-me');
  await ui.waitText('I was a ship’s carpenter in Gdańsk');
  await ui.waitText('Tea with honey');
  await settle(app);
  await guard(app, { label: 'about-me' });
  await app.screenshot('about-me');
  assert.match(await ui.text(), /Edit my page/);

  await ui.click('Print for a trusted person');
  await waitPrinted(pdf);
  const printed = pdfText(pdf).replace(/\s+/g, ' ');
  assert.match(printed, /I was a ship’s carpenter in Gdańsk for thirty years\./);
  assert.match(printed, /Tea with honey, and the radio quietly in the evening\./);
  assert.doesNotMatch(printed, /Edit my page/);
  assert.doesNotMatch(printed, /Print for a trusted person/);
  await app.screenshot('about-me-after-print');
});
