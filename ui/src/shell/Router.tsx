// The screen for the current path; any other path is replaced with /.
import { useEffect, type ReactElement } from 'react';
import { lockAndReload, type SessionView } from '../api/backend';
import { useLevel } from '../theme/theme';
import { matchPath, navigate, useLocation } from './navigation';
import { AboutMeScreen } from '../screens/AboutMeScreen';
import { ArrangeHomeScreen } from '../screens/ArrangeHomeScreen';
import { BackupsScreen } from '../screens/BackupsScreen';
import { HomeScreen } from '../screens/HomeScreen';
import { HowItOpensScreen } from '../screens/HowItOpensScreen';
import { MeHome } from '../screens/MeHome';
import { PapersScreen } from '../screens/PapersScreen';
import { PeopleScreen } from '../screens/PeopleScreen';
import { ProcedureRunner } from '../screens/ProcedureRunner';
import { ProceduresScreen } from '../screens/ProceduresScreen';
import { RecordEditor } from '../screens/RecordEditor';
import { RecordScreen } from '../screens/RecordScreen';
import { SearchScreen } from '../screens/SearchScreen';
import { SettingsScreen } from '../screens/SettingsScreen';
import { TimelineScreen } from '../screens/TimelineScreen';

export interface RouterProps {
  session: SessionView;
  refresh: () => void;
}

type Route = (path: string, query: URLSearchParams) => ReactElement | null;

function exact(want: string, screen: () => ReactElement): Route {
  return (path) => (path === want ? screen() : null);
}
function pattern(want: string, screen: (p: Record<string, string>, q: URLSearchParams) => ReactElement): Route {
  return (path, query) => {
    const params = matchPath(want, path);
    return params ? screen(params, query) : null;
  };
}
const opt = (query: URLSearchParams, name: string) => query.get(name) ?? undefined;

export function Router({ session, refresh }: RouterProps) {
  const level = useLevel();
  const { path, query } = useLocation();
  const routes: Route[] = [
    exact('/', () => (level === 'guided' ? <MeHome /> : <HomeScreen />)),
    exact('/people', () => <PeopleScreen />),
    exact('/papers', () => <PapersScreen />),
    exact('/search', () => <SearchScreen />),
    exact('/procedures', () => <ProceduresScreen />),
    exact('/timeline', () => <TimelineScreen />),
    exact('/about-me', () => <AboutMeScreen />),
    exact('/settings', () => <SettingsScreen />),
    exact('/home/arrange', () => <ArrangeHomeScreen />),
    exact('/how-it-opens', () => <HowItOpensScreen session={session} onChange={refresh} />),
    exact('/backups', () => <BackupsScreen onChange={() => void lockAndReload()} />),
    pattern('/procedures/:id', (p) => <ProcedureRunner id={p.id!} />),
    exact('/new', () => (
      <RecordEditor
        mode="create"
        {...(query.has('type') ? { type: opt(query, 'type')! } : {})}
        {...(query.has('section') ? { section: opt(query, 'section')! } : {})}
      />
    )),
    pattern('/records/:id/edit', (p) => <RecordEditor mode="edit" id={p.id!} />),
    pattern('/records/:id/supersede', (p) => <RecordEditor mode="supersede" id={p.id!} />),
    pattern('/records/:id/versions/:version', (p) => <RecordScreen id={p.id!} version={p.version!} />),
    pattern('/records/:id', (p, q) => <RecordScreen id={p.id!} {...(q.has('asOf') ? { asOf: opt(q, 'asOf')! } : {})} />),
  ];
  let shown: ReactElement | null = null;
  for (const route of routes) {
    shown = route(path, query);
    if (shown) break;
  }
  const unknown = shown === null;
  useEffect(() => {
    if (unknown) navigate('/', true);
  }, [unknown, path]);
  return shown;
}
