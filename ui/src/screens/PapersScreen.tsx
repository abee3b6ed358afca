// What has a date, what is old and what must not be touched, for a person the owner trusts.
import { useEffect, useState } from 'react';
import Alert from '@mui/material/Alert';
import { useTheme } from '@mui/material/styles';
import { backend } from '../api/backend';
import { ListCard, RowDetail, RowLink, RowTitle } from '../components/cards';
import { formatFuzzyDate, formatSpan } from '../components/format';
import { PageHeading, SectionHeading } from '../components/headings';
import { DoNotTouchNotice, Loading } from '../components/notices';
import { WhereYouAreBanner } from '../shell/help';
import { translate } from '../words/words';
import { datedItems, type Attention, type DatedItem, type RecordSummary } from './home/derive';

function datedDetail(item: DatedItem): string {
  if (!item.date) return translate('me.itHasNoDate');
  const date = formatFuzzyDate(item.date);
  if ((item.days ?? 0) < 0) return translate('me.itWasDueOn', { date });
  return translate(item.type === 'obligation' ? 'me.dueOn' : 'me.runsOutOn', { date });
}

/** Each item's note, or the plain request not to change it, joined by spaces. */
export function doNotTouchText(items: RecordSummary[]): string {
  return items.map((i) => (i.note ? i.note : translate('attention.pleaseDoNotChange', { title: i.title }))).join(' ');
}

const href = (id: string) => `/records/${encodeURIComponent(id)}`;

export function PapersScreen() {
  const theme = useTheme();
  const [attention, setAttention] = useState<Attention | null>(null);
  const [failed, setFailed] = useState(false);
  useEffect(() => {
    let live = true;
    backend.attention().then(
      (answer: Attention) => live && setAttention(answer),
      () => live && setFailed(true),
    );
    return () => {
      live = false;
    };
  }, []);

  if (failed) return <Alert severity="error">{translate('aboutMe.thisPageCouldNotBe')}</Alert>;
  if (attention === null) return <Loading />;

  const dated = datedItems(attention);
  const stale = attention.stale ?? [];
  const doNotTouch = attention.doNotTouch ?? [];
  return (
    <div style={{ display: 'flex', flexDirection: 'column', gap: 24 }}>
      <WhereYouAreBanner title={translate('me.thisIsPapersAndAccounts')} text={translate('me.papersWhereYouAre')} />
      <PageHeading title={translate('level.papersAndAccounts')} lead={translate('me.thingsSomeoneShouldLookAfter')} />
      {dated.length === 0 && stale.length === 0 && (
        <p style={{ margin: 0, fontSize: theme.ct.fs }}>{translate('me.nothingIsWaitingThereIs')}</p>
      )}
      {dated.length > 0 && (
        <section style={{ display: 'flex', flexDirection: 'column', gap: 12 }}>
          <SectionHeading title={translate('me.withADate')} note={translate('me.billsRenewalsAndThingsThat')} />
          <ListCard>
            {dated.map((item, i) => (
              <RowLink key={`${item.from}-${item.id}`} href={href(item.id)} last={i === dated.length - 1}>
                <RowTitle>{item.title}</RowTitle>
                <RowDetail>{datedDetail(item)}</RowDetail>
              </RowLink>
            ))}
          </ListCard>
        </section>
      )}
      {stale.length > 0 && (
        <section style={{ display: 'flex', flexDirection: 'column', gap: 12 }}>
          <SectionHeading title={translate('me.oldInformationToCheck')} note={translate('me.theseWereWrittenAWhile')} />
          <ListCard>
            {stale.map((item, i) => (
              <RowLink key={item.id} href={href(item.id)} last={i === stale.length - 1}>
                <RowTitle>{item.title}</RowTitle>
                <RowDetail>
                  {item.date
                    ? translate('me.notCheckedFor', { since: formatSpan(item.date, attention.today) })
                    : translate('me.neverChecked')}
                </RowDetail>
              </RowLink>
            ))}
          </ListCard>
        </section>
      )}
      {doNotTouch.length > 0 && <DoNotTouchNotice label={translate('me.pleaseDoNotTouch')}>{doNotTouchText(doNotTouch)}</DoNotTouchNotice>}
    </div>
  );
}
