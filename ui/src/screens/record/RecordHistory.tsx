// The list of a record's changes, newest first, each with the way back to the version before it.
import { useTheme } from '@mui/material/styles';
import { formatFuzzyDate, localDateText } from '../../components/format';
import { SectionHeading } from '../../components/headings';
import { TextLink } from '../../components/TextLink';
import { useOwnerName } from '../../theme/theme';
import { translate } from '../../words/words';
import { text, type RecordView, type VersionEntry } from '../../records/views';

export const ChangeWords: Record<string, string> = {
  create: 'record.recordCreated',
  update: 'record.changedInTheEditor',
  verify: 'record.checkedNoChanges',
  supersede: 'record.createdAsTheReplacementOf',
  superseded: 'record.replacedByANewerRecord',
  attach: 'record.aPictureWasAdded',
  detach: 'record.aPictureWasTakenOff',
};

/** The sentence of an audit action; an action without one as its own name. */
export function changeSentence(action: string): string {
  return Object.prototype.hasOwnProperty.call(ChangeWords, action) ? translate(ChangeWords[action]!) : action;
}

export interface HistoryItem {
  day: string;
  sentence: string;
  version: string | null;
}

/** The changes newest first, and the day the record was written when no change says so. */
export function historyItems(changes: VersionEntry[], meta: RecordView['meta']): HistoryItem[] {
  const sorted = [...changes].sort((a, b) => (a.ts < b.ts ? 1 : a.ts > b.ts ? -1 : 0));
  const items = sorted.map((entry) => ({
    day: localDateText(entry.ts),
    sentence: changeSentence(entry.action),
    version: entry.version,
  }));
  const created = text(meta.created);
  if (created !== undefined && !changes.some((e) => e.action === 'create' || e.action === 'supersede')) {
    items.push({ day: created, sentence: translate('record.recordWritten'), version: null });
  }
  return items;
}

export function RecordHistory({ record, changes }: { record: RecordView; changes: VersionEntry[] }) {
  const theme = useTheme();
  const ct = theme.ct;
  const p = theme.palette;
  const owner = useOwnerName();
  const items = historyItems(changes, record.meta);
  const by = owner ? translate('record.by', { name: owner.split(/\s+/)[0] }) : translate('record.byYou');
  return (
    <section aria-labelledby="record-history" style={{ display: 'flex', flexDirection: 'column', gap: 14 }}>
      <SectionHeading id="record-history" title={translate('badges.history')} note={translate('record.everyEarlierVersionIsKept')} />
      {items.length === 0 ? (
        <p style={{ margin: 0, fontSize: ct.small, color: p.text.tertiary }}>{translate('record.noChangesMadeInThe')}</p>
      ) : (
        <ol style={{ listStyle: 'none', margin: 0, padding: 0 }}>
          {items.map((item, i) => (
            <li key={i} data-history-entry style={{ display: 'flex', gap: 16 }}>
              <div aria-hidden style={{ display: 'flex', flexDirection: 'column', alignItems: 'center', flexShrink: 0 }}>
                <span
                  style={{
                    width: 14,
                    height: 14,
                    boxSizing: 'border-box',
                    borderRadius: '50%',
                    border: `2.5px solid ${p.primary.main}`,
                    background: i === 0 ? p.primary.main : p.background.paper,
                    marginTop: 4,
                  }}
                />
                {i < items.length - 1 && <span style={{ width: 2, flex: 1, minHeight: 36, background: p.border.strong }} />}
              </div>
              <div style={{ display: 'flex', flexDirection: 'column', gap: 4, paddingBottom: 18, minWidth: 0 }}>
                <div style={{ display: 'flex', gap: 10, alignItems: 'center', flexWrap: 'wrap' }}>
                  <span style={{ fontWeight: 600, fontSize: ct.fs }}>{formatFuzzyDate(item.day)}</span>
                  {i === 0 && (
                    <span
                      style={{
                        fontSize: ct.caption,
                        fontWeight: 700,
                        color: p.primary.ink,
                        border: `1px solid ${p.border.strong}`,
                        borderRadius: 4,
                        padding: '1px 6px',
                      }}
                    >
                      {translate('record.thisVersion')}
                    </span>
                  )}
                </div>
                <span style={{ fontSize: ct.fs }}>{item.sentence}</span>
                <span style={{ fontSize: ct.small, color: p.text.tertiary }}>{by}</span>
                {item.version !== null && (
                  <TextLink href={`/records/${encodeURIComponent(record.id)}/versions/${encodeURIComponent(item.version)}`}>
                    {translate('record.viewAsItWasBefore')}
                  </TextLink>
                )}
              </div>
            </li>
          ))}
        </ol>
      )}
    </section>
  );
}
