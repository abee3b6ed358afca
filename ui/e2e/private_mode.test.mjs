// Private mode: page storage lives as long as the web view and no longer,
// and the program keeps no website data on disk.
import assert from 'node:assert/strict';
import { readdirSync, statSync } from 'node:fs';
import path from 'node:path';
import { test } from 'node:test';
import { freshFolders, startApp, waitBooted, waitFor } from './support.mjs';

function filesUnder(folder) {
  const found = [];
  for (const entry of readdirSync(folder)) {
    const full = path.join(folder, entry);
    found.push(full);
    if (statSync(full).isDirectory()) found.push(...filesUnder(full));
  }
  return found;
}

test('storage survives a reload, not a new run, and nothing is kept on disk', async () => {
  const folders = await freshFolders('private');
  const first = await startApp({ folders });
  try {
    await first.execute("localStorage.setItem('kept', 'run 1'); indexedDB.open('quen-check', 1);");
    await first.execute('setTimeout(() => location.reload(), 10);');
    await waitFor(async () => (await first.execute('return performance.navigation.type;')) === 1, {
      what: 'the reload',
    });
    await waitBooted(first.session);
    assert.equal(await first.execute("return localStorage.getItem('kept');"), 'run 1');
  } finally {
    await first.stop();
  }
  const second = await startApp({ folders });
  try {
    assert.equal(await second.execute("return localStorage.getItem('kept');"), null);
    await second.screenshot('second-run');
  } finally {
    await second.stop();
  }
  assert.deepEqual(filesUnder(folders.dataHome), []);
  const websiteData = filesUnder(folders.cache).filter((f) =>
    /localstorage|indexeddb|databases|cookies|websitedata|cachestorage|serviceworkers|hsts|storage/i.test(
      path.relative(folders.cache, f),
    ),
  );
  assert.deepEqual(websiteData, []);
  // Nothing of the profile either: no command wrote one.
  assert.deepEqual(filesUnder(folders.profile), []);
});
