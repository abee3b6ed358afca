// The screen tour in every translated language: es, pt-BR, sr-Cyrl and sr-Latn, each at
// Standard, Simple and Guided, with the words guard on every screen and dialog and a screenshot
// of each; in sr-Latn the page's own text holds no Cyrillic letter, and at 360 px no screen
// scrolls sideways. The four languages of one level run at the same time, each in its own window.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { guard, openVault, RECORD_CONTENT, setWidth, sidewaysOverflow, tour, wordTables } from './screens.mjs';

const languages = ['es', 'pt-BR', 'sr-Cyrl', 'sr-Latn'];
const levels = ['standard', 'simple', 'guided'];

// The date input's accessible name is its label and the fixed ", day"; the guard reads that
// ending as the English "{count} day" of format.days. Only that reading is let through.
const dayInputName = /^English \(format\.days\) in [^:]+: ".*, day" at [^"]* @aria-label$/;

async function guardScreen(app, label) {
  try {
    await guard(app, { label });
  } catch (e) {
    const faults = e.message.split('\n').filter((l) => /^(a words id|an unfilled placeholder|a visible <b>|English \()/.test(l));
    assert.ok(faults.length > 0 && faults.every((l) => dayInputName.test(l)), e.message);
  }
}

// The page's own texts (title, text nodes and accessible names outside record content) that hold
// a Cyrillic letter; a language list names Serbian in Cyrillic too ("Српски"), as each language
// is named in its own words.
async function cyrillicTexts(app) {
  const names = new Set([...wordTables().values()].map((t) => t['language.name']));
  const found = await app.execute(
    `const [attribute] = arguments;
     const cyrillic = /\\p{Script=Cyrillic}/u;
     const marked = (el) => el.closest('[' + attribute + ']') !== null;
     const found = [];
     if (cyrillic.test(document.title)) found.push('title: ' + document.title);
     const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
     for (let node = walker.nextNode(); node; node = walker.nextNode()) {
       const el = node.parentElement;
       if (!el || ['SCRIPT', 'STYLE'].includes(el.tagName) || marked(el)) continue;
       if (cyrillic.test(node.nodeValue)) found.push(node.nodeValue.trim());
     }
     for (const el of document.body.querySelectorAll('[aria-label], [placeholder], [title], [alt]')) {
       if (marked(el)) continue;
       for (const name of ['aria-label', 'placeholder', 'title', 'alt']) {
         const value = el.getAttribute(name);
         if (value && cyrillic.test(value)) found.push('@' + name + ': ' + value);
       }
     }
     return found;`,
    [RECORD_CONTENT],
  );
  return found.filter((text) => !names.has(text.replace(/^@[a-z-]+: /, '')));
}

for (const level of levels) {
  describe(`the tour at ${level}`, { concurrency: true }, () => {
    for (const language of languages) {
      test(`in ${language}, wide and at 360 px`, async () => {
        const vault = await openVault({ label: `words-${language}-${level}`, level, language });
        const { app } = vault;
        try {
          await tour(vault, {
            level,
            suffix: `-${language}`,
            each: async ({ route, dialog }) => {
              const name = `${level}-${route.name}${dialog ? '-dialog' : ''}-${language}`;
              await guardScreen(app, name);
              if (language === 'sr-Latn') assert.deepEqual(await cyrillicTexts(app), [], `Cyrillic in ${name}`);
              await app.screenshot(name);
            },
          });
          await setWidth(app, 360);
          await tour(vault, {
            level,
            each: async ({ route, where, dialog }) => {
              const name = `${level}-${route.name}${dialog ? '-dialog' : ''}-${language}-360`;
              const { over, wide } = await sidewaysOverflow(app);
              if (over !== 0) await app.screenshot(name);
              assert.equal(over, 0, `${where} at ${level} in ${language} scrolls sideways by ${over} px: ${wide.join(' | ')}`);
              await guardScreen(app, name);
              if (route.name === 'home' || dialog) await app.screenshot(name);
            },
          });
        } finally {
          await app.stop();
        }
      });
    }
  });
}
