import { render } from '@testing-library/react';
import { ThemeProvider } from '@mui/material/styles';
import { beforeEach, expect, it } from 'vitest';
import { installMatchMedia } from '../testing/matchMedia';
import { buildTheme } from '../theme/theme';
import { SignInFrame } from './signInPieces';

beforeEach(() => {
  installMatchMedia({ width: 1280 });
});

// The print rule hides the frame so that only the paper kit is printed; an inline display would
// outweigh that rule and print the screen too.
it('the frame is hidden in print: no inline display, a print rule for its class', () => {
  render(
    <ThemeProvider theme={buildTheme('light', 'standard')}>
      <SignInFrame title="A title">content</SignInFrame>
    </ThemeProvider>,
  );
  const frame = document.querySelector('[data-sign-in-frame]') as HTMLElement;
  expect(frame.style.display).toBe('');
  expect(getComputedStyle(frame).display).toBe('flex');
  const css = [...document.querySelectorAll('style')].map((s) => s.textContent ?? '').join('\n');
  const own = [...frame.classList].filter((c) => css.includes(c));
  expect(own.length).toBeGreaterThan(0);
  const printRule = new RegExp(`@mediaprint\\{\\.${own[own.length - 1]}\\{display:none;?\\}`);
  expect(css.replace(/\s+/g, '')).toMatch(printRule);
});
