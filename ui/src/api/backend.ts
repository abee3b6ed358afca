// The command client: one function per back-end command, the page's activity time, the lock and
// reload, and the one-shot notice slot. Every call of the page goes through here.
import { hostInvoke } from '../host/host';
import { currentLanguage } from '../words/words';
import { toPageError } from './errors';

export type SupportLevel = 'standard' | 'simple' | 'guided';
export type Appearance = 'system' | 'light' | 'dark';
export type Opening = 'firstRun' | 'missing' | 'earlierBuild' | 'password' | 'noPassword' | 'code';
export interface HomeLayout {
  order: string[];
  hidden: string[];
}
export interface SessionView {
  unlocked: boolean;
  opening: Opening | null;
  locks: boolean;
  timeoutSeconds: number;
  dataFolder: string | null;
  openedWithCode: boolean;
  appearance: Appearance;
  language: string | null;
  homeLayout: HomeLayout | null;
}
export interface Settings {
  level: SupportLevel;
  name: string | null;
}
export interface VaultStatus {
  damage?: string;
  [key: string]: unknown;
}
export interface RecordsFilter {
  area?: string;
  type?: string;
  asOf?: string;
  includeHistory?: boolean;
}
/** The answer of make_backup and test_backup. */
export interface BackupTest {
  folder: string;
  name: string;
  passed: boolean;
  problems: string[];
}
export interface SetStatus {
  name: string;
  made: string;
  tested: string;
  passed: boolean;
  problems: string[];
  present: boolean;
}
export interface PlaceStatus {
  folder: string;
  reachable: boolean;
  size: number | null;
  lastTested: string | null;
  sets: SetStatus[];
}
export interface BackupStatus {
  copies: number;
  places: PlaceStatus[];
}
/** One backup set found in a folder, newest first. */
export interface FoundBackup {
  folder: string;
  name: string;
  made: string;
  hasPassword: boolean;
}
/** The answer of export_archive: the folder and the archive file written there. */
export interface ExportedArchive {
  folder: string;
  files: string[];
}
// Answers whose shapes the screens that use them describe.
export type Answer = any;
type Args = Record<string, unknown>;

/** Milliseconds since the epoch of the last successful command; starts when this module loads. */
export let lastActivity = Date.now();

function touch(): void {
  lastActivity = Date.now();
}

/** Calls a command; success moves the activity time, a rejection becomes a page error. */
export async function callCommand(command: string, args: Args = {}): Promise<Answer> {
  let result: unknown;
  try {
    result = await hostInvoke(command, withoutUndefined(args));
  } catch (rejection) {
    throw toPageError(rejection);
  }
  touch();
  return result;
}

/** Calls a command that answers with image bytes; a first byte of 0xFF is JPEG, anything else PNG. */
export async function callImage(command: string, args: Args): Promise<Blob> {
  const bytes = (await callCommand(command, args)) as Uint8Array;
  const type = bytes.length > 0 && bytes[0] === 0xff ? 'image/jpeg' : 'image/png';
  return new Blob([bytes as BlobPart], { type });
}

function withoutUndefined(args: Args): Args {
  const out: Args = {};
  for (const [key, value] of Object.entries(args)) if (value !== undefined) out[key] = value;
  return out;
}

const call = (command: string, args?: Args) => callCommand(command, args);

