// The editor's More details: area, the dates it is true between, review interval, do not touch.
import { useTheme } from '@mui/material/styles';
import { SelectField, Switch, TextField } from '../../components/fields';
import { areaName } from '../../components/names';
import { ReviewChoices, type Meta, type MetaValue } from '../../records/catalog';
import { translate } from '../../words/words';
import { FuzzyDateField } from './FuzzyDateField';

export const Areas = [
  'myself', 'people', 'projects', 'infrastructure', 'accounts', 'documents', 'finances', 'administration', 'obligations',
  'procedures', 'wishes', 'legacy',
];

export interface MoreDetailsProps {
  meta: Meta;
  open: boolean;
  onToggle: (open: boolean) => void;
  replacing: boolean;
  set: (key: string, value: MetaValue) => void;
  setDoNotTouch: (on: boolean) => void;
}

const withCurrent = (values: string[], current: string) => (values.includes(current) ? values : [...values, current]);

export function MoreDetails({ meta, open, onToggle, replacing, set, setDoNotTouch }: MoreDetailsProps) {
  const theme = useTheme();
  const ct = theme.ct;
  const p = theme.palette;
  const area = typeof meta.area === 'string' ? meta.area : '';
  const review = typeof meta.review_interval === 'string' ? meta.review_interval : '';
  const reviewChoices = ReviewChoices.some((c) => c.value === review) ? ReviewChoices : [...ReviewChoices, { value: review, label: review }];
  const dnt = meta.do_not_touch === true;
  const dntColours = p.state.doNotTouch;
  return (
    <details
      open={open}
      onToggle={(event) => onToggle((event.currentTarget as HTMLDetailsElement).open)}
      style={{ borderTop: `1px solid ${p.divider}`, paddingTop: 12 }}
    >
      <summary style={{ fontWeight: 600, fontSize: ct.fs, lineHeight: `${ct.target}px`, cursor: 'pointer' }}>
        {translate('editor.moreDetails')}
      </summary>
      <div style={{ display: 'flex', flexDirection: 'column', gap: 20, paddingTop: 12 }}>
        <SelectField
          label={translate('search.area')}
          value={area}
          onChange={(value) => set('area', value)}
          options={withCurrent(Areas, area).map((key) => ({ value: key, label: areaName(key) }))}
        />
        <FuzzyDateField
          label={translate('record.trueSince')}
          value={meta.valid_from ?? 'unknown'}
          required={replacing}
          onChange={(value) => set('valid_from', value ?? 'unknown')}
        />
        <FuzzyDateField
          label={translate('editor.trueUntil')}
          value={meta.valid_until ?? null}
          noneLabel="Still true"
          onChange={(value) => set('valid_until', value)}
        />
        <SelectField
          label={translate('editor.reviewEvery')}
          help={translate('editor.afterThisTimeTheRecord')}
          value={review}
          onChange={(value) => set('review_interval', value)}
          options={reviewChoices}
        />
        <div
          style={{
            display: 'flex',
            flexDirection: 'column',
            gap: 10,
            padding: 16,
            borderRadius: ct.rc,
            border: `${ct.bw}px solid ${dnt ? dntColours.border : p.divider}`,
            background: dnt ? dntColours.bg : p.background.paper,
          }}
        >
          <Switch
            label={translate('badges.doNotTouch')}
            help={translate('editor.shownProminentlyEverywhereToEveryone')}
            checked={dnt}
            colour={dntColours.border}
            onChange={setDoNotTouch}
          />
          {dnt && (
            <TextField
              label={translate('editor.whatMustNotBeDone')}
              required
              value={typeof meta.do_not_touch_note === 'string' ? meta.do_not_touch_note : ''}
              onChange={(value) => set('do_not_touch_note', value)}
            />
          )}
        </div>
      </div>
    </details>
  );
}
