import { describe, expect, it } from 'vitest';
import { RecordTypeCatalog } from './catalog';
import {
  canUseBoxes,
  dedentBlock,
  joinSections,
  joinWhatHelps,
  parsePeopleList,
  parseSteps,
  sectionText,
  splitIntoSections,
  splitWhatHelps,
  templateHeadings,
  templatePreamble,
  writePeopleList,
  writeSteps,
} from './sections';

const NOTE = RecordTypeCatalog.note!.body;
const PROCEDURE = RecordTypeCatalog.procedure!.body;
const crlf = (text: string) => text.replace(/\n/g, '\r\n');

const roundTrip = (body: string, template = NOTE) => joinSections(splitIntoSections(body, template));

function edit(body: string, heading: string, value: string, template = NOTE): string {
  const split = splitIntoSections(body, template);
  split.sections.find((s) => s.heading === heading)!.value = value;
  return joinSections(split);
}

describe('splitting and joining with no box touched', () => {
  const bodies: [string, string][] = [
    ['the template itself', NOTE],
    ['filled boxes', '## What is true\n\nIt is.\n\n## Why it matters\n\nBecause.\n'],
    ['no final line feed', '## What is true\nIt is.'],
    ['a title line', '# My boiler\n\n## What is true\n\nIt is.\n'],
    ['blank lines before the title', '\n\n# Title\n## Why it matters\nx\n'],
    ['text before the first heading', 'Intro line\n\n## What is true\n\nIt is.\n'],
    ['headings the template lacks', '## Extra\n\nmore\n\n## What is true\n\nA\n\n## Why it matters\n\nB\n\n## Later\nz\n'],
    ['trailing spaces and indented text', '## What is true  \n\n    code-ish  \n\n## Why it matters\n\n\n\n'],
    ['the empty body', ''],
    ['no headings at all', 'Just a paragraph.\nAnd another line.\n'],
  ];
  it.each(bodies)('%s, LF', (_name, body) => expect(roundTrip(body)).toBe(body));
  it.each(bodies)('%s, CR LF', (_name, body) => expect(roundTrip(crlf(body))).toBe(crlf(body)));

  it('keeps a title line and the untitled text apart from the boxes', () => {
    const { titleLines, sections } = splitIntoSections('# Title\r\nIntro\r\n## Why it matters\r\nB\r\n', NOTE);
    expect(titleLines).toEqual(['# Title\r']);
    expect(sections.map((s) => [s.heading, s.value, s.added])).toEqual([
      ['', 'Intro', false],
      ['Why it matters', 'B', false],
      ['What is true', '', true],
    ]);
  });
});

describe('template headings', () => {
  it('gives empty boxes for missing headings, which drop out again when left empty', () => {
    const body = 'Only text here.\n';
    const split = splitIntoSections(body, NOTE);
    expect(split.sections.filter((s) => s.added).map((s) => [s.heading, s.headingLine, s.value])).toEqual([
      ['What is true', '## What is true', ''],
      ['Why it matters', '## Why it matters', ''],
    ]);
    expect(joinSections(split)).toBe(body);
  });

  it('writes a filled added box after the body', () => {
    expect(edit('## What is true\nA\n', 'Why it matters', 'Because')).toBe(
      '## What is true\nA\n\n## Why it matters\n\nBecause\n',
    );
  });

  it('compares headings exactly', () => {
    const split = splitIntoSections('## what is true\nx\n', NOTE);
    expect(split.sections.filter((s) => s.added).map((s) => s.heading)).toEqual(['What is true', 'Why it matters']);
  });

  it('reads the headings and the preamble of a template', () => {
    expect(templateHeadings(PROCEDURE)).toEqual([
      'When to use this', 'Before you start', 'Steps', 'How to know it worked', 'If something goes wrong',
    ]);
    expect(templatePreamble(RecordTypeCatalog.wish!.body)).toBe(
      '> This is a personal wish, not a legal instruction. Legal authority comes only\n' +
        '> from legal documents (will, power of attorney).',
    );
    expect(templatePreamble(NOTE)).toBe('');
    expect(templatePreamble('')).toBe('');
  });
});

describe('editing boxes', () => {
  const body = '## What is true\r\n\r\nOld.\r\n\r\n## Why it matters\r\n\r\nKept.\r\n';
  it.each([
    [
      'an edited box rewrites only its own section, with LF',
      'What is true',
      'New text.  \n',
      '## What is true\r\n\nNew text.\n\n## Why it matters\r\n\r\nKept.\r\n',
    ],
    ['a cleared box leaves its heading and one empty line', 'What is true', '  ', '## What is true\r\n\n## Why it matters\r\n\r\nKept.\r\n'],
    ['the same text again changes nothing', 'What is true', 'Old.', body],
  ])('%s', (_name, heading, value, joined) => expect(edit(body, heading, value)).toBe(joined));

  it('writes a changed untitled first section after one empty line', () => {
    expect(edit('Old intro\n', '', 'New intro')).toBe('\nNew intro\n');
  });
});

