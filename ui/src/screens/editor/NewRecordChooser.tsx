// What kind of record to write: the twelve kinds as tiles, six of them first outside Standard.
import { useState } from 'react';
import { styled, useTheme } from '@mui/material/styles';
import { Button } from '../../components/Button';
import { PageHeading } from '../../components/headings';
import { navigate } from '../../shell/navigation';
import { HEADER_SEARCH, ROOMY, useWidthAtLeast } from '../../shell/width';
import { useLevel } from '../../theme/theme';
import { translate } from '../../words/words';

export const NewRecordKinds: { type: string; title: string; example: string }[] = [
  ['person', 'editor.someoneInMyLife', 'editor.familyFriendsADoctorA'],
  ['account', 'editor.anAccountOrLogin', 'editor.aBankAnEmailAddress'],
  ['obligation', 'editor.somethingThatMustBeDone', 'editor.aBillARenewalA'],
  ['document', 'editor.aDocumentAndWhereIt', 'editor.aPassportAWillA'],
  ['wish', 'editor.aWish', 'editor.whatYouWantToHappen'],
  ['about-me', 'editor.somethingAboutMe', 'editor.whatComfortsYouYourRoutines'],
  ['decision', 'editor.aDecisionIMade', 'editor.whatYouDecidedAndWhy'],
  ['procedure', 'editor.stepByStepInstructions', 'editor.howToDoSomethingSo'],
  ['event', 'editor.somethingThatHappened', 'editor.aMoveAnOperationA'],
  ['note', 'editor.somethingToRemember', 'editor.anythingThatFitsNowhereElse'],
  ['project', 'editor.aProject', 'editor.somethingYouAreWorkingOn'],
  ['infrastructure', 'editor.equipmentAWebsiteOrA', 'editor.aComputerADomainName'],
].map(([type, title, example]) => ({ type: type!, title: title!, example: example! }));

export const FIRST_KINDS = 6;

const Tile = styled('a')({});

export function NewRecordChooser() {
  const theme = useTheme();
  const ct = theme.ct;
  const p = theme.palette;
  const level = useLevel();
  const [all, setAll] = useState(false);
  const two = useWidthAtLeast(ROOMY);
  const three = useWidthAtLeast(HEADER_SEARCH);
  const kinds = level === 'standard' || all ? NewRecordKinds : NewRecordKinds.slice(0, FIRST_KINDS);
  return (
    <div style={{ display: 'flex', flexDirection: 'column', gap: 28 }}>
      <PageHeading title={translate('shell.newRecord')} lead={translate('editor.whatDoYouWantTo')} />
      <div style={{ display: 'grid', gridTemplateColumns: `repeat(${three ? 3 : two ? 2 : 1}, minmax(0, 1fr))`, gap: 12 }}>
        {kinds.map((kind) => {
          const href = `/new?type=${encodeURIComponent(kind.type)}`;
          return (
            <Tile
              key={kind.type}
              href={href}
              onClick={(event) => {
                // Every click opens the kind inside the page: the window has no second tab.
                event.preventDefault();
                navigate(href);
              }}
              sx={{
                display: 'flex',
                flexDirection: 'column',
                gap: '6px',
                padding: '16px 18px',
                background: p.background.paper,
                border: `1px solid ${p.border.strong}`,
                borderRadius: `${ct.r}px`,
                color: p.text.primary,
                textDecoration: 'none',
                '&:hover': { borderColor: p.primary.main },
              }}
            >
              <span style={{ fontWeight: 600, fontSize: ct.fs }}>{translate(kind.title)}</span>
              <span style={{ fontSize: ct.small, lineHeight: 1.5, color: p.text.tertiary }}>{translate(kind.example)}</span>
            </Tile>
          );
        })}
      </div>
      {kinds.length < NewRecordKinds.length && (
        <div>
          <Button variant="secondary" onClick={() => setAll(true)}>
            {translate('editor.showMoreKindsOfRecord')}
          </Button>
        </div>
      )}
    </div>
  );
}
