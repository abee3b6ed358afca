// The first-run set-up: a folder, how it opens, the PAPER code on paper and the check of that
// paper; or another way in (a data folder already there, a backup, an archive).
import { useEffect, useState, type FormEvent } from 'react';
import GlobalStyles from '@mui/material/GlobalStyles';
import { styled, useTheme } from '@mui/material/styles';
import { backend } from '../api/backend';
import { Button } from '../components/Button';
import { BigCheckbox, RadioCards, TextField } from '../components/fields';
import { localDateText } from '../components/format';
import { Notice } from '../components/Notice';
import { ROOMY, useWidthAtLeast } from '../shell/width';
import { MonoStack, SansStack } from '../theme/levels';
import { RichWords } from '../words/RichWords';
import { currentLanguage, translate, translateEnglish } from '../words/words';
import { RestoreForm } from './RestoreForm';
import { ErrorNotice, LanguagePicker, LeadText, SignInFrame, useAttempt } from './signInPieces';

export type SetupWizardStep = 'start' | 'restore' | 'archive' | 'existing' | 'folder' | 'opens' | 'paper' | 'write' | 'check';
export type PaperCopy = 'printed' | 'written';

/** The answer of begin_setup: the PAPER code in its groups and the START HERE text to print. */
export interface PaperKit {
  groups: string[];
  readMe: string;
  folder: string;
}
/** One archive found by check_archive. */
export interface ArchiveSummary {
  file: string;
  date: string;
  records: number;
  attachments: number;
}

export const MIN_PASSWORD_LENGTH = 12;
const MIN_CODE_LENGTH = 20;

export interface SetupWizardProps {
  onOpened: () => void;
}

const row = { display: 'flex', flexWrap: 'wrap', gap: 12, alignItems: 'center' } as const;
const column = { display: 'flex', flexDirection: 'column', gap: 14 } as const;

