// The end of the program: SIGTERM and WebDriver's DELETE /session both end an
// open session (the folder lock is free at once) and leave no WebKit process.
import assert from 'node:assert/strict';
import { spawn, spawnSync } from 'node:child_process';
import net from 'node:net';
import path from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { test } from 'node:test';
import {
  descendantsOf,
  freePort,
  freshFolders,
  isRunning,
  programs,
  seedPasswordVault,
  startApp,
  waitExit,
  waitFor,
} from './support.mjs';

function lockIsFree(vault) {
  return spawnSync('flock', ['-n', path.join(vault, 'quenmarrow.lock'), 'true']).status === 0;
}

async function openPasswordSession(label) {
  const folders = await freshFolders(label);
  const password = await seedPasswordVault(folders);
  const app = await startApp({ folders, env: { QUENMARROW_DATA: folders.vault } });
  const opened = await app.invoke('unlock_with_password', { password });
  assert.equal(opened.resolved, true, JSON.stringify(opened));
  assert.equal((await app.invoke('session')).value.unlocked, true);
  assert.equal(lockIsFree(folders.vault), false, 'the open session holds the folder lock');
  return { folders, app };
}

async function expectGone(pids, what) {
  await waitFor(() => pids.every((pid) => !isRunning(pid)), { timeoutMs: 10_000, what });
}

test('SIGTERM ends the session and every WebKit process', async () => {
  const { folders, app } = await openPasswordSession('sigterm');
  try {
    assert.ok(app.programPid, 'the program is the driver\'s child');
    const helpers = descendantsOf(app.programPid);
    assert.ok(helpers.length > 0, 'WebKit runs its processes below the program');
    await app.screenshot('session-open');
    process.kill(app.programPid, 'SIGTERM');
    await expectGone([app.programPid], 'the program to end');
    assert.equal(lockIsFree(folders.vault), true);
    await expectGone(helpers, 'the WebKit processes to end');
  } finally {
    await app.stop();
  }
});

test('DELETE /session ends the session and the program', async () => {
  const { folders, app } = await openPasswordSession('delete');
  const helpers = descendantsOf(app.programPid);
  await app.session.close();
  await expectGone([app.programPid], 'the program to end');
  assert.equal(lockIsFree(folders.vault), true);
  await expectGone(helpers, 'the WebKit processes to end');
  await app.stop();
});

// Whether something listens on the loopback port.
function listening(port) {
  return new Promise((resolve) => {
    const socket = net.connect({ host: '127.0.0.1', port });
    socket.on('connect', () => {
      socket.destroy();
      resolve(true);
    });
    socket.on('error', () => resolve(false));
  });
}

test('started directly, the program opens no inspector port and exits 0 on SIGTERM', async () => {
  const folders = await freshFolders('direct');
  const [inspector, httpInspector] = [await freePort(), await freePort()];
  const child = spawn(programs.real, [], {
    env: {
      ...process.env,
      ...folders.env,
      WEBKIT_INSPECTOR_SERVER: `127.0.0.1:${inspector}`,
      WEBKIT_INSPECTOR_HTTP_SERVER: `127.0.0.1:${httpInspector}`,
    },
    stdio: 'ignore',
  });
  try {
    // Up once WebKit's web process runs below it.
    await waitFor(() => descendantsOf(child.pid).length > 0, { timeoutMs: 15_000, what: 'the window' });
    await sleep(500);
    assert.equal(await listening(inspector), false);
    assert.equal(await listening(httpInspector), false);
    const helpers = descendantsOf(child.pid);
    child.kill('SIGTERM');
    assert.equal(await waitExit(child, 10_000), 0);
    await expectGone(helpers, 'the WebKit processes to end');
  } finally {
    if (child.exitCode === null) child.kill('SIGKILL');
  }
});
