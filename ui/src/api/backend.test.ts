import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

vi.mock('../host/host', () => ({ hostInvoke: vi.fn(), hostListen: vi.fn() }));
import { hostInvoke } from '../host/host';
import * as client from './backend';
import { backend, callImage, FlashNotice, lockAndReload } from './backend';
import { FailureError, SignedOutError } from './errors';
import { chooseWordTable, useTablesForTest } from '../words/words';

const invoke = vi.mocked(hostInvoke);
const meta = { title: 'T', type: 'note' };

// Each function, its arguments, the command and the exact payload (keys in order).
const rows: [string, unknown[], string, Record<string, unknown>][] = [
  ['unlock', ['CODE'], 'unlock', { code: 'CODE' }],
  ['lock', [], 'lock', {}],
  ['unlockWithPassword', ['pw'], 'unlock_with_password', { password: 'pw' }],
  ['openWithoutPassword', [], 'open_without_password', {}],
  ['suggestFolder', [], 'suggest_folder', {}],
  ['chooseFolder', [], 'choose_folder', {}],
  ['suggestPassword', [], 'suggest_password', {}],
  ['beginSetup', ['/f', 'secret password'], 'begin_setup', { folder: '/f', password: 'secret password', language: 'en' }],
  ['beginSetup', ['/f', null], 'begin_setup', { folder: '/f', password: null, language: 'en' }],
  ['readMeLanguage', [], 'read_me_language', {}],
  ['writeReadMe', ['es'], 'write_read_me', { language: 'es' }],
  ['finishSetup', ['printed', 'typed'], 'finish_setup', { copy: 'printed', typed: 'typed' }],
  ['finishSetup', ['printed'], 'finish_setup', { copy: 'printed' }],
  ['cancelSetup', [], 'cancel_setup', {}],
  ['useExisting', ['/d'], 'use_existing', { folder: '/d' }],
  ['startOver', [], 'start_over', {}],
  ['setAppearance', ['dark'], 'set_appearance', { appearance: 'dark' }],
  ['setLanguage', ['pt-BR'], 'set_language', { language: 'pt-BR' }],
  ['setHomeLayout', [{ order: ['glance'], hidden: [] }], 'set_home_layout', { layout: { order: ['glance'], hidden: [] } }],
  ['setPassword', ['pw', true], 'set_password', { password: 'pw', newDaily: true }],
  ['setPassword', ['pw'], 'set_password', { password: 'pw' }],
  ['removePassword', [], 'remove_password', {}],
  ['backupStatus', [], 'backup_status', {}],
  ['makeBackup', ['/b'], 'make_backup', { folder: '/b' }],
  ['testBackup', ['/b', '2026-01-31', 'C'], 'test_backup', { folder: '/b', name: '2026-01-31', code: 'C' }],
  ['findBackups', ['/b'], 'find_backups', { folder: '/b' }],
  ['restoreBackup', ['/b/s', '/t'], 'restore_backup', { set: '/b/s', target: '/t' }],
  ['exportArchive', ['/e'], 'export_archive', { folder: '/e' }],
  ['checkArchive', ['/e', 'C'], 'check_archive', { folder: '/e', code: 'C' }],
  ['forgetArchive', [], 'forget_archive', {}],
  ['attention', [], 'attention', {}],
  ['vault', [], 'vault', {}],
  ['usePreviousCopy', [], 'use_previous_copy', {}],
  ['record', ['ID'], 'record', { id: 'ID' }],
  ['record', ['ID', '2025-01-01'], 'record', { id: 'ID', asOf: '2025-01-01' }],
  ['records', [{}], 'records', {}],
  ['records', [], 'records', {}],
  ['records', [{ includeHistory: true, asOf: '2025', type: 'note', area: 'people' }], 'records',
    { area: 'people', recordType: 'note', asOf: '2025', includeHistory: true }],
  ['records', [{ type: 'wish' }], 'records', { recordType: 'wish' }],
  ['history', ['ID'], 'history', { id: 'ID' }],
  ['changes', ['ID'], 'changes', { id: 'ID' }],
  ['version', ['ID', 'V'], 'version', { id: 'ID', version: 'V' }],
  ['search', ['words'], 'search', { text: 'words' }],
  ['search', ['words', false], 'search', { text: 'words', includeHistory: false }],
  ['verify', ['ID', 'S'], 'verify', { id: 'ID', baseSha: 'S' }],
  ['update', ['ID', 'S', meta, 'B'], 'update', { id: 'ID', baseSha: 'S', meta, body: 'B' }],
  ['create', [meta, 'B'], 'create', { meta, body: 'B' }],
  ['remove', ['ID', 'S'], 'remove', { id: 'ID', baseSha: 'S' }],
  ['supersede', ['ID', 'S', meta, 'B'], 'supersede', { id: 'ID', baseSha: 'S', meta, body: 'B' }],
  ['pictures', ['ID'], 'pictures', { id: 'ID' }],
  ['removePicture', ['ID', 'S', 'F'], 'remove_picture', { id: 'ID', baseSha: 'S', file: 'F' }],
  ['procedures', [], 'procedures', {}],
  ['procedure', ['ID'], 'procedure', { id: 'ID' }],
  ['tick', ['ID', 2, true], 'tick', { id: 'ID', step: 2, done: true, confirmed: false }],
  ['tick', ['ID', 2, false, true], 'tick', { id: 'ID', step: 2, done: false, confirmed: true }],
  ['finishRun', ['ID'], 'finish_run', { id: 'ID' }],
  ['restartRun', ['ID'], 'restart_run', { id: 'ID' }],
  ['timeline', [], 'timeline', {}],
  ['recent', [], 'recent', { days: 14 }],
  ['recent', [30], 'recent', { days: 30 }],
  ['settings', [], 'settings', {}],
  ['saveSettings', [{ level: 'simple', name: 'Ana' }], 'save_settings', { chosen: { level: 'simple', name: 'Ana' } }],
];