describe('what is a section boundary', () => {
  it.each([
    ['### Sub', false],
    ['##x', false],
    [' ## Indented', false],
    ['#Title', false],
    ['## Real', true],
    ['##  Spaced  ', true],
  ])('%j is a boundary: %s', (line, boundary) => {
    const { sections } = splitIntoSections(`intro\n${line}\nafter\n`, '');
    expect(sections.length === 2).toBe(boundary);
    if (boundary) expect(sections[1]!.heading).toBe(line.slice(3).trim());
  });

  it('sectionText drops CRs, leading blank lines and trailing space, and keeps the first indent', () => {
    expect(sectionText(['\r', '  \r', '   indented\r', 'next  \r', '\r'])).toBe('   indented\nnext');
  });
});

describe('canUseBoxes', () => {
  it.each([
    ['plain text\n## A\n', true],
    ['```\ncode\n```\n', false],
    ['text\n   ~~~sh\nx\n', false],
    ['inline ``` is fine', true],
  ])('%j: %s', (body, boxes) => expect(canUseBoxes(body)).toBe(boxes));
});

describe('steps', () => {
  const text = '1. Turn off the water\n2) destructive:   Drain the tank\n      Open the valve\n\n        slowly\n';
  const parsed = [
    { title: 'Turn off the water', details: '', careful: false },
    { title: 'Drain the tank', details: 'Open the valve\n\n  slowly', careful: true },
  ];

  it('reads "." and ")" numbers, the destructive marker in any case and indented details', () => {
    expect(parseSteps(text)).toEqual(parsed);
    expect(parseSteps(crlf(text))).toEqual(parsed);
  });

  it('writes them back numbered with full stops, marked, details indented by four', () => {
    expect(writeSteps(parsed)).toBe('1. Turn off the water\n2. DESTRUCTIVE: Drain the tank\n    Open the valve\n\n      slowly');
    expect(parseSteps(writeSteps(parsed))).toEqual(parsed);
  });

  it.each([
    ['a sentence before the first numbered line', 'First read this.\n1. Step', null],
    ['nothing but blank lines', '\n  \n', []],
    ['the template\'s two empty steps', '1. \n2. ', [
      { title: '', details: '', careful: false },
      { title: '', details: '', careful: false },
    ]],
    ['a tab counted as four spaces', '\t1. Too deep', null],
    ['three spaces of indent', '   12. Deep enough', [{ title: 'Deep enough', details: '', careful: false }]],
    ['a number followed by a letter', '1.Step', null],
    ['a bare number line', '1.\n  note', [{ title: '', details: 'note', careful: false }]],
    ['tabbed details', '1. Pay\n\tIBAN\tDE00\n    \tmore', [{ title: 'Pay', details: 'IBAN\tDE00\n    more', careful: false }]],
  ])('%s', (_name, input, steps) => expect(parseSteps(input)).toEqual(steps));

  it('tidies titles, drops empty steps and numbers the rest', () => {
    expect(
      writeSteps([
        { title: '  Check   the  meter ', details: 'Look  \n', careful: false },
        { title: ' ', details: '  ', careful: true },
        { title: '', details: 'Only details', careful: false },
      ]),
    ).toBe('1. Check the meter\n    Look\n2. \n    Only details');
  });

  it('dedentBlock removes the common indent and blank ends', () => {
    expect(dedentBlock(['', '    a', '      b', '   ', '    c', ''])).toBe('a\n  b\n\nc');
  });
});

