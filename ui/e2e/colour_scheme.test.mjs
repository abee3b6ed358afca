// The system colour scheme: the desktop's settings portal (a stand-in on the
// private session bus) switches to dark and back, and the page's
// prefers-color-scheme follows live, without a reload. GTK_THEME also gives dark.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { test } from 'node:test';
import { freshFolders, programs, startApp, waitExit, waitFor } from './support.mjs';

async function startPortal(initial) {
  const portal = spawn(programs.portal, [initial], { stdio: ['pipe', 'pipe', 'inherit'] });
  let output = '';
  portal.stdout.on('data', (d) => (output += d));
  await waitFor(() => output.includes('ready\n'), { what: 'the settings portal' });
  return {
    async set(value) {
      const before = output.length;
      portal.stdin.write(`${value}\n`);
      await waitFor(() => output.slice(before).includes('set '), { what: 'the portal to change' });
    },
    async stop() {
      portal.stdin.end();
      if ((await waitExit(portal, 5000)) === null) portal.kill('SIGKILL');
    },
  };
}

const isDark = "return matchMedia('(prefers-color-scheme: dark)').matches;";
const colourScheme = 'return getComputedStyle(document.documentElement).colorScheme;';

test('the portal turns the page dark and light again, live', async () => {
  const portal = await startPortal('light');
  const app = await startApp({ folders: await freshFolders('portal') });
  try {
    assert.equal(await app.execute(isDark), false);
    await app.execute(`
      window.__stillThisLoad = true;
      window.__changes = [];
      matchMedia('(prefers-color-scheme: dark)').addEventListener('change', (e) => window.__changes.push(e.matches));`);
    await portal.set('dark');
    await waitFor(() => app.execute(isDark), { what: 'prefers-color-scheme: dark' });
    // The page's own controls (the language select) are drawn dark too, not light with light text.
    await waitFor(async () => (await app.execute(colourScheme)) === 'dark', { what: 'color-scheme: dark on the page' });
    await app.screenshot('dark');
    await portal.set('light');
    await waitFor(async () => !(await app.execute(isDark)), { what: 'prefers-color-scheme: light' });
    assert.deepEqual(await app.execute('return [window.__stillThisLoad, window.__changes];'), [true, [true, false]]);
  } finally {
    await app.stop();
    await portal.stop();
  }
});

test('GTK_THEME=Adwaita:dark at start gives dark', async () => {
  const app = await startApp({ folders: await freshFolders('gtk-theme'), env: { GTK_THEME: 'Adwaita:dark' } });
  try {
    assert.equal(await app.execute(isDark), true);
  } finally {
    await app.stop();
  }
});

