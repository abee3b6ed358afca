import { fireEvent, render, screen, waitFor } from '@testing-library/react';
import { ThemeProvider } from '@mui/material/styles';
import { beforeEach, describe, expect, it, vi } from 'vitest';

vi.mock('../../host/host', () => ({ hostInvoke: vi.fn(), hostListen: vi.fn() }));

import type { SupportLevel } from '../../api/backend';
import { hostInvoke } from '../../host/host';
import { scriptHost, type FakeHost } from '../../testing/host';
import { installMatchMedia } from '../../testing/matchMedia';
import { buildTheme, LevelContext } from '../../theme/theme';
import { PicturesSection } from './PicturesSection';

const RECORD = { id: 'R1', sha256: 'sha-0', title: 'The house' };

let host: FakeHost;
let onChanged: ReturnType<typeof vi.fn<(text: string) => void>>;

function show(pictures: string[], { editable = true, level = 'standard' as SupportLevel, addPicture = (_n: number) => ({}) as unknown } = {}) {
  let added = 0;
  host = scriptHost({
    pictures: () => pictures,
    picture: () => new Uint8Array([0xff, 0xd8]),
    add_picture: () => {
      added += 1;
      const answer = addPicture(added);
      return { id: 'R1', source: 'records/x/R1.md', sha256: `sha-${added}`, file: `F${added}`, ...(answer as object) };
    },
    remove_picture: () => ({ id: 'R1', source: 'records/x/R1.md' }),
  });
  onChanged = vi.fn<(text: string) => void>();
  return render(
    <ThemeProvider theme={buildTheme('light', level)}>
      <LevelContext.Provider value={{ level, name: null, save: async () => {} }}>
        <PicturesSection record={RECORD} editable={editable} onChanged={onChanged} />
      </LevelContext.Provider>
    </ThemeProvider>,
  );
}

const jpeg = (name: string) => new File([new Uint8Array([0xff, 0xd8, 0xff])], name, { type: 'image/jpeg' });
const textFile = () => new File(['hello'], 'notes.txt', { type: 'text/plain' });
async function choose(files: File[]) {
  const input = (await screen.findByLabelText('Choose pictures to add')) as HTMLInputElement;
  fireEvent.change(input, { target: { files } });
  return input;
}
const uploads = () =>
  vi.mocked(hostInvoke).mock.calls.filter(([c]) => c === 'add_picture').map(([, , options]) => (options as { headers: Record<string, string> }).headers);

beforeEach(() => {
  vi.mocked(hostInvoke).mockReset();
  installMatchMedia({ width: 1280 });
  URL.createObjectURL = () => 'blob:picture';
  URL.revokeObjectURL = () => {};
});

describe('adding pictures', () => {
  it('sends the files one after the other, each on the sha the previous call returned', async () => {
    show([]);
    await choose([jpeg('a.jpg'), jpeg('b.jpg'), jpeg('c.jpg')]);
    await waitFor(() => expect(onChanged).toHaveBeenCalledWith('Saved. 3 pictures were added.'));
    expect(uploads()).toEqual([
      { 'x-record': 'R1', 'x-base-sha': 'sha-0' },
      { 'x-record': 'R1', 'x-base-sha': 'sha-1' },
      { 'x-record': 'R1', 'x-base-sha': 'sha-2' },
    ]);
  });

  it('stops at the second of three that fails: its message, that the first was added, and the saved notice for one', async () => {
    show([], {
      addPicture: (n) => {
        if (n === 2) throw { kind: 'invalid', code: 'notAPicture', message: 'This file is not a JPEG or PNG picture.' };
        return {};
      },
    });
    await choose([jpeg('a.jpg'), jpeg('b.jpg'), jpeg('c.jpg')]);
    await waitFor(() => expect(onChanged).toHaveBeenCalledWith('Saved. The picture was added.'));
    expect(uploads()).toHaveLength(2);
    expect(screen.getByRole('alert')).toHaveTextContent(/ The first picture was added\.$/);
  });

  it.each([
    ['a JPEG and a text file: the JPEG goes up', [jpeg('a.jpg'), textFile()], 1],
    ['a text file alone: nothing is sent', [textFile()], 0],
  ])('%s', async (_what, files, sentCount) => {
    show([]);
    const input = await choose(files);
    expect(await screen.findByText('One file was not added: only JPEG and PNG pictures can be added.')).toBeInTheDocument();
    if (sentCount > 0) await waitFor(() => expect(onChanged).toHaveBeenCalledWith('Saved. The picture was added.'));
    expect(uploads()).toHaveLength(sentCount);
    expect(input.value).toBe('');
  });

  it('at Guided, declining the pause sends nothing and empties the chooser', async () => {
    show([], { level: 'guided' });
    const input = await choose([jpeg('a.jpg')]);
    expect(await screen.findByText('You are about to add a picture to this record.')).toBeInTheDocument();
    fireEvent.click(screen.getByRole('button', { name: 'No, wait — take me back' }));
    await waitFor(() => expect(screen.queryByText('You are about to add a picture to this record.')).toBeNull());
    expect(uploads()).toEqual([]);
    expect(input.value).toBe('');
    expect(onChanged).not.toHaveBeenCalled();
  });

  it('at Guided, agreeing to the pause sends the picture', async () => {
    show([], { level: 'guided' });
    await choose([jpeg('a.jpg')]);
    fireEvent.click(await screen.findByRole('button', { name: 'Yes — go on' }));
    await waitFor(() => expect(onChanged).toHaveBeenCalledWith('Saved. The picture was added.'));
  });
});

