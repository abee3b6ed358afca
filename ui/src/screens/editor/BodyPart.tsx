// The record body in the editor: one box per section, or the whole text as Markdown with a preview.
import { styled, useTheme } from '@mui/material/styles';
import { Button } from '../../components/Button';
import { FieldHelp, SegmentedChoice, TextField } from '../../components/fields';
import { markdownToSafeHtml, safeBodyStyle } from '../../components/markdown';
import { Notice } from '../../components/Notice';
import { recordContent } from '../../components/recordContent';
import type { Meta } from '../../records/catalog';
import { canUseBoxes, parsePeopleList, parseSteps, templatePreamble, type Section, type Sections } from '../../records/sections';
import { HEADER_SEARCH, useWidthAtLeast } from '../../shell/width';
import { useLevel } from '../../theme/theme';
import { translate } from '../../words/words';
import { rowsFor } from './ItemBox';
import { PeopleListEditor } from './PeopleListEditor';
import { StepsEditor } from './StepsEditor';
import { WhatHelpsEditor } from './WhatHelpsEditor';

export type BodyView = 'write' | 'preview' | 'both';

export interface BodyPartProps {
  meta: Meta;
  template: string;
  sections: Sections | null;
  body: string;
  view: BodyView;
  onView: (view: BodyView) => void;
  onSections: (sections: Sections) => void;
  onBody: (body: string) => void;
  toMarkdown: () => void;
  toBoxes: () => void;
}

export function BodyPart(props: BodyPartProps) {
  const theme = useTheme();
  const level = useLevel();
  const { sections, body } = props;
  const boxes = sections !== null;
  const switchButton =
    level !== 'standard' ? null : boxes ? (
      <Button variant="text" size="small" onClick={props.toMarkdown}>
        {translate('editor.editAsMarkdown')}
      </Button>
    ) : canUseBoxes(body) ? (
      <Button variant="text" size="small" onClick={props.toBoxes}>
        {translate('editor.backToBoxes')}
      </Button>
    ) : null;
  return (
    <section style={{ display: 'flex', flexDirection: 'column', gap: 16 }}>
      <div style={{ display: 'flex', flexWrap: 'wrap', alignItems: 'center', justifyContent: 'space-between', gap: 12 }}>
        <h2 style={{ margin: 0, fontSize: theme.ct.h3, fontWeight: 600 }}>
          {translate(boxes ? 'editor.inYourOwnWords' : 'editor.body')}
        </h2>
        <div style={{ display: 'flex', flexWrap: 'wrap', alignItems: 'center', gap: 12 }}>
          {switchButton}
          {!boxes && (
            <SegmentedChoice
              label={translate('editor.bodyView')}
              value={props.view}
              onChange={(view) => props.onView(view as BodyView)}
              options={[
                { value: 'write', label: translate('editor.write') },
                { value: 'preview', label: translate('editor.preview') },
                { value: 'both', label: translate('editor.sideBySide'), hideOnPhone: true },
              ]}
            />
          )}
        </div>
      </div>
      {boxes ? <Boxes {...props} sections={sections} /> : <MarkdownBody {...props} />}
    </section>
  );
}