describe('people list', () => {
  it('reads a person line and writes it back unchanged', () => {
    const body = '- **Ana Petrović**, my sister. She keeps the spare key.';
    const read = parsePeopleList(body)!;
    expect(read).toEqual({ people: [{ name: 'Ana Petrović', relation: 'my sister', note: 'She keeps the spare key.' }], rest: '' });
    expect(writePeopleList(read.people, read.rest)).toBe(body);
  });

  it.each([
    ['a line without a bold name', '- Ana, my sister.', null],
    ['a bold name without relation or note', '* **Ana**', { people: [{ name: 'Ana', relation: '', note: '' }], rest: '' }],
    [
      'text around the list, CR LF',
      'People first.\r\n\r\n\r\n\r\n- **Bo**, friend.\r\nLast line.\r\n',
      { people: [{ name: 'Bo', relation: 'friend', note: '' }], rest: 'People first.\n\nLast line.' },
    ],
  ])('%s', (_name, body, read) => expect(parsePeopleList(body)).toEqual(read));

  it('tidies what it writes and drops people without a name', () => {
    expect(
      writePeopleList(
        [
          { name: ' **Ana**  Maria ', relation: ' sister.. in law ', note: ' keeps  the key ' },
          { name: '  ', relation: 'ghost', note: '' },
          { name: 'Bo', relation: '', note: '' },
        ],
        '  Notes below.  ',
      ),
    ).toBe('- **Ana Maria**, sister in law. keeps the key\n- **Bo**.\n\nNotes below.');
    expect(writePeopleList([], 'Only rest')).toBe('Only rest');
    expect(writePeopleList([], '')).toBe('');
  });
});

describe('What helps', () => {
  const cases: [string, string, { text: string; helps: string }][] = [
    ['the colon inside', 'Loud noise.\n\n**What helps:** quiet music\nand tea', { text: 'Loud noise.', helps: 'quiet music\nand tea' }],
    ['the colon outside', 'Loud noise.\n\n**What helps**: quiet', { text: 'Loud noise.', helps: 'quiet' }],
    ['the colon in both places', '**What helps:**: quiet', { text: '', helps: 'quiet' }],
    ['no colon, other case', 'Crowds.\n\n  **WHAT HELPS**\tsitting down', { text: 'Crowds.', helps: 'sitting down' }],
    [
      'paragraphs after it',
      'Crowds.\n\n**what helps:** a walk\n\nAlso: rain.\n\nAnd dark rooms.',
      { text: 'Crowds.\n\nAlso: rain.\n\nAnd dark rooms.', helps: 'a walk' },
    ],
    ['no marker', 'Just text.\n', { text: 'Just text.\n', helps: '' }],
    ['a marker not at the line start', 'Say **What helps:** x', { text: 'Say **What helps:** x', helps: '' }],
  ];
  it.each(cases)('%s, LF', (_name, body, split) => expect(splitWhatHelps(body)).toEqual(split));
  it.each(cases)('%s, CR LF', (_name, body, split) => {
    const read = splitWhatHelps(crlf(body));
    expect(read.helps).toBe(split.helps);
    expect(read.text.replace(/\r/g, '')).toBe(split.text.replace(/\r/g, ''));
  });

  it('joining puts What helps last', () => {
    const { text, helps } = splitWhatHelps('Crowds.\n\n**What helps:** a walk\n\nAlso rain.');
    expect(joinWhatHelps(text, helps)).toBe('Crowds.\n\nAlso rain.\n\n**What helps:** a walk');
  });

  it.each([
    ['Text.  \n', '  tea ', 'Text.\n\n**What helps:** tea'],
    ['', 'tea', '**What helps:** tea'],
    ['Text.\n', '   ', 'Text.\n'],
  ])('joinWhatHelps(%j, %j) is %j', (text, helps, body) => expect(joinWhatHelps(text, helps)).toBe(body));

  it('gives a canonical body back unchanged and keeps the text\'s own CR LF', () => {
    const body = 'Crowds.\n\n**What helps:** a walk';
    const read = splitWhatHelps(body);
    expect(joinWhatHelps(read.text, read.helps)).toBe(body);
    expect(splitWhatHelps('A\r\nB\r\n\r\n**What helps:** x\r\n\r\n\r\n\r\nC\r\n')).toEqual({ text: 'A\r\nB\r\n\r\nC', helps: 'x' });
  });
});

describe('round trips of random bodies', () => {
  // A small seeded generator, so a failure names a body that can be replayed.
  function generator(seed: number) {
    let state = seed;
    return (n: number) => {
      state = (state * 1103515245 + 12345) % 2147483648;
      return state % n;
    };
  }
  const PIECES = ['## What is true', '## Why it matters', '## Extra', '# Title', '### Sub', '##x', ' ## no', '', '  ', 'text', '1. step', '- **A**, b.', '\t'];

  it('gives every body back unchanged when nothing is edited', () => {
    for (let seed = 1; seed <= 400; seed++) {
      const pick = generator(seed);
      const lines = Array.from({ length: pick(12) }, () => PIECES[pick(PIECES.length)]! + (pick(3) === 0 ? '\r' : ''));
      const body = lines.join('\n') + (pick(2) ? '\n' : '');
      for (const template of [NOTE, PROCEDURE, '']) expect(roundTrip(body, template), JSON.stringify(body)).toBe(body);
    }
  });
});
