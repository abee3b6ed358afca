// A record body as editable boxes, one per "## " heading, written back so that every part the owner
// did not touch stays byte for byte; and the structured parts: steps, a people list, What helps.
// Pure text functions: nothing here calls a command.

export interface Section {
  heading: string;
  headingLine: string | null;
  lines: string[];
  original: string;
  value: string;
  added: boolean;
}

export interface Sections {
  titleLines: string[] | null;
  sections: Section[];
}

export interface StepItem {
  title: string;
  details: string;
  careful: boolean;
}

export interface PersonItem {
  name: string;
  relation: string;
  note: string;
}

const dropCr = (line: string) => line.replace(/\r$/, '');
const isBlank = (text: string) => text.trim() === '';
const isHeadingLine = (line: string) => line.startsWith('## ');
const headingText = (line: string) => dropCr(line).slice(3).trim();

/** false when a line opens a fenced block (``` or ~~~): such bodies are edited as Markdown only. */
export function canUseBoxes(body: string): boolean {
  return !body.split('\n').some((line) => /^\s*(?:```|~~~)/.test(line));
}

/** The text of a section's lines: LF line ends, leading blank lines and trailing white space gone. */
export function sectionText(lines: string[]): string {
  const plain = lines.map(dropCr);
  let start = 0;
  while (start < plain.length && isBlank(plain[start]!)) start++;
  return plain.slice(start).join('\n').trimEnd();
}

/** The heading texts of a template, in order. */
export function templateHeadings(template: string): string[] {
  return template.split('\n').filter(isHeadingLine).map(headingText);
}

/** The template's text before its first heading (the wish's quoted lines). */
export function templatePreamble(template: string): string {
  const lines = template.split('\n');
  const first = lines.findIndex(isHeadingLine);
  if (first <= 0) return '';
  return sectionText(lines.slice(0, first));
}

function section(heading: string, headingLine: string | null, lines: string[], added = false): Section {
  const original = sectionText(lines);
  return { heading, headingLine, lines, original, value: original, added };
}

/** The body cut at its "## " headings, plus an empty box for each template heading it lacks. */
export function splitIntoSections(body: string, template: string): Sections {
  const lines = body.split('\n');
  let titleLines: string[] | null = null;
  let start = 0;
  const firstText = lines.findIndex((line) => !isBlank(line));
  if (firstText >= 0 && lines[firstText]!.startsWith('# ')) {
    titleLines = lines.slice(0, firstText + 1);
    start = firstText + 1;
  }
  const sections: Section[] = [];
  let heading = '';
  let headingLine: string | null = null;
  let collected: string[] = [];
  for (const line of lines.slice(start)) {
    if (isHeadingLine(line)) {
      sections.push(section(heading, headingLine, collected));
      heading = headingText(line);
      headingLine = line;
      collected = [];
    } else {
      collected.push(line);
    }
  }
  sections.push(section(heading, headingLine, collected));
  const present = new Set(sections.filter((s) => s.headingLine !== null).map((s) => s.heading));
  for (const wanted of templateHeadings(template)) {
    if (present.has(wanted)) continue;
    present.add(wanted);
    sections.push(section(wanted, `## ${wanted}`, [], true));
  }
  return { titleLines, sections };
}

/** The body again: untouched sections as they were, changed ones rewritten, empty added ones left out. */
export function joinSections({ titleLines, sections }: Sections): string {
  const out: string[] = [...(titleLines ?? [])];
  for (const s of sections) {
    if (s.added && isBlank(s.value)) continue;
    if (s.headingLine !== null) out.push(s.headingLine);
    if (!s.added && s.value === s.original) out.push(...s.lines);
    else if (isBlank(s.value)) out.push('');
    else out.push('', ...s.value.trimEnd().split('\n'), '');
  }
  return out.join('\n');
}

const expandTabs = (line: string) => line.replace(/\t/g, '    ');
// Details keep their tabs inside the text; only the indentation is counted in spaces.
const expandIndent = (line: string) => line.replace(/^[ \t]+/, (indent) => expandTabs(indent));
const indentOf = (line: string) => line.length - line.trimStart().length;

/** Lines without blank lines at both ends and without their common indentation. */
export function dedentBlock(lines: string[]): string {
  let start = 0;
  let end = lines.length;
  while (start < end && isBlank(lines[start]!)) start++;
  while (end > start && isBlank(lines[end - 1]!)) end--;
  const kept = lines.slice(start, end);
  const indents = kept.filter((line) => !isBlank(line)).map(indentOf);
  const common = indents.length > 0 ? Math.min(...indents) : 0;
  return kept.map((line) => (isBlank(line) ? '' : line.slice(common))).join('\n');
}

const NUMBERED = /^ {0,3}\d+[.)](?:\s+(.*))?$/;
const CAREFUL = /^destructive:\s*/i;

