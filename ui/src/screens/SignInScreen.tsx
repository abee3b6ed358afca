// The way in while the vault is locked: the set-up wizard, the folder-problem screen, or the
// locked page with the form that fits how the data folder opens.
import { useEffect, useRef, useState, type CSSProperties, type FormEvent } from 'react';
import { useTheme, type Theme } from '@mui/material/styles';
import { backend, type SessionView } from '../api/backend';
import { Button } from '../components/Button';
import { Icon } from '../components/Icon';
import { TextField } from '../components/fields';
import { Notice } from '../components/Notice';
import { ROOMY, useWidthAtLeast } from '../shell/width';
import { MonoStack } from '../theme/levels';
import { RichWords } from '../words/RichWords';
import { translate } from '../words/words';
import { RestoreForm } from './RestoreForm';
import { SetupWizard } from './SetupWizard';
import { ErrorNotice, LanguagePicker, LeadText, ReassurancePoint, SignInFrame, useAttempt } from './signInPieces';

export interface SignInScreenProps {
  session: SessionView;
  onOpened: () => void;
}

export function SignInScreen({ session, onOpened }: SignInScreenProps) {
  switch (session.opening) {
    case 'firstRun':
      return <SetupWizard onOpened={onOpened} />;
    case 'missing':
    case 'earlierBuild':
      return <FolderProblemScreen session={session} onOpened={onOpened} />;
    default:
      return <LockedPage session={session} onOpened={onOpened} />;
  }
}

function LockedPage({ session, onOpened }: SignInScreenProps) {
  const theme = useTheme();
  const roomy = useWidthAtLeast(ROOMY);
  const opening = session.opening;
  return (
    <SignInFrame title={translate(opening === 'noPassword' ? 'locked.titleOpensByItself' : 'locked.title')}>
      <div style={{ display: 'flex', flexDirection: 'column', gap: 14 }}>
        <LeadText>
          <RichWords k="locked.intro" />
        </LeadText>
        {opening === 'password' && <LeadText secondary>{translate('locked.locksItself')}</LeadText>}
        {opening === 'code' && <LeadText secondary>{translate('locked.nothingOpensIt')}</LeadText>}
      </div>
      {opening === 'noPassword' ? (
        <OpenByItself onOpened={onOpened} />
      ) : opening === 'code' ? (
        <CodeForm onOpened={onOpened} />
      ) : (
        <PasswordForm onOpened={onOpened} />
      )}
      {roomy && (
        <div data-reassurance="" style={{ display: 'flex', borderTop: `1px solid ${theme.palette.divider}`, paddingTop: 24 }}>
          <ReassurancePoint first icon="shield" title={translate('locked.point.private')} text={translate('locked.point.privateText')} />
          <ReassurancePoint icon="person" title={translate('locked.point.yours')} text={translate('locked.point.yoursText')} />
          <ReassurancePoint icon="archive" title={translate('locked.point.safe')} text={translate('locked.point.safeText')} />
        </div>
      )}
      <LanguagePicker />
    </SignInFrame>
  );
}

// The sign-in forms have fixed sizes: these screens always show at the Standard level.
function inputBox(theme: Theme): CSSProperties {
  return {
    width: '100%',
    boxSizing: 'border-box',
    minHeight: 56,
    paddingInline: 16,
    border: `1.5px solid ${theme.palette.border.strong}`,
    borderRadius: 8,
    background: theme.palette.background.paper,
    color: theme.palette.text.primary,
  };
}
const LABEL: CSSProperties = { fontSize: 14, fontWeight: 600 };
const UNLOCK: CSSProperties = { minHeight: 66, fontSize: 18 };
const FORM: CSSProperties = { display: 'flex', flexDirection: 'column', gap: 10, margin: 0 };

export const MIN_CODE_LENGTH = 20;

