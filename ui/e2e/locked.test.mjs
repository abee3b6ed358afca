// The `locked` event (slow: the idle rule needs a wall-clock gap of more than
// 120 s between two checks, so the programs are stopped for 125 s). Two
// programs with a password session are stopped together: the first page
// listens; the second ended its subscription. After SIGCONT both sessions
// are locked, and only the first page hears `locked` (and then reloads, as
// the page does on a lock). What a page hears is kept in sessionStorage,
// which outlives that reload.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { setTimeout as sleep } from 'node:timers/promises';
import { freshFolders, seedPasswordVault, startApp, waitBooted, waitFor } from './support.mjs';

// Records every event the shell hands to this page, heard or not, and what
// a listener of this test hears.
const spy = `
  const host = window.__quenmarrowHost;
  const emit = host.emit;
  const note = (key, value) =>
    sessionStorage.setItem(key, JSON.stringify([...JSON.parse(sessionStorage.getItem(key) ?? '[]'), value]));
  host.emit = (event, payload) => { note('emitted', event); emit(event, payload); };
  window.__unlisten = await host.listen('locked', (payload) => note('heard', payload));`;

const heard = "return [JSON.parse(sessionStorage.getItem('heard') ?? '[]'), JSON.parse(sessionStorage.getItem('emitted') ?? '[]')];";

async function openSession(label) {
  const folders = await freshFolders(label);
  const password = await seedPasswordVault(folders);
  const app = await startApp({ folders, env: { QUENMARROW_DATA: folders.vault } });
  const opened = await app.invoke('unlock_with_password', { password });
  assert.equal(opened.resolved, true, JSON.stringify(opened));
  await app.execute(spy);
  return app;
}

test('locked reaches a subscribed page only', { timeout: 400_000 }, async () => {
  const apps = [];
  try {
    const listening = await openSession('listening');
    apps.push(listening);
    const ended = await openSession('unsubscribed');
    apps.push(ended);
    // The page itself listens for `locked` too: end the page load's
    // subscription as a whole.
    await ended.execute('window.__unlisten();');
    assert.deepEqual(await ended.invoke('plugin:event|unlisten', { event: 'locked' }), { resolved: true, value: null });

    for (const app of apps) process.kill(app.programPid, 'SIGSTOP');
    await sleep(125_000);
    for (const app of apps) process.kill(app.programPid, 'SIGCONT');

    await waitFor(async () => (await listening.execute(heard))[0].length > 0, {
      timeoutMs: 60_000,
      what: 'the locked event',
    });
    assert.deepEqual(await listening.execute(heard), [[null], ['locked']]);
    for (const app of apps) {
      // Generous: a loaded machine is slow to bring stopped programs back.
      await waitBooted(app.session, 60_000);
      await waitFor(async () => (await app.invoke('session')).value?.unlocked === false, {
        timeoutMs: 60_000,
        what: 'the idle lock',
      });
    }
    await listening.screenshot('locked');
    // The idle thread ended the second session too; anything sent to that
    // page would have been handed over before its lock.
    await sleep(500);
    assert.deepEqual(await ended.execute(heard), [[], []]);
  } finally {
    for (const app of apps) await app.stop();
  }
});
