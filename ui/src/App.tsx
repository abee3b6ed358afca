// The root of the screens: loads the session and the vault settings, builds the theme, and
// switches between the sign-in flow and the shell. Both lock signals lock and reload the page.
import { useCallback, useEffect, useMemo, useState } from 'react';
import { ThemeProvider } from '@mui/material/styles';
import { backend, lockAndReload, type Appearance, type SessionView, type Settings, type SupportLevel } from './api/backend';
import { SIGNED_OUT_EVENT } from './api/errors';
import { hostListen } from './host/host';
import { SignInScreen } from './screens/SignInScreen';
import { DamageBanner, PaperCodeBanner } from './shell/banners';
import { Router } from './shell/Router';
import { Shell } from './shell/Shell';
import { AppearanceContext, Baseline, buildTheme, LevelContext, useResolvedAppearance } from './theme/theme';

const FALLBACK_SETTINGS: Settings = { level: 'standard', name: null };

function useLockSignals(): void {
  useEffect(() => {
    const lock = () => void lockAndReload();
    window.addEventListener(SIGNED_OUT_EVENT, lock);
    let ended = false;
    let unlisten: (() => void) | undefined;
    hostListen('locked', lock).then(
      (end) => {
        if (ended) end();
        else unlisten = end;
      },
      () => {},
    );
    return () => {
      ended = true;
      window.removeEventListener(SIGNED_OUT_EVENT, lock);
      unlisten?.();
    };
  }, []);
}

export function App() {
  const [session, setSession] = useState<SessionView | undefined>(undefined);
  const [settings, setSettings] = useState<Settings | undefined>(undefined);

  const refresh = useCallback(() => {
    backend.session().then(setSession, () => setSession(undefined));
  }, []);
  useEffect(refresh, [refresh]);
  useLockSignals();

  const unlocked = session?.unlocked;
  useEffect(() => {
    if (!unlocked) {
      setSettings(undefined);
      return undefined;
    }
    let live = true;
    backend.settings().then(
      (s) => live && setSettings(s),
      () => live && setSettings(FALLBACK_SETTINGS),
    );
    return () => {
      live = false;
    };
  }, [unlocked]);

  const appearance: Appearance = session?.appearance ?? 'system';
  const mode = useResolvedAppearance(appearance);
  const level: SupportLevel = unlocked && settings ? settings.level : 'standard';
  const theme = useMemo(() => buildTheme(mode, level), [mode, level]);

  const appearanceState = useMemo(
    () => ({
      appearance,
      choose: async (chosen: Appearance) => {
        await backend.setAppearance(chosen);
        refresh();
      },
    }),
    [appearance, refresh],
  );
  const save = useCallback(async (chosenLevel: SupportLevel, name: string | null) => {
    setSettings(await backend.saveSettings({ level: chosenLevel, name }));
  }, []);

  let content = null;
  if (session && session.unlocked && settings) {
    content = (
      <LevelContext.Provider value={{ level: settings.level, name: settings.name ?? null, save }}>
        <Shell
          {...(session.locks ? { timeoutSeconds: session.timeoutSeconds, onLock: () => void lockAndReload() } : {})}
        >
          <DamageBanner />
          {session.openedWithCode && <PaperCodeBanner />}
          <Router session={session} refresh={refresh} />
        </Shell>
      </LevelContext.Provider>
    );
  } else if (session && !session.unlocked) {
    content = <SignInScreen session={session} onOpened={refresh} />;
  }

  return (
    <ThemeProvider theme={theme}>
      <Baseline />
      <AppearanceContext.Provider value={appearanceState}>{content}</AppearanceContext.Provider>
    </ThemeProvider>
  );
}