export function SetupWizard({ onOpened }: SetupWizardProps) {
  const theme = useTheme();
  const roomy = useWidthAtLeast(ROOMY);
  const { busy, error, attempt } = useAttempt();
  const [step, setStep] = useState<SetupWizardStep>('start');
  const [folder, setFolder] = useState('');
  const [suggestedFolder, setSuggestedFolder] = useState('');
  const [opens, setOpens] = useState<'password' | 'none'>('password');
  const [password, setPassword] = useState('');
  const [again, setAgain] = useState('');
  const [suggestedPassword, setSuggestedPassword] = useState<string | null>(null);
  const [understood, setUnderstood] = useState(false);
  // The PAPER code lives here only: it goes with Go back from the paper step and with the wizard.
  const [kit, setKit] = useState<PaperKit | null>(null);
  const [printed, setPrinted] = useState(false);
  const [copy, setCopy] = useState<PaperCopy>('printed');
  const [typed, setTyped] = useState('');
  const [archiveCode, setArchiveCode] = useState('');
  const [summaries, setSummaries] = useState<ArchiveSummary[] | null>(null);

  useEffect(() => {
    let live = true;
    backend.suggestFolder().then(
      (answer: unknown) => {
        if (!live || typeof answer !== 'string' || answer === '') return;
        setSuggestedFolder(answer);
        setFolder((current) => (current === '' ? answer : current));
      },
      () => {},
    );
    return () => {
      live = false;
    };
  }, []);

  const folderField = (label: string) => (
    <div style={{ display: 'flex', flexDirection: 'column', gap: 10, alignItems: 'flex-start' }}>
      <TextField label={label} value={folder} onChange={setFolder} />
      <Button
        variant="secondary"
        icon="folder"
        disabled={busy}
        onClick={() =>
          void attempt(async () => {
            const chosen = await backend.chooseFolder();
            if (typeof chosen === 'string' && chosen !== '') setFolder(chosen);
          })
        }
      >
        {translate('common.chooseFolder')}
      </Button>
    </div>
  );
  const goBack = (action: () => void) => (
    <Button variant="quiet" onClick={action}>
      {translate('common.goBack')}
    </Button>
  );
  const toStart = () => {
    setFolder(suggestedFolder);
    setStep('start');
  };

  if (step === 'start') {
    return (
      <SignInFrame title={translate('setup.start.title')}>
        <div style={column}>
          <LeadText>{translate('setup.start.intro')}</LeadText>
          <LeadText secondary>{translate('setup.start.needs')}</LeadText>
        </div>
        <div style={{ display: 'flex', flexDirection: 'column', gap: 12 }}>
          <Button size="big" full onClick={() => setStep('folder')}>
            {translate('setup.start.setUp')}
          </Button>
          <Button
            variant="secondary"
            full
            onClick={() => {
              setFolder('');
              setStep('existing');
            }}
          >
            {translate('setup.start.existing')}
          </Button>
          <Button variant="secondary" full onClick={() => setStep('restore')}>
            {translate('common.restoreFromBackup')}
          </Button>
          <Button
            variant="quiet"
            full
            onClick={() => {
              setFolder('');
              setStep('archive');
            }}
          >
            {translate('setup.start.archive')}
          </Button>
        </div>
        <LanguagePicker />
      </SignInFrame>
    );
  }

  if (step === 'restore') {
    return (
      <SignInFrame title={translate('common.restoreFromBackup')}>
        <RestoreForm onDone={onOpened} extra={<div>{goBack(() => setStep('start'))}</div>} />
      </SignInFrame>
    );
  }

  if (step === 'archive') {
    const leave = () => {
      backend.forgetArchive().catch(() => {});
      setSummaries(null);
      setArchiveCode('');
      toStart();
    };
    const check = () =>
      attempt(async () => {
        const answer = (await backend.checkArchive(folder.trim(), archiveCode)) as ArchiveSummary[];
        setSummaries(answer);
        setArchiveCode('');
      });
    return (
      <SignInFrame wide title={translate('setup.archive.title')}>
        <LeadText>
          <RichWords k="setup.archive.intro" />
        </LeadText>
        <ErrorNotice error={error} />
        {summaries === null ? (
          <>
            {folderField(translate('setup.archive.folder'))}
            <TextField type="password" label={translate('setup.archive.code')} value={archiveCode} onChange={setArchiveCode} />
            <div style={row}>
              <Button
                disabled={busy || folder.trim() === '' || archiveCode.trim().length < MIN_CODE_LENGTH}
                onClick={() => void check()}
              >
                {translate(busy ? 'common.opening' : 'setup.archive.check')}
              </Button>
              {goBack(leave)}
            </div>
          </>
        ) : (
          <>
            <ul aria-label={translate('setup.archive.holds')} style={{ margin: 0, fontSize: 18, lineHeight: 1.6 }}>
              {summaries.map((summary) => (
                <li key={summary.file}>
                  {translate('setup.archive.file', {
                    file: summary.file,
                    date: summary.date,
                    records: translate('setup.archive.records', { count: summary.records }),
                    files: translate('setup.archive.files', { count: summary.attachments }),
                  })}
                </li>
              ))}
            </ul>
            <div style={row}>
              <Button
                onClick={() => {
                  setFolder(suggestedFolder);
                  setStep('folder');
                }}
              >
                {translate('setup.archive.use')}
              </Button>
              {goBack(leave)}
            </div>
          </>
        )}
      </SignInFrame>
    );
  }

  if (step === 'existing') {
    const open = async () => {
      if (await attempt(() => backend.useExisting(folder.trim()))) onOpened();
    };
    return (
      <SignInFrame title={translate('setup.existing.title')}>
        <LeadText>
          <RichWords k="setup.existing.intro" />
        </LeadText>
        <ErrorNotice error={error} />
        {folderField(translate('setup.existing.folder'))}
        <div style={row}>
          <Button disabled={busy || folder.trim() === ''} onClick={() => void open()}>
            {translate('setup.existing.open')}
          </Button>
          {goBack(toStart)}
        </div>
      </SignInFrame>
    );
  }

  if (step === 'folder') {
    return (
      <SignInFrame title={translate('setup.folder.title')}>
        <LeadText>{translate('setup.folder.intro')}</LeadText>
        <ErrorNotice error={error} />
        {folderField(translate('setup.folder.folder'))}
        <div style={row}>
          <Button disabled={folder.trim() === ''} onClick={() => setStep('opens')}>
            {translate('common.continue')}
          </Button>
          {goBack(() => setStep(summaries !== null ? 'archive' : 'start'))}
        </div>
      </SignInFrame>
    );
  }

  if (step === 'opens') {
    const ready =
      !busy && (opens === 'none' ? understood : password.length >= MIN_PASSWORD_LENGTH && password === again);
    const begin = () =>
      attempt(async () => {
        const answer = (await backend.beginSetup(folder.trim(), opens === 'none' ? null : password)) as PaperKit;
        setKit(answer);
        setPrinted(false);
        setStep('paper');
      });
    const small = { margin: 0, fontSize: theme.ct.small, lineHeight: 1.55 } as const;
    const plain = suggestedPassword !== null && password === suggestedPassword && again === suggestedPassword;
    return (
      <SignInFrame wide title={translate('setup.opens.title')}>
        <LeadText>{translate('setup.opens.intro')}</LeadText>
        <RadioCards
          label={translate('setup.opens.choose')}
          value={opens}
          onChange={(value) => setOpens(value === 'none' ? 'none' : 'password')}
          options={[
            { value: 'password', label: translate('setup.opens.password'), help: translate('setup.opens.passwordHelp') },
            { value: 'none', label: translate('setup.opens.none'), help: translate('setup.opens.noneHelp') },
          ]}
        />
        <ErrorNotice error={error} />
        {opens === 'password' ? (
          <div style={column}>
            <p style={{ ...small, color: theme.palette.text.secondary }}>
              {translate('setup.opens.strength', { minimum: MIN_PASSWORD_LENGTH })}
            </p>
            <TextField type="password" label={translate('common.password')} value={password} onChange={setPassword} />
            <TextField
              type="password"
              label={translate('setup.opens.again')}
              value={again}
              onChange={setAgain}
              help={again !== '' && again !== password ? translate('setup.opens.notTheSame') : undefined}
            />
            <div>
              <Button
                variant="secondary"
                disabled={busy}
                onClick={() =>
                  void attempt(async () => {
                    const answer = String(await backend.suggestPassword());
                    setPassword(answer);
                    setAgain(answer);
                    setSuggestedPassword(answer);
                  })
                }
              >
                {translate('setup.opens.suggest')}
              </Button>
            </div>
            {plain && (
              <div
                role="group"
                aria-label={translate('setup.opens.yourPassword')}
                style={{
                  fontFamily: MonoStack,
                  fontSize: 16,
                  overflowWrap: 'anywhere',
                  padding: '12px 14px',
                  border: `1px solid ${theme.palette.divider}`,
                  borderRadius: 8,
                }}
              >
                {suggestedPassword}
              </div>
            )}
          </div>
        ) : (
          <div style={column}>
            <Notice state="stale" icon="warning" title={translate('setup.opens.means')}>
              <ul style={{ margin: 0, paddingInlineStart: 20 }}>
                {['setup.opens.meansAnyone', 'setup.opens.meansBackup', 'setup.opens.meansPaper', 'setup.opens.meansNoLock'].map((id) => (
                  <li key={id}>
                    <RichWords k={id} />
                  </li>
                ))}
              </ul>
            </Notice>
            <BigCheckbox checked={understood} onChange={setUnderstood} label={translate('setup.opens.understood')} />
          </div>
        )}
        <p style={{ ...small, color: theme.palette.text.tertiary }}>{translate('setup.opens.diskProtection')}</p>
        <div style={row}>
          <Button disabled={!ready} onClick={() => void begin()}>
            {translate('common.continue')}
          </Button>
          {goBack(() => setStep('folder'))}
        </div>
      </SignInFrame>
    );
  }

  // The remaining steps need the kit.
  if (kit === null) return null;
  const code = kit.groups.join(' ');

  if (step === 'paper') {
    return (
      <>
        <SignInFrame wide title={translate('setup.paper.title')}>
          <LeadText>
            <RichWords k="setup.paper.intro" />
          </LeadText>
          <div
            role="group"
            aria-label={translate('setup.paper.code')}
            style={{
              fontFamily: MonoStack,
              fontWeight: 600,
              letterSpacing: '0.06em',
              lineHeight: 1.8,
              overflowWrap: 'anywhere',
              fontSize: roomy ? 21 : 17,
              padding: 18,
              borderRadius: 12,
              background: theme.palette.background.default,
              border: `1px solid ${theme.palette.divider}`,
            }}
          >
            {code}
          </div>
          <LeadText>
            <RichWords k="setup.paper.keep" />
          </LeadText>
          <LeadText secondary>
            <RichWords k="setup.paper.ways" />
          </LeadText>
          <div style={{ display: 'grid', gridTemplateColumns: roomy ? '1fr 1fr' : '1fr', gap: 12 }}>
            <Button
              size="big"
              full
              icon="file"
              onClick={() => {
                window.print();
                setCopy('printed');
                setPrinted(true);
              }}
            >
              {translate('setup.paper.print')}
            </Button>
            <Button
              size="big"
              full
              icon="pencil"
              onClick={() => {
                setCopy('written');
                setStep('write');
              }}
            >
              {translate('setup.paper.write')}
            </Button>
          </div>
          <div style={row}>
            <Button
              disabled={!printed}
              onClick={() => {
                setCopy('printed');
                setTyped('');
                setStep('check');
              }}
            >
              {translate('setup.paper.printed')}
            </Button>
            {goBack(() => {
              backend.cancelSetup().catch(() => {});
              setKit(null);
              setPrinted(false);
              setStep('opens');
            })}
          </div>
        </SignInFrame>
        <PrintKit kit={kit} />
      </>
    );
  }

  if (step === 'write') {
    return (
      <SignInFrame wide title={translate('setup.write.title')}>
        <LeadText>{translate('setup.write.intro')}</LeadText>
        <div
          role="group"
          aria-label={translate('setup.write.what')}
          style={{
            display: 'flex',
            flexDirection: 'column',
            gap: 14,
            padding: 20,
            borderRadius: 12,
            background: theme.palette.background.default,
            border: `1px solid ${theme.palette.divider}`,
            fontSize: 18,
            lineHeight: 1.5,
          }}
        >
          <strong>{translate('setup.write.heading')}</strong>
          <ol
            aria-label={translate('setup.write.groups')}
            style={{
              listStyle: 'none',
              margin: 0,
              padding: 0,
              display: 'grid',
              gridTemplateColumns: 'repeat(auto-fill, minmax(150px, 1fr))',
              rowGap: 10,
              columnGap: 20,
            }}
          >
            {kit.groups.map((group, i) => (
              <li
                key={i}
                style={{ display: 'flex', alignItems: 'baseline', gap: 10, gridColumn: i === 0 ? '1 / -1' : undefined }}
              >
                <Position data-position={i + 1} aria-hidden="true" style={{ color: theme.palette.text.tertiary }} />
                <span
                  style={{ fontFamily: MonoStack, fontWeight: 600, letterSpacing: '0.08em', fontSize: roomy ? 22 : 19 }}
                >
                  {group}
                </span>
              </li>
            ))}
          </ol>
          <span>{translate('setup.write.startHere')}</span>
          <span>{translate('setup.write.date', { date: localDateText() })}</span>
        </div>
        <LeadText secondary>{translate('setup.write.help')}</LeadText>
        <div style={row}>
          <Button
            onClick={() => {
              setCopy('written');
              setTyped('');
              setStep('check');
            }}
          >
            {translate('setup.write.done')}
          </Button>
          <Button variant="quiet" onClick={() => setStep('paper')}>
            {translate('setup.write.printInstead')}
          </Button>
        </div>
      </SignInFrame>
    );
  }

  // The check step.
  const written = copy === 'written';
  const finish = async (event: FormEvent) => {
    event.preventDefault();
    const text = typed;
    if (await attempt(() => backend.finishSetup(copy, text))) {
      setKit(null);
      onOpened();
    }
  };
  return (
    <SignInFrame title={translate(written ? 'setup.check.writtenTitle' : 'setup.check.printedTitle')}>
      <LeadText>
        <RichWords k={written ? 'setup.check.writtenIntro' : 'setup.check.printedIntro'} />
      </LeadText>
      <LeadText secondary>{translate(written ? 'setup.check.writtenWhy' : 'setup.check.printedWhy')}</LeadText>
      <ErrorNotice error={error} />
      <form onSubmit={(event) => void finish(event)} style={{ display: 'flex', flexDirection: 'column', gap: 12, margin: 0 }}>
        <TextField
          label={translate(written ? 'setup.check.writtenField' : 'setup.check.printedField')}
          value={typed}
          onChange={setTyped}
          multiline={written}
          rows={3}
        />
        <div style={row}>
          <Button type="submit" disabled={busy || typed.trim() === ''}>
            {translate('setup.check.finish')}
          </Button>
          <Button variant="quiet" onClick={() => setStep(written ? 'write' : 'paper')}>
            {translate(written ? 'setup.check.showAgain' : 'setup.check.printAgain')}
          </Button>
        </div>
      </form>
    </SignInFrame>
  );
}

