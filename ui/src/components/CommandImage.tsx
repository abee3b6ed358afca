// An image whose bytes come from a command (picture, photo) rather than from an address.
import { useEffect, useRef, useState, type CSSProperties } from 'react';

export interface CommandImageProps {
  /** Identifies the picture: the bytes are loaded once per key. */
  pictureKey: string;
  load: () => Promise<Blob>;
  /** A failed call or bytes the browser cannot read as an image. */
  onError?: (error: unknown) => void;
  alt?: string;
  style?: CSSProperties;
}

/** Shows the loaded bytes through an object address that is revoked on a key change and on unmount. */
export function CommandImage({ pictureKey, load, onError, alt = '', style }: CommandImageProps) {
  const [address, setAddress] = useState<string | null>(null);
  // The latest callbacks, so that a new function for the same key neither reloads nor goes stale.
  const loadRef = useRef(load);
  const errorRef = useRef(onError);
  loadRef.current = load;
  errorRef.current = onError;

  useEffect(() => {
    let live = true;
    let made: string | null = null;
    setAddress(null);
    loadRef.current().then(
      (blob) => {
        if (!live) return;
        made = URL.createObjectURL(blob);
        setAddress(made);
      },
      (error: unknown) => {
        if (live) errorRef.current?.(error);
      },
    );
    return () => {
      live = false;
      if (made !== null) URL.revokeObjectURL(made);
    };
  }, [pictureKey]);

  if (address === null) return null;
  return (
    <img
      src={address}
      alt={alt}
      style={style}
      onError={() => errorRef.current?.(new Error('unreadable image'))}
    />
  );
}
