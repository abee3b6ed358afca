// The one way a record body (Markdown) becomes HTML that may be inserted into the page.
import DOMPurify from 'dompurify';
import { marked } from 'marked';
import type { CSSProperties } from 'react';

// An instance of our own, so that the link hook touches no other use of the sanitizer.
const purify = DOMPurify(window);

purify.addHook('afterSanitizeAttributes', (node) => {
  if (node.tagName === 'A') {
    node.setAttribute('target', '_blank');
    node.setAttribute('rel', 'noopener noreferrer');
  }
});

const CONFIG = {
  USE_PROFILES: { html: true },
  // Styles, forms and controls: a body must not restyle the window, act on a form around it
  // (the editor's preview sits inside the editor's form) or forward clicks to page controls.
  FORBID_TAGS: [
    'style', 'form', 'input', 'button', 'select', 'option', 'optgroup', 'textarea',
    'datalist', 'fieldset', 'legend', 'output', 'label',
  ],
  // A class could borrow the page's generated styles; target and rel come only from the hook.
  FORBID_ATTR: ['style', 'class', 'target', 'rel'],
  // A body's id and name values get the user-content- prefix and cannot clash with the page's.
  SANITIZE_NAMED_PROPS: true,
};

/** GitHub-flavoured Markdown with single line breaks kept, sanitized; links open outside the window. */
export function markdownToSafeHtml(body: string): string {
  const html = marked.parse(body, { gfm: true, breaks: true, async: false });
  return purify.sanitize(html, CONFIG);
}

/** Every element that shows a body: nothing inside it paints outside its box. */
export const safeBodyStyle: CSSProperties = { contain: 'paint' };
