// A person as a card: photo or initials, name, relation line and who they are.
import { useState, type ReactNode } from 'react';
import { styled, useTheme } from '@mui/material/styles';
import { backend } from '../../api/backend';
import { CommandImage } from '../../components/CommandImage';
import { followLink } from '../../shell/navigation';
import { ROOMY, useWidthAtLeast, WIDE } from '../../shell/width';
import type { RecordView } from '../../records/views';
import { initials, isSerbian, relationLine, whoTheyAre } from './people';
import { recordContent } from '../../components/recordContent';

export function InitialsCircle({ title, size }: { title: string; size: number }) {
  const theme = useTheme();
  return (
    <span
      aria-hidden
      data-initials
      style={{
        width: size,
        height: size,
        flexShrink: 0,
        borderRadius: '50%',
        boxSizing: 'border-box',
        background: theme.palette.primary.soft,
        border: `2px solid ${theme.palette.border.strong}`,
        display: 'inline-flex',
        alignItems: 'center',
        justifyContent: 'center',
        fontFamily: theme.typography.h1.fontFamily,
        fontWeight: 600,
        fontSize: Math.round(size * 0.36),
        color: theme.palette.primary.ink,
      }}
    >
      {initials(title)}
    </span>
  );
}

/** The record's photo through the photo command; initials without pictures or when it fails. */
export function PersonPhoto({ record, size }: { record: RecordView; size: number }) {
  const theme = useTheme();
  const [failed, setFailed] = useState(false);
  const files = record.meta.files;
  if (!Array.isArray(files) || files.length === 0 || failed) return <InitialsCircle title={record.title} size={size} />;
  return (
    <span style={{ width: size, height: size, flexShrink: 0, display: 'inline-flex' }}>
      <CommandImage
        pictureKey={record.id}
        load={() => backend.photo(record.id)}
        onError={() => setFailed(true)}
        style={{
          width: size,
          height: size,
          borderRadius: '50%',
          objectFit: 'cover',
          boxSizing: 'border-box',
          border: `2px solid ${theme.palette.border.strong}`,
          background: theme.palette.surface.sunken,
        }}
      />
    </span>
  );
}

const CardLink = styled('a')({
  display: 'flex',
  alignItems: 'center',
  gap: 22,
  textDecoration: 'none',
  color: 'inherit',
  boxSizing: 'border-box',
  '&:hover [data-person-name]': { textDecoration: 'underline' },
});

export function PersonCard({ record }: { record: RecordView }) {
  const theme = useTheme();
  const ct = theme.ct;
  const roomy = useWidthAtLeast(ROOMY);
  const href = `/records/${encodeURIComponent(record.id)}`;
  const relation = relationLine(record);
  const who = whoTheyAre(record.body);
  return (
    <CardLink
      href={href}
      lang={isSerbian(record) ? 'sr' : undefined}
      onClick={(event) => followLink(event, href)}
      data-person-card={record.id}
      style={{
        background: theme.palette.background.paper,
        border: `${ct.bw}px solid ${theme.palette.divider}`,
        borderRadius: ct.rc,
        padding: roomy ? '24px 28px' : 20,
      }}
    >
      <PersonPhoto record={record} size={ct.level === 'guided' ? 96 : 72} />
      <span style={{ display: 'flex', flexDirection: 'column', gap: 4, minWidth: 0 }}>
        <span data-person-name {...recordContent} style={{ fontFamily: theme.typography.h1.fontFamily, fontWeight: 600, fontSize: ct.h3 + 2, lineHeight: 1.25 }}>
          {record.title}
        </span>
        {relation !== undefined && (
          <span data-relation style={{ fontSize: ct.fs, fontWeight: 600, color: theme.palette.primary.ink }}>
            {relation}
          </span>
        )}
        {who !== undefined && (
          <span data-who {...recordContent} style={{ fontSize: ct.small, lineHeight: 1.5, color: theme.palette.text.secondary }}>
            {who}
          </span>
        )}
      </span>
    </CardLink>
  );
}

export function PeopleGrid({ people }: { people: RecordView[] }) {
  const two = useWidthAtLeast(WIDE);
  return (
    <div data-people-grid style={{ display: 'grid', gridTemplateColumns: two ? '1fr 1fr' : '1fr', gap: 16 }}>
      {people.map((person): ReactNode => (
        <PersonCard key={person.id} record={person} />
      ))}
    </div>
  );
}