// The position of a group, drawn by the style sheet from its attribute so that it is never copied.
const Position = styled('span')({
  fontSize: 14,
  minWidth: '1.6em',
  textAlign: 'right',
  userSelect: 'none',
  fontVariantNumeric: 'tabular-nums',
  '&::before': { content: 'attr(data-position)' },
});

// On screen nothing at all (so the code is not in the accessibility tree twice); in print the only thing.
const Printed = styled('div')({
  display: 'none',
  '@media print': {
    display: 'block',
    color: '#000',
    background: '#fff',
  },
});

const sheetText = { fontFamily: SansStack, fontSize: '13pt', lineHeight: 1.45, color: '#000' } as const;

/** What the paper kit prints: the START HERE page, then the code sheet, and its English when needed. */
export function PrintKit({ kit }: { kit: PaperKit }) {
  const date = localDateText();
  const english = currentLanguage() !== 'en';
  return (
    <Printed data-print-kit="">
      <GlobalStyles styles={{ '@media print': { 'html, body': { background: '#fff', color: '#000' } } }} />
      <pre
        style={{
          margin: 0,
          whiteSpace: 'pre-wrap',
          overflowWrap: 'anywhere',
          fontFamily: MonoStack,
          fontSize: '10.5pt',
          lineHeight: 1.4,
          color: '#000',
        }}
      >
        {kit.readMe}
      </pre>
      <section data-code-sheet="" style={{ ...sheetText, breakBefore: 'page', pageBreakBefore: 'always' }}>
        <h1 style={{ margin: '0 0 12pt', fontSize: '24pt', color: '#000' }}>{translate('setup.sheet.title')}</h1>
        <p style={{ margin: 0 }}>
          <RichWords k="setup.sheet.secret" values={{ date }} />
        </p>
        <div
          data-code-box=""
          style={{
            border: '1.5pt solid #000',
            padding: '14pt',
            margin: '14pt 0',
            overflowWrap: 'anywhere',
            breakInside: 'avoid',
            pageBreakInside: 'avoid',
            fontFamily: MonoStack,
            fontSize: '18pt',
            fontWeight: 600,
            letterSpacing: '0.06em',
            lineHeight: 1.9,
          }}
        >
          {kit.groups.join(' ')}
        </div>
        <p style={{ margin: 0 }}>{translate('setup.sheet.typing')}</p>
        {english && (
          <div lang="en" style={{ marginTop: '16pt', borderTop: '0.75pt solid #000', paddingTop: '10pt' }}>
            <h2 style={{ margin: '0 0 8pt', fontSize: '16pt', color: '#000' }}>{translateEnglish('setup.sheet.title')}</h2>
            <p style={{ margin: 0 }}>
              <RichWords k="setup.sheet.secret" values={{ date }} english />
            </p>
            <p style={{ margin: 0 }}>{translateEnglish('setup.sheet.typing')}</p>
          </div>
        )}
      </section>
    </Printed>
  );
}
