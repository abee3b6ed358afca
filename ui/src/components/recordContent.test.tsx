import { render } from '@testing-library/react';
import { ThemeProvider } from '@mui/material/styles';
import { describe, expect, it } from 'vitest';
import { RecordBodyView } from '../records/RecordBodyView';
import { buildTheme } from '../theme/theme';
import { RowTitle } from './cards';
import { RECORD_CONTENT_ATTRIBUTE } from './recordContent';

const marked = () => [...document.querySelectorAll(`[${RECORD_CONTENT_ATTRIBUTE}]`)].map((e) => e.textContent);

describe('record content mark', () => {
  it.each([
    ['a row title', <RowTitle>Main bank account</RowTitle>, 'Main bank account'],
    ['a record body', <RecordBodyView body={'The **everyday** account.\n'} />, 'The everyday account.'],
  ])('is on %s and holds only the record text', (_name, element, text) => {
    render(<ThemeProvider theme={buildTheme('light', 'standard')}>{element}</ThemeProvider>);
    expect(marked().map((t) => t?.trim())).toEqual([text]);
  });
});
