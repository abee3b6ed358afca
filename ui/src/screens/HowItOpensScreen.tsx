// How the program opens on this computer: set or change the password, or remove it.
import { useState, type FormEvent } from 'react';
import { useTheme } from '@mui/material/styles';
import { backend, type SessionView } from '../api/backend';
import { Button } from '../components/Button';
import { BigCheckbox, TextField } from '../components/fields';
import { PageHeading, SectionHeading } from '../components/headings';
import { Notice } from '../components/Notice';
import { SavedNotice } from '../components/notices';
import { MonoStack } from '../theme/levels';
import { WhereYouAreBanner } from '../shell/help';
import { useLevel } from '../theme/theme';
import { RichWords } from '../words/RichWords';
import { translate } from '../words/words';
import { SettingsCard } from './settings/sections';

export interface HowItOpensScreenProps {
  session: SessionView;
  onChange: () => void;
}

export const MINIMUM_PASSWORD = 12;

export function HowItOpensScreen({ session, onChange }: HowItOpensScreenProps) {
  const theme = useTheme();
  const ct = theme.ct;
  const level = useLevel();
  const [password, setPassword] = useState('');
  const [again, setAgain] = useState('');
  const [suggested, setSuggested] = useState<string | null>(null);
  const [newDaily, setNewDaily] = useState(true);
  const [removing, setRemoving] = useState(false);
  const [success, setSuccess] = useState<string | null>(null);
  const [failure, setFailure] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);

  const withCode = session.openedWithCode;
  const byPassword = session.locks && !withCode;
  const noLock = !session.locks;
  const standard = level === 'standard';
  const passwordBox = withCode || standard;
  const removalBox = standard && (byPassword || withCode);

  const runCall = async (call: () => Promise<unknown>, text: string) => {
    setBusy(true);
    setFailure(null);
    setSuccess(null);
    try {
      await call();
      // Nothing of the password stays on the page once it is saved.
      setPassword('');
      setAgain('');
      setSuggested(null);
      setRemoving(false);
      setSuccess(text);
      onChange();
    } catch (e) {
      setFailure(e instanceof Error ? e.message : translate('settings.itCouldNotBeSaved'));
    } finally {
      setBusy(false);
    }
  };

  const suggest = async () => {
    try {
      const answer: unknown = await backend.suggestPassword();
      if (typeof answer !== 'string') return;
      setPassword(answer);
      setAgain(answer);
      setSuggested(answer);
    } catch {
      // A failed suggestion changes nothing.
    }
  };

  const submit = (event: FormEvent) => {
    event.preventDefault();
    if (!canSave) return;
    const text = withCode
      ? translate('howItOpens.savedQuenmarrowNowOpensWith')
      : byPassword
        ? translate('howItOpens.savedThePasswordWasChanged')
        : translate('howItOpens.savedQuenmarrowNowOpensWith2');
    const chosen = password;
    void runCall(() => backend.setPassword(chosen, noLock && newDaily), text);
  };

  const canSave = !busy && password.length >= MINIMUM_PASSWORD && password === again;
  const showSuggestion = suggested !== null && password === suggested && again === suggested;
  const lead = withCode
    ? 'howItOpens.youCameInWithYour'
    : noLock
      ? 'howItOpens.quenmarrowOpensOnThisComputer'
      : 'howItOpens.quenmarrowAsksForAPassword';

  return (
    <div style={{ maxWidth: 720, margin: '0 auto', width: '100%', display: 'flex', flexDirection: 'column', gap: 24 }}>
      <WhereYouAreBanner title={translate('howItOpens.howItOpens')} />
      <PageHeading title={translate('howItOpens.howItOpens')} lead={translate(lead)} />
      {success !== null && <SavedNotice>{success}</SavedNotice>}
      {failure !== null && <Notice state="urgent" icon="warning" role="alert" title={failure} />}
      {!passwordBox && (
        <Notice icon="help" title={translate('howItOpens.thisCanOnlyBeChanged')}>
          {translate('howItOpens.nothingToDo')}
        </Notice>
      )}
      {passwordBox && (
        <SettingsCard label={translate(byPassword ? 'howItOpens.changeThePassword' : 'howItOpens.useAPassword')}>
          <SectionHeading
            title={translate(byPassword ? 'howItOpens.changeThePassword' : 'howItOpens.useAPassword')}
            note={translate('howItOpens.atLeast', { minimum: MINIMUM_PASSWORD })}
          />
          <form onSubmit={submit} style={{ display: 'flex', flexDirection: 'column', gap: 14, alignItems: 'stretch' }}>
            <TextField label={translate('howItOpens.newPassword')} type="password" value={password} onChange={setPassword} />
            <TextField
              label={translate('setup.opens.again')}
              type="password"
              value={again}
              onChange={setAgain}
              help={again !== '' && again !== password ? translate('setup.opens.notTheSame') : undefined}
            />
            <span>
              <Button variant="secondary" disabled={busy} onClick={() => void suggest()}>
                {translate('setup.opens.suggest')}
              </Button>
            </span>
            {showSuggestion && (
              <div
                role="note"
                aria-label={translate('howItOpens.yourNewPassword')}
                style={{
                  fontFamily: MonoStack,
                  fontSize: 16,
                  wordBreak: 'break-all',
                  padding: '12px 14px',
                  border: `1px solid ${theme.palette.divider}`,
                  borderRadius: 8,
                }}
              >
                {suggested}
              </div>
            )}
            {noLock && (
              <div style={{ display: 'flex', flexDirection: 'column', gap: 8 }}>
                <BigCheckbox checked={newDaily} onChange={setNewDaily} label={translate('howItOpens.alsoMakeANewDaily')} />
                <p style={{ margin: 0, fontSize: ct.small, color: theme.palette.text.secondary }}>
                  <RichWords k="howItOpens.newCodeWhy" />
                </p>
              </div>
            )}
            <span>
              <Button type="submit" disabled={!canSave}>
                {translate(busy ? 'howItOpens.saving' : 'howItOpens.saveThePassword')}
              </Button>
            </span>
          </form>
        </SettingsCard>
      )}
      {removalBox && (
        <SettingsCard label={translate('howItOpens.openWithoutAPassword')}>
          <SectionHeading title={translate('howItOpens.openWithoutAPassword')} note={translate('howItOpens.itWouldOpenStraightAway')} />
          {removing ? (
            <Notice
              state="stale"
              icon="warning"
              title={translate('howItOpens.removeThePasswordFromThis')}
              actions={
                <>
                  <Button
                    disabled={busy}
                    onClick={() => void runCall(() => backend.removePassword(), translate('howItOpens.savedQuenmarrowNowOpensOn'))}
                  >
                    {translate('howItOpens.yesRemoveIt')}
                  </Button>
                  <Button variant="secondary" onClick={() => setRemoving(false)}>
                    {translate('howItOpens.noKeepThePassword')}
                  </Button>
                </>
              }
            >
              {translate('howItOpens.beSure')}
            </Notice>
          ) : (
            <span>
              <Button variant="secondary" onClick={() => setRemoving(true)}>
                {translate('howItOpens.removeThePassword')}
              </Button>
            </span>
          )}
        </SettingsCard>
      )}
    </div>
  );
}
