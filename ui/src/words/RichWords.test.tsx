import { render } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import { RichWords } from './RichWords';
import { chooseWordTable, useTablesForTest } from './words';

afterEach(() => useTablesForTest(null));

describe('RichWords', () => {
  it('shows bold runs in bold, in the current language or in English', () => {
    useTablesForTest({
      en: { 'x.t': 'You are on <b>step {step} of {total}</b>.' },
      es: { 'x.t': 'Está en el <b>paso {step} de {total}</b>.' },
    });
    chooseWordTable('es');
    const { container } = render(
      <>
        <p><RichWords k="x.t" values={{ step: 2, total: 1500 }} /></p>
        <p><RichWords k="x.t" values={{ step: 2, total: 1500 }} english /></p>
      </>,
    );
    const [local, english] = [...container.querySelectorAll('p')];
    expect(local!.innerHTML).toBe('Está en el <strong>paso 2 de 1500</strong>.');
    expect(english!.innerHTML).toBe('You are on <strong>step 2 of 1500</strong>.');
  });

  it('keeps a value holding markup as text', () => {
    useTablesForTest({ en: { 'x.n': 'Name: {name}' } });
    const { container } = render(<RichWords k="x.n" values={{ name: '<b>x</b>' }} />);
    expect(container.querySelector('strong')).toBeNull();
    expect(container.textContent).toBe('Name: <b>x</b>');
  });
});
