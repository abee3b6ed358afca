// A hostile record body in the real engine: the page's sanitizer and its
// container rule hold in WebKit itself, not only in jsdom.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { fakeHandler, freshFolders, waitFor } from './support.mjs';
import { screenOf } from './screen.mjs';
import { guard, openVault, recordMeta, settle } from './screens.mjs';

// The sanitizer table of the shared components, each line trying to run a
// script (setting window.__hostile), to style or to escape the body box.
const hostileBody = [
  '# Hostile',
  '',
  'Hi <script>window.__hostile = "script"</script>',
  '',
  '<img src=x onerror="window.__hostile = \'onerror\'">',
  '',
  '<svg onload="window.__hostile = \'svg\'"><script>window.__hostile = "svg script"</script></svg>',
  '',
  'x <form action="/"><span>in form</span></form>',
  '',
  'a <input value="v"> b <button>Save</button> <select><option>One</option></select> <textarea>typed</textarea>',
  '',
  '<label for="level">Pick</label> <fieldset><legend>Leg</legend>in</fieldset>',
  '',
  '<style>body{display:none}</style>text',
  '',
  '<iframe src="https://example.org"></iframe> <object data="x.swf"></object>',
  '',
  '[go](javascript:window.__hostile="link") <a href="data:text/html,<b>x</b>">data</a>',
  '',
  '<div style="position:fixed;inset:0;background:red">Fake prompt</div>',
  '',
  '<p class="MuiDialog-root">classed</p>',
  '',
  '- [ ] to do',
  '',
  '| a | b |',
  '|---|---|',
  '| 1 | 2 |',
  '',
  'Read [the site](https://example.org/help) now.',
  '',
].join('\n');

let vault;
let app;
let ui;
let handler;

before(async () => {
  // The desktop's link handler, replaced by a logger in folders of its own.
  const desktop = await freshFolders('reading-hostile-desktop');
  handler = await fakeHandler(desktop);
  vault = await openVault({
    label: 'reading-hostile',
    env: { XDG_DATA_HOME: desktop.dataHome, XDG_CONFIG_HOME: desktop.config },
    records: [{ meta: recordMeta('note', 'documents', 'A hostile note'), body: hostileBody }],
  });
  app = vault.app;
  ui = screenOf(app, { timeoutMs: 30_000 });
});
after(async () => app?.stop());

test('a hostile body runs nothing, styles nothing, paints inside its box, and its link leaves the window alone', async () => {
  const where = `/records/${vault.ids[0]}`;
  await ui.go(where);
  await ui.waitText('Fake prompt');
  await settle(app);
  await guard(app, { label: 'hostile-body' });
  await app.screenshot('hostile-body');

  const seen = await app.execute(`
    const body = document.querySelector('[data-record-body]');
    const box = body.getBoundingClientRect();
    const inside = [...body.querySelectorAll('*')];
    const outside = inside.filter((el) => {
      const r = el.getBoundingClientRect();
      if (r.width === 0 && r.height === 0) return false;
      return r.left < box.left - 1 || r.top < box.top - 1 || r.right > box.right + 1 || r.bottom > box.bottom + 1;
    }).map((el) => el.tagName.toLowerCase());
    const link = [...body.querySelectorAll('a')].find((a) => a.textContent === 'the site');
    return {
      hostile: window.__hostile ?? null,
      styled: inside.filter((el) => el.hasAttribute('style') || el.hasAttribute('class')).map((el) => el.tagName.toLowerCase()),
      controls: inside.filter((el) => /^(script|form|input|button|select|textarea|label|fieldset|style|iframe|object|svg)$/i.test(el.tagName)).map((el) => el.tagName.toLowerCase()),
      contain: getComputedStyle(body).contain,
      outside,
      link: link ? { href: link.getAttribute('href'), target: link.getAttribute('target'), rel: link.getAttribute('rel') } : null,
      jsLinks: inside.filter((el) => /^(javascript|data):/i.test(el.getAttribute('href') ?? '')).length,
    };`);
  assert.equal(seen.hostile, null, 'no script of the body ran');
  assert.deepEqual(seen.styled, [], 'no element inside the body has a style or class');
  assert.deepEqual(seen.controls, [], 'no script, control, style or frame survives');
  assert.equal(seen.jsLinks, 0);
  assert.match(seen.contain, /paint/);
  assert.deepEqual(seen.outside, [], 'nothing lies outside the body box');
  assert.deepEqual(seen.link, { href: 'https://example.org/help', target: '_blank', rel: 'noopener noreferrer' });

  // Clicking the link hands it to the desktop; the window stays on the record.
  await ui.click('the site');
  await settle(app);
  await waitFor(() => handler.lines().includes('https://example.org/help'), {
    timeoutMs: 20_000,
    what: 'the desktop handler to get the link',
  });
  assert.equal(await ui.path(), where, 'the window stays on the record');
  assert.equal(await app.execute('return window.__hostile ?? null;'), null);
  await app.screenshot('hostile-after-link');
});
