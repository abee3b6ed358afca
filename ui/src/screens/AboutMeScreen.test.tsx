import { fireEvent, render, screen, within } from '@testing-library/react';
import { ThemeProvider } from '@mui/material/styles';
import { beforeEach, describe, expect, it, vi } from 'vitest';

vi.mock('../host/host', () => ({ hostInvoke: vi.fn(), hostListen: vi.fn() }));

import type { RecordView } from '../records/views';
import { fail, scriptHost, type FakeHost } from '../testing/host';
import { installMatchMedia } from '../testing/matchMedia';
import { buildTheme, LevelContext } from '../theme/theme';
import { AboutMeScreen } from './AboutMeScreen';

function about(id: string, section: string, body: string, meta: RecordView['meta'] = {}): RecordView {
  return {
    id,
    title: id,
    type: 'about-me',
    statement: 'fact',
    area: 'myself',
    source: `records/myself/${id}.md`,
    status: { state: 'IN_EFFECT', stale: false, staleSince: null },
    asOf: '2026-06-15',
    problems: [],
    meta: { section, created: '2025-02-01', ...meta },
    body,
    sha256: 's',
  };
}

let host: FakeHost;
function show(records: RecordView[] | (() => never), events: RecordView[] | (() => never) = [], width = 1280) {
  installMatchMedia({ width });
  host = scriptHost({
    records: (args) => {
      const { recordType } = args as { recordType?: string };
      const answer = recordType === 'about-me' ? records : events;
      return typeof answer === 'function' ? answer() : answer.map((r) => ({ ...r, body: null }));
    },
    record: (args) => (typeof records === 'function' ? [] : records.filter((r) => r.id === (args as { id: string }).id)),
  });
  return render(
    <ThemeProvider theme={buildTheme('light', 'standard')}>
      <LevelContext.Provider value={{ level: 'standard', name: 'Marta Ruiz', save: async () => {} }}>
        <AboutMeScreen />
      </LevelContext.Provider>
    </ThemeProvider>,
  );
}
const card = (key: string) => document.querySelector(`[data-section-card="${key}"]`) as HTMLElement;

beforeEach(() => {
  window.print = vi.fn();
});

