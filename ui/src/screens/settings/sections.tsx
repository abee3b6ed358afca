// The light-or-dark choice and the language of the START HERE page, as sections of Settings.
import { useEffect, useState, type ReactNode } from 'react';
import { useTheme } from '@mui/material/styles';
import { backend, type Appearance } from '../../api/backend';
import { Button } from '../../components/Button';
import { Card } from '../../components/cards';
import { RadioCards } from '../../components/fields';
import { SectionHeading } from '../../components/headings';
import { Notice } from '../../components/Notice';
import { SavedNotice } from '../../components/notices';
import { AppearanceNames } from '../../theme/levels';
import { useAppearance } from '../../theme/theme';
import { currentLanguage, languageList, translate } from '../../words/words';

/** A Card section of the settings screens. */
export function SettingsCard({ children, label }: { children: ReactNode; label?: string }) {
  return (
    <Card as="section" aria-label={label} style={{ padding: 22, display: 'flex', flexDirection: 'column', gap: 14 }}>
      {children}
    </Card>
  );
}

export function FailedNotice() {
  return <Notice state="urgent" icon="warning" role="alert" title={translate('settings.itCouldNotBeSaved')} />;
}

const APPEARANCES: Appearance[] = ['system', 'light', 'dark'];
const USE: Record<Appearance, string> = { system: 'settings.useSystem', light: 'settings.useLight', dark: 'settings.useDark' };
const SAVED: Record<Appearance, string> = { system: 'settings.savedSystem', light: 'settings.savedLight', dark: 'settings.savedDark' };

export function AppearanceSection() {
  const { appearance, choose } = useAppearance();
  const [chosen, setChosen] = useState<Appearance>(appearance);
  const [confirmation, setConfirmation] = useState<string | null>(null);
  const [failed, setFailed] = useState(false);
  const use = async () => {
    setFailed(false);
    const wanted = chosen;
    try {
      await choose(wanted);
      setConfirmation(translate(SAVED[wanted]));
    } catch {
      setFailed(true);
    }
  };
  return (
    <SettingsCard label={translate('settings.lightOrDark')}>
      <SectionHeading title={translate('settings.lightOrDark')} note={translate('settings.howTheScreensLookOn')} />
      {confirmation !== null && <SavedNotice>{confirmation}</SavedNotice>}
      {failed && <FailedNotice />}
      <RadioCards
        label={translate('settings.theScreensAre')}
        value={chosen}
        onChange={(value) => {
          setChosen(value as Appearance);
          setConfirmation(null);
        }}
        options={APPEARANCES.map((a) => ({
          value: a,
          label: a === appearance ? translate('settings.current', { name: AppearanceNames[a] }) : AppearanceNames[a],
          ...(a === 'system' ? { help: translate('settings.lightByDayOrDark') } : {}),
        }))}
      />
      {chosen !== appearance && (
        <span>
          <Button variant="secondary" onClick={() => void use()}>
            {translate(USE[chosen])}
          </Button>
        </span>
      )}
    </SettingsCard>
  );
}

const displayName = (tag: string) => languageList().find((l) => l.tag === tag)?.name ?? tag;

export function ReadMeLanguageSection() {
  const [tag, setTag] = useState<string | null | undefined>(undefined);
  const [confirmation, setConfirmation] = useState<string | null>(null);
  const [failed, setFailed] = useState(false);
  const theme = useTheme();
  useEffect(() => {
    let live = true;
    backend.readMeLanguage().then(
      (answer: unknown) => live && setTag(typeof answer === 'string' ? answer : null),
      () => live && setTag(null),
    );
    return () => {
      live = false;
    };
  }, []);
  const language = currentLanguage();
  if (tag === undefined || tag === null) return null;
  if (tag === language && confirmation === null) return null;
  const write = async () => {
    setFailed(false);
    try {
      await backend.writeReadMe(language);
      setTag(language);
      setConfirmation(translate('settings.readMeWritten'));
    } catch {
      setFailed(true);
    }
  };
  return (
    <SettingsCard label={translate('settings.readMeTitle')}>
      <SectionHeading
        title={translate('settings.readMeTitle')}
        note={tag === 'en' ? translate('settings.readMeInEnglish') : translate('settings.readMeIn', { language: displayName(tag) })}
      />
      {confirmation !== null && <SavedNotice>{confirmation}</SavedNotice>}
      {failed && <FailedNotice />}
      {tag !== language && (
        <span style={{ fontSize: theme.ct.fs }}>
          <Button variant="secondary" onClick={() => void write()}>
            {language === 'en'
              ? translate('settings.writeReadMeInEnglish')
              : translate('settings.writeReadMeIn', { language: displayName(language) })}
          </Button>
        </span>
      )}
    </SettingsCard>
  );
}
