// An about-me body: sanitized, contained, with the section's bullet drawn before its items.
import { useMemo } from 'react';
import { styled, useTheme, type SxProps, type Theme } from '@mui/material/styles';
import { markdownToSafeHtml, safeBodyStyle } from '../../components/markdown';
import { recordContent } from '../../components/recordContent';
import { recordLang, type RecordView } from '../../records/views';

export type Bullet = 'check' | 'warning' | 'pin' | 'chevronRight' | 'sun';

// The bullet drawings, stroked in a 24 by 24 box, used as masks so that they take the text colour.
const DRAWINGS: Record<Bullet, string> = {
  check: '<path d="M5 12.5 10 17 19 7.5"/>',
  chevronRight: '<path d="m9 5 7 7-7 7"/>',
  warning: '<path d="M12 4 21 19.5H3zM12 10v4.5"/><circle cx="12" cy="17" r="1" fill="black" stroke="none"/>',
  pin: '<path d="M12 21s-6.5-6.2-6.5-11a6.5 6.5 0 0 1 13 0c0 4.8-6.5 11-6.5 11z"/><circle cx="12" cy="10" r="2" fill="black" stroke="none"/>',
  sun: '<path d="M12 8a4 4 0 1 1 0 8 4 4 0 0 1 0-8zM12 2.5v2M12 19.5v2M2.5 12h2M19.5 12h2M5.3 5.3l1.4 1.4M17.3 17.3l1.4 1.4M5.3 18.7l1.4-1.4M17.3 6.7l1.4-1.4"/>',
};

/** The mask image of a bullet; an unknown name draws the check. */
export function bulletMask(name: string): string {
  const drawing = Object.prototype.hasOwnProperty.call(DRAWINGS, name) ? DRAWINGS[name as Bullet] : DRAWINGS.check;
  const svg =
    `<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24" fill="none" stroke="black" stroke-width="1.9" ` +
    `stroke-linecap="round" stroke-linejoin="round">${drawing}</svg>`;
  return `url("data:image/svg+xml,${encodeURIComponent(svg)}")`;
}

const Body = styled('div')(({ theme }) => ({
  lineHeight: 1.6,
  overflowWrap: 'anywhere',
  '& > h1': { display: 'none' },
  '& p': { margin: '0 0 10px' },
  '& > :last-child': { marginBottom: 0 },
  '& h2': { fontSize: theme.ct.fs, fontWeight: 600, margin: '0 0 2px', display: 'flex', alignItems: 'center', gap: 10 },
  '& h2 + p': { fontSize: theme.ct.small, color: theme.palette.text.tertiary },
  '& a': { color: theme.palette.primary.main },
}));

const mark = (name: string, colour: string) => ({
  content: '""',
  width: 18,
  height: 18,
  flexShrink: 0,
  background: colour,
  maskImage: bulletMask(name),
  maskSize: '18px 18px',
  maskRepeat: 'no-repeat',
  WebkitMaskImage: bulletMask(name),
  WebkitMaskSize: '18px 18px',
  WebkitMaskRepeat: 'no-repeat',
});

export function AboutMeBodyView({ record, bullet }: { record: Pick<RecordView, 'body' | 'meta'>; bullet?: string }) {
  const theme = useTheme();
  const html = useMemo(() => markdownToSafeHtml(record.body ?? ''), [record.body]);
  const colour = bullet === 'warning' ? theme.palette.primary.main : theme.palette.text.secondary;
  const withBullet: SxProps<Theme> =
    bullet === undefined
      ? ({ '& ul, & ol': { margin: '0 0 10px', paddingInlineStart: 22 } } as SxProps<Theme>)
      : ({
          '& h2::before': mark(bullet, theme.palette.text.secondary),
          '& h2 + p': { paddingInlineStart: 28 },
          '& ul, & ol': { listStyle: 'none', margin: '0 0 10px', padding: 0 },
          '& li': { position: 'relative', paddingInlineStart: 28 },
          '& li + li': { marginTop: 10 },
          '& li::before': { ...mark(bullet, colour), position: 'absolute', insetInlineStart: 0, top: 4 },
        } as SxProps<Theme>);
  return (
    <Body
      data-about-body
      {...recordContent}
      data-bullet={bullet}
      lang={recordLang(record)}
      sx={withBullet}
      style={{ ...safeBodyStyle, fontSize: theme.ct.fs }}
      dangerouslySetInnerHTML={{ __html: html }}
    />
  );
}
