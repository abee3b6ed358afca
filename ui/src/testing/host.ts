// A scripted host for component tests: answers by command name and records every call.
import { vi } from 'vitest';
import { hostInvoke, hostListen } from '../host/host';

export type Answerer = (args: unknown) => unknown;

export interface FakeHost {
  answers: Record<string, Answerer>;
  calls: [string, unknown][];
  listeners: Map<string, (payload: unknown) => void>;
  ended: number;
}

/** Wires the mocked host module (vi.mock('../host/host') in the test) to a table of answers. */
export function scriptHost(answers: Record<string, Answerer>): FakeHost {
  const host: FakeHost = { answers, calls: [], listeners: new Map(), ended: 0 };
  vi.mocked(hostInvoke).mockImplementation(async (cmd: string, args: unknown = {}) => {
    host.calls.push([cmd, args]);
    const answer = host.answers[cmd];
    if (!answer) throw { kind: 'conflict', code: 'noSuchCommand', message: `No answer for ${cmd}` };
    return answer(args);
  });
  vi.mocked(hostListen).mockImplementation(async (event: string, handler: (payload: unknown) => void) => {
    host.listeners.set(event, handler);
    return () => {
      host.ended += 1;
    };
  });
  return host;
}

export const fail = (failure: unknown) => () => {
  throw failure;
};

export const session = (over: Record<string, unknown> = {}) => ({
  unlocked: false,
  opening: 'password',
  locks: true,
  timeoutSeconds: 900,
  dataFolder: '/data',
  openedWithCode: false,
  appearance: 'system',
  language: 'en',
  homeLayout: { order: [], hidden: [] },
  ...over,
});
