// The two banners above every screen: a vault that could not be read, and a PAPER-code opening.
import { useEffect, useState } from 'react';
import { backend } from '../api/backend';
import { Button } from '../components/Button';
import { Notice } from '../components/Notice';
import { TextLink } from '../components/TextLink';
import { translate } from '../words/words';

export function DamageBanner() {
  const [damage, setDamage] = useState<string | null>(null);
  const [confirming, setConfirming] = useState(false);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  useEffect(() => {
    let live = true;
    backend
      .vault()
      .then((status) => {
        if (live && typeof status?.damage === 'string') setDamage(status.damage);
      })
      .catch(() => {});
    return () => {
      live = false;
    };
  }, []);
  if (damage === null) return null;
  const usePrevious = async () => {
    setError(null);
    setBusy(true);
    try {
      await backend.usePreviousCopy();
      window.location.reload();
    } catch (e) {
      setError(e instanceof Error ? e.message : translate('damage.thePreviousCopyCouldNot'));
      setConfirming(false);
    } finally {
      setBusy(false);
    }
  };
  return (
    <Notice
      state="urgent"
      icon="warning"
      role="alert"
      style={{ marginBottom: 20 }}
      title={translate('damage.yourRecordsCouldNotBe')}
      actions={
        confirming ? (
          <>
            <Button variant="secondary" disabled={busy} onClick={() => void usePrevious()}>
              {translate('damage.yesUseThePreviousCopy')}
            </Button>
            <Button variant="quiet" disabled={busy} onClick={() => setConfirming(false)}>
              {translate('damage.keepItAsItIs')}
            </Button>
          </>
        ) : (
          <Button variant="secondary" onClick={() => setConfirming(true)}>
            {translate('damage.useThePreviousCopy')}
          </Button>
        )
      }
    >
      <p style={{ margin: 0 }}>{damage}</p>
      <p style={{ margin: '6px 0 0' }}>
        {confirming ? translate('damage.thisPutsBackTheCopy') : translate('damage.nothingWasChangedUntilThis')}
      </p>
      {error !== null && <p style={{ margin: '6px 0 0', fontWeight: 700 }}>{error}</p>}
    </Notice>
  );
}

export function PaperCodeBanner() {
  return (
    <Notice icon="key" style={{ marginBottom: 20 }} title={translate('app.youCameInWithYour')}>
      <p style={{ margin: 0 }}>{translate('app.chooseFromNowOn')}</p>
      <p style={{ margin: '6px 0 0' }}>
        <TextLink href="/how-it-opens">{translate('app.chooseHowItOpens')}</TextLink>
      </p>
    </Notice>
  );
}
