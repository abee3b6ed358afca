// The items a structured body-part editor shows, kept between changes: the written text drops
// empty items, so the items cannot be read back from the text after every key.
import { useState } from 'react';

export function useTextItems<T>(
  text: string,
  parse: (text: string) => T,
  write: (items: T) => string,
  onChange: (text: string) => void,
): [T, (items: T) => void] {
  const [state, setState] = useState(() => ({ text, items: parse(text) }));
  let current = state;
  if (text !== state.text) {
    // The text changed from outside (not by this editor): start again from it.
    current = { text, items: parse(text) };
    setState(current);
  }
  const update = (items: T) => {
    const written = write(items);
    setState({ text: written, items });
    onChange(written);
  };
  return [current.items, update];
}
