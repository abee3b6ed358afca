// Shared utilities of the end-to-end tests in the real window.
//
// ctest runs each *.test.mjs file on its own as
//   dbus-run-session -- xvfb-run -a -s "-screen 0 1280x900x24" node --test <file>
// (through run-in-session.sh, which points HOME, XDG_{CONFIG,DATA,CACHE}_HOME
// and QUENMARROW_PROFILE at temporary folders and sets LANG=C.UTF-8), with the
// programs named by QUEN_E2E_* variables (see CMakeLists.txt here). To add a
// file: write ui/e2e/<name>.test.mjs and list it in ui/e2e/CMakeLists.txt.
//
// In a test:
//   const folders = await freshFolders('name');        // own HOME, profile, …
//   const app = await startApp({ folders });           // WebKitWebDriver + quenmarrow-e2e --automation,
//                                                      // returns once the page has booted
//   await app.invoke('session');                       // hostInvoke from page script: {resolved, value|error}
//   await app.screenshot('after-boot');                // <build>/e2e-artifacts/<file>-<name>.png
//   await app.stop();                                  // DELETE /session, then the driver by its pid
//   await seed(folders, [{ createVault: folders.vault }, …]);  // the JSON-lines driver, same folders
//   const handler = await fakeHandler(folders);        // the desktop's default handler, logging addresses
// Screen tests: screens.mjs adds a vault opened from the page, visits, the words guard and the
// screen tour (tourRoutes) on top of these.
// Pitfalls of this driver: never navigate it to an address the window
// refuses (it waits for the page-load timeout and can lose the session);
// test refusals from page script instead.
import assert from 'node:assert/strict';
import { spawn, spawnSync } from 'node:child_process';
import { once } from 'node:events';
import fs from 'node:fs/promises';
import { existsSync, readFileSync, readdirSync, statSync } from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { request, Session } from './webdriver.mjs';

function required(name) {
  const value = process.env[name];
  if (!value) throw new Error(`${name} is not set: run the end-to-end tests through ctest (label e2e)`);
  return value;
}

export const programs = {
  get e2e() {
    return required('QUEN_E2E_PROGRAM');
  },
  get real() {
    return required('QUEN_E2E_REAL_PROGRAM');
  },
  get commands() {
    return required('QUEN_E2E_COMMANDS');
  },
  get portal() {
    return required('QUEN_E2E_PORTAL');
  },
};

export function artifactsFolder() {
  return process.env.QUEN_E2E_ARTIFACTS ?? path.join(os.tmpdir(), 'quen-e2e-artifacts');
}

// Polls `probe` until it answers something truthy; its last error or a
// timeout message otherwise.
export async function waitFor(probe, { timeoutMs = 10_000, intervalMs = 100, what = 'the condition' } = {}) {
  const until = Date.now() + timeoutMs;
  let lastError;
  for (;;) {
    try {
      const value = await probe();
      if (value) return value;
    } catch (e) {
      lastError = e;
    }
    if (Date.now() > until) {
      throw new Error(`timed out waiting for ${what}${lastError ? `: ${lastError.message}` : ''}`);
    }
    await sleep(intervalMs);
  }
}

// Waits until the PDF the test build prints (--print-to) is there and whole:
// it is written once its size stops changing.
export async function waitPrinted(pdf, timeoutMs = 30_000) {
  await waitFor(() => existsSync(pdf) && statSync(pdf).size > 0, { timeoutMs, what: 'the PDF' });
  let size = -1;
  while (statSync(pdf).size !== size) {
    size = statSync(pdf).size;
    await sleep(300);
  }
}

// The text pdftotext reads from a PDF; `options` go before the file (e.g.
// '-layout', or '-f', '1', '-l', '1' for the first page).
export function pdfText(pdf, ...options) {
  const out = spawnSync('pdftotext', [...options, pdf, '-'], { encoding: 'utf8' });
  assert.equal(out.status, 0, out.stderr);
  return out.stdout;
}

// A fresh set of per-user folders for one program run (or several that
// share a profile). The data folder `vault` is named, not made.
export async function freshFolders(label) {
  const base = process.env.QUEN_E2E_TMP ?? os.tmpdir();
  const root = await fs.mkdtemp(path.join(base, `${label}-`));
  const folders = {
    root,
    home: path.join(root, 'home'),
    config: path.join(root, 'config'),
    dataHome: path.join(root, 'data-home'),
    cache: path.join(root, 'cache'),
    profile: path.join(root, 'profile'),
    vault: path.join(root, 'vault'),
  };
  for (const name of ['home', 'config', 'dataHome', 'cache', 'profile']) await fs.mkdir(folders[name]);
  folders.env = {
    HOME: folders.home,
    XDG_CONFIG_HOME: folders.config,
    XDG_DATA_HOME: folders.dataHome,
    XDG_CACHE_HOME: folders.cache,
    QUENMARROW_PROFILE: folders.profile,
  };
  return folders;
}

