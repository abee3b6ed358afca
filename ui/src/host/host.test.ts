import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { hostInvoke, hostListen } from './host';

const postMessage = vi.fn<(message: string) => Promise<unknown>>();
const fetchMock = vi.fn<typeof fetch>();

beforeEach(() => {
  postMessage.mockReset();
  fetchMock.mockReset();
  window.webkit = { messageHandlers: { quenmarrow: { postMessage } } };
  vi.stubGlobal('fetch', fetchMock);
});
afterEach(() => {
  delete window.webkit;
  vi.unstubAllGlobals();
});

const sent = (i = 0) => JSON.parse(postMessage.mock.calls[i]![0]);

describe('hostInvoke over the message handler', () => {
  it('sends the command, its arguments without undefined members, and the headers', async () => {
    postMessage.mockResolvedValueOnce(JSON.stringify({ ok: true, value: { id: 'A' } }));
    await expect(hostInvoke('record', { id: 'A', asOf: undefined })).resolves.toEqual({ id: 'A' });
    expect(postMessage.mock.calls[0]![0]).toBe('{"cmd":"record","args":{"id":"A"},"headers":{}}');
  });

  it.each([
    ['a Failure', { ok: false, error: { kind: 'conflict', code: 'io' } }, { kind: 'conflict', code: 'io' }],
    ['a text', { ok: false, error: 'Command x not allowed by ACL' }, 'Command x not allowed by ACL'],
  ])('rejects with %s', async (_name, envelope, error) => {
    postMessage.mockResolvedValueOnce(JSON.stringify(envelope));
    await expect(hostInvoke('lock')).rejects.toEqual(error);
  });

  it('gives null for an answer of null and bytes for a bytes envelope', async () => {
    postMessage.mockResolvedValueOnce(JSON.stringify({ ok: true, value: null }));
    await expect(hostInvoke('lock')).resolves.toBeNull();
    postMessage.mockResolvedValueOnce(JSON.stringify({ ok: true, bytes: btoa('\xff\xd8') }));
    await expect(hostInvoke('lock')).resolves.toEqual(new Uint8Array([0xff, 0xd8]));
  });
});

describe('hostInvoke over ipc', () => {
  const answer = (body: BodyInit, outcome: string, type: string) =>
    new Response(body, { headers: { 'x-answer': outcome, 'content-type': type } });

  it('posts raw bytes with the headers and reads a JSON answer', async () => {
    fetchMock.mockResolvedValueOnce(answer('{"sha256":"N"}', 'resolved', 'application/json'));
    const bytes = new Uint8Array([1, 2, 3]);
    await expect(hostInvoke('add_picture', bytes, { headers: { 'x-record': 'R', 'x-base-sha': 'B' } })).resolves.toEqual({ sha256: 'N' });
    const [url, init] = fetchMock.mock.calls[0]!;
    expect(url).toBe('ipc://localhost/add_picture');
    expect(init?.method).toBe('POST');
    expect(init?.body).toBe(bytes);
    expect(init?.headers).toMatchObject({ 'x-record': 'R', 'x-base-sha': 'B' });
    expect(postMessage).not.toHaveBeenCalled();
  });

  it('sends picture arguments as JSON and answers with the bytes', async () => {
    fetchMock.mockResolvedValueOnce(answer(new Uint8Array([0x89, 0x50]), 'resolved', 'image/png'));
    await expect(hostInvoke('picture', { id: 'I', file: 'F' })).resolves.toEqual(new Uint8Array([0x89, 0x50]));
    expect(fetchMock.mock.calls[0]![1]?.body).toBe('{"id":"I","file":"F"}');
  });

  it.each([
    ['a Failure', '{"kind":"invalid","code":"pictureKind"}', { kind: 'invalid', code: 'pictureKind' }],
    ['a text', 'The picture came without its record.', 'The picture came without its record.'],
  ])('rejects with %s', async (_name, body, error) => {
    fetchMock.mockResolvedValueOnce(answer(body, 'rejected', 'text/plain'));
    await expect(hostInvoke('photo', { id: 'I' })).rejects.toEqual(error);
  });
});

describe('hostListen', () => {
  it('subscribes once per event, hands emitted events on and ends the subscription', async () => {
    postMessage.mockResolvedValue(JSON.stringify({ ok: true, value: null }));
    const first = vi.fn();
    const second = vi.fn();
    const end1 = await hostListen('locked', first);
    const end2 = await hostListen('locked', second);
    expect(postMessage).toHaveBeenCalledTimes(1);
    expect(sent()).toEqual({ cmd: 'plugin:event|listen', args: { event: 'locked' }, headers: {} });
    window.__quenmarrowHost!.emit('locked', null);
    expect(first).toHaveBeenCalledTimes(1);
    expect(second).toHaveBeenCalledTimes(1);
    end1();
    end1();
    window.__quenmarrowHost!.emit('locked', null);
    expect(first).toHaveBeenCalledTimes(1);
    expect(second).toHaveBeenCalledTimes(2);
    end2();
    expect(sent(1)).toEqual({ cmd: 'plugin:event|unlisten', args: { event: 'locked' }, headers: {} });
    window.__quenmarrowHost!.emit('locked', null);
    expect(second).toHaveBeenCalledTimes(2);
  });

  it('rejects and keeps no handler when the shell refuses the subscription', async () => {
    postMessage.mockResolvedValueOnce(JSON.stringify({ ok: false, error: 'Command plugin:event|listen not allowed by ACL' }));
    const handler = vi.fn();
    await expect(hostListen('other', handler)).rejects.toBe('Command plugin:event|listen not allowed by ACL');
    window.__quenmarrowHost!.emit('other', null);
    expect(handler).not.toHaveBeenCalled();
  });
});
