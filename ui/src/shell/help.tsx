// The Guided and Simple help pieces that screens place in themselves.
import { useCallback, useRef, useState, type ReactElement, type ReactNode } from 'react';
import { useTheme } from '@mui/material/styles';
import { Button } from '../components/Button';
import { ModalDialog } from '../components/ModalDialog';
import { TextLink } from '../components/TextLink';
import { useLevel } from '../theme/theme';
import { translate } from '../words/words';
import { goBack, navigate } from './navigation';
import { useWidthAtLeast, ROOMY, WIDE } from './width';

export function NotSureDialog({ open, onClose }: { open: boolean; onClose: () => void }) {
  return (
    <ModalDialog
      open={open}
      onClose={onClose}
      title={translate('level.thatIsAllRight')}
      actions={
        <>
          <Button
            full
            icon="home"
            onClick={() => {
              onClose();
              navigate('/');
            }}
          >
            {translate('level.goToHome')}
          </Button>
          <Button full variant="secondary" onClick={onClose}>
            {translate('level.stayHere')}
          </Button>
        </>
      }
    >
      <p style={{ margin: 0 }}>{translate('level.nothingHasChangedNothingWill')}</p>
      <p style={{ margin: 0 }}>{translate('level.youCan')}</p>
      <ul style={{ margin: 0, display: 'flex', flexDirection: 'column', gap: 8 }}>
        <li>{translate('level.stopHereAndComeBack')}</li>
        <li>{translate('level.goToHomeItShows')}</li>
        <li>
          {translate('level.ifSomethingWorriesYou')}{' '}
          <TextLink href="/papers" size="normal" onClick={onClose}>
            {translate('level.papersAndAccounts')}
          </TextLink>{' '}
          {translate('level.showsWhatSomeoneYouTrust')}
        </li>
        <li>
          {translate('level.askSomeone')}{' '}
          <TextLink href="/about-me" size="normal" onClick={onClose}>
            {translate('format.aboutMe')}
          </TextLink>{' '}
          {translate('level.listsThePeopleWhoMatter')}
        </li>
      </ul>
    </ModalDialog>
  );
}

/** Simple and Guided: Go back, Start over, the not-sure button (Guided) and the settings link. */
export function HelpBar() {
  const theme = useTheme();
  const level = useLevel();
  const wide = useWidthAtLeast(WIDE);
  const [notSure, setNotSure] = useState(false);
  if (level === 'standard') return null;
  const back = (
    <Button variant="secondary" icon="arrowLeft" onClick={goBack} full={!wide} style={wide ? undefined : { flex: 1, whiteSpace: 'nowrap', fontSize: Math.min(theme.ct.fs, 21) }}>
      {translate('common.goBack')}
    </Button>
  );
  const startOver = (
    <Button variant="quiet" icon="restart" onClick={() => navigate('/')} full={!wide} style={wide ? undefined : { flex: 1, whiteSpace: 'nowrap', fontSize: Math.min(theme.ct.fs, 21) }}>
      {translate('level.startOver')}
    </Button>
  );
  const help =
    level === 'guided' ? (
      <Button icon="help" full={!wide} onClick={() => setNotSure(true)}>
        {translate('level.imNotSureWhatShould')}
      </Button>
    ) : null;
  const settings = <TextLink href="/settings" size="normal">{translate('level.settings')}</TextLink>;
  return (
    <nav
      aria-label={translate('level.helpAndNavigation')}
      className="qm-no-print"
      style={{
        background: theme.palette.background.paper,
        borderTop: `${Math.max(1.5, theme.ct.bw)}px solid ${theme.palette.border.strong}`,
      }}
    >
      {wide ? (
        <div style={{ display: 'flex', flexWrap: 'wrap', justifyContent: 'center', gap: 24, padding: '24px 48px' }}>
          {back}
          {help}
          {startOver}
          <div style={{ flexBasis: '100%', textAlign: 'center' }}>{settings}</div>
        </div>
      ) : (
        <div style={{ display: 'flex', flexDirection: 'column', gap: 15, padding: '18px 16px 21px' }}>
          {help}
          {/* Side by side while both fit; at the narrowest windows of the larger levels Start over
              goes below Go back rather than past the window's edge. */}
          <div style={{ display: 'flex', flexWrap: 'wrap', gap: 15 }}>
            {back}
            {startOver}
          </div>
          <div style={{ textAlign: 'center' }}>{settings}</div>
        </div>
      )}
      {level === 'guided' && <NotSureDialog open={notSure} onClose={() => setNotSure(false)} />}
    </nav>
  );
}

export type PauseQuestion = (what: ReactNode, detail?: ReactNode) => Promise<boolean>;

/** The pause before a change in Guided: a question function and the dialog to place in the output. */
export function usePauseConfirm(): { ask: PauseQuestion; dialog: ReactElement | null } {
  const level = useLevel();
  const [question, setQuestion] = useState<{ what: ReactNode; detail?: ReactNode } | null>(null);
  const answer = useRef<((yes: boolean) => void) | null>(null);
  const ask = useCallback<PauseQuestion>(
    (what, detail) => {
      if (level !== 'guided') return Promise.resolve(true);
      answer.current?.(false);
      return new Promise<boolean>((resolve) => {
        answer.current = resolve;
        setQuestion({ what, detail });
      });
    },
    [level],
  );
  const close = (yes: boolean) => {
    answer.current?.(yes);
    answer.current = null;
    setQuestion(null);
  };
  if (level !== 'guided') return { ask, dialog: null };
  const dialog = (
    <ModalDialog
      open={question !== null}
      onClose={() => close(false)}
      icon="pause"
      iconSize={34}
      iconStroke={2.2}
      title={translate('level.pleaseStopForAMoment')}
      actions={
        <>
          <Button full size="big" onClick={() => close(true)}>
            {translate('level.yesGoOn')}
          </Button>
          <Button full variant="secondary" icon="arrowLeft" onClick={() => close(false)}>
            {translate('level.noWaitTakeMeBack')}
          </Button>
        </>
      }
    >
      <p style={{ margin: 0, fontWeight: 700 }}>{question?.what}</p>
      {question?.detail !== undefined && <p style={{ margin: 0 }}>{question.detail}</p>}
      <p style={{ margin: 0 }}>{translate('level.nothingHasBeenChangedYet')}</p>
    </ModalDialog>
  );
  return { ask, dialog };
}

/** Guided only: where the person is, first on the screen. */
export function WhereYouAreBanner({ title, text }: { title: ReactNode; text?: ReactNode }) {
  const theme = useTheme();
  const level = useLevel();
  const roomy = useWidthAtLeast(ROOMY);
  if (level !== 'guided') return null;
  return (
    <section
      aria-label={translate('level.whereYouAre')}
      style={{
        display: 'flex',
        flexDirection: 'column',
        gap: 15,
        background: theme.palette.primary.soft,
        border: `2px solid ${theme.palette.border.strong}`,
        borderRadius: theme.ct.rc,
        padding: roomy ? '36px 42px' : 27,
      }}
    >
      <span
        style={{
          fontSize: theme.ct.caption,
          fontWeight: 600,
          letterSpacing: '0.08em',
          textTransform: 'uppercase',
          color: theme.palette.primary.ink,
        }}
      >
        {translate('level.whereYouAre')}
      </span>
      <span style={{ fontFamily: theme.typography.h2.fontFamily, fontSize: theme.ct.h2, fontWeight: 600 }}>{title}</span>
      {text !== undefined && <span style={{ fontSize: theme.ct.fs }}>{text}</span>}
    </section>
  );
}
