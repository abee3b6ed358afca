// A record body (Markdown) shown as the page's own typography, sanitized and contained.
import { useMemo } from 'react';
import { styled, useTheme } from '@mui/material/styles';
import { markdownToSafeHtml, safeBodyStyle } from '../components/markdown';
import { recordContent } from '../components/recordContent';

const Body = styled('div')(({ theme }) => ({
  maxWidth: 720,
  lineHeight: 1.55,
  overflowWrap: 'anywhere',
  '& > :first-child': { marginTop: 0 },
  // The page shows the title already.
  '& > h1': { display: 'none' },
  '& > h1 + *': { marginTop: 0 },
  '& h2': {
    fontFamily: theme.typography.h2.fontFamily,
    fontWeight: 600,
    fontSize: theme.ct.h2,
    lineHeight: 1.25,
    margin: '22px 0 10px',
  },
  '& h3': { fontSize: theme.ct.h3, fontWeight: 600, margin: '18px 0 8px' },
  '& p': { margin: '0 0 12px' },
  '& ul, & ol': { margin: '0 0 12px', paddingInlineStart: 24 },
  '& li + li': { marginTop: 4 },
  '& a': { color: theme.palette.primary.main, textUnderlineOffset: 3 },
  '& code': {
    fontSize: '0.9em',
    background: theme.palette.surface.sunken,
    paddingInline: 4,
    borderRadius: 4,
  },
  '& blockquote': {
    margin: '0 0 12px',
    paddingInlineStart: theme.spacing(2),
    borderInlineStart: `3px solid ${theme.palette.divider}`,
    color: theme.palette.text.secondary,
  },
}));

export interface RecordBodyViewProps {
  body: string | null;
  lang?: string;
  /** Text size in pixels; else 18 at Standard and the level's body size otherwise. */
  size?: number;
}

export function RecordBodyView({ body, lang, size }: RecordBodyViewProps) {
  const theme = useTheme();
  const html = useMemo(() => markdownToSafeHtml(body ?? ''), [body]);
  const fontSize = size ?? (theme.ct.level === 'standard' ? 18 : theme.ct.fs);
  return <Body data-record-body {...recordContent} lang={lang} style={{ ...safeBodyStyle, fontSize }} dangerouslySetInnerHTML={{ __html: html }} />;
}
