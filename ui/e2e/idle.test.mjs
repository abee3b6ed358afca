// The idle lock through the real page (slow: the idle rule needs a wall-clock gap of more than
// 120 s between two checks). An opened vault's program is stopped for 125 s; after SIGCONT the
// back end locks the session, and the page hears `locked` and reloads to the sign-in screen.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { setTimeout as sleep } from 'node:timers/promises';
import { waitFor } from './support.mjs';
import { openVault } from './screens.mjs';

test('an idle session ends on the sign-in screen', { timeout: 400_000 }, async () => {
  const { app } = await openVault({ label: 'idle' });
  try {
    assert.equal(await app.execute(`return !!document.querySelector('[data-frame]');`), true);
    await app.execute('window.__sameLoad = true;');
    process.kill(app.programPid, 'SIGSTOP');
    try {
      await sleep(125_000);
    } finally {
      process.kill(app.programPid, 'SIGCONT');
    }
    await waitFor(
      () => app.execute(`return !window.__sameLoad && !!document.querySelector('[data-sign-in-frame]');`),
      { timeoutMs: 30_000, what: 'the sign-in screen after a reload' },
    );
    assert.equal((await app.invoke('session')).value.unlocked, false);
    await app.screenshot('idle-locked');
  } finally {
    await app.stop();
  }
});
