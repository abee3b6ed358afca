// The `locked` event (slow: the idle rule needs a wall-clock gap of more than
// 120 s between two checks). Three programs are stopped together for 125 s:
// one listens, one listened and stopped listening, one listened and then
// reloaded. After SIGCONT all three sessions are locked, and only the first
// page hears `locked`.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { setTimeout as sleep } from 'node:timers/promises';
import { freshFolders, seedPasswordVault, startApp, waitBooted, waitFor } from './support.mjs';

// Records every event the shell hands to this page, heard or not.
const spy = `
  const host = window.__quenmarrowHost;
  const emit = host.emit;
  window.__emitted = [];
  host.emit = (event, payload) => { window.__emitted.push(event); emit(event, payload); };`;

async function openSession(label) {
  const folders = await freshFolders(label);
  const password = await seedPasswordVault(folders);
  const app = await startApp({ folders, env: { QUENMARROW_DATA: folders.vault } });
  const opened = await app.invoke('unlock_with_password', { password });
  assert.equal(opened.resolved, true, JSON.stringify(opened));
  await app.execute(`${spy}
    window.__heard = [];
    window.__unlisten = await host.listen('locked', (payload) => window.__heard.push(payload));`);
  return app;
}

test('locked reaches a listening page only', { timeout: 400_000 }, async () => {
  const apps = [];
  try {
    const listening = await openSession('listening');
    apps.push(listening);
    const unlistened = await openSession('unlistened');
    apps.push(unlistened);
    await unlistened.execute('window.__unlisten();');
    const reloaded = await openSession('reloaded');
    apps.push(reloaded);
    await reloaded.execute('setTimeout(() => location.reload(), 10);');
    await waitFor(async () => (await reloaded.execute('return window.__heard === undefined;')) === true, {
      what: 'the reload',
    });
    await waitBooted(reloaded.session);
    await reloaded.execute(spy);

    for (const app of apps) process.kill(app.programPid, 'SIGSTOP');
    await sleep(125_000);
    for (const app of apps) process.kill(app.programPid, 'SIGCONT');

    await waitFor(async () => (await listening.execute('return window.__heard.length;')) > 0, {
      timeoutMs: 20_000,
      what: 'the locked event',
    });
    assert.deepEqual(await listening.execute('return [window.__heard, window.__emitted];'), [[null], ['locked']]);
    await listening.screenshot('locked');
    for (const app of apps) {
      await waitFor(async () => (await app.invoke('session')).value.unlocked === false, { what: 'the idle lock' });
    }
    // The idle thread has ended the other two sessions as well: had it sent
    // them anything, it would have arrived before their lock.
    await sleep(500);
    assert.deepEqual(await unlistened.execute('return [window.__heard, window.__emitted];'), [[], []]);
    assert.deepEqual(await reloaded.execute('return window.__emitted;'), []);
  } finally {
    for (const app of apps) await app.stop();
  }
});