function Boxes({ meta, template, sections, onSections }: BodyPartProps & { sections: Sections }) {
  const list = sections.sections;
  const preamble = templatePreamble(template);
  const others = list.length > 1;
  const type = meta.type;
  const filled = list.filter((s) => s.heading !== '' || s.value !== '' || s.original !== '').length;
  const aboutMeSingle = type === 'about-me' && filled <= 1;
  const set = (at: number, value: string) =>
    onSections({ ...sections, sections: list.map((s, i) => (i === at ? { ...s, value } : s)) });
  const box = (s: Section, i: number) => {
    const untitled = s.headingLine === null;
    if (untitled && preamble !== '' && s.value === preamble && s.original === preamble) {
      return (
        <Notice key={i} state="current" icon="info" title={translate('editor.aWishIsNotA')}>
          {preamble
            .split('\n')
            .map((line) => line.replace(/^> ?/, ''))
            .join('\n')}
        </Notice>
      );
    }
    if (untitled && s.value === '' && s.original === '' && others) return null;
    // A box named by its heading shows the body's own words, in the record's language.
    const label = untitled ? translate(others ? 'editor.notes' : 'editor.whatYouWantToWrite') : <span {...recordContent}>{s.heading}</span>;
    if (type === 'procedure' && !untitled && s.heading.toLowerCase() === 'steps' && parseSteps(s.value) !== null) {
      return <StepsEditor key={i} label={label} text={s.value} onChange={(v) => set(i, v)} />;
    }
    if (untitled && aboutMeSingle) {
      if (meta.section === 'relationships' && parsePeopleList(s.value) !== null) {
        return <PeopleListEditor key={i} label={translate('editor.thePeopleWhoMatterTo')} text={s.value} onChange={(v) => set(i, v)} />;
      }
      if (meta.section === 'sources-of-distress') return <WhatHelpsEditor key={i} text={s.value} onChange={(v) => set(i, v)} />;
    }
    return (
      <TextField key={i} label={label} multiline rows={rowsFor(s.value, 4, 14)} value={s.value} onChange={(v) => set(i, v)} />
    );
  };
  return (
    <div style={{ display: 'flex', flexDirection: 'column', gap: 20 }}>
      {list.map(box)}
      <FieldHelp>{translate('editor.writeInYourOwnWords')}</FieldHelp>
    </div>
  );
}

const Preview = styled('div')(({ theme }) => ({
  minHeight: 460,
  overflow: 'auto',
  boxSizing: 'border-box',
  padding: '16px 20px',
  '& h1': { fontFamily: theme.typography.h1.fontFamily, fontSize: 26, fontWeight: 600, lineHeight: 1.3, margin: '0 0 10px' },
  '& h2': { fontFamily: theme.typography.h2.fontFamily, fontSize: 20, fontWeight: 600, margin: '14px 0 8px' },
  '& p': { lineHeight: 1.55, margin: '0 0 10px' },
  '& ul, & ol': { paddingLeft: 22, lineHeight: 1.7, margin: '0 0 10px' },
}));

function MarkdownBody({ body, view, onBody }: BodyPartProps) {
  const theme = useTheme();
  const ct = theme.ct;
  const p = theme.palette;
  const wide = useWidthAtLeast(HEADER_SEARCH);
  const showText = view !== 'preview';
  const showPreview = view === 'preview' || (view === 'both' && wide);
  const two = showText && showPreview;
  return (
    <div style={{ display: 'flex', flexDirection: 'column', gap: 10 }}>
      <div style={{ display: 'grid', gridTemplateColumns: two ? '1fr 1fr' : '1fr', gap: 16 }}>
        {showText && (
          <textarea
            aria-label={translate('editor.markdownBody')}
            spellCheck
            value={body}
            onChange={(event) => onBody(event.target.value)}
            style={{
              height: 460,
              resize: 'vertical',
              boxSizing: 'border-box',
              width: '100%',
              border: `${ct.bw}px solid ${p.border.strong}`,
              borderRadius: ct.r,
              padding: 16,
              background: p.background.paper,
              color: p.text.primary,
              fontFamily: 'ui-monospace, Consolas, monospace',
              fontSize: 14.5,
              lineHeight: 1.65,
            }}
          />
        )}
        {showPreview && (
          <Preview
            role="region"
            aria-label={translate('editor.preview')}
            style={{
              ...safeBodyStyle,
              border: `1px dashed ${p.border.strong}`,
              borderRadius: ct.r,
              background: p.background.default,
            }}
            dangerouslySetInnerHTML={{ __html: markdownToSafeHtml(body) }}
          />
        )}
      </div>
      <FieldHelp>{translate(canUseBoxes(body) ? 'editor.helpPlain' : 'editor.helpFormatting')}</FieldHelp>
    </div>
  );
}