export function freePort() {
  return new Promise((resolve, reject) => {
    const server = net.createServer();
    server.on('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

// Waits for a child to end; its exit code (or signal name), or null after the timeout.
export async function waitExit(child, timeoutMs) {
  if (child.exitCode !== null || child.signalCode !== null) return child.exitCode ?? child.signalCode;
  let timer;
  const ended = once(child, 'exit').then(([code, signal]) => code ?? signal);
  // A timer left running would keep the test process alive after its tests.
  const late = new Promise((resolve) => (timer = setTimeout(() => resolve(null), timeoutMs)));
  try {
    return await Promise.race([ended, late]);
  } finally {
    clearTimeout(timer);
  }
}

// Starts WebKitWebDriver on a free loopback port with `env` added to ours.
export async function startDriver(env = {}) {
  const port = await freePort();
  const child = spawn('WebKitWebDriver', ['--host=127.0.0.1', `--port=${port}`], {
    env: { ...process.env, ...env },
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  let output = '';
  child.stdout.on('data', (d) => (output += d));
  child.stderr.on('data', (d) => (output += d));
  const base = `http://127.0.0.1:${port}`;
  const driver = { child, pid: child.pid, base, output: () => output };
  try {
    await waitFor(() => request(base, 'GET', '/status', undefined, 1000), { timeoutMs: 10_000, what: 'WebKitWebDriver' });
  } catch (e) {
    await stopDriver(driver);
    throw new Error(`${e.message}\n${output}`);
  }
  return driver;
}

export async function stopDriver(driver) {
  if (driver.child.exitCode === null && driver.child.signalCode === null) {
    process.kill(driver.pid, 'SIGTERM');
    if ((await waitExit(driver.child, 5000)) === null) {
      process.kill(driver.pid, 'SIGKILL');
      await waitExit(driver.child, 5000);
    }
  }
  // Its output pipes are shared with the processes it started; a test
  // does not wait for them.
  driver.child.stdout.destroy();
  driver.child.stderr.destroy();
}

// The process table: pid -> { ppid, name, state }.
export function processTable() {
  const table = new Map();
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, 'utf8');
      const close = stat.lastIndexOf(')');
      const name = stat.slice(stat.indexOf('(') + 1, close);
      const [state, ppid] = stat.slice(close + 2).split(' ');
      table.set(Number(entry), { ppid: Number(ppid), name, state });
    } catch {
      // ended while we looked
    }
  }
  return table;
}

export function childrenOf(pid, table = processTable()) {
  return [...table].filter(([, p]) => p.ppid === pid).map(([child]) => child);
}

// Every process below `pid`.
export function descendantsOf(pid, table = processTable()) {
  const found = [];
  const queue = [pid];
  while (queue.length) {
    const parent = queue.shift();
    for (const child of childrenOf(parent, table)) {
      found.push(child);
      queue.push(child);
    }
  }
  return found;
}

// Alive and not a zombie.
export function isRunning(pid) {
  try {
    const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
    return stat.slice(stat.lastIndexOf(')') + 2, stat.lastIndexOf(')') + 3) !== 'Z';
  } catch {
    return false;
  }
}

function testFileName() {
  return path.basename(process.argv[1] ?? 'e2e', '.test.mjs');
}

export async function saveScreenshot(session, name) {
  const folder = artifactsFolder();
  await fs.mkdir(folder, { recursive: true });
  const file = path.join(folder, `${testFileName()}-${name}.png`);
  await fs.writeFile(file, Buffer.from(await session.screenshot(), 'base64'));
  return file;
}

// Polls page script until the page has booted. A navigation during the
// program's own start load would make the next element command hang.
export async function waitBooted(session, timeoutMs = 20_000) {
  return waitFor(
    () =>
      session.execute(
        "return document.readyState === 'complete' && !!window.__quenmarrowHost && " +
          "document.getElementById('root')?.childElementCount > 0 ? location.href : null",
        [],
        3000,
      ),
    { timeoutMs, intervalMs: 150, what: 'the page to boot' },
  );
}

// Runs `script` as the body of an async function in the page, with `args`
// as its arguments; answers what it returns. A throw fails the call.
export async function runInPage(session, script, args = [], timeoutMs = 30_000) {
  const result = await session.executeAsync(
    `const done = arguments[arguments.length - 1];
     const given = Array.prototype.slice.call(arguments, 0, -1);
     (async function () { ${script}\n }).apply(null, given).then(
       (v) => done({ ok: v === undefined ? null : v }),
       (e) => done({ thrown: String((e && e.stack) || e) }));`,
    args,
    timeoutMs,
  );
  if ('thrown' in result) throw new Error(`page script threw: ${result.thrown}`);
  return result.ok;
}

// Runs hostInvoke in the page. Bytes (a Uint8Array or Buffer) travel as an
// array of numbers; a resolved Uint8Array comes back as a Buffer.
export async function invokeInPage(session, cmd, args = {}, headers = {}) {
  const isBytes = args instanceof Uint8Array;
  const result = await session.executeAsync(
    `const [cmd, args, headers, isBytes, done] = arguments;
     const payload = isBytes ? new Uint8Array(args) : args;
     window.__quenmarrowHost.invoke(cmd, payload, { headers }).then(
       (v) => done({ resolved: true, value: v instanceof Uint8Array ? { bytes: Array.from(v) } : v }),
       (e) => done({ resolved: false, error: e instanceof Error ? 'Error: ' + e.message : e }));`,
    [cmd, isBytes ? Array.from(args) : args, headers, isBytes],
    30_000,
  );
  if (result.resolved && result.value && Array.isArray(result.value.bytes)) {
    result.value = Buffer.from(result.value.bytes);
  }
  return result;
}

// Starts quenmarrow-e2e under WebKitWebDriver with the folders' environment
// (and `env`), opens the session and waits for the page to boot.
export async function startApp({ folders, env = {}, args = [], binary = programs.e2e } = {}) {
  const driver = await startDriver({ ...(folders?.env ?? {}), LANG: 'C.UTF-8', ...env });
  let session;
  try {
    session = await Session.open(driver.base, {
      alwaysMatch: { 'webkitgtk:browserOptions': { binary, args: ['--automation', ...args] } },
    });
    await session.setTimeouts({ pageLoad: 3000, script: 30_000, implicit: 0 });
    await waitBooted(session);
  } catch (e) {
    await stopDriver(driver);
    throw new Error(`${e.message}\n${driver.output()}`);
  }
  const programPid = childrenOf(driver.pid).find((pid) => {
    try {
      return readFileSync(`/proc/${pid}/cmdline`, 'utf8').startsWith(binary);
    } catch {
      return false;
    }
  });
  return {
    driver,
    session,
    programPid,
    invoke: (cmd, a, h) => invokeInPage(session, cmd, a, h),
    execute: (script, a, t) => runInPage(session, script, a, t),
    screenshot: (name) => saveScreenshot(session, name),
    async stop() {
      try {
        await session.close(10_000);
      } catch {
        // the program may already have ended
      }
      await stopDriver(driver);
    },
  };
}

// Feeds lines to the JSON-lines driver of the command layer over the
// folders' profile (and their data folder as the override) and answers its
// output lines, events left out. At the end of input it locks and exits.
export async function seed(folders, lines, { data = folders.vault } = {}) {
  const child = spawn(programs.commands, ['--profile', folders.profile, '--data', data], {
    stdio: ['pipe', 'pipe', 'pipe'],
  });
  let output = '';
  let errors = '';
  child.stdout.on('data', (d) => (output += d));
  child.stderr.on('data', (d) => (errors += d));
  // 'exit' may come before the last output has been read: wait for the pipe to close as well.
  const drained = once(child.stdout, 'close');
  child.stdin.end(lines.map((l) => JSON.stringify(l)).join('\n') + '\n');
  const code = await waitExit(child, 30_000);
  if (code === 0) await drained;
  if (code !== 0) throw new Error(`quenmarrow-commands ended with ${code}: ${errors}`);
  return output
    .split('\n')
    .filter((l) => l)
    .map((l) => JSON.parse(l))
    .filter((l) => !('event' in l));
}

// A vault in folders.vault with a password, for a session the page opens
// with unlock_with_password. Answers the password.
export async function seedPasswordVault(folders, password = 'correct horse battery staple') {
  const [made] = await seed(folders, [{ createVault: folders.vault }]);
  if (!made.ok) throw new Error(`createVault: ${JSON.stringify(made)}`);
  const answers = await seed(folders, [
    { call: 'unlock', args: { code: made.ok.daily } },
    { call: 'set_password', args: { password, newDaily: false } },
  ]);
  for (const answer of answers) if (!('ok' in answer)) throw new Error(`seeding: ${JSON.stringify(answer)}`);
  return password;
}

// The desktop's default handler for http, https, mailto and tel, replaced
// by a logger: XDG_DATA_HOME/applications/fake.desktop runs it with %u, and
// XDG_CONFIG_HOME/mimeapps.list makes it the default. Each launch appends the
// exact address it got to a log.
export async function fakeHandler(folders) {
  const log = path.join(folders.root, 'launched.log');
  const logger = path.join(folders.root, 'logger.sh');
  await fs.writeFile(logger, `#!/bin/sh\nprintf '%s\\n' "$1" >> '${log}'\n`, { mode: 0o755 });
  const schemes = ['http', 'https', 'mailto', 'tel'];
  await fs.mkdir(path.join(folders.dataHome, 'applications'), { recursive: true });
  await fs.writeFile(
    path.join(folders.dataHome, 'applications', 'fake.desktop'),
    '[Desktop Entry]\nType=Application\nName=Fake handler\nNoDisplay=true\n' +
      `Exec=${logger} %u\nMimeType=${schemes.map((s) => `x-scheme-handler/${s};`).join('')}\n`,
  );
  await fs.writeFile(
    path.join(folders.config, 'mimeapps.list'),
    '[Default Applications]\n' + schemes.map((s) => `x-scheme-handler/${s}=fake.desktop\n`).join(''),
  );
  return {
    log,
    lines() {
      return existsSync(log) ? readFileSync(log, 'utf8').split('\n').filter((l) => l) : [];
    },
  };
}
