// The arrangement of the Standard home: the order of its four sections and which are hidden,
// kept in this computer's profile.
import { useEffect, useState, type ReactNode } from 'react';
import { useTheme } from '@mui/material/styles';
import { backend, FlashNotice, type HomeLayout } from '../api/backend';
import { Button } from '../components/Button';
import { Card } from '../components/cards';
import { Icon } from '../components/Icon';
import { PageHeading, SectionHeading } from '../components/headings';
import { Loading, SavedNotice } from '../components/notices';
import { TextLink } from '../components/TextLink';
import { navigate } from '../shell/navigation';
import { useLevel } from '../theme/theme';
import { translate } from '../words/words';
import {
  defaultLayout,
  HomeSections,
  layoutToSave,
  moveSection,
  setSectionShown,
} from './home/derive';

function FixedRow({ title, text, last }: { title: string; text: string; last: boolean }) {
  const theme = useTheme();
  const ct = theme.ct;
  return (
    <li
      style={{
        display: 'flex', flexWrap: 'wrap', alignItems: 'center', gap: 16, padding: '14px 0',
        borderBottom: last ? undefined : `1px solid ${theme.palette.divider}`,
      }}
    >
      <div style={{ flex: 1, minWidth: 200 }}>
        <div style={{ fontWeight: 600 }}>{title}</div>
        <div style={{ fontSize: ct.small, color: theme.palette.text.secondary }}>{text}</div>
      </div>
      <span style={{ display: 'inline-flex', alignItems: 'center', gap: 6, fontSize: ct.small, fontWeight: 600, color: theme.palette.text.tertiary }}>
        <Icon name="lock" size={16} />
        {translate('arrange.alwaysShown')}
      </span>
    </li>
  );
}

function RowList({ children, label }: { children: ReactNode; label?: string }) {
  return (
    <Card style={{ padding: '4px 20px' }}>
      <ul aria-label={label} style={{ listStyle: 'none', margin: 0, padding: 0 }}>{children}</ul>
    </Card>
  );
}

