// A record's pictures: thumbnails, the viewer, adding JPEG and PNG files one after the other,
// and taking a picture off the record.
import { useCallback, useEffect, useRef, useState } from 'react';
import Alert from '@mui/material/Alert';
import Dialog from '@mui/material/Dialog';
import { useTheme } from '@mui/material/styles';
import { backend } from '../../api/backend';
import { FailureError } from '../../api/errors';
import { Button } from '../../components/Button';
import { CommandImage } from '../../components/CommandImage';
import { SectionHeading } from '../../components/headings';
import { Notice } from '../../components/Notice';
import { usePauseConfirm } from '../../shell/help';
import { ROOMY, useWidthAtLeast } from '../../shell/width';
import { useLevel } from '../../theme/theme';
import { translate } from '../../words/words';
import type { AddedPicture } from '../../records/views';

export const PictureKinds: readonly string[] = ['image/jpeg', 'image/png'];

export interface PicturesSectionProps {
  record: { id: string; sha256: string; title: string };
  editable: boolean;
  onChanged: (text: string) => void;
}

const failureText = (error: unknown, otherwise: string) => (error instanceof FailureError ? error.message : otherwise);

export function PicturesSection({ record, editable, onChanged }: PicturesSectionProps) {
  const theme = useTheme();
  const ct = theme.ct;
  const level = useLevel();
  const { ask, dialog } = usePauseConfirm();
  const chooser = useRef<HTMLInputElement>(null);
  const [list, setList] = useState<string[] | null>(null);
  const [viewing, setViewing] = useState<number | null>(null);
  const [progress, setProgress] = useState<string | null>(null);
  const [error, setError] = useState<string | null>(null);

  useEffect(() => {
    let live = true;
    backend.pictures(record.id).then(
      (files: unknown) => live && setList(Array.isArray(files) ? files.map(String) : []),
      () => live && setList([]),
    );
    return () => {
      live = false;
    };
  }, [record.id, record.sha256]);

  const add = async (chosen: File[]) => {
    setError(null);
    const files = chosen.filter((file) => PictureKinds.includes(file.type));
    const left = chosen.length - files.length;
    if (chooser.current) chooser.current.value = '';
    let problem: string | null = left > 0 ? translate('record.filesNotAdded', { count: left }) : null;
    setError(problem);
    if (files.length === 0) return;
    const yes = await ask(
      translate('record.youAreAboutToAddPictures', { count: files.length }),
      translate('record.theyAreKeptWithThe'),
    );
    if (!yes) return;
    let base = record.sha256;
    let added = 0;
    for (const [i, file] of files.entries()) {
      setProgress(
        files.length === 1
          ? translate('record.addingThePicture')
          : translate('record.addingPictureOf', { n: i + 1, count: files.length }),
      );
      try {
        const answer = (await backend.addPicture(record.id, base, file)) as AddedPicture;
        base = answer.sha256;
        added += 1;
      } catch (failure) {
        problem = failureText(failure, translate('record.itCouldNotBeSaved'));
        if (added > 0) problem += ` ${translate('record.firstPicturesAdded', { count: added })}`;
        setError(problem);
        break;
      }
    }
    setProgress(null);
    if (added > 0) onChanged(translate('record.savedPicturesAdded', { count: added }));
  };

  const takeOff = async (file: string) => {
    setError(null);
    try {
      await backend.removePicture(record.id, record.sha256, file);
      setViewing(null);
      onChanged(translate('record.savedThePictureWasTaken'));
    } catch (failure) {
      setViewing(null);
      setError(failureText(failure, translate('settings.itCouldNotBeSaved')));
    }
  };

  const load = useCallback((file: string) => () => backend.picture(record.id, file), [record.id]);

  if (list === null || (list.length === 0 && !editable)) return null;
  const count = list.length;
  const min = 140;
  const max = ct.level === 'standard' ? 170 : 230;
  return (
    <section aria-labelledby="record-pictures" style={{ display: 'flex', flexDirection: 'column', gap: 12 }}>
      <SectionHeading id="record-pictures" title={translate('record.pictures')} count={count > 0 ? count : undefined} />
      {error !== null && <Alert severity="error">{error}</Alert>}
      {count === 0 ? (
        <p style={{ margin: 0, fontSize: ct.small, color: theme.palette.text.tertiary }}>{translate('record.noPicturesYet')}</p>
      ) : (
        <div style={{ display: 'grid', gap: 12, gridTemplateColumns: `repeat(auto-fill, minmax(${min}px, ${max}px))` }}>
          {list.map((file, i) => (
            <button
              key={`${file}-${i}`}
              type="button"
              aria-label={translate('record.openPictureFullSize', { n: i + 1, count })}
              onClick={() => setViewing(i)}
              style={{
                aspectRatio: '1',
                padding: 0,
                overflow: 'hidden',
                cursor: 'zoom-in',
                border: `1px solid ${theme.palette.border.strong}`,
                borderRadius: ct.r,
                background: theme.palette.surface.sunken,
              }}
            >
              <CommandImage
                pictureKey={`${record.id}/${file}`}
                load={load(file)}
                style={{ width: '100%', height: '100%', objectFit: 'cover', display: 'block' }}
              />
            </button>
          ))}
        </div>
      )}
      {editable && (
        <div style={{ display: 'flex', flexWrap: 'wrap', gap: 12, alignItems: 'center' }}>
          <input
            ref={chooser}
            type="file"
            hidden
            multiple
            accept={PictureKinds.join(',')}
            aria-label={translate('record.choosePicturesToAdd')}
            onChange={(event) => void add(Array.from(event.target.files ?? []))}
          />
          <Button variant="secondary" icon="plus" disabled={progress !== null} onClick={() => chooser.current?.click()}>
            {translate(count > 0 ? 'record.addMorePictures' : 'record.addPictures')}
          </Button>
          <span role="status" style={{ fontSize: ct.small, color: theme.palette.text.tertiary }}>
            {progress ?? translate('record.jpegOrPngUpTo')}
          </span>
        </div>
      )}
      {viewing !== null && viewing < count && (
        <PictureViewer
          files={list}
          index={viewing}
          title={record.title}
          canTakeOff={editable && level !== 'guided'}
          load={load}
          onMove={setViewing}
          onClose={() => setViewing(null)}
          onTakeOff={(file) => void takeOff(file)}
          pictureKeyOf={(file) => `${record.id}/${file}`}
        />
      )}
      {dialog}
    </section>
  );
}

