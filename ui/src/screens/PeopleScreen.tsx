// Every person record as a card, those tagged close first.
import { useTheme } from '@mui/material/styles';
import { PageHeading } from '../components/headings';
import { Loading } from '../components/notices';
import { WhereYouAreBanner } from '../shell/help';
import { translate } from '../words/words';
import { PeopleGrid } from './people/PersonCard';
import { closeFirst, usePeople } from './people/people';

export function PeopleScreen() {
  const theme = useTheme();
  const people = usePeople(closeFirst);
  if (people === undefined) return <Loading />;
  return (
    <div style={{ display: 'flex', flexDirection: 'column', gap: 24 }}>
      <WhereYouAreBanner title={translate('me.thisIsMyPeople')} text={translate('me.theseAreThePeopleYou')} />
      <PageHeading title={translate('shell.myPeople')} lead={translate('me.thePeopleWhoMatterTo')} />
      {people.length === 0 ? (
        <p style={{ margin: 0, fontSize: theme.ct.fs, color: theme.palette.text.secondary }}>{translate('me.noOneIsWrittenDown')}</p>
      ) : (
        <PeopleGrid people={people} />
      )}
    </div>
  );
}
