import { Fragment } from 'react';
import { wordRuns, type WordValues } from './words';

/** An id's text with its bold runs in bold; with english set, from the English table. */
export function RichWords({ k, values, english = false }: { k: string; values?: WordValues; english?: boolean }) {
  return (
    <>
      {wordRuns(k, values, english).map((run, i) =>
        run.bold ? <strong key={i}>{run.text}</strong> : <Fragment key={i}>{run.text}</Fragment>,
      )}
    </>
  );
}