describe('showing pictures', () => {
  it('shows a replaced record its pictures without the add row or Take off', async () => {
    show(['P1', 'P2'], { editable: false });
    fireEvent.click(await screen.findByRole('button', { name: 'Open picture 1 of 2 full size' }));
    expect(await screen.findByRole('dialog', { name: 'Picture 1 of 2' })).toBeInTheDocument();
    expect(screen.queryByRole('button', { name: 'Take off this record…' })).toBeNull();
    expect(screen.queryByLabelText('Choose pictures to add')).toBeNull();
    expect(screen.queryByRole('button', { name: /Add (more )?pictures/ })).toBeNull();
  });

  it('shows nothing for a replaced record without pictures, and "No pictures yet." when it may add some', async () => {
    const { container, unmount } = show([], { editable: false });
    await waitFor(() => expect(host.calls.some(([c]) => c === 'pictures')).toBe(true));
    expect(container).toBeEmptyDOMElement();
    unmount();
    show([]);
    expect(await screen.findByText('No pictures yet.')).toBeInTheDocument();
  });

  it('gives one picture no Previous or Next', async () => {
    show(['P1']);
    fireEvent.click(await screen.findByRole('button', { name: 'Open picture 1 of 1 full size' }));
    await screen.findByRole('dialog', { name: 'Picture 1 of 1' });
    expect(screen.queryByRole('button', { name: 'Previous' })).toBeNull();
    expect(screen.queryByRole('button', { name: 'Next' })).toBeNull();
  });

  it('steps through the pictures in a ring', async () => {
    show(['P1', 'P2', 'P3']);
    fireEvent.click(await screen.findByRole('button', { name: 'Open picture 1 of 3 full size' }));
    fireEvent.click(await screen.findByRole('button', { name: 'Previous' }));
    expect(await screen.findByRole('dialog', { name: 'Picture 3 of 3' })).toBeInTheDocument();
    fireEvent.click(screen.getByRole('button', { name: 'Next' }));
    expect(await screen.findByRole('dialog', { name: 'Picture 1 of 3' })).toBeInTheDocument();
  });

  it('takes a picture off on the shown sha after the question', async () => {
    show(['P1', 'P2']);
    fireEvent.click(await screen.findByRole('button', { name: 'Open picture 2 of 2 full size' }));
    fireEvent.click(await screen.findByRole('button', { name: 'Take off this record…' }));
    expect(screen.getByText('Take this picture off the record?')).toBeInTheDocument();
    fireEvent.click(screen.getByRole('button', { name: 'Yes, take it off' }));
    await waitFor(() =>
      expect(onChanged).toHaveBeenCalledWith(
        'Saved. The picture was taken off this record. The earlier version, with the picture, is kept in the history.',
      ),
    );
    expect(host.calls.filter(([c]) => c === 'remove_picture').map(([, a]) => a)).toEqual([{ id: 'R1', baseSha: 'sha-0', file: 'P2' }]);
    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
  });

  it('offers no Take off at Guided', async () => {
    show(['P1'], { level: 'guided' });
    fireEvent.click(await screen.findByRole('button', { name: 'Open picture 1 of 1 full size' }));
    await screen.findByRole('dialog', { name: 'Picture 1 of 1' });
    expect(screen.queryByRole('button', { name: 'Take off this record…' })).toBeNull();
  });
});
