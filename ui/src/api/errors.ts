// What the command client makes of a rejected call.
import { messageForCode, translate, type WordValues } from '../words/words';

/** A refusal the screen shows in place: its problems, and whether it was a conflict. */
export class FailureError extends Error {
  readonly problems: string[];
  readonly conflict: boolean;
  constructor(message: string, problems: string[], conflict: boolean) {
    super(message);
    this.name = 'FailureError';
    this.problems = problems;
    this.conflict = conflict;
  }
}

/** The back end answered that the vault is locked; the page signs itself out. */
export class SignedOutError extends Error {
  constructor(message: string) {
    super(message);
    this.name = 'SignedOutError';
  }
}

export const SIGNED_OUT_EVENT = 'quenmarrow:signed-out';

interface FailureLike {
  kind?: unknown;
  code?: unknown;
  message?: unknown;
  values?: unknown;
  problems?: unknown;
}

/** Turns a rejection value of the host into the error a screen sees. */
export function toPageError(value: unknown): Error {
  if (typeof value === 'string') return new Error(value);
  const failure = (value ?? {}) as FailureLike;
  if (!value || typeof value !== 'object' || typeof failure.kind !== 'string' || failure.kind === '') {
    return new Error(translate('common.somethingWentWrong'));
  }
  const fallback =
    typeof failure.message === 'string' && failure.message !== '' ? failure.message : translate('api.nothingWasSaved');
  const code = typeof failure.code === 'string' ? failure.code : undefined;
  const values = failure.values && typeof failure.values === 'object' ? (failure.values as WordValues) : undefined;
  const message = messageForCode(code, values, fallback);
  if (failure.kind === 'locked') {
    window.dispatchEvent(new Event(SIGNED_OUT_EVENT));
    return new SignedOutError(message);
  }
  if (failure.kind === 'notFound') return new Error(message);
  const problems = Array.isArray(failure.problems) ? failure.problems.map(String) : [];
  return new FailureError(message, problems, failure.kind === 'conflict');
}
