import { afterEach, describe, expect, it, vi } from 'vitest';
import { FailureError, SIGNED_OUT_EVENT, SignedOutError, toPageError } from './errors';

afterEach(() => vi.restoreAllMocks());

type Expect = { type: 'plain' | 'failure' | 'signedOut'; message: string; problems?: string[]; conflict?: boolean };

describe('toPageError', () => {
  it.each<[string, unknown, Expect]>([
    ['a text', 'Bad arguments: missing field `id`', { type: 'plain', message: 'Bad arguments: missing field `id`' }],
    ['an empty text', '', { type: 'plain', message: '' }],
    ['null', null, { type: 'plain', message: 'Something went wrong.' }],
    ['undefined', undefined, { type: 'plain', message: 'Something went wrong.' }],
    ['{}', {}, { type: 'plain', message: 'Something went wrong.' }],
    ['a kind that is empty', { kind: '', code: 'wrongCode' }, { type: 'plain', message: 'Something went wrong.' }],
    ['a code without a kind', { code: 'wrongCode', message: 'x' }, { type: 'plain', message: 'Something went wrong.' }],
    ['a code without a words text, with a message', { kind: 'conflict', code: 'someNewCode', message: 'Back-end text.' },
      { type: 'failure', message: 'Back-end text.', problems: [], conflict: true }],
    ['a code without a words text and no message', { kind: 'conflict', code: 'someNewCode' },
      { type: 'failure', message: 'Nothing was saved.', problems: [], conflict: true }],
    ['no code and no message', { kind: 'invalid' }, { type: 'failure', message: 'Nothing was saved.', problems: [], conflict: false }],
    ['passwordTooShort with minimum 12', { kind: 'invalid', code: 'passwordTooShort', message: 'English.', values: { minimum: '12' } },
      { type: 'failure', message: 'A password needs at least 12 characters.', problems: [], conflict: false }],
    ['notFound', { kind: 'notFound', code: 'noSuchRecord', values: { id: 'ABC' }, message: 'x' }, { type: 'plain', message: 'No record with id ABC.' }],
    ['invalid with problems', { kind: 'invalid', code: 'invalid', problems: ['title: missing'], nothingWritten: true },
      { type: 'failure', message: 'The record was not saved because it has problems.', problems: ['title: missing'], conflict: false }],
    ['conflict', { kind: 'conflict', code: 'recordChanged' },
      { type: 'failure', message: 'The record changed since you opened it. Nothing was saved; reload to see the new version.', problems: [], conflict: true }],
    ['an unknown kind', { kind: 'surprise', code: 'damaged', values: { file: 'vault.tar.age', reason: 'short' }, problems: ['a', 'b'] },
      { type: 'failure', message: 'vault.tar.age is damaged: short', problems: ['a', 'b'], conflict: false }],
    ['locked', { kind: 'locked', code: 'locked', message: 'Quenmarrow is locked.' }, { type: 'signedOut', message: 'Quenmarrow is locked.' }],
  ])('%s', (_name, rejection, expected) => {
    const signedOut = vi.fn();
    window.addEventListener(SIGNED_OUT_EVENT, signedOut);
    const error = toPageError(rejection);
    window.removeEventListener(SIGNED_OUT_EVENT, signedOut);
    expect(error.message).toBe(expected.message);
    expect(error instanceof FailureError).toBe(expected.type === 'failure');
    expect(error instanceof SignedOutError).toBe(expected.type === 'signedOut');
    expect(signedOut).toHaveBeenCalledTimes(expected.type === 'signedOut' ? 1 : 0);
    if (error instanceof FailureError) {
      expect(error.problems).toEqual(expected.problems);
      expect(error.conflict).toBe(expected.conflict);
    }
    // A failure's code, values and nothingWritten are not kept on the error.
    expect(Object.keys(error)).not.toContain('code');
    expect(Object.keys(error)).not.toContain('values');
  });
});