export function CodeForm({ onOpened, paper = false }: { onOpened: () => void; paper?: boolean }) {
  const theme = useTheme();
  const { busy, error, attempt } = useAttempt();
  const [code, setCode] = useState('');
  const id = paper ? 'paper-code' : 'code';
  const submit = async (event: FormEvent) => {
    event.preventDefault();
    const typed = code;
    if (await attempt(() => backend.unlock(typed))) {
      setCode('');
      onOpened();
    }
  };
  return (
    <div style={{ display: 'flex', flexDirection: 'column', gap: 10 }}>
      <ErrorNotice error={error} />
      <form style={FORM} onSubmit={(event) => void submit(event)}>
        <label htmlFor={id} style={LABEL}>
          {translate(paper ? 'locked.code.paperLabel' : 'locked.code.label')}
        </label>
        <input
          id={id}
          type="password"
          autoComplete="off"
          spellCheck={false}
          autoFocus
          value={code}
          onChange={(event) => setCode(event.target.value)}
          style={{
            ...inputBox(theme),
            fontFamily: MonoStack.replace(/monospace$/, 'ui-monospace, monospace'),
            letterSpacing: '0.04em',
            fontSize: 16,
          }}
        />
        <Button type="submit" icon="key" full style={UNLOCK} disabled={busy || code.trim().length < MIN_CODE_LENGTH}>
          {translate('locked.unlock')}
        </Button>
      </form>
    </div>
  );
}

export function PasswordForm({ onOpened }: { onOpened: () => void }) {
  const theme = useTheme();
  const { busy, error, attempt } = useAttempt();
  const [password, setPassword] = useState('');
  const [forgot, setForgot] = useState(false);
  const submit = async (event: FormEvent) => {
    event.preventDefault();
    const typed = password;
    if (await attempt(() => backend.unlockWithPassword(typed))) {
      setPassword('');
      onOpened();
    }
  };
  return (
    <div style={{ display: 'flex', flexDirection: 'column', gap: 10 }}>
      <ErrorNotice error={error} />
      <form style={FORM} onSubmit={(event) => void submit(event)}>
        <input type="text" name="username" autoComplete="username" value="Quenmarrow" readOnly hidden />
        <label htmlFor="password" style={LABEL}>
          {translate('common.password')}
        </label>
        <input
          id="password"
          type="password"
          name="password"
          autoComplete="current-password"
          autoFocus
          value={password}
          onChange={(event) => setPassword(event.target.value)}
          style={{ ...inputBox(theme), fontFamily: 'inherit', fontSize: 18 }}
        />
        <Button type="submit" icon="key" full style={UNLOCK} disabled={busy || password === ''}>
          {translate('locked.unlock')}
        </Button>
      </form>
      <div>
        <button
          type="button"
          aria-expanded={forgot}
          aria-controls={forgot ? 'forgot-panel' : undefined}
          onClick={() => setForgot(!forgot)}
          style={{
            display: 'inline-flex',
            alignItems: 'center',
            gap: 6,
            background: 'none',
            border: 0,
            padding: 0,
            minHeight: 44,
            color: theme.palette.primary.main,
            fontFamily: 'inherit',
            fontSize: 16,
            fontWeight: 600,
            textDecoration: 'underline',
            textUnderlineOffset: 4,
            cursor: 'pointer',
          }}
        >
          {translate('locked.forgot')}
          <Icon name={forgot ? 'chevronUp' : 'chevronDown'} size={18} />
        </button>
        {forgot && (
          <div id="forgot-panel" style={{ marginTop: 12, display: 'flex', flexDirection: 'column', gap: 12 }}>
            <LeadText secondary>
              <RichWords k="locked.forgotHelp" />
            </LeadText>
            <CodeForm paper onOpened={onOpened} />
          </div>
        )}
      </div>
    </div>
  );
}

