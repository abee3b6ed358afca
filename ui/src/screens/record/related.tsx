// The other front-matter fields, and the records this one links to.
import { useEffect, useState } from 'react';
import { useTheme } from '@mui/material/styles';
import { backend } from '../../api/backend';
import { Button } from '../../components/Button';
import { Card, FactsList, ListCard, RowDetail, RowLink, RowTitle } from '../../components/cards';
import { areaName, StatementNames, typeName } from '../../components/names';
import { HEADER_SEARCH, WIDE, useWidthAtLeast } from '../../shell/width';
import { translate } from '../../words/words';
import { fieldLabel, fieldValueText, ShownElsewhereKeys } from '../../records/fieldWords';
import type { RecordView } from '../../records/views';

export function OtherFields({ record }: { record: RecordView }) {
  const theme = useTheme();
  const ct = theme.ct;
  const wide = useWidthAtLeast(HEADER_SEARCH);
  const [open, setOpen] = useState(() => window.matchMedia?.(`(min-width: ${WIDE}px)`).matches ?? window.innerWidth >= WIDE);
  const rows = Object.entries(record.meta)
    .filter(([key]) => !ShownElsewhereKeys.includes(key))
    .map(([key, value]) => ({ label: fieldLabel(record.type, key), value: fieldValueText(record.type, key, value) }));
  if (rows.length === 0) return null;
  const toggle = translate(open ? 'runner.hideDetails' : 'runner.showDetails');
  if (wide) {
    return (
      <Card as="section" aria-label={translate('record.details')} style={{ padding: ct.pad, display: 'flex', flexDirection: 'column', gap: 10 }}>
        <div style={{ display: 'flex', justifyContent: 'space-between', alignItems: 'center', gap: 12 }}>
          <h3 style={{ margin: 0, fontSize: ct.h3, fontWeight: 600 }}>{translate('record.details')}</h3>
          <Button variant="text" size="small" onClick={() => setOpen(!open)}>
            {toggle}
          </Button>
        </div>
        {open && <FactsList rows={rows} />}
      </Card>
    );
  }
  return (
    <section aria-label={translate('record.details')} style={{ display: 'flex', flexDirection: 'column', gap: 10 }}>
      <Button variant="quiet" full onClick={() => setOpen(!open)} icon={open ? 'chevronUp' : 'chevronDown'}>
        {toggle}
      </Button>
      {open && (
        <Card style={{ padding: ct.pad }}>
          <FactsList rows={rows} />
        </Card>
      )}
    </section>
  );
}

type Linked = RecordView | null | undefined; // undefined: not answered yet; null: not found

function linkDetail(linked: RecordView): string {
  const kind =
    linked.type === 'procedure'
      ? translate('format.procedure')
      : (linked.statement && StatementNames[linked.statement]) || typeName(linked.type);
  const state = linked.status.stale
    ? translate('search.needsChecking')
    : linked.status.state === 'SUPERSEDED'
      ? translate('badges.replaced')
      : translate('badges.current');
  return [kind, state, areaName(linked.area)].join(' · ');
}

export function RelatedRecords({ links }: { links: { id: string }[] }) {
  const [found, setFound] = useState<Record<string, Linked>>({});
  const ids = links.map((link) => link.id).join('\n');
  useEffect(() => {
    let live = true;
    setFound({});
    for (const id of new Set(ids.split('\n'))) {
      backend.record(id).then(
        (list: RecordView[]) => live && setFound((was) => ({ ...was, [id]: Array.isArray(list) && list[0] ? list[0] : null })),
        () => live && setFound((was) => ({ ...was, [id]: null })),
      );
    }
    return () => {
      live = false;
    };
  }, [ids]);
  return (
    <ListCard>
      {links.map((link, i) => {
        const linked = found[link.id];
        return (
          <RowLink key={`${link.id}-${i}`} href={`/records/${encodeURIComponent(link.id)}`} last={i === links.length - 1}>
            <RowTitle>
              {linked === undefined ? translate('ui.loading') : linked === null ? translate('record.notFound') : linked.title}
            </RowTitle>
            <RowDetail>{linked ? linkDetail(linked) : link.id}</RowDetail>
          </RowLink>
        );
      })}
    </ListCard>
  );
}