interface PictureViewerProps {
  files: string[];
  index: number;
  title: string;
  canTakeOff: boolean;
  load: (file: string) => () => Promise<Blob>;
  pictureKeyOf: (file: string) => string;
  onMove: (index: number) => void;
  onClose: () => void;
  onTakeOff: (file: string) => void;
}

export function PictureViewer({ files, index, title, canTakeOff, load, pictureKeyOf, onMove, onClose, onTakeOff }: PictureViewerProps) {
  const theme = useTheme();
  const roomy = useWidthAtLeast(ROOMY);
  const [asking, setAsking] = useState(false);
  const count = files.length;
  const file = files[index]!;
  const names = { n: index + 1, count };
  const close = () => {
    setAsking(false);
    onClose();
  };
  return (
    <Dialog
      open
      onClose={close}
      maxWidth={false}
      slotProps={{
        paper: {
          'aria-label': translate('record.pictureOf', names),
          style: {
            maxWidth: 1200,
            margin: theme.spacing(2),
            borderRadius: theme.ct.rc,
            padding: roomy ? 20 : 14,
            display: 'flex',
            flexDirection: 'column',
            gap: 14,
          },
        },
      }}
    >
      <CommandImage
        pictureKey={pictureKeyOf(file)}
        load={load(file)}
        alt={translate('record.pictureOfIn', { ...names, title })}
        style={{ maxWidth: '100%', maxHeight: '75vh', objectFit: 'contain', alignSelf: 'center' }}
      />
      {asking ? (
        <Notice state="stale" icon="info" title={translate('record.takeThisPictureOffThe')}>
          {translate('record.savedWithoutIt')}
          <div style={{ display: 'flex', flexWrap: 'wrap', gap: 10, marginTop: 12 }}>
            <Button size="small" onClick={() => onTakeOff(file)}>
              {translate('record.yesTakeItOff')}
            </Button>
            <Button size="small" variant="secondary" onClick={() => setAsking(false)}>
              {translate('types.keepIt')}
            </Button>
          </div>
        </Notice>
      ) : (
        <div style={{ display: 'flex', flexWrap: 'wrap', gap: 10, alignItems: 'center' }}>
          {count > 1 && (
            <>
              <Button variant="quiet" icon="arrowLeft" onClick={() => onMove((index - 1 + count) % count)}>
                {translate('record.previous')}
              </Button>
              <Button variant="quiet" iconEnd="arrowRight" onClick={() => onMove((index + 1) % count)}>
                {translate('arrange.next')}
              </Button>
            </>
          )}
          <span style={{ flex: 1 }} />
          {canTakeOff && (
            <Button variant="text" onClick={() => setAsking(true)}>
              {translate('record.takeOffThisRecord')}
            </Button>
          )}
          <Button variant="secondary" icon="close" onClick={close}>
            {translate('record.close')}
          </Button>
        </div>
      )}
    </Dialog>
  );
}
