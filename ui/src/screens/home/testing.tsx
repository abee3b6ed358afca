// Rendering helpers for the home screens' tests.
import { render } from '@testing-library/react';
import { ThemeProvider } from '@mui/material/styles';
import type { ReactNode } from 'react';
import type { SupportLevel } from '../../api/backend';
import { buildTheme, LevelContext } from '../../theme/theme';

export function renderAt(level: SupportLevel, ui: ReactNode, name: string | null = null) {
  return render(
    <ThemeProvider theme={buildTheme('light', level)}>
      <LevelContext.Provider value={{ level, name, save: async () => {} }}>{ui}</LevelContext.Provider>
    </ThemeProvider>,
  );
}