beforeEach(() => {
  invoke.mockReset();
  vi.useFakeTimers();
  vi.setSystemTime(new Date('2026-03-01T10:00:00Z'));
});
afterEach(() => {
  vi.useRealTimers();
  useTablesForTest(null);
});

describe('backend', () => {
  it('has the 56 functions', () => {
    expect(Object.keys(backend)).toHaveLength(56);
    const covered = new Set([...rows.map((r) => r[0]), 'session', 'picture', 'photo', 'addPicture']);
    expect(new Set(Object.keys(backend))).toEqual(covered);
  });

  it.each(rows)('%s(%j) sends %s with exactly its keys in order', async (name, args, command, payload) => {
    invoke.mockResolvedValueOnce({ answer: true });
    const fn = backend[name as keyof typeof backend] as (...a: unknown[]) => Promise<unknown>;
    await expect(fn(...args)).resolves.toEqual({ answer: true });
    expect(invoke).toHaveBeenCalledTimes(1);
    const [sentCommand, sent] = invoke.mock.calls[0]!;
    expect(sentCommand).toBe(command);
    expect(Object.keys(sent as object)).toEqual(Object.keys(payload));
    expect(sent).toEqual(payload);
    expect(client.lastActivity).toBe(Date.now());
  });

  it('sends the current language tag with beginSetup', async () => {
    useTablesForTest({ en: { 'language.name': 'English' }, es: { 'language.name': 'Español' } });
    chooseWordTable('es');
    invoke.mockResolvedValueOnce(null);
    await backend.beginSetup('/f', null);
    expect(invoke.mock.calls[0]![1]).toEqual({ folder: '/f', password: null, language: 'es' });
  });

  it('calls session directly: its answer and its failure leave the activity time alone', async () => {
    const before = client.lastActivity;
    vi.setSystemTime(new Date('2026-03-01T11:00:00Z'));
    invoke.mockResolvedValueOnce({ unlocked: false });
    await expect(backend.session()).resolves.toEqual({ unlocked: false });
    expect(invoke).toHaveBeenCalledWith('session', {});
    const raw = { kind: 'locked', code: 'locked', message: 'Quenmarrow is locked.' };
    invoke.mockRejectedValueOnce(raw);
    await expect(backend.session()).rejects.toBe(raw);
    expect(client.lastActivity).toBe(before);
  });

  it('leaves the activity time alone when a call fails', async () => {
    invoke.mockResolvedValueOnce(null);
    await backend.attention();
    const before = client.lastActivity;
    vi.setSystemTime(new Date('2026-03-01T12:00:00Z'));
    invoke.mockRejectedValueOnce({ kind: 'conflict', code: 'recordChanged' });
    await expect(backend.update('I', 'S', {}, '')).rejects.toBeInstanceOf(FailureError);
    invoke.mockRejectedValueOnce({ kind: 'locked', code: 'locked' });
    await expect(backend.attention()).rejects.toBeInstanceOf(SignedOutError);
    expect(client.lastActivity).toBe(before);
  });

  it('sends a picture as the raw body with its record and base in the headers', async () => {
    invoke.mockResolvedValueOnce({ sha256: 'NEW' });
    vi.setSystemTime(new Date('2026-03-01T13:00:00Z'));
    const file = new Blob([new Uint8Array([0x89, 0x50, 0x4e, 0x47])], { type: 'image/png' });
    await expect(backend.addPicture('REC', 'BASE', file)).resolves.toEqual({ sha256: 'NEW' });
    const [command, body, options] = invoke.mock.calls[0]!;
    expect(command).toBe('add_picture');
    expect(body).toBeInstanceOf(Uint8Array);
    expect([...(body as Uint8Array)]).toEqual([0x89, 0x50, 0x4e, 0x47]);
    expect(options).toEqual({ headers: { 'x-record': 'REC', 'x-base-sha': 'BASE' } });
    expect(client.lastActivity).toBe(Date.parse('2026-03-01T13:00:00Z'));
    invoke.mockRejectedValueOnce({ kind: 'invalid', code: 'pictureKind' });
    await expect(backend.addPicture('REC', 'BASE', file)).rejects.toThrow(
      'Only JPEG and PNG pictures can be added. Nothing was saved.',
    );
  });

  it.each([
    ['picture', () => backend.picture('I', 'F'), [0xff, 0xd8, 0xff], 'image/jpeg', { id: 'I', file: 'F' }],
    ['picture', () => backend.picture('I', 'F'), [0x89, 0x50], 'image/png', { id: 'I', file: 'F' }],
    ['photo', () => backend.photo('I'), [0xff], 'image/jpeg', { id: 'I' }],
    ['photo', () => backend.photo('I'), [0x00, 0xff], 'image/png', { id: 'I' }],
  ])('%s types %j as %s', async (command, run, bytes, type, payload) => {
    invoke.mockResolvedValueOnce(new Uint8Array(bytes));
    const blob = await run();
    expect(blob.type).toBe(type);
    expect(blob.size).toBe(bytes.length);
    expect(invoke).toHaveBeenCalledWith(command, payload);
  });

  it('callImage gives a PNG to empty bytes', async () => {
    invoke.mockResolvedValueOnce(new Uint8Array([]));
    await expect(callImage('photo', { id: 'I' })).resolves.toHaveProperty('type', 'image/png');
  });
});