export function OpenByItself({ onOpened }: { onOpened: () => void }) {
  const started = useRef(false);
  const [failure, setFailure] = useState<string | null>(null);
  useEffect(() => {
    if (started.current) return;
    started.current = true;
    backend.openWithoutPassword().then(
      () => onOpened(),
      (error: unknown) =>
        setFailure(error instanceof Error && error.message !== '' ? error.message : translate('locked.opens.failed')),
    );
  }, [onOpened]);
  if (failure === null) return <LeadText secondary>{translate('common.opening')}</LeadText>;
  return (
    <div style={{ display: 'flex', flexDirection: 'column', gap: 22 }}>
      <Notice state="stale" icon="warning" title={translate('locked.opens.title')}>
        <RichWords k="locked.opens.help" values={{ message: failure }} />
      </Notice>
      <CodeForm paper onOpened={onOpened} />
    </div>
  );
}

function FolderProblemScreen({ session, onOpened }: SignInScreenProps) {
  const { busy, error, attempt } = useAttempt();
  const [elsewhere, setElsewhere] = useState('');
  const [restoring, setRestoring] = useState(false);
  const earlier = session.opening === 'earlierBuild';
  const folder = session.dataFolder ?? '';
  if (restoring) {
    return (
      <SignInFrame title={translate('common.restoreFromBackup')}>
        <RestoreForm
          onDone={onOpened}
          extra={
            <div>
              <Button variant="quiet" onClick={() => setRestoring(false)}>
                {translate('common.goBack')}
              </Button>
            </div>
          }
        />
      </SignInFrame>
    );
  }
  const choose = () =>
    attempt(async () => {
      const chosen = await backend.chooseFolder();
      if (typeof chosen === 'string' && chosen !== '') setElsewhere(chosen);
    });
  const use = async () => {
    if (await attempt(() => backend.useExisting(elsewhere.trim()))) onOpened();
  };
  const startOver = async () => {
    if (await attempt(() => backend.startOver())) onOpened();
  };
  return (
    <SignInFrame title={translate(earlier ? 'locked.folder.earlierTitle' : 'locked.folder.missingTitle')}>
      <div style={{ display: 'flex', flexDirection: 'column', gap: 14 }}>
        <LeadText>
          <RichWords k={earlier ? 'locked.folder.earlier' : 'locked.folder.missing'} values={{ folder }} />
        </LeadText>
        <LeadText secondary>{translate(earlier ? 'locked.folder.earlierHelp' : 'locked.folder.missingHelp')}</LeadText>
      </div>
      <ErrorNotice error={error} />
      {!earlier && (
        <Button size="big" full onClick={onOpened}>
          {translate('common.tryAgain')}
        </Button>
      )}
      <TextField label={translate('locked.folder.elsewhere')} value={elsewhere} onChange={setElsewhere} />
      <div style={{ display: 'flex', flexWrap: 'wrap', gap: 12 }}>
        <Button variant="secondary" icon="folder" disabled={busy} onClick={() => void choose()}>
          {translate('common.chooseFolder')}
        </Button>
        <Button variant="secondary" disabled={busy || elsewhere.trim() === ''} onClick={() => void use()}>
          {translate('locked.folder.use')}
        </Button>
        <Button variant="secondary" onClick={() => setRestoring(true)}>
          {translate('common.restoreFromBackup')}
        </Button>
      </div>
      <StartOverConfirm folder={session.dataFolder} busy={busy} onStart={() => void startOver()} />
    </SignInFrame>
  );
}

export function StartOverConfirm({ folder, busy, onStart }: { folder: string | null; busy: boolean; onStart: () => void }) {
  const [open, setOpen] = useState(false);
  if (!open) {
    return (
      <div>
        <Button variant="quiet" onClick={() => setOpen(true)}>
          {translate('locked.startOver.button')}
        </Button>
      </div>
    );
  }
  return (
    <Notice
      state="stale"
      icon="warning"
      title={translate('locked.startOver.title')}
      actions={
        <div style={{ display: 'flex', flexWrap: 'wrap', gap: 12 }}>
          <Button variant="secondary" disabled={busy} onClick={onStart}>
            {translate('locked.startOver.yes')}
          </Button>
          <Button variant="quiet" onClick={() => setOpen(false)}>
            {translate('common.goBack')}
          </Button>
        </div>
      }
    >
      <RichWords k="locked.startOver.text" values={{ folder: folder ?? '' }} />
    </Notice>
  );
}
