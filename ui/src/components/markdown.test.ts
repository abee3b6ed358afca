import { describe, expect, it } from 'vitest';
import { markdownToSafeHtml } from './markdown';

const tree = (markdown: string) => {
  const div = document.createElement('div');
  div.innerHTML = markdownToSafeHtml(markdown);
  return div;
};

describe('markdownToSafeHtml', () => {
  it.each([
    ['a script', 'Hi <script>alert(1)</script>', 'script', 'Hi'],
    ['an image error handler', '<img src=x onerror="alert(1)">', '[onerror]', ''],
    ['a script inside svg', '<svg><script>alert(1)</script></svg>', 'script', ''],
    ['a form', 'x <form action="/"><span>in form</span></form>', 'form', 'in form'],
    ['an input', 'a <input value="v"> b', 'input', 'a'],
    ['a button', 'a <button>Save</button> b', 'button', 'Save'],
    ['a select', '<select><option>One</option></select>', 'select, option', 'One'],
    ['a textarea', '<textarea>typed</textarea>', 'textarea', 'typed'],
    ['a label bound to a control', '<label for="level">Pick</label>', 'label', 'Pick'],
    ['a fieldset', '<fieldset><legend>Leg</legend>in</fieldset>', 'fieldset, legend', 'Leg'],
    ['a style element', '<style>body{display:none}</style>text', 'style', 'text'],
    ['an iframe', '<iframe src="https://example.org"></iframe>', 'iframe', ''],
    ['an object', '<object data="x.swf"></object>', 'object', ''],
    ['a javascript link', '[go](javascript:alert(1))', 'a[href]', 'go'],
    ['a data html link', '<a href="data:text/html,<b>x</b>">go</a>', 'a[href]', 'go'],
    ['a fixed-position style', '<div style="position:fixed;inset:0">Fake prompt</div>', '[style]', 'Fake prompt'],
    ['a class', '<p class="MuiDialog-root">classed</p>', '[class]', 'classed'],
    ['a task-list box', '- [ ] to do', 'input', 'to do'],
  ])('removes %s', (_what, markdown, gone, kept) => {
    const div = tree(markdown);
    expect(div.querySelector(gone)).toBeNull();
    expect(div.textContent).toContain(kept);
  });

  it.each([
    ['a GFM table', '| a | b |\n|---|---|\n| 1 | 2 |', 'table td'],
    ['strikethrough', '~~gone~~', 'del'],
    ['an autolink', 'see https://example.org now', 'a[href="https://example.org"]'],
    ['a single line break', 'one\ntwo', 'p br'],
    ['a heading', '## Why', 'h2'],
  ])('keeps %s', (_what, markdown, kept) => {
    expect(tree(markdown).querySelector(kept)).not.toBeNull();
  });

  it('prefixes ids and names from a body', () => {
    const div = tree('<p id="sec-to-check">x</p><a name="top">t</a>');
    expect(div.querySelector('p')!.id).toBe('user-content-sec-to-check');
    expect(div.querySelector('a')!.getAttribute('name')).toBe('user-content-top');
  });

  it('opens every link outside the window, whatever the body said', () => {
    const div = tree('[site](https://example.org) <a href="https://x.org" target="_self" rel="opener">x</a>');
    const links = [...div.querySelectorAll('a')];
    expect(links).toHaveLength(2);
    for (const a of links) {
      expect(a.getAttribute('target')).toBe('_blank');
      expect(a.getAttribute('rel')).toBe('noopener noreferrer');
    }
  });

  it('leaves no target on other elements', () => {
    expect(tree('<div target="_top">t</div>').querySelector('[target]')).toBeNull();
  });

  it('renders at once, as a string', () => {
    expect(markdownToSafeHtml('**bold**')).toBe('<p><strong>bold</strong></p>\n');
  });
});