/** The numbered steps of a Steps text; null when text stands before the first numbered line. */
export function parseSteps(text: string): StepItem[] | null {
  const steps: { title: string; careful: boolean; lines: string[] }[] = [];
  for (const raw of text.split('\n')) {
    const line = expandIndent(dropCr(raw));
    const match = NUMBERED.exec(expandTabs(line).trimEnd());
    if (match) {
      const title = (match[1] ?? '').trimEnd();
      const careful = CAREFUL.test(title);
      steps.push({ title: title.replace(CAREFUL, ''), careful, lines: [] });
    } else if (steps.length > 0) {
      steps[steps.length - 1]!.lines.push(line);
    } else if (!isBlank(line)) {
      return null;
    }
  }
  return steps.map((s) => ({ title: s.title, details: dedentBlock(s.lines), careful: s.careful }));
}

/** Steps as a numbered list, careful ones marked, details indented by four spaces. */
export function writeSteps(steps: StepItem[]): string {
  return steps
    .map((s) => ({ ...s, title: s.title.replace(/\s+/g, ' ').trim(), details: s.details.trimEnd() }))
    .filter((s) => s.title !== '' || !isBlank(s.details))
    .map((s, i) => {
      const head = `${i + 1}. ${s.careful ? 'DESTRUCTIVE: ' : ''}${s.title}`;
      const details = s.details === '' ? [] : s.details.split('\n').map((line) => (isBlank(line) ? '' : `    ${line}`));
      return [head, ...details].join('\n');
    })
    .join('\n');
}

const LIST_ITEM = /^\s*[-*]\s/;
const PERSON = /^\s*[-*]\s+\*\*(.+?)\*\*,?\s*([^.]*)\.?\s*(.*)$/;
const squeezeBreaks = (text: string) => text.replace(/(?:\r?\n){3,}/g, (run) => run.match(/\r?\n/g)!.slice(0, 2).join(''));

/** The people list of a relationships body and the rest of it; null when a list line has another form. */
export function parsePeopleList(body: string): { people: PersonItem[]; rest: string } | null {
  const people: PersonItem[] = [];
  const rest: string[] = [];
  for (const raw of body.split('\n')) {
    const line = dropCr(raw);
    if (!LIST_ITEM.test(line)) {
      rest.push(line);
      continue;
    }
    const match = PERSON.exec(line);
    if (!match) return null;
    people.push({ name: match[1]!, relation: match[2]!.trim(), note: match[3]!.trimEnd() });
  }
  return { people, rest: squeezeBreaks(rest.join('\n')).trim() };
}

/** One "- **name**, relation. note" line per named person, then the rest after an empty line. */
export function writePeopleList(people: PersonItem[], rest: string): string {
  const lines = people
    .map((p) => ({
      name: p.name.replace(/\*/g, '').replace(/\s+/g, ' ').trim(),
      relation: p.relation.replace(/[.\s]+/g, ' ').trim(),
      note: p.note.replace(/\s+/g, ' ').trim(),
    }))
    .filter((p) => p.name !== '')
    .map((p) => `- **${p.name}**${p.relation ? `, ${p.relation}` : ''}.${p.note ? ` ${p.note}` : ''}`);
  return [lines.join('\n'), rest.trim()].filter((part) => part !== '').join('\n\n');
}

const WHAT_HELPS = /^[ \t]*\*\*what helps:?\*\*:?[ \t]*/i;
const BLANK_LINE = /^[ \t]*$/;

/** The What helps paragraph of a sources-of-distress body, and the body without it. */
export function splitWhatHelps(body: string): { text: string; helps: string } {
  const lines = body.split('\n');
  const at = lines.findIndex((line) => WHAT_HELPS.test(line));
  if (at < 0) return { text: body, helps: '' };
  let end = at + 1;
  while (end < lines.length && !BLANK_LINE.test(dropCr(lines[end]!))) end++;
  const helps = [lines[at]!.replace(WHAT_HELPS, ''), ...lines.slice(at + 1, end)].map(dropCr).join('\n').trim();
  const text = squeezeBreaks([...lines.slice(0, at), ...lines.slice(end)].join('\n')).trim();
  return { text, helps };
}

/** The text, then (when helps is not blank) "**What helps:** " and the helps after an empty line. */
export function joinWhatHelps(text: string, helps: string): string {
  if (isBlank(helps)) return text;
  const head = text.trimEnd();
  return `${head}${isBlank(head) ? '' : '\n\n'}**What helps:** ${helps.trim()}`;
}
