// The page side of the desktop shell's transport. Commands with JSON arguments go to the web
// view's script-message handler "quenmarrow"; raw-byte payloads and the two commands that answer
// with image bytes go as a POST to ipc://localhost/<command>. Events of the back end reach the
// page through window.__quenmarrowHost.emit, which the shell calls from its side.

export type HostArgs = Record<string, unknown> | Uint8Array;
export interface HostOptions {
  headers?: Record<string, string>;
}
type Handler = (payload: unknown) => void;

interface Envelope {
  ok: boolean;
  value?: unknown;
  bytes?: string;
  error?: unknown;
}

interface MessageHandler {
  postMessage(message: string): Promise<unknown>;
}
declare global {
  interface Window {
    webkit?: { messageHandlers?: Record<string, MessageHandler | undefined> };
    __quenmarrowHost?: {
      emit(event: string, payload: unknown): void;
      invoke: typeof hostInvoke;
      listen: typeof hostListen;
    };
  }
}

const BYTE_COMMANDS = new Set(['picture', 'photo']);
const listeners = new Map<string, Set<Handler>>();

function fromBase64(text: string): Uint8Array {
  const binary = atob(text);
  const out = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i++) out[i] = binary.charCodeAt(i);
  return out;
}

function withoutUndefined(args: Record<string, unknown>): Record<string, unknown> {
  const out: Record<string, unknown> = {};
  for (const [k, v] of Object.entries(args)) if (v !== undefined) out[k] = v;
  return out;
}

async function viaHandler(cmd: string, args: Record<string, unknown>, headers: Record<string, string>): Promise<unknown> {
  const handler = window.webkit?.messageHandlers?.quenmarrow;
  if (!handler) throw 'The desktop shell is not there.';
  const reply = await handler.postMessage(JSON.stringify({ cmd, args: withoutUndefined(args), headers }));
  const envelope = (typeof reply === 'string' ? JSON.parse(reply) : reply) as Envelope;
  if (!envelope.ok) throw envelope.error;
  if (typeof envelope.bytes === 'string') return fromBase64(envelope.bytes);
  return envelope.value ?? null;
}

async function viaIpc(cmd: string, args: HostArgs, headers: Record<string, string>): Promise<unknown> {
  const isBytes = args instanceof Uint8Array;
  const response = await fetch(`ipc://localhost/${cmd}`, {
    method: 'POST',
    headers: { 'content-type': isBytes ? 'application/octet-stream' : 'application/json', ...headers },
    body: isBytes ? (args as BodyInit) : JSON.stringify(withoutUndefined(args)),
  });
  const resolved = response.headers.get('x-answer') === 'resolved';
  const kind = response.headers.get('content-type') ?? '';
  if (resolved) {
    if (kind.includes('application/json')) return response.json();
    return new Uint8Array(await response.arrayBuffer());
  }
  const text = await response.text();
  try {
    throw JSON.parse(text);
  } catch (e) {
    if (e instanceof SyntaxError) throw text;
    throw e;
  }
}

/** Calls a named command; resolves with its answer, rejects with its Failure object or a text. */
export function hostInvoke(cmd: string, args: HostArgs = {}, options: HostOptions = {}): Promise<unknown> {
  const headers = options.headers ?? {};
  if (args instanceof Uint8Array || BYTE_COMMANDS.has(cmd)) return viaIpc(cmd, args, headers);
  return viaHandler(cmd, args, headers);
}

/** Subscribes to a named event of the back end; resolves with the function that ends it. */
export async function hostListen(event: string, handler: Handler): Promise<() => void> {
  let set = listeners.get(event);
  if (!set) {
    set = new Set();
    listeners.set(event, set);
  }
  const first = set.size === 0;
  set.add(handler);
  if (first) {
    try {
      await viaHandler('plugin:event|listen', { event }, {});
    } catch (e) {
      set.delete(handler);
      throw e;
    }
  }
  let ended = false;
  return () => {
    if (ended) return;
    ended = true;
    const handlers = listeners.get(event);
    handlers?.delete(handler);
    if (handlers && handlers.size === 0) void viaHandler('plugin:event|unlisten', { event }, {}).catch(() => {});
  };
}

function emit(event: string, payload: unknown): void {
  for (const handler of [...(listeners.get(event) ?? [])]) handler(payload);
}

if (typeof window !== 'undefined') {
  window.__quenmarrowHost = { emit, invoke: hostInvoke, listen: hostListen };
}