describe('AboutMeScreen', () => {
  it('shows each record in its section, read again in full, and the empty sections as not written yet', async () => {
    show([about('A', 'identity', 'I am a retired teacher.'), about('B', 'elsewhere', 'Not shown')]);
    expect(await screen.findByRole('heading', { level: 1, name: 'Marta' })).toBeInTheDocument();
    expect(within(card('identity')).getByText('I am a retired teacher.')).toBeInTheDocument();
    expect(screen.queryByText('Not shown')).toBeNull();
    expect(within(card('comforts')).getByText('Not written yet.')).toBeInTheDocument();
    expect(within(card('comforts')).getByRole('link', { name: 'Write this section' })).toHaveAttribute(
      'href',
      '/new?type=about-me&section=comforts',
    );
    expect(host.calls.filter(([c]) => c === 'record').map(([, a]) => a)).toEqual([{ id: 'A' }, { id: 'B' }]);
    expect(host.calls.filter(([c]) => c === 'records').map(([, a]) => a)).toContainEqual({ recordType: 'event', area: 'myself' });
  });

  it.each([
    ['every list line names a person: the people list', '- **Ana**, my sister. Calls on Sundays.\n- **Luis**.', true],
    ['a line without a bold name: the body as Markdown', '- **Ana**, my sister.\n- my neighbour downstairs', false],
  ])('relationships, %s', async (_what, body, asPeople) => {
    show([about('R', 'relationships', body)]);
    await screen.findByRole('heading', { level: 1 });
    const people = card('relationships');
    expect(people.querySelector('[data-people]') !== null).toBe(asPeople);
    if (asPeople) {
      expect(people).toHaveTextContent('Ana · my sister');
      expect(people).toHaveTextContent('Calls on Sundays.');
    } else {
      expect(within(people).getByText('my neighbour downstairs').tagName).toBe('LI');
      expect(within(people).getByText('Ana').tagName).toBe('STRONG');
    }
  });

  it('shows What helps of a distress record in its own notice, first letter in upper case', async () => {
    show([about('D', 'sources-of-distress', '- Loud rooms\n\n**What helps:** quiet music\nand tea')]);
    await screen.findByRole('heading', { level: 1 });
    const distress = card('sources-of-distress');
    expect(within(distress).getByText('What helps')).toBeInTheDocument();
    expect(within(distress).getByText(/Quiet music/)).toHaveTextContent('Quiet music and tea');
    expect(distress.querySelector('[data-about-body]')).toHaveTextContent('Loud rooms');
  });

  it('lists the life events in Life so far, by date', async () => {
    show([], [
      about('E2', 'x', '', { date: '2001' }),
      about('E1', 'x', '', { date: '1980-05' }),
    ].map((e) => ({ ...e, type: 'event', title: `Event ${e.id}` })));
    await screen.findByRole('heading', { level: 1 });
    const history = card('history');
    expect(within(history).getAllByRole('link').map((l) => l.textContent)).toEqual(['Event E1', 'Event E2']);
    expect(history.querySelector('[data-no-print]')).toBeNull();
  });

  it('switches editing, offers the edit links while it is on, and prints', async () => {
    show([about('A', 'identity', 'Me.')]);
    const toggle = await screen.findByRole('button', { name: 'Edit my page' });
    expect(toggle).toHaveAttribute('aria-expanded', 'false');
    expect(screen.queryByRole('link', { name: 'Edit this section' })).toBeNull();
    fireEvent.click(toggle);
    expect(screen.getByRole('button', { name: 'Done editing' })).toHaveAttribute('aria-expanded', 'true');
    expect(screen.getByRole('link', { name: 'Edit this section' })).toHaveAttribute('href', '/records/A/edit');
    expect(screen.getByRole('link', { name: 'Add a section' })).toHaveAttribute('href', '/new?type=about-me');
    fireEvent.click(screen.getByRole('button', { name: 'Print for a trusted person' }));
    expect(window.print).toHaveBeenCalledTimes(1);
  });

  it('never shows the edit switch without its expanded state, even for a moment', async () => {
    const bare: string[] = [];
    const watch = new MutationObserver(() => {
      for (const b of Array.from(document.querySelectorAll('button'))) {
        if (b.textContent === 'Edit my page' && !b.hasAttribute('aria-expanded')) bare.push(b.textContent);
      }
    });
    watch.observe(document.body, { childList: true, subtree: true, attributes: true });
    show([about('A', 'identity', 'Me.')]);
    await screen.findByRole('button', { name: 'Edit my page' });
    watch.disconnect();
    expect(bare).toEqual([]);
  });

  it('prints the page alone: buttons and write links are marked as not printed, cards do not break', async () => {
    show([about('A', 'identity', 'Me.')]);
    await screen.findByRole('heading', { level: 1 });
    const buttons = screen.getByRole('button', { name: 'Print for a trusted person' }).closest('[data-no-print]');
    expect(buttons).not.toBeNull();
    expect(within(card('comforts')).getByRole('link', { name: 'Write this section' }).closest('[data-no-print]')).not.toBeNull();
    expect(card('identity').style.breakInside).toBe('avoid');
    const css = Array.from(document.querySelectorAll('style')).map((s) => s.textContent).join('\n');
    expect(css).toMatch(/@media print/);
    expect(css).toMatch(/@media print\{.*\[data-about-me-page\] \[data-no-print\]\{display:none ?!important;?\}/);
    expect(css).toMatch(/@media print\{.*\[data-section-card\]\{break-inside:avoid;?\}/);
  });

  it.each([
    ['the list', fail({ kind: 'conflict', message: 'x' })],
  ])('shows only the error when %s cannot be loaded', async (_what, answer) => {
    show(answer as never);
    expect(await screen.findByText('This page could not be loaded. Nothing was changed. Try reloading the page.')).toBeInTheDocument();
    expect(screen.queryByRole('heading', { level: 1 })).toBeNull();
  });

  it('still shows the page when the events cannot be loaded', async () => {
    show([about('A', 'identity', 'Me.')], fail({ kind: 'conflict', message: 'x' }) as never);
    expect(await screen.findByRole('heading', { level: 1 })).toBeInTheDocument();
    expect(within(card('history')).getByText('Not written yet.')).toBeInTheDocument();
  });

  it('gives a Serbian record the language sr and keeps markup from its body inert', async () => {
    show([about('A', 'identity', 'Ja sam <script>window.__x=1</script>**Marta**', { language: 'sr-Cyrl' })]);
    await screen.findByRole('heading', { level: 1 });
    const body = card('identity').querySelector('[data-about-body]') as HTMLElement;
    expect(body).toHaveAttribute('lang', 'sr');
    expect(body.querySelector('script')).toBeNull();
    expect(body.style.contain).toBe('paint');
  });
});
