// The numbered steps of a procedure's Steps box, one box per step.
import { useEffect, useId, useState, type KeyboardEvent, type ReactNode } from 'react';
import { useTheme } from '@mui/material/styles';
import { Button } from '../../components/Button';
import { BigCheckbox, FieldHelp, FieldLabel, fieldStyle } from '../../components/fields';
import { parseSteps, writeSteps, type StepItem } from '../../records/sections';
import { translate } from '../../words/words';
import { ItemBox, rowsFor } from './ItemBox';
import { useTextItems } from './useTextItems';

const emptyStep = (): StepItem => ({ title: '', details: '', careful: false });
const blank = (text: string) => text.trim() === '';

function stepsOf(text: string): StepItem[] {
  const steps = parseSteps(text) ?? [];
  return steps.length > 0 ? steps : [emptyStep()];
}

export interface StepsEditorProps {
  label: ReactNode;
  text: string;
  onChange: (text: string) => void;
}

export function StepsEditor({ label, text, onChange }: StepsEditorProps) {
  const theme = useTheme();
  const base = useId();
  const [steps, setSteps] = useTextItems(text, stepsOf, writeSteps, onChange);
  const change = (at: number, patch: Partial<StepItem>) =>
    setSteps(steps.map((step, i) => (i === at ? { ...step, ...patch } : step)));
  // The title input to move to once a step inserted by Enter is drawn.
  const [focusAt, setFocusAt] = useState<number | null>(null);
  useEffect(() => {
    if (focusAt === null) return;
    document.getElementById(`${base}-${focusAt}-title`)?.focus();
    setFocusAt(null);
  }, [focusAt, base]);
  const insertAfter = (at: number) => {
    setSteps([...steps.slice(0, at + 1), emptyStep(), ...steps.slice(at + 1)]);
    setFocusAt(at + 1);
  };
  const moveUp = (at: number) => {
    const next = [...steps];
    [next[at - 1], next[at]] = [next[at]!, next[at - 1]!];
    setSteps(next);
  };
  const takeOff = (at: number) => {
    const next = steps.filter((_, i) => i !== at);
    setSteps(next.length > 0 ? next : [emptyStep()]);
  };
  const lone = steps.length === 1 && blank(steps[0]!.title) && blank(steps[0]!.details);
  const onTitleKey = (at: number) => (event: KeyboardEvent<HTMLInputElement>) => {
    if (event.key !== 'Enter') return;
    event.preventDefault();
    insertAfter(at);
  };
  const style = fieldStyle(theme);
  return (
    <div role="group" aria-labelledby={`${base}-label`} style={{ display: 'flex', flexDirection: 'column', gap: 10 }}>
      <span id={`${base}-label`}>
        <FieldLabel target={`${base}-0-title`}>{label}</FieldLabel>
      </span>
      <ol style={{ margin: 0, padding: 0, display: 'flex', flexDirection: 'column', gap: 10 }}>
        {steps.map((step, i) => {
          const n = i + 1;
          return (
            <ItemBox
              key={i}
              number={n}
              actions={
                <>
                  <span style={{ flex: 1, minWidth: 200 }}>
                    <BigCheckbox
                      checked={step.careful}
                      onChange={(careful) => change(i, { careful })}
                      label={translate('runner.carefulBeSureBeforeDoing')}
                    />
                  </span>
                  {i > 0 && (
                    <Button variant="secondary" size="small" label={translate('editor.moveStepUp', { step: n })} onClick={() => moveUp(i)}>
                      {translate('editor.moveUp')}
                    </Button>
                  )}
                  <Button
                    variant="secondary"
                    size="small"
                    label={translate('editor.takeOffStep', { step: n })}
                    disabled={lone}
                    onClick={() => takeOff(i)}
                  >
                    {translate('linkPicker.takeOff')}
                  </Button>
                </>
              }
            >
              <input
                id={`${base}-${i}-title`}
                aria-label={translate('editor.stepN', { step: n })}
                placeholder={translate(i === 0 ? 'editor.forExampleOpenTheCupboard' : 'editor.whatToDo')}
                value={step.title}
                onChange={(event) => change(i, { title: event.target.value })}
                onKeyDown={onTitleKey(i)}
                style={style}
              />
              <textarea
                aria-label={translate('editor.moreAboutStep', { step: n })}
                placeholder={translate('editor.moreAboutThisStepIf')}
                rows={rowsFor(step.details, 2, 8)}
                value={step.details}
                onChange={(event) => change(i, { details: event.target.value })}
                style={{ ...style, paddingTop: 10, paddingBottom: 10, lineHeight: 1.5, resize: 'vertical' }}
              />
              {blank(step.title) && !blank(step.details) && <FieldHelp>{translate('editor.giveThisStepAFew')}</FieldHelp>}
            </ItemBox>
          );
        })}
      </ol>
      <div>
        <Button variant="secondary" icon="plus" onClick={() => setSteps([...steps, emptyStep()])}>
          {translate('editor.addAStep')}
        </Button>
      </div>
      <FieldHelp>{translate('editor.oneThingToDoPer')}</FieldHelp>
    </div>
  );
}
