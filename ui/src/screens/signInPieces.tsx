// The pieces that the sign-in screens and the set-up wizard share: the card page, the lead
// paragraph, the attempt state with its error notice, and the language picker.
import { useCallback, useState, type ReactNode } from 'react';
import { styled, useTheme } from '@mui/material/styles';
import { backend } from '../api/backend';
import { BrandMark } from '../components/BrandMark';
import { Icon } from '../components/Icon';
import type { IconName } from '../components/icons';
import { Notice } from '../components/Notice';
import { ROOMY, useWidthAtLeast } from '../shell/width';
import { currentLanguage, languageList, translate } from '../words/words';

// Its display lives here, not in an inline style, which would outweigh the print rule.
const Page = styled('div')({
  display: 'flex',
  '@media print': { display: 'none' },
});

export interface SignInFrameProps {
  title: ReactNode;
  children?: ReactNode;
  wide?: boolean;
}

/** The sign-in page: one centred card with the brand, the page's heading and the content. */
export function SignInFrame({ title, children, wide = false }: SignInFrameProps) {
  const theme = useTheme();
  const roomy = useWidthAtLeast(ROOMY);
  const p = theme.palette;
  return (
    <Page
      data-sign-in-frame=""
      style={{
        minHeight: '100vh',
        background: p.background.default,
        flexDirection: 'column',
        alignItems: 'center',
        justifyContent: roomy ? 'center' : 'flex-start',
        padding: roomy ? 56 : '40px 22px 24px',
        boxSizing: 'border-box',
      }}
    >
      <main
        style={{
          width: '100%',
          maxWidth: wide ? 760 : 640,
          boxSizing: 'border-box',
          display: 'flex',
          flexDirection: 'column',
          gap: roomy ? 28 : 22,
          ...(roomy
            ? {
                background: p.background.paper,
                border: `1px solid ${p.divider}`,
                borderRadius: 16,
                boxShadow: '0 4px 14px rgba(34,30,24,0.08)',
                padding: '48px 48px 40px',
              }
            : {}),
        }}
      >
        <BrandMark size={roomy ? 46 : 34} textSize={roomy ? 36 : 28} />
        <h1
          style={{
            margin: 0,
            fontFamily: theme.typography.h1.fontFamily,
            fontWeight: 600,
            fontSize: roomy ? 40 : 30,
            lineHeight: 1.2,
            letterSpacing: '-0.01em',
            color: p.text.primary,
          }}
        >
          {title}
        </h1>
        {children}
      </main>
    </Page>
  );
}

/** A paragraph of 18 pixels, primary or secondary. */
export function LeadText({ children, secondary = false }: { children: ReactNode; secondary?: boolean }) {
  const theme = useTheme();
  return (
    <p
      style={{
        margin: 0,
        fontSize: 18,
        lineHeight: 1.55,
        color: secondary ? theme.palette.text.secondary : theme.palette.text.primary,
      }}
    >
      {children}
    </p>
  );
}

/** The urgent notice of a form's error, or nothing. */
export function ErrorNotice({ error }: { error: string | null }) {
  if (error === null) return null;
  return <Notice state="urgent" icon="warning" role="alert" title={error} />;
}

/** The error text of a failed attempt. */
export function attemptErrorText(error: unknown): string {
  if (error instanceof Error) return translate('common.youCanTryAgain', { message: error.message });
  return translate('common.somethingWentWrong');
}

export interface AttemptState {
  busy: boolean;
  error: string | null;
  /** Runs an action; a throw becomes the error, which stays until the next attempt. Answers whether it succeeded. */
  attempt: (action: () => Promise<unknown>) => Promise<boolean>;
}

// A locked failure needs nothing here: the command client has already fired the signed-out event.
export function useAttempt(): AttemptState {
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const attempt = useCallback(async (action: () => Promise<unknown>) => {
    setBusy(true);
    setError(null);
    try {
      await action();
      return true;
    } catch (thrown) {
      setError(attemptErrorText(thrown));
      return false;
    } finally {
      setBusy(false);
    }
  }, []);
  return { busy, error, attempt };
}

export interface ReassurancePointProps {
  icon: IconName;
  title: ReactNode;
  text: ReactNode;
  first?: boolean;
}

export function ReassurancePoint({ icon, title, text, first = false }: ReassurancePointProps) {
  const theme = useTheme();
  return (
    <div
      style={{
        flex: '1 1 0',
        minWidth: 0,
        paddingInline: 20,
        borderInlineStart: first ? undefined : `1px solid ${theme.palette.divider}`,
        display: 'flex',
        flexDirection: 'column',
        gap: 6,
      }}
    >
      <Icon name={icon} size={26} colour={theme.palette.primary.main} />
      <div style={{ fontSize: 16, fontWeight: 600 }}>{title}</div>
      <p style={{ margin: 0, fontSize: 14, lineHeight: 1.55, color: theme.palette.text.tertiary }}>{text}</p>
    </div>
  );
}

/** The interface language as a select, when there is more than one table; a change reloads the page. */
export function LanguagePicker() {
  const theme = useTheme();
  const [failed, setFailed] = useState(false);
  const languages = languageList();
  if (languages.length < 2) return null;
  const choose = async (tag: string) => {
    setFailed(false);
    try {
      await backend.setLanguage(tag);
    } catch {
      setFailed(true);
      return;
    }
    window.location.reload();
  };
  return (
    <div style={{ display: 'flex', flexDirection: 'column', gap: 6 }}>
      <label htmlFor="sign-in-language" style={{ fontSize: 14, fontWeight: 600 }}>
        {translate('language.choose')}
      </label>
      <select
        id="sign-in-language"
        value={currentLanguage()}
        onChange={(event) => void choose(event.target.value)}
        style={{
          minHeight: 48,
          maxWidth: 360,
          paddingInline: 12,
          border: `1.5px solid ${theme.palette.border.strong}`,
          borderRadius: 8,
          background: theme.palette.background.paper,
          color: theme.palette.text.primary,
          fontSize: 16,
          fontFamily: 'inherit',
        }}
      >
        {languages.map((language) => (
          <option key={language.tag} value={language.tag} lang={language.tag}>
            {language.name}
          </option>
        ))}
      </select>
      {failed && (
        <div role="alert" style={{ fontSize: 14, color: theme.palette.state.urgent.fg }}>
          {translate('language.notSaved')}
        </div>
      )}
    </div>
  );
}