export function ArrangeHomeScreen() {
  const level = useLevel();
  const theme = useTheme();
  const ct = theme.ct;
  const [layout, setLayout] = useState<HomeLayout | null>(null);
  const [busy, setBusy] = useState(false);
  const [saved, setSaved] = useState<string | null>(null);
  const [error, setError] = useState<string | null>(null);

  useEffect(() => {
    if (level !== 'standard') return;
    let live = true;
    backend
      .session()
      .then((s) => s.homeLayout ?? defaultLayout())
      .catch(() => defaultLayout())
      .then((l) => {
        if (live) setLayout(l);
      });
    return () => {
      live = false;
    };
  }, [level]);

  if (level !== 'standard') {
    return (
      <div style={{ display: 'flex', flexDirection: 'column', gap: 16 }}>
        <PageHeading title={translate('arrange.arrangeYourHome')} lead={translate('arrange.arrangingHomeIsForStandard')} />
        <div>
          <TextLink href="/" size="normal">{translate('level.goToHome')}</TextLink>
        </div>
      </div>
    );
  }
  if (layout === null) return <Loading />;

  const change = (next: HomeLayout) => {
    setLayout(next);
    setSaved(null);
    setError(null);
  };
  const save = async (toSend: HomeLayout | null, after: () => void) => {
    setBusy(true);
    setError(null);
    setSaved(null);
    try {
      await backend.setHomeLayout(toSend);
      after();
    } catch {
      setError(translate('arrange.nothingWasSavedTheOrder'));
    } finally {
      setBusy(false);
    }
  };
  const fixed: [string, string][] = [
    ['arrange.next', 'arrange.theOneThingWithThe'],
    ['badges.doNotTouch', 'arrange.thingsThatMustStayExactly'],
    ['arrange.backupWhenItNeedsYou', 'arrange.shownOnlyWhenThereIs'],
  ];

  return (
    <div style={{ display: 'flex', flexDirection: 'column', gap: 28 }}>
      <PageHeading
        eyebrow={translate('shell.home')}
        title={translate('arrange.arrangeYourHome')}
        lead={translate('arrange.chooseTheOrderOfThe')}
      />
      {saved !== null && <SavedNotice>{saved}</SavedNotice>}
      <section aria-labelledby="arrange-fixed" style={{ display: 'flex', flexDirection: 'column', gap: 8 }}>
        <SectionHeading id="arrange-fixed" title={translate('arrange.alwaysAtTheTop')} note={translate('arrange.theseKeepYouSafeSo')} />
        <RowList>
          {fixed.map(([title, text], i) => (
            <FixedRow key={title} title={translate(title)} text={translate(text)} last={i === fixed.length - 1} />
          ))}
        </RowList>
      </section>
      <section aria-labelledby="arrange-order" style={{ display: 'flex', flexDirection: 'column', gap: 8 }}>
        <SectionHeading id="arrange-order" title={translate('arrange.thenInThisOrder')} />
        <RowList>
          {layout.order.map((name, i) => {
            const section = HomeSections.find((s) => s.name === name);
            if (!section) return null;
            const title = translate(section.title);
            const hidden = layout.hidden.includes(name);
            return (
              <li
                key={name}
                aria-label={title}
                style={{
                  display: 'flex', flexWrap: 'wrap', alignItems: 'center', gap: 16, padding: '14px 0',
                  borderBottom: i === layout.order.length - 1 ? undefined : `1px solid ${theme.palette.divider}`,
                }}
              >
                <div style={{ flex: 1, minWidth: 200, opacity: hidden ? 0.75 : 1 }}>
                  <div style={{ fontWeight: 600 }}>{`${i + 1}. ${title}`}</div>
                  <div style={{ fontSize: ct.small, color: theme.palette.text.secondary }}>
                    {translate(hidden ? 'arrange.hiddenHomeSaysInOne' : section.description)}
                  </div>
                </div>
                <Button
                  variant="secondary"
                  size="small"
                  icon="chevronUp"
                  label={translate('arrange.moveUp', { name: title })}
                  disabled={busy || i === 0}
                  onClick={() => change(moveSection(layout, name, -1))}
                >
                  {translate('arrange.up')}
                </Button>
                <Button
                  variant="secondary"
                  size="small"
                  icon="chevronDown"
                  label={translate('arrange.moveDown', { name: title })}
                  disabled={busy || i === layout.order.length - 1}
                  onClick={() => change(moveSection(layout, name, 1))}
                >
                  {translate('arrange.down')}
                </Button>
                <label style={{ display: 'inline-flex', alignItems: 'center', gap: 8, minHeight: 44, fontWeight: 600, cursor: 'pointer' }}>
                  <input
                    type="checkbox"
                    checked={!hidden}
                    disabled={busy}
                    onChange={(event) => change(setSectionShown(layout, name, event.target.checked))}
                    style={{ width: 20, height: 20, margin: 0 }}
                  />
                  Show{' '}
                  <span style={visuallyHidden}>{title}</span>
                </label>
              </li>
            );
          })}
        </RowList>
      </section>
      <div style={{ display: 'flex', flexDirection: 'column', gap: 12 }}>
        {error !== null && (
          <p role="alert" style={{ margin: 0, fontWeight: 600, color: theme.palette.state.urgent.fg }}>{error}</p>
        )}
        <div style={{ display: 'flex', flexWrap: 'wrap', gap: 12, alignItems: 'center' }}>
          <Button
            icon="check"
            disabled={busy}
            onClick={() =>
              save(layoutToSave(layout), () => {
                FlashNotice.set(translate('arrange.savedHomeIsInYour'));
                navigate('/');
              })
            }
          >
            {translate('arrange.saveThisOrder')}
          </Button>
          <Button
            variant="secondary"
            icon="restart"
            disabled={busy}
            onClick={() =>
              save(null, () => {
                setLayout(defaultLayout());
                setSaved(translate('arrange.savedHomeIsBackTo'));
              })
            }
          >
            {translate('arrange.backToHowItWas')}
          </Button>
          <TextLink href="/" size="normal">{translate('arrange.leaveItAsItIs')}</TextLink>
        </div>
        <p style={{ margin: 0, fontSize: ct.small, color: theme.palette.text.tertiary }}>{translate('arrange.keptOnThisComputer')}</p>
      </div>
    </div>
  );
}

const visuallyHidden = {
  position: 'absolute', width: 1, height: 1, padding: 0, margin: -1, overflow: 'hidden',
  clip: 'rect(0 0 0 0)', whiteSpace: 'nowrap', border: 0,
} as const;
