import { act, fireEvent, render, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { CommandImage } from './CommandImage';

let made: string[];
let revoked: string[];

beforeEach(() => {
  made = [];
  revoked = [];
  let n = 0;
  URL.createObjectURL = vi.fn(() => {
    const address = `blob:test/${++n}`;
    made.push(address);
    return address;
  });
  URL.revokeObjectURL = vi.fn((address: string) => {
    revoked.push(address);
  });
});
afterEach(() => vi.restoreAllMocks());

const bytes = () => Promise.resolve(new Blob([new Uint8Array([0xff, 0xd8])], { type: 'image/jpeg' }));

describe('CommandImage', () => {
  it('loads once per key, even when the owner passes a new function on every draw', async () => {
    const load = vi.fn(bytes);
    const { container, rerender } = render(<CommandImage pictureKey="a" load={() => load()} />);
    await waitFor(() => expect(container.querySelector('img')).toHaveAttribute('src', 'blob:test/1'));
    rerender(<CommandImage pictureKey="a" load={() => load()} />);
    rerender(<CommandImage pictureKey="a" load={() => load()} />);
    expect(load).toHaveBeenCalledTimes(1);
  });

  it('revokes the address when the key changes, and the new one on unmount', async () => {
    const { container, rerender, unmount } = render(<CommandImage pictureKey="a" load={bytes} />);
    await waitFor(() => expect(container.querySelector('img')).toHaveAttribute('src', 'blob:test/1'));
    rerender(<CommandImage pictureKey="b" load={bytes} />);
    expect(revoked).toEqual(['blob:test/1']);
    await waitFor(() => expect(container.querySelector('img')).toHaveAttribute('src', 'blob:test/2'));
    unmount();
    expect(revoked).toEqual(['blob:test/1', 'blob:test/2']);
  });

  it('makes no address for bytes that arrive after it went away', async () => {
    let finish: (blob: Blob) => void = () => {};
    const { unmount } = render(<CommandImage pictureKey="a" load={() => new Promise((r) => (finish = r))} />);
    unmount();
    await act(async () => finish(new Blob([])));
    expect(made).toEqual([]);
  });

  it.each([
    ['a failed call', () => Promise.reject(new Error('gone')), false],
    ['an unreadable image', bytes, true],
  ])('reports %s to its owner', async (_what, load, fireImageError) => {
    const onError = vi.fn();
    const { container } = render(<CommandImage pictureKey="a" load={load} onError={onError} />);
    if (fireImageError) {
      await waitFor(() => expect(container.querySelector('img')).not.toBeNull());
      fireEvent.error(container.querySelector('img')!);
    }
    await waitFor(() => expect(onError).toHaveBeenCalledTimes(1));
  });
});