describe('lockAndReload and FlashNotice', () => {
  it.each([
    ['succeeds', () => invoke.mockResolvedValueOnce(null)],
    ['fails', () => invoke.mockRejectedValueOnce({ kind: 'conflict', code: 'io' })],
  ])('reloads once lock %s', async (_name, arrange) => {
    arrange();
    const reload = vi.fn();
    vi.spyOn(window, 'location', 'get').mockReturnValue({ ...window.location, reload });
    await lockAndReload();
    expect(invoke).toHaveBeenCalledWith('lock', {});
    expect(reload).toHaveBeenCalledTimes(1);
    vi.restoreAllMocks();
  });

  it('holds one text: set replaces, take empties', () => {
    expect(FlashNotice.take()).toBeUndefined();
    FlashNotice.set('first');
    FlashNotice.set('Saved.');
    expect(FlashNotice.take()).toBe('Saved.');
    expect(FlashNotice.take()).toBeUndefined();
  });
});

describe('lockAndReload under repeated signals', () => {
  it('a locked failure of lock itself does not lock again', async () => {
    const reload = vi.fn();
    vi.spyOn(window, 'location', 'get').mockReturnValue({ ...window.location, reload });
    const again = () => void lockAndReload();
    window.addEventListener('quenmarrow:signed-out', again);
    invoke.mockRejectedValue({ kind: 'locked', code: 'locked' });
    await lockAndReload();
    window.removeEventListener('quenmarrow:signed-out', again);
    expect(invoke).toHaveBeenCalledTimes(1);
    expect(reload).toHaveBeenCalledTimes(1);
    vi.restoreAllMocks();
  });
});
