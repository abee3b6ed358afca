// Screen checks shared by the end-to-end tests of the screens.
//
//   const vault = await openVault({ label: 'tour', records: [meta…] });  // seeded, unlocked from the page
//   await setLevel(vault.app, 'guided');                                 // save_settings, reload
//   await visit(vault.app, '/search');                                   // the page's own routing
//   await guard(vault.app);                                              // the words guard
//   await tour(vault, { each: async (route) => … });                     // every route of tourRoutes
//   openVault({ language: 'es' }) saves the language first; the guard then judges in that table.
//
// The words guard reads every text node and accessible name of the page outside record content
// (elements marked with RECORD_CONTENT, and everything inside them) and fails on
//   - a text that is a words id, or that holds one;
//   - an unfilled placeholder such as {name};
//   - a visible "<b>" or "</b>";
//   - when the page's language is not en: an English words text (placeholders standing for any
//     value) that the current table does not also hold, the fixed texts below and the
//     languages' own names (language.name of each table) excepted;
// and checks that <html lang> is the page's language. The tables are read from ui/src/words when
// the guard first runs, so it always judges against the tables the page was built from.
import assert from 'node:assert/strict';
import { readdirSync, readFileSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { setTimeout as sleep } from 'node:timers/promises';
import { freshFolders, seed, startApp, waitBooted, waitFor } from './support.mjs';

/** The data attribute that marks record content (titles, bodies, field values, excerpts, notes). */
export const RECORD_CONTENT = 'data-record-content';

/** Texts that are the same in every language. */
export const FIXED_TEXTS = [
  'Quenmarrow',
  ' KB',
  ' MB',
  ' GB',
  'Show',
  'A person you trust can sit with you and write it together: who your people are, what your days are like, and what comforts you.',
  'No, keep ',
  'Still true',
  ' · Replaced',
  ', day',
  ', month',
  ', year',
  'Replaced',
  ' in ',
  ' by ',
  'AGE-SECRET-KEY-1',
];

const wordsFolder = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../src/words');

const CYRILLIC_TO_LATIN = {
  а: 'a', б: 'b', в: 'v', г: 'g', д: 'd', ђ: 'đ', е: 'e', ж: 'ž', з: 'z', и: 'i',
  ј: 'j', к: 'k', л: 'l', љ: 'lj', м: 'm', н: 'n', њ: 'nj', о: 'o', п: 'p', р: 'r',
  с: 's', т: 't', ћ: 'ć', у: 'u', ф: 'f', х: 'h', ц: 'c', ч: 'č', џ: 'dž', ш: 'š',
};

// Letter for letter; a capital two-letter value is written with one capital (close enough for
// telling whether a shown text is also in the table).
function toLatin(text) {
  return Array.from(text, (ch) => {
    const latin = CYRILLIC_TO_LATIN[ch.toLowerCase()];
    if (latin === undefined) return ch;
    return ch === ch.toLowerCase() ? latin : latin[0].toUpperCase() + latin.slice(1);
  }).join('');
}

let tablesCache;
/** tag -> { id: text | {one, other, …} }, from the files of ui/src/words (sr-Latn made from sr-Cyrl). */
export function wordTables() {
  if (tablesCache) return tablesCache;
  const tables = new Map();
  for (const file of readdirSync(wordsFolder).filter((f) => f.endsWith('.json')).sort()) {
    tables.set(file.slice(0, -'.json'.length), JSON.parse(readFileSync(path.join(wordsFolder, file), 'utf8')));
  }
  if (tables.has('sr-Cyrl') && !tables.has('sr-Latn')) {
    const latin = {};
    for (const [id, value] of Object.entries(tables.get('sr-Cyrl'))) {
      latin[id] =
        typeof value === 'string'
          ? toLatin(value)
          : Object.fromEntries(Object.entries(value).map(([k, v]) => [k, toLatin(v)]));
    }
    tables.set('sr-Latn', latin);
  }
  tablesCache = tables;
  return tables;
}

/** An id's text in the table of `tag` (else en); for a plural its `other` form, bold marks removed. */
function textIn(tag, id, values) {
  const value = (wordTables().get(tag) ?? wordTables().get('en'))[id];
  if (value === undefined) throw new Error(`no words id ${id}`);
  const text = typeof value === 'string' ? value : value.other;
  return text.replace(/<\/?b>/g, '').replace(/\{([A-Za-z]+)\}/g, (all, name) => (name in values ? String(values[name]) : all));
}

/** The English text of an id (for a plural: its `other` form), bold marks removed. */
export function englishText(id, values = {}) {
  return textIn('en', id, values);
}

/** An id's text in the page's language (app.language, else en), as englishText. */
export function pageText(app, id, values = {}) {
  return textIn(app.language ?? 'en', id, values);
}

/** The PAPER code's groups as the paper-kit screen shows them. */
export async function paperCodeGroups(app) {
  const shown = await app.execute(
    `return document.querySelector('[role=group][aria-label="' + arguments[0] + '"]').textContent;`,
    [pageText(app, 'setup.paper.code')],
  );
  return shown.trim().split(/\s+/);
}

function forms(value) {
  return typeof value === 'string' ? [value] : Object.values(value).filter((v) => typeof v === 'string');
}

const escape = (s) => s.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');

// A shown text matches a words text when it is the text with its bold marks dropped and each
// placeholder standing for any value; each bold run alone also counts, as it is its own node.
function patternsOf(text) {
  const pieces = [text.replace(/<\/?b>/g, ''), ...text.split(/<\/?b>/)];
  const out = [];
  for (const piece of pieces) {
    const trimmed = piece.trim();
    // A piece with fewer than two letters outside its placeholders says nothing on its own.
    const letters = trimmed.replace(/\{[A-Za-z]+\}/g, '').replace(/[^\p{L}]/gu, '');
    if (letters.length < 2) continue;
    const source = trimmed.split(/\{[A-Za-z]+\}/).map(escape).join('.+?');
    out.push(new RegExp(`^${source}$`, 'su'));
  }
  return out;
}

const patternCache = new Map();
function tablePatterns(tag) {
  if (!patternCache.has(tag)) {
    const table = wordTables().get(tag);
    if (!table) throw new Error(`no words table ${tag} in ${wordsFolder}`);
    const list = [];
    for (const [id, value] of Object.entries(table)) {
      for (const form of forms(value)) for (const re of patternsOf(form)) list.push({ id, re });
    }
    patternCache.set(tag, list);
  }
  return patternCache.get(tag);
}

const isFixed = (text) =>
  FIXED_TEXTS.some((fixed) => text === fixed.trim() || (fixed.endsWith(' ') && fixed.trim().length > 3 && text.startsWith(fixed)) ||
    (fixed === 'AGE-SECRET-KEY-1' && text.startsWith(fixed)));

// Reads, in the page, every text node and accessible name outside record content, with where it was.
const collectScript = `
  const skip = new Set(['SCRIPT', 'STYLE', 'NOSCRIPT', 'TEMPLATE']);
  const marked = (el) => el.closest('[${RECORD_CONTENT}]') !== null;
  const where = (el) => {
    const parts = [];
    for (let e = el; e && e !== document.body && parts.length < 4; e = e.parentElement) {
      parts.unshift(e.tagName.toLowerCase() + (e.id ? '#' + e.id : '') + (e.getAttribute('role') ? '[role=' + e.getAttribute('role') + ']' : ''));
    }
    return parts.join(' > ');
  };
  const found = [];
  const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
  for (let node = walker.nextNode(); node; node = walker.nextNode()) {
    const el = node.parentElement;
    if (!el || skip.has(el.tagName) || marked(el)) continue;
    const text = node.nodeValue.replace(/\\s+/g, ' ').trim();
    if (text) found.push({ text, where: where(el) });
  }
  for (const el of document.body.querySelectorAll('[aria-label], [placeholder], [title], [alt]')) {
    if (marked(el)) continue;
    for (const name of ['aria-label', 'placeholder', 'title', 'alt']) {
      const value = el.getAttribute(name);
      if (value && value.trim()) found.push({ text: value.replace(/\\s+/g, ' ').trim(), where: where(el) + ' @' + name });
    }
  }
  return { lang: document.documentElement.lang, title: document.title, found };`;

/** The faults the guard finds in collected texts, for a page in language `tag`. */
export function guardFaults(found, tag) {
  const tables = wordTables();
  const english = tables.get('en');
  const ids = new Set(Object.keys(english));
  const areas = [...new Set([...ids].map((id) => id.split('.')[0]))].map(escape).join('|');
  // A known id anywhere in a text, or a whole text shaped like an id in lower camel case (a
  // missing id shows as itself); a file name such as "record.md" is no id.
  const idLike = new RegExp(`^(${areas})\\.[a-z]+[A-Z0-9][A-Za-z0-9]*(\\.[A-Za-z0-9]+)*$`, 'u');
  const holdsId = (text) => (text.match(/[A-Za-z][\w.]*\.[\w.]*[A-Za-z0-9]/g) ?? []).some((token) => ids.has(token));
  // A language list names each language in its own words.
  const languageNames = new Set([...tables.values()].map((t) => t['language.name']));
  const current = tag === 'en' ? null : tablePatterns(tag);
  const englishPatterns = tag === 'en' ? null : tablePatterns('en');
  const faults = [];
  for (const { text, where } of found) {
    const fault = (why) => faults.push(`${why}: ${JSON.stringify(text)} at ${where}`);
    if (idLike.test(text) || holdsId(text)) fault('a words id');
    if (/\{[A-Za-z]+\}/.test(text)) fault('an unfilled placeholder');
    if (/<\/?b>/i.test(text)) fault('a visible <b>');
    if (englishPatterns) {
      // Texts joined with " · " in one node are judged one by one as well.
      const pieces = text.includes(' · ') ? [text, ...text.split(' · ').map((p) => p.trim())] : [text];
      for (const piece of pieces) {
        if (!piece || isFixed(piece) || languageNames.has(piece)) continue;
        const hit = englishPatterns.find(({ re }) => re.test(piece));
        if (hit && !current.some(({ re }) => re.test(piece))) {
          fault(`English (${hit.id}) in ${tag}`);
          break;
        }
      }
    }
  }
  return faults;
}

/** Fails when the page shows a words fault; `tag` is the page's language (app.language, else en). */
export async function guard(app, { tag = app.language ?? 'en', label = '' } = {}) {
  const { lang, title, found } = await app.execute(collectScript);
  const where = label ? ` (${label})` : '';
  assert.equal(lang, tag, `<html lang> is ${JSON.stringify(lang)}, not the page's language ${tag}${where}`);
  const faults = guardFaults([{ text: title, where: 'document.title' }, ...found], tag);
  assert.deepEqual(faults, [], `the words guard${where}:\n${faults.join('\n')}`);
  return found.length;
}

// Waits until the page has had no change for `quietMs` (at most `timeoutMs`), shows no Loading
// line (a status whose text is the current table's ui.loading) and has no transition running.
export async function settle(app, { quietMs = 100, timeoutMs = 5000 } = {}) {
  const table = wordTables().get(app.language ?? 'en') ?? wordTables().get('en');
  await app.execute(
    `const [quiet, limit, loading] = arguments;
     const busy = () => [...document.querySelectorAll('[role=status]')].some((e) => e.textContent.trim() === loading);
     await new Promise((resolve) => {
       let timer;
       const end = setTimeout(() => { observer.disconnect(); resolve(); }, limit);
       const observer = new MutationObserver(() => { clearTimeout(timer); timer = setTimeout(done, quiet); });
       const done = () => {
         if (busy()) { timer = setTimeout(done, quiet); return; }
         observer.disconnect(); clearTimeout(end); resolve();
       };
       observer.observe(document.body, { subtree: true, childList: true, characterData: true, attributes: true });
       timer = setTimeout(done, quiet);
     });
     // Transitions (a dialog fading in) move no node; wait for them too, briefly.
     const running = document.getAnimations().filter((a) => a.effect?.getTiming().iterations !== Infinity);
     await Promise.race([Promise.all(running.map((a) => a.finished.catch(() => {}))), new Promise((r) => setTimeout(r, 1000))]);`,
    [quietMs, timeoutMs, table['ui.loading']],
  );
}

/** A named step of a journey: the page settled with every transition over, the words guard on
 * what shows, then its screenshot. */
export async function checkpoint(app, name) {
  await settle(app);
  await waitFor(() => app.execute('return document.getAnimations().length === 0;'), {
    timeoutMs: 10_000,
    what: 'the transitions to end',
  });
  await guard(app, { label: name });
  await app.screenshot(name);
}

/** Goes to `where` through the page's own routing, as a followed link does, and waits for it to settle. */
export async function visit(app, where) {
  await app.execute(
    `history.pushState(null, '', arguments[0]);
     window.dispatchEvent(new PopStateEvent('popstate', { state: null }));
     window.scrollTo(0, 0);`,
    [where],
  );
  await settle(app);
}

/** The page's path and query. */
export function location(app) {
  return app.execute('return location.pathname + location.search;');
}

/** Reloads the page and waits for the boot and the frame (or the sign-in screen). */
export async function reload(app) {
  await app.execute('setTimeout(() => location.reload(), 10);');
  await sleep(200);
  await waitBooted(app.session);
  await waitFor(() => app.execute(`return !!document.querySelector('[data-frame], [data-sign-in-frame]');`), {
    what: 'a frame or the sign-in screen',
  });
  await settle(app);
}

/** Clicks the first button or link whose text (trimmed) is `text`; waits for a dialog when asked. */
export async function clickText(app, text, { dialog = false } = {}) {
  const clicked = await app.execute(
    `const [text] = arguments;
     const target = [...document.querySelectorAll('button, a, [role=button]')].find((b) => b.textContent.trim() === text);
     target?.click();
     return !!target;`,
    [text],
  );
  assert.ok(clicked, `nothing to click named ${JSON.stringify(text)}`);
  if (dialog) await waitFor(() => app.execute(`return !!document.querySelector('[role=dialog]');`), { what: `a dialog after ${text}` });
}

/** The first element whose own text (trimmed) is `text`, climbing to its button or link. */
export function measure(app, text, { within = 'body' } = {}) {
  return app.execute(
    `const [text, within] = arguments;
     const root = document.querySelector(within);
     const walker = document.createTreeWalker(root, NodeFilter.SHOW_TEXT);
     for (let node = walker.nextNode(); node; node = walker.nextNode()) {
       if (node.nodeValue.trim() !== text) continue;
       const el = node.parentElement.closest('button, a, [role=button]') ?? node.parentElement;
       const box = el.getBoundingClientRect();
       if (box.width === 0) continue;
       return { tag: el.tagName.toLowerCase(), height: box.height, width: box.width,
                fontSize: parseFloat(getComputedStyle(node.parentElement).fontSize) };
     }
     return null;`,
    [text, within],
  );
}

/** How far the page scrolls sideways (0 when it does not), with the widest offenders. */
export function sidewaysOverflow(app) {
  return app.execute(`
    const doc = document.documentElement;
    const width = doc.clientWidth;
    const over = doc.scrollWidth - width;
    const wide = [];
    if (over > 0) {
      for (const el of document.body.querySelectorAll('*')) {
        const box = el.getBoundingClientRect();
        if (box.right > width + 0.5 && box.width > 0) wide.push(el.tagName.toLowerCase() + ' ' + Math.round(box.right) + ' ' + (el.textContent || '').slice(0, 40));
      }
    }
    return { over, wide: wide.slice(-5) };`);
}

const KEYS = { Escape: '\uE00C', Enter: '\uE007', Tab: '\uE004' };

/** Presses one key (a name of KEYS or a character) as the keyboard does, on the focused element. */
export async function pressKey(app, key) {
  const value = KEYS[key] ?? key;
  await app.session.call('POST', '/actions', {
    actions: [{ type: 'key', id: 'keyboard', actions: [{ type: 'keyDown', value }, { type: 'keyUp', value }] }],
  });
  await app.session.call('DELETE', '/actions');
}

/** Sets the window's inner width (the frame follows live) and waits for it. */
export async function setWidth(app, width, height = 900) {
  await app.session.setWindowRect({ width, height });
  await waitFor(async () => (await app.execute('return window.innerWidth;')) === width, {
    what: `an inner width of ${width}`,
  });
  await settle(app);
}

let serial = 0;
/** A record's meta for `create`: the type's own required fields filled, `extra` merged in. */
export function recordMeta(type, area, title, extra = {}) {
  const own = {
    note: {},
    person: { relationship: 'sister' },
    account: { provider: 'Bank', credential_location: 'the red notebook', recovery_method: 'branch visit' },
    document: { kind: 'legal', physical_location: 'top drawer' },
    project: { status: 'active' },
    procedure: { kind: 'routine', destructive: false },
  }[type];
  if (!own) throw new Error(`recordMeta: no sample fields for ${type}`);
  serial += 1;
  return {
    type,
    area,
    statement: 'fact',
    title,
    review_interval: 'P1Y',
    valid_from: 'unknown',
    valid_until: null,
    do_not_touch: false,
    ...own,
    ...extra,
  };
}

/**
 * The records of the tour: three areas, with two records in one of them. One body holds what the
 * guard would refuse in the page's own words, so every screen that shows it must mark it.
 */
export const trickyText = 'Ask her about shell.lockNow, {name} and &lt;b&gt;.';
export const tourRecords = [
  { meta: recordMeta('person', 'people', 'Ana Kovač'), body: `My sister, who lives in Porto. ${trickyText}\n` },
  { meta: recordMeta('account', 'accounts', 'Main bank account'), body: 'The everyday account.\n' },
  { meta: recordMeta('account', 'accounts', 'Savings'), body: '' },
  { meta: recordMeta('document', 'documents', 'Passport'), body: 'In the top drawer of the desk.\n' },
];

/**
 * A vault in fresh folders, seeded through the JSON-lines driver (records, then `setup` lines of
 * its own), started in the real window with the vault as its data folder and unlocked through
 * `unlock` from the page, which then reloads. Answers { app, folders, daily, ids, level }.
 */
export async function openVault({ label = 'vault', records = tourRecords, level = 'standard', language, env = {}, setup = [] } = {}) {
  const folders = await freshFolders(label);
  const [made] = await seed(folders, [{ createVault: folders.vault }]);
  if (!made.ok) throw new Error(`createVault: ${JSON.stringify(made)}`);
  const daily = made.ok.daily;
  const lines = [
    { call: 'unlock', args: { code: daily } },
    ...records.map((r) => ({ call: 'create', args: { meta: r.meta, body: r.body ?? '' } })),
    { call: 'save_settings', args: { chosen: { level, name: 'Mara' } } },
    ...(language ? [{ call: 'set_language', args: { language } }] : []),
    ...setup,
  ];
  const answers = await seed(folders, lines);
  answers.forEach((answer, i) => {
    if (!('ok' in answer)) throw new Error(`seeding ${JSON.stringify(lines[i])}: ${JSON.stringify(answer)}`);
  });
  const ids = answers.slice(1, 1 + records.length).map((a) => a.ok.id);
  const app = await startApp({ folders, env: { QUENMARROW_DATA: folders.vault, ...env } });
  app.language = language ?? 'en';
  const opened = await app.invoke('unlock', { code: daily });
  if (!opened.resolved) {
    await app.stop();
    throw new Error(`unlock from the page: ${JSON.stringify(opened)}`);
  }
  await reload(app);
  return { app, folders, daily, ids, level };
}

/** Saves the level through the page's transport and reloads into it. */
export async function setLevel(app, level) {
  const saved = await app.invoke('save_settings', { chosen: { level, name: 'Mara' } });
  assert.equal(saved.resolved, true, JSON.stringify(saved));
  await reload(app);
}

/**
 * The screens of the tour: { name, path } where path is a text or a function of the opened vault
 * ({ ids, … }); `levels` limits a route to some levels; `open(app)` optionally opens a dialog after
 * the screen has settled (it is checked and screenshot too, and closed with Escape). Later screens
 * add their rows here.
 */
export const tourRoutes = [
  { name: 'home', path: '/' },
  { name: 'search', path: '/search' },
  { name: 'search-area', path: '/search?area=accounts' },
  { name: 'procedures', path: '/procedures' },
  { name: 'timeline', path: '/timeline' },
  { name: 'about-me', path: '/about-me' },
  { name: 'people', path: '/people' },
  { name: 'papers', path: '/papers' },
  { name: 'record', path: (v) => `/records/${v.ids[0]}` },
  { name: 'new', path: '/new' },
  { name: 'edit', path: (v) => `/records/${v.ids[1]}/edit` },
  { name: 'settings', path: '/settings' },
  { name: 'how-it-opens', path: '/how-it-opens' },
  { name: 'backups', path: '/backups' },
  { name: 'arrange-home', path: '/home/arrange' },
  {
    name: 'not-sure',
    path: '/people',
    levels: ['guided'],
    open: (app) => clickText(app, pageText(app, 'level.imNotSureWhatShould'), { dialog: true }),
  },
];

/**
 * Visits every route that applies at `level` (the vault's own level unless given; it names the
 * screenshots and picks the routes, it does not change the level) and runs `each({ route, where })` on it (and on each
 * opened dialog, with `dialog` true). The default `each` runs the guard and saves a screenshot.
 */
export async function tour(vault, { level = vault.level ?? 'standard', routes = tourRoutes, each, suffix = '' } = {}) {
  const { app } = vault;
  const check =
    each ??
    (async ({ route, dialog }) => {
      const name = `${level}-${route.name}${dialog ? '-dialog' : ''}${suffix}`;
      await guard(app, { label: name });
      await app.screenshot(name);
    });
  for (const route of routes) {
    if (route.levels && !route.levels.includes(level)) continue;
    const where = typeof route.path === 'function' ? route.path(vault) : route.path;
    await visit(app, where);
    await check({ route, where, dialog: false });
    if (route.open) {
      await route.open(app);
      await settle(app);
      await check({ route, where, dialog: true });
      await pressKey(app, 'Escape');
      await waitFor(async () => !(await app.execute(`return !!document.querySelector('[role=dialog]');`)), {
        what: `Escape to close the dialog of ${route.name}`,
      });
      await settle(app);
    }
  }
}
