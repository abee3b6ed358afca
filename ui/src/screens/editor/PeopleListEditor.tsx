// The people list of an about-me relationships record: one box per person, then the rest.
import { useId, type KeyboardEvent } from 'react';
import { useTheme } from '@mui/material/styles';
import { Button } from '../../components/Button';
import { FieldLabel, TextField, fieldStyle } from '../../components/fields';
import { parsePeopleList, writePeopleList, type PersonItem } from '../../records/sections';
import { translate } from '../../words/words';
import { ItemBox, rowsFor } from './ItemBox';
import { useTextItems } from './useTextItems';

interface People {
  people: PersonItem[];
  rest: string;
}

const emptyPerson = (): PersonItem => ({ name: '', relation: '', note: '' });
const blank = (text: string) => text.trim() === '';

function peopleOf(text: string): People {
  const parsed = parsePeopleList(text) ?? { people: [], rest: text };
  return { people: parsed.people.length > 0 ? parsed.people : [emptyPerson()], rest: parsed.rest };
}
const write = ({ people, rest }: People) => writePeopleList(people, rest);

// The people inputs are one-line inputs of the editor's form; Enter there must not save.
const noEnter = (event: KeyboardEvent<HTMLInputElement>) => {
  if (event.key === 'Enter') event.preventDefault();
};

export interface PeopleListEditorProps {
  label: string;
  text: string;
  onChange: (text: string) => void;
}

export function PeopleListEditor({ label, text, onChange }: PeopleListEditorProps) {
  const theme = useTheme();
  const base = useId();
  const [{ people, rest }, setAll] = useTextItems(text, peopleOf, write, onChange);
  const setPeople = (next: PersonItem[]) => setAll({ people: next.length > 0 ? next : [emptyPerson()], rest });
  const change = (at: number, patch: Partial<PersonItem>) => setPeople(people.map((p, i) => (i === at ? { ...p, ...patch } : p)));
  const moveUp = (at: number) => {
    const next = [...people];
    [next[at - 1], next[at]] = [next[at]!, next[at - 1]!];
    setPeople(next);
  };
  const lone = people.length === 1 && blank(people[0]!.name) && blank(people[0]!.relation) && blank(people[0]!.note);
  const style = fieldStyle(theme);
  return (
    <div style={{ display: 'flex', flexDirection: 'column', gap: 20 }}>
      <div role="group" aria-labelledby={`${base}-label`} style={{ display: 'flex', flexDirection: 'column', gap: 10 }}>
        <span id={`${base}-label`}>
          <FieldLabel target={`${base}-0-name`}>{label}</FieldLabel>
        </span>
        <ul style={{ margin: 0, padding: 0, display: 'flex', flexDirection: 'column', gap: 10 }}>
          {people.map((person, i) => {
            const n = i + 1;
            const who = person.name.trim() || translate('editor.personN', { n });
            return (
              <ItemBox
                key={i}
                actions={
                  <>
                    {i > 0 && (
                      <Button variant="secondary" size="small" label={translate('arrange.moveUp', { name: who })} onClick={() => moveUp(i)}>
                        {translate('editor.moveUp')}
                      </Button>
                    )}
                    <Button
                      variant="secondary"
                      size="small"
                      label={translate('editor.takeOffWho', { who })}
                      disabled={lone}
                      onClick={() => setPeople(people.filter((_, j) => j !== i))}
                    >
                      {translate('linkPicker.takeOff')}
                    </Button>
                  </>
                }
              >
                <input
                  id={`${base}-${i}-name`}
                  aria-label={translate('editor.nameOfPerson', { n })}
                  placeholder={translate('editor.nameForExampleAna')}
                  value={person.name}
                  onChange={(event) => change(i, { name: event.target.value })}
                  onKeyDown={noEnter}
                  style={style}
                />
                <input
                  aria-label={translate('editor.whoIsToYou', { who })}
                  placeholder={translate('editor.whoTheyAreToYou')}
                  value={person.relation}
                  onChange={(event) => change(i, { relation: event.target.value.replace(/\./g, '') })}
                  onKeyDown={noEnter}
                  style={style}
                />
                <input
                  aria-label={translate('editor.somethingAbout', { who })}
                  placeholder={translate('editor.somethingToKnowForExample')}
                  value={person.note}
                  onChange={(event) => change(i, { note: event.target.value })}
                  onKeyDown={noEnter}
                  style={style}
                />
              </ItemBox>
            );
          })}
        </ul>
        <div>
          <Button variant="secondary" icon="plus" onClick={() => setPeople([...people, emptyPerson()])}>
            {translate('editor.addAPerson')}
          </Button>
        </div>
      </div>
      <TextField
        label={translate('editor.anythingElse')}
        help={translate('editor.shownUnderThePeopleIn')}
        multiline
        rows={rowsFor(rest, 3, 8)}
        value={rest}
        onChange={(next) => setAll({ people, rest: next })}
      />
    </div>
  );
}
