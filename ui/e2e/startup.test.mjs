// Start-up failures and a profile folder that does not exist yet.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { existsSync, readdirSync } from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';
import { freshFolders, programs, startApp, waitExit } from './support.mjs';

test('without a display both programs exit 101 with their one line', async () => {
  for (const program of [programs.real, programs.e2e]) {
    const env = { ...process.env };
    delete env.DISPLAY;
    delete env.WAYLAND_DISPLAY;
    const child = spawn(program, [], { env, stdio: ['ignore', 'pipe', 'pipe'] });
    let errors = '';
    child.stderr.on('data', (d) => (errors += d));
    assert.equal(await waitExit(child, 10_000), 101, program);
    assert.equal(errors, 'the window should start\n');
  }
});

test('the test build refuses options it does not know', async () => {
  const child = spawn(programs.e2e, ['--inspect'], { stdio: ['ignore', 'pipe', 'pipe'] });
  let errors = '';
  child.stderr.on('data', (d) => (errors += d));
  assert.equal(await waitExit(child, 10_000), 2);
  assert.equal(errors, 'quenmarrow-e2e: unknown option --inspect\n');
});

test('a missing profile folder is made only when a profile file is written', async () => {
  const folders = await freshFolders('missing-profile');
  const profile = path.join(folders.root, 'not', 'yet', 'profile');
  const app = await startApp({ folders, env: { QUENMARROW_PROFILE: profile } });
  try {
    assert.equal((await app.invoke('session')).value.unlocked, false);
    assert.equal(existsSync(path.join(folders.root, 'not')), false, 'start-up creates no file');
    const set = await app.invoke('set_appearance', { appearance: 'dark' });
    assert.equal(set.resolved, true, JSON.stringify(set));
    assert.ok(readdirSync(profile).length > 0, 'set_appearance wrote the profile');
  } finally {
    await app.stop();
  }
});

test('the page gets the first preferred language, LANGUAGE included', async () => {
  const app = await startApp({
    folders: await freshFolders('languages'),
    env: { LANGUAGE: 'sr_RS@latin:de_DE', LANG: 'C.UTF-8' },
  });
  try {
    const seen = await app.execute('return [navigator.languages, new Intl.NumberFormat().resolvedOptions().locale];');
    assert.deepEqual(seen, [['sr-Latn-RS'], 'sr-Latn-RS']);
  } finally {
    await app.stop();
  }
});