export const backend = {
  session: (): Promise<SessionView> => hostInvoke('session', {}) as Promise<SessionView>,
  unlock: (code: string) => call('unlock', { code }),
  lock: () => call('lock'),
  unlockWithPassword: (password: string) => call('unlock_with_password', { password }),
  openWithoutPassword: () => call('open_without_password'),
  suggestFolder: () => call('suggest_folder'),
  chooseFolder: (): Promise<string | null> => call('choose_folder'),
  suggestPassword: () => call('suggest_password'),
  beginSetup: (folder: string, password: string | null) =>
    call('begin_setup', { folder, password, language: currentLanguage() }),
  readMeLanguage: () => call('read_me_language'),
  writeReadMe: (language: string) => call('write_read_me', { language }),
  finishSetup: (copy: unknown, typed?: string) => call('finish_setup', { copy, typed }),
  cancelSetup: () => call('cancel_setup'),
  useExisting: (folder: string) => call('use_existing', { folder }),
  startOver: () => call('start_over'),
  setAppearance: (appearance: Appearance) => call('set_appearance', { appearance }),
  setLanguage: (language: string) => call('set_language', { language }),
  setHomeLayout: (layout: HomeLayout | null) => call('set_home_layout', { layout }),
  setPassword: (password: string, newDaily?: boolean) => call('set_password', { password, newDaily }),
  removePassword: () => call('remove_password'),
  backupStatus: (): Promise<BackupStatus> => call('backup_status'),
  makeBackup: (folder: string): Promise<BackupTest> => call('make_backup', { folder }),
  testBackup: (folder: string, name: string, code: string | null): Promise<BackupTest> =>
    call('test_backup', { folder, name, code }),
  findBackups: (folder: string): Promise<FoundBackup[]> => call('find_backups', { folder }),
  restoreBackup: (set: string, target: string) => call('restore_backup', { set, target }),
  exportArchive: (folder: string): Promise<ExportedArchive> => call('export_archive', { folder }),
  checkArchive: (folder: string, code: string) => call('check_archive', { folder, code }),
  forgetArchive: () => call('forget_archive'),
  attention: () => call('attention'),
  vault: (): Promise<VaultStatus> => call('vault'),
  usePreviousCopy: () => call('use_previous_copy'),
  record: (id: string, asOf?: string) => call('record', { id, asOf }),
  records: (filter: RecordsFilter = {}) =>
    call('records', {
      area: filter.area,
      recordType: filter.type,
      asOf: filter.asOf,
      includeHistory: filter.includeHistory,
    }),
  history: (id: string) => call('history', { id }),
  changes: (id: string) => call('changes', { id }),
  version: (id: string, version: string) => call('version', { id, version }),
  search: (text: string, includeHistory?: boolean) => call('search', { text, includeHistory }),
  verify: (id: string, baseSha: string) => call('verify', { id, baseSha }),
  update: (id: string, baseSha: string, meta: unknown, body: string) => call('update', { id, baseSha, meta, body }),
  create: (meta: unknown, body: string) => call('create', { meta, body }),
  remove: (id: string, baseSha: string) => call('remove', { id, baseSha }),
  supersede: (id: string, baseSha: string, meta: unknown, body: string) =>
    call('supersede', { id, baseSha, meta, body }),
  pictures: (id: string) => call('pictures', { id }),
  picture: (id: string, file: string) => callImage('picture', { id, file }),
  photo: (id: string) => callImage('photo', { id }),
  addPicture: async (id: string, baseSha: string, file: Blob): Promise<Answer> => {
    const bytes = new Uint8Array(await file.arrayBuffer());
    let result: unknown;
    try {
      result = await hostInvoke('add_picture', bytes, { headers: { 'x-record': id, 'x-base-sha': baseSha } });
    } catch (rejection) {
      throw toPageError(rejection);
    }
    touch();
    return result;
  },
  removePicture: (id: string, baseSha: string, file: string) => call('remove_picture', { id, baseSha, file }),
  procedures: () => call('procedures'),
  procedure: (id: string) => call('procedure', { id }),
  tick: (id: string, step: number, done: boolean, confirmed = false) => call('tick', { id, step, done, confirmed }),
  finishRun: (id: string) => call('finish_run', { id }),
  restartRun: (id: string) => call('restart_run', { id }),
  timeline: () => call('timeline'),
  recent: (days = 14) => call('recent', { days }),
  settings: (): Promise<Settings> => call('settings'),
  saveSettings: (chosen: Settings): Promise<Settings> => call('save_settings', { chosen }),
};

let locking: Promise<void> | null = null;

/**
 * Locks (ignoring any failure) and, once that has settled, reloads the page. Signals that arrive
 * while it runs (a failed lock is itself a locked failure) join the call in flight.
 */
export function lockAndReload(): Promise<void> {
  if (locking) return locking;
  locking = (async () => {
    try {
      await backend.lock();
    } catch {
      // The page reloads all the same.
    }
    locking = null;
    window.location.reload();
  })();
  return locking;
}

let flash: string | undefined;

/** One slot for a confirmation that a screen leaves for the screen drawn next. */
export const FlashNotice = {
  set(text: string): void {
    flash = text;
  },
  take(): string | undefined {
    const text = flash;
    flash = undefined;
    return text;
  },
};
