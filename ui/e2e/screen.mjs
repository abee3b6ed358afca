// Driving the screens of the real window the way a person does: buttons and
// links found by their words and clicked through WebDriver, fields found by
// their labels, text put into them as the page's own input events.
//
//   const ui = screenOf(app);
//   await ui.go('/new');                       // in-page navigation, as a link does
//   await ui.click('Someone in my life');      // a button, link, summary or tile with these words
//   await ui.clickNear('Some papers', 'Papers and accounts');  // inside the part that shows both
//   await ui.fill('Title', 'Ada');             // input, textarea or select by label or aria-label
//   await ui.typeKeys('The new record is valid from', '03/14/2025');  // WebDriver keys
//   await ui.waitText('Saved.');               // the page's visible text holds these words
//   ui.text(), ui.path()
import { waitFor } from './support.mjs';

// Page-side finders, put before every script that needs them.
const FIND = `
  const norm = (s) => (s ?? '').replace(/\\s+/g, ' ').replace(/\\s*\\*$/, '').trim();
  const shown = (el) => !!el && el.getClientRects().length > 0 && getComputedStyle(el).visibility !== 'hidden';
  const scope = () => {
    const dialogs = [...document.querySelectorAll('[role="dialog"]')].filter(shown);
    return dialogs.length ? dialogs[dialogs.length - 1] : document;
  };
  const clickable = (words, within) => {
    const all = [...(within ?? scope()).querySelectorAll('button, a, summary, [role="button"], [role="radio"], label')]
      .filter(shown).filter((el) => !el.disabled);
    return all.find((el) => norm(el.innerText) === words || norm(el.getAttribute('aria-label')) === words)
      ?? all.find((el) => norm(el.innerText).startsWith(words));
  };
  const field = (label) => {
    const root = scope();
    const byAria = [...root.querySelectorAll('input, textarea, select')].filter(shown)
      .find((el) => norm(el.getAttribute('aria-label')) === label);
    if (byAria) return byAria;
    for (const l of root.querySelectorAll('label')) {
      if (norm(l.innerText) !== label) continue;
      const target = l.htmlFor ? document.getElementById(l.htmlFor) : l.querySelector('input, textarea, select');
      if (target && shown(target)) return target;
    }
    return null;
  };`;

export function screenOf(app, { timeoutMs = 20_000 } = {}) {
  const session = app.session;
  const wait = (probe, what, t = timeoutMs) => waitFor(probe, { timeoutMs: t, intervalMs: 150, what });
  let marks = 0;

  // Marks the element the page finds with `finder` and answers a WebDriver
  // reference to it.
  async function element(finder, args, what) {
    const mark = `e2e-${++marks}`;
    await wait(
      () => app.execute(`${FIND}\nconst el = (${finder})(...arguments); if (!el) return false;
                         el.setAttribute('data-e2e', arguments[arguments.length - 1]); return true;`, [...args, mark]),
      what,
    );
    return session.findElement(`[data-e2e="${mark}"]`);
  }

  const ui = {
    async go(path) {
      await app.execute(
        "history.pushState(null, '', arguments[0]); window.dispatchEvent(new PopStateEvent('popstate', { state: null }));",
        [path],
      );
    },
    path: () => app.execute('return location.pathname + location.search;'),
    text: () => app.execute('return document.body.innerText;'),
    async waitText(words, t = timeoutMs) {
      // Case aside: some headings are shown in capitals.
      const wanted = words.toLocaleLowerCase();
      return wait(async () => (await ui.text()).toLocaleLowerCase().includes(wanted), `the words “${words}”`, t);
    },
    async waitPath(test, t = timeoutMs) {
      return wait(async () => {
        const now = await ui.path();
        return (typeof test === 'string' ? now === test : test.test(now)) ? now : false;
      }, `the address ${test}`, t);
    },
    // Clicks what a person would: WebDriver's own click, at the element's centre.
    async click(words, { within } = {}) {
      const finder = within
        ? `(w, s) => clickable(w, [...document.querySelectorAll(s)].filter(shown).pop())`
        : `(w) => clickable(w)`;
      const ref = await element(finder, within ? [words, within] : [words], `something to click saying “${words}”`);
      await session.call('POST', `/element/${ref}/click`, {});
    },
    // Clicks `words` inside the smallest part of the page that also shows `near`.
    async clickNear(near, words) {
      const finder = `(n, w) => {
        const holders = [...document.querySelectorAll('body *')].filter(shown)
          .filter((el) => norm(el.innerText).includes(n) && clickable(w, el));
        holders.sort((a, b) => a.innerText.length - b.innerText.length);
        return holders.length ? clickable(w, holders[0]) : null;
      }`;
      const ref = await element(finder, [near, words], `“${words}” near “${near}”`);
      await session.call('POST', `/element/${ref}/click`, {});
    },
    async isDisabled(words) {
      return app.execute(
        `${FIND}\nconst el = [...scope().querySelectorAll('button')].filter(shown).find((b) => norm(b.innerText) === arguments[0]);
         return el ? el.disabled : null;`,
        [words],
      );
    },
    // Sets a field's value as typing does: the page hears input and change.
    async fill(label, value) {
      await element('(l) => field(l)', [label], `the field “${label}”`);
      await app.execute(
        `const el = document.querySelector('[data-e2e="' + arguments[0] + '"]');
         const proto = el instanceof HTMLTextAreaElement ? HTMLTextAreaElement.prototype
           : el instanceof HTMLSelectElement ? HTMLSelectElement.prototype : HTMLInputElement.prototype;
         Object.getOwnPropertyDescriptor(proto, 'value').set.call(el, arguments[1]);
         el.dispatchEvent(new Event('input', { bubbles: true }));
         el.dispatchEvent(new Event('change', { bubbles: true }));`,
        [`e2e-${marks}`, value],
      );
    },
    // Real keys through WebDriver, after clearing the field.
    async typeKeys(label, keys) {
      const ref = await element('(l) => field(l)', [label], `the field “${label}”`);
      await session.call('POST', `/element/${ref}/clear`, {});
      await session.call('POST', `/element/${ref}/value`, { text: keys });
    },
    async value(label) {
      await element('(l) => field(l)', [label], `the field “${label}”`);
      return app.execute(`return document.querySelector('[data-e2e="' + arguments[0] + '"]').value;`, [`e2e-${marks}`]);
    },
    // The words of the open dialog, or null.
    dialogText: () =>
      app.execute(
        `const d = [...document.querySelectorAll('[role="dialog"]')].filter((el) => el.getClientRects().length);
         return d.length ? d[d.length - 1].innerText : null;`,
      ),
  };
  return ui;
}

// The command answer's value, or a thrown error with the whole answer.
export async function call(app, cmd, args = {}) {
  const answer = await app.invoke(cmd, args);
  if (!answer.resolved) throw new Error(`${cmd}: ${JSON.stringify(answer.error)}`);
  return answer.value;
}

// The page's own local day, as YYYY-MM-DD.
export function localDay(offsetDays = 0) {
  const d = new Date();
  d.setDate(d.getDate() + offsetDays);
  return `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, '0')}-${String(d.getDate()).padStart(2, '0')}`;
}
