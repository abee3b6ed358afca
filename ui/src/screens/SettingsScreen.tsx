// The support level and first name the vault keeps, the look and language this computer keeps,
// and the language of the START HERE page.
import { useContext, useEffect, useState, type FormEvent } from 'react';
import { useTheme } from '@mui/material/styles';
import { FlashNotice, type SupportLevel } from '../api/backend';
import { Button } from '../components/Button';
import { RadioCards, TextField } from '../components/fields';
import { PageHeading, SectionHeading } from '../components/headings';
import { Notice } from '../components/Notice';
import { SavedNotice } from '../components/notices';
import { TextLink } from '../components/TextLink';
import { WhereYouAreBanner } from '../shell/help';
import { useWidthAtLeast, WIDE } from '../shell/width';
import { LevelNames, SupportLevels } from '../theme/levels';
import { LevelContext } from '../theme/theme';
import { translate } from '../words/words';
import { LanguagePicker } from './signInPieces';
import { AppearanceSection, FailedNotice, ReadMeLanguageSection, SettingsCard } from './settings/sections';

interface LevelDescription {
  text: string;
  details: string[];
}

// Looked up once, when the screens load (after the interface language is set).
export const LevelDescriptions: Record<SupportLevel, LevelDescription> = {
  standard: {
    text: translate('settings.theFullInterfaceEverythingOn'),
    details: [translate('settings.allPlacesInTheMenu'), translate('settings.technicalDetailsShown')],
  },
  simple: {
    text: translate('settings.largerTextAndButtonsOne'),
    details: [translate('settings.technicalDetailsBehindShowDetails'), translate('settings.goBackAndStartOver')],
  },
  guided: {
    text: translate('settings.forWhenThingsGetHarder'),
    details: [
      translate('settings.largestTextAndButtons'),
      translate('settings.aPauseAndAQuestion'),
      translate('settings.imNotSureWhatShould'),
    ],
  },
};

/** A typed name with its edge blanks removed; none when that leaves nothing. */
export function cleanName(typed: string): string | null {
  const trimmed = typed.trim();
  return trimmed === '' ? null : trimmed;
}

export function SettingsScreen() {
  const theme = useTheme();
  const medium = useWidthAtLeast(WIDE);
  const { level, name, save } = useContext(LevelContext);
  const [chosen, setChosen] = useState<SupportLevel>(level);
  const [confirming, setConfirming] = useState(false);
  const [confirmation, setConfirmation] = useState<string | null>(() => FlashNotice.take() ?? null);
  const [failed, setFailed] = useState(false);
  const [typed, setTyped] = useState(name ?? '');

  // When the new level keeps this screen in place, it shows the confirmation it left itself.
  const [shownLevel, setShownLevel] = useState(level);
  useEffect(() => {
    if (level === shownLevel) return;
    setShownLevel(level);
    const waiting = FlashNotice.take();
    if (waiting !== undefined) setConfirmation(waiting);
  }, [level, shownLevel]);

  const saveWith = async (newLevel: SupportLevel, newName: string | null, text: string) => {
    setFailed(false);
    const changesLevel = newLevel !== level;
    if (changesLevel) FlashNotice.set(text);
    try {
      await save(newLevel, newName);
    } catch {
      if (changesLevel) FlashNotice.take();
      setFailed(true);
      return;
    }
    // A level change leaves its confirmation to the notice: the screen of
    // the new level takes it, this one through the effect above. Showing it
    // here as well would leave the notice waiting while it is already shown.
    if (!changesLevel) setConfirmation(text);
    setConfirming(false);
  };

  const submitName = (event: FormEvent) => {
    event.preventDefault();
    const wanted = cleanName(typed);
    if (wanted === name) return;
    const text = wanted === null ? translate('settings.savedQuenmarrowWillGreetYou') : translate('settings.savedName', { name: wanted });
    void saveWith(level, wanted, text);
  };

  return (
    <div style={{ maxWidth: 760, margin: '0 auto', width: '100%', display: 'flex', flexDirection: 'column', gap: medium ? 32 : 22 }}>
      <WhereYouAreBanner title={translate('settings.thisIsTheSettingsPage')} text={translate('settings.whereYouAre')} />
      <PageHeading title={translate('level.settings')}>
        <p style={{ margin: 0, fontSize: theme.ct.fs, lineHeight: 1.55, color: theme.palette.text.secondary }}>{translate('settings.lead')}</p>
      </PageHeading>
      {confirmation !== null && <SavedNotice>{confirmation}</SavedNotice>}
      {failed && <FailedNotice />}
      <SectionHeading title={translate('settings.supportLevel')} note={translate('settings.theSameInformationWithMore')} />
      <RadioCards
        label={translate('settings.howMuchHelpTheScreens')}
        value={chosen}
        onChange={(value) => {
          setChosen(value as SupportLevel);
          setConfirming(false);
          setConfirmation(null);
        }}
        options={SupportLevels.map((l) => ({
          value: l,
          label: l === level ? translate('settings.current', { name: LevelNames[l] }) : LevelNames[l],
          help: `${LevelDescriptions[l].text} ${LevelDescriptions[l].details.join(' · ')}.`,
        }))}
      />
      {chosen !== level && !confirming && (
        <span>
          <Button size="big" onClick={() => setConfirming(true)}>
            {translate('settings.changeTo', { level: LevelNames[chosen] })}
          </Button>
        </span>
      )}
      {confirming && (
        <Notice
          icon="help"
          title={translate('settings.changeFromTo', { from: LevelNames[level], to: LevelNames[chosen] })}
          actions={
            <>
              <Button onClick={() => void saveWith(chosen, name, translate('settings.savedLevel', { level: LevelNames[chosen] }))}>
                {translate('settings.yesChangeIt')}
              </Button>
              <Button
                variant="secondary"
                onClick={() => {
                  setConfirming(false);
                  setChosen(level);
                }}
              >
                {`No, keep ${LevelNames[level]}`}
              </Button>
            </>
          }
        >
          {translate('settings.allStays')}
        </Notice>
      )}
      <SettingsCard label={translate('settings.whatShouldQuenmarrowCallYou')}>
        <SectionHeading title={translate('settings.whatShouldQuenmarrowCallYou')} note={translate('settings.usedInGoodMorningAnd')} />
        <form onSubmit={submitName} style={{ display: 'flex', flexWrap: 'wrap', gap: 12, alignItems: 'flex-end' }}>
          <div style={{ flex: 1, minWidth: 220 }}>
            <TextField label={translate('settings.yourFirstName')} value={typed} onChange={setTyped} />
          </div>
          <Button type="submit" variant="secondary" disabled={cleanName(typed) === name}>
            {translate('settings.saveTheName')}
          </Button>
        </form>
      </SettingsCard>
      <AppearanceSection />
      <LanguagePicker />
      <ReadMeLanguageSection />
      <div style={{ display: 'flex', flexDirection: 'column', gap: 10 }}>
        <span>
          <TextLink href="/how-it-opens" size="normal">
            {translate('settings.howQuenmarrowOpensOnThis')}
          </TextLink>
        </span>
        <span>
          <TextLink href="/backups" size="normal">
            {translate('settings.backups')}
          </TextLink>
        </span>
      </div>
    </div>
  );
}
