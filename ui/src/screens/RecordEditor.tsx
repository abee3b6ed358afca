// Writing a record: a new one of a type, changes to one, or a newer record that replaces one.
// Nothing is saved until the form is submitted; a refused save keeps everything typed.
import { useEffect, useRef, useState, type FormEvent, type ReactNode } from 'react';
import Alert from '@mui/material/Alert';
import { useTheme } from '@mui/material/styles';
import { backend, FlashNotice } from '../api/backend';
import { FailureError } from '../api/errors';
import { Button } from '../components/Button';
import { Card } from '../components/cards';
import { RadioCards, Switch, TextField } from '../components/fields';
import { formatFuzzyDate, localDateText } from '../components/format';
import { PageHeading } from '../components/headings';
import { Icon } from '../components/Icon';
import type { IconName } from '../components/icons';
import { areaName, StatementNames, typeName } from '../components/names';
import { Notice } from '../components/Notice';
import { Loading } from '../components/notices';
import { TextLink } from '../components/TextLink';
import { catalogEntry, newRecordMeta, RecordTypeCatalog, type Meta, type MetaValue } from '../records/catalog';
import { canUseBoxes, joinSections, splitIntoSections, type Sections } from '../records/sections';
import type { RecordView } from '../records/views';
import { usePauseConfirm, WhereYouAreBanner } from '../shell/help';
import { navigate } from '../shell/navigation';
import { HEADER_SEARCH, useWidthAtLeast } from '../shell/width';
import { useLevel } from '../theme/theme';
import { RichWords } from '../words/RichWords';
import { translate } from '../words/words';
import { BodyPart, type BodyView } from './editor/BodyPart';
import { DeleteDialog } from './editor/DeleteDialog';
import { FieldEditor } from './editor/FieldEditor';
import { MoreDetails } from './editor/MoreDetails';
import { NewRecordChooser } from './editor/NewRecordChooser';
import { SupersedeDialog, SupersedeHandoff, type Handoff } from './editor/SupersedeDialog';

export interface RecordEditorProps {
  mode: 'create' | 'edit' | 'supersede';
  id?: string;
  type?: string;
  section?: string;
}

type Mode = RecordEditorProps['mode'];

const WHY_HEADING = '## Why this replaced the earlier record';
// Keys a replacing record does not carry over from the one it replaces.
const NOT_CARRIED = ['id', 'created', 'last_verified', 'superseded_by', 'supersedes'];

const StatementChoices: Record<string, { label: string; help: string }> = {
  fact: { label: 'editor.yesItIsTrueNow', help: 'editor.forExampleWhereSomeoneLives' },
  historical: { label: 'editor.noItWasTrueIn', help: 'editor.forExampleAJobYou' },
  decision: { label: '', help: 'editor.whatYouDecidedOrWant' },
};

const isCatalogType = (type: string) => Object.prototype.hasOwnProperty.call(RecordTypeCatalog, type);

/** The body to send: the boxes joined or the Markdown text, and the reason for a replacement. */
export function bodyToSend(sections: Sections | null, body: string, reason: string | null): string {
  const text = sections ? joinSections(sections) : body;
  if (reason === null || reason.trim() === '') return text;
  return `${text.trimEnd()}\n\n${WHY_HEADING}\n\n${reason.trim()}\n`;
}

/** The front matter to send: fields that are left out when empty are removed while they are. */
export function metaToSend(meta: Meta): Meta {
  const out: Meta = { ...meta };
  for (const field of catalogEntry(typeof meta.type === 'string' ? meta.type : null).fields) {
    if (field.omitEmpty && out[field.key] === '') delete out[field.key];
  }
  return out;
}

interface Draft {
  record: RecordView | null;
  meta: Meta;
  body: string;
  sections: Sections | null;
  reason: string;
}

async function readRecord(id: string): Promise<RecordView | null> {
  try {
    const list = (await backend.record(id)) as RecordView[];
    return Array.isArray(list) && list[0] ? list[0] : null;
  } catch {
    return null;
  }
}

function templateOf(meta: Meta): string {
  return catalogEntry(typeof meta.type === 'string' ? meta.type : null).body;
}

function openedDraft(mode: Mode, record: RecordView, handoff: Handoff | undefined): Draft {
  const meta: Meta = structuredClone(record.meta);
  let reason = '';
  if (mode === 'supersede') {
    for (const key of NOT_CARRIED) delete meta[key];
    meta.valid_from = handoff?.validFrom ?? localDateText();
    meta.valid_until = null;
    reason = handoff?.reason ?? '';
  }
  const body = record.body ?? '';
  const sections = canUseBoxes(body) ? splitIntoSections(body, templateOf(meta)) : null;
  return { record, meta, body, sections, reason };
}

export function RecordEditor(props: RecordEditorProps) {
  const { mode, id, type, section } = props;
  if (mode === 'create' && (type === undefined || !isCatalogType(type))) return <NewRecordChooser />;
  return <Editor key={`${mode}\n${id ?? ''}\n${type ?? ''}\n${section ?? ''}`} {...props} />;
}

function Editor({ mode, id, type, section }: RecordEditorProps) {
  const theme = useTheme();
  const ct = theme.ct;
  const p = theme.palette;
  const level = useLevel();
  const wide = useWidthAtLeast(HEADER_SEARCH);
  const { ask, dialog } = usePauseConfirm();
  const [draft, setDraft] = useState<Draft | null>(() => {
    if (mode !== 'create') return null;
    const meta = newRecordMeta(type!);
    if (type === 'about-me' && section !== undefined) meta.section = section;
    const template = templateOf(meta);
    return { record: null, meta, body: template, sections: splitIntoSections(template, template), reason: '' };
  });
  const [notOpened, setNotOpened] = useState(false);
  const [view, setView] = useState<BodyView>('both');
  const [detailsOpen, setDetailsOpen] = useState<boolean | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [problems, setProblems] = useState<string[]>([]);
  const [saving, setSaving] = useState(false);
  const [replacing, setReplacing] = useState(false);
  const [deleting, setDeleting] = useState(false);
  // The handoff is taken once per opening, even when the effect runs twice.
  const handoff = useRef<{ taken: boolean; value: Handoff | undefined }>({ taken: false, value: undefined });

  useEffect(() => {
    if (mode === 'create' || id === undefined) return;
    if (!handoff.current.taken && mode === 'supersede') {
      const taken = SupersedeHandoff.take();
      handoff.current = { taken: true, value: taken?.id === id ? taken : undefined };
    }
    let live = true;
    void readRecord(id).then((record) => {
      if (!live) return;
      if (record === null) setNotOpened(true);
      else setDraft(openedDraft(mode, record, handoff.current.value));
    });
    return () => {
      live = false;
    };
  }, [mode, id]);

  if (notOpened) {
    return (
      <Alert severity="info">
        {translate('editor.couldNotBeOpened')} <TextLink href="/search">{translate('editor.goToSearch')}</TextLink>
      </Alert>
    );
  }
  if (draft === null) return <Loading />;

  const { record, meta } = draft;
  const entry = catalogEntry(typeof meta.type === 'string' ? meta.type : null);
  const template = entry.body;
  const update = (change: Partial<Draft>) => setDraft((d) => (d ? { ...d, ...change } : d));
  const setMeta = (next: Meta) => setDraft((d) => (d ? { ...d, meta: next } : d));
  const set = (key: string, value: MetaValue) => setDraft((d) => (d ? { ...d, meta: { ...d.meta, [key]: value } } : d));
  const without = (key: string) => {
    const next = { ...meta };
    delete next[key];
    return next;
  };
  const setImportant = (on: boolean) => setMeta(on ? { ...meta, important: true } : without('important'));
  const setDoNotTouch = (on: boolean) => {
    if (on) setMeta({ ...meta, do_not_touch: true, do_not_touch_note: typeof meta.do_not_touch_note === 'string' ? meta.do_not_touch_note : '' });
    else setMeta({ ...without('do_not_touch_note'), do_not_touch: false });
  };
  const open = detailsOpen ?? (mode !== 'create' || meta.do_not_touch === true);
  const recordPath = id !== undefined ? `/records/${encodeURIComponent(id)}` : '/';

  const save = async (event: FormEvent) => {
    event.preventDefault();
    if (saving) return;
    const question =
      mode === 'supersede' ? 'editor.youAreAboutToReplace' : mode === 'create' ? 'editor.youAreAboutToSave' : 'editor.youAreAboutToSave2';
    const agreed = await ask(translate(question), mode === 'create' ? undefined : translate('editor.theEarlierVersionIsKept'));
    if (!agreed) return;
    setSaving(true);
    setProblems([]);
    setError(null);
    try {
      const body = bodyToSend(draft.sections, draft.body, mode === 'supersede' ? draft.reason : null);
      const sent = metaToSend(meta);
      const saved =
        mode === 'create'
          ? await backend.create(sent, body)
          : mode === 'edit'
            ? await backend.update(id!, record!.sha256, sent, body)
            : await backend.supersede(id!, record!.sha256, sent, body);
      FlashNotice.set(
        translate(
          mode === 'supersede' ? 'editor.savedTheEarlierRecordIs' : mode === 'create' ? 'editor.savedTheNewRecordIs' : 'editor.savedTheEarlierVersionIs',
        ),
      );
      navigate(`/records/${encodeURIComponent(String((saved as { id: string }).id))}`);
    } catch (failure) {
      if (failure instanceof FailureError) {
        setError(failure.conflict ? failure.message : translate('editor.nothingWasSavedPleaseFix'));
        setProblems(failure.problems);
      } else {
        setError(translate('editor.nothingWasSavedTheApp'));
      }
    } finally {
      setSaving(false);
    }
  };

  const title = typeof meta.title === 'string' ? meta.title : '';
  const heading =
    mode === 'create'
      ? translate('editor.newType', { type: typeName(typeof meta.type === 'string' ? meta.type : null).toLocaleLowerCase() })
      : mode === 'supersede'
        ? translate('shell.newRecord')
        : translate('editor.editRecord');
  const markdownBoth = draft.sections === null && view === 'both' && wide;

  return (
    <form
      onSubmit={(event) => void save(event)}
      onInvalidCapture={(event) => {
        // The web view cannot point at an input hidden in closed More details: open them, then
        // let it show its hint there.
        const input = event.target as HTMLInputElement;
        const details = input.closest('details');
        if (details && !details.open) {
          details.open = true;
          window.setTimeout(() => input.reportValidity(), 0);
        }
      }}
      style={{ display: 'flex', flexDirection: 'column', gap: 24, maxWidth: markdownBoth ? undefined : 760, width: '100%' }}
    >
      {dialog}
      <WhereYouAreBanner
        title={mode === 'create' ? translate('editor.youAreWritingANew') : translate('editor.youAreChanging', { title: record?.title ?? '' })}
        text={translate('editor.nothingIsSavedUntil')}
      />
      <div style={{ display: 'flex', flexDirection: 'column', gap: 10 }}>
        {record && (
          <nav aria-label={translate('record.breadcrumb')} style={{ fontSize: ct.small, color: p.text.tertiary }}>
            {areaName(record.area)}
            {' › '}
            {record.title}
            {' › '}
            <strong style={{ color: p.text.primary }}>{translate(mode === 'supersede' ? 'editor.replace' : 'record.edit')}</strong>
          </nav>
        )}
        <PageHeading title={heading} />
      </div>
      {mode === 'supersede' && record && (
        <Notice state="superseded" icon="layers" title={translate('editor.thisReplaces', { title: record.title })}>
          {translate('editor.earlierIsKept', { date: formatFuzzyDate(typeof meta.valid_from === 'string' ? meta.valid_from : '') })}
          {draft.reason.trim() !== '' && ` ${translate('editor.why', { reason: draft.reason.trim() })}`}
        </Notice>
      )}
      {error !== null && (
        <Alert severity="error" role="alert">
          {error}
          {problems.length > 0 && (
            <ul style={{ margin: '6px 0 0', paddingInlineStart: 22 }}>
              {problems.map((problem, i) => (
                <li key={i}>{problem}</li>
              ))}
            </ul>
          )}
        </Alert>
      )}
      <div style={{ display: 'flex', flexDirection: 'column', gap: 20 }}>
        <TextField label={translate('editor.title')} required value={title} onChange={(value) => set('title', value)} />
        {entry.statement.length > 1 && (
          <RadioCards
            label={translate('editor.isThisStillTrue')}
            value={typeof meta.statement === 'string' ? meta.statement : ''}
            onChange={(value) => set('statement', value)}
            options={entry.statement.map((statement) => {
              const words = StatementChoices[statement]!;
              return {
                value: statement,
                label: words.label === '' ? StatementNames[statement]! : translate(words.label),
                help: translate(words.help),
              };
            })}
          />
        )}
        {entry.fields.map((field) => (
          <FieldEditor
            key={field.key}
            field={field}
            value={meta[field.key]}
            onChange={(value) => set(field.key, value)}
            {...(mode !== 'create' && id !== undefined ? { selfId: id } : {})}
          />
        ))}
        <Switch
          label={translate('editor.thisIsImportant')}
          help={translate('editor.itGetsAnImportantBadge')}
          checked={meta.important === true}
          onChange={setImportant}
        />
      </div>
      <BodyPart
        meta={meta}
        template={template}
        sections={draft.sections}
        body={draft.body}
        view={view}
        onView={setView}
        onSections={(sections) => update({ sections })}
        onBody={(body) => update({ body })}
        toMarkdown={() => setDraft((d) => (d && d.sections ? { ...d, body: joinSections(d.sections), sections: null } : d))}
        toBoxes={() => setDraft((d) => (d ? { ...d, sections: splitIntoSections(d.body, template) } : d))}
      />
      <MoreDetails meta={meta} open={open} onToggle={setDetailsOpen} replacing={mode === 'supersede'} set={set} setDoNotTouch={setDoNotTouch} />
      {mode === 'edit' && record && (
        <>
          <SunkenCard icon="layers" title={translate('editor.replaceThisRecordWithA')} text={<RichWords k="editor.replaceWhen" />}>
            <Button variant="secondary" size="small" full icon="layers" onClick={() => setReplacing(true)}>
              {translate('editor.replaceWithANewerRecord')}
            </Button>
          </SunkenCard>
          {level === 'standard' && (
            <SunkenCard icon="warning" iconColour={p.state.urgent.fg} title={translate('editor.deleteThisRecord')} text={translate('editor.deleteWhen')}>
              <Button variant="quiet" size="small" full icon="close" onClick={() => setDeleting(true)}>
                {translate('editor.deleteThisRecord2')}
              </Button>
            </SunkenCard>
          )}
          <SupersedeDialog open={replacing} onClose={() => setReplacing(false)} id={record.id} title={record.title} />
          {level === 'standard' && (
            <DeleteDialog open={deleting} onClose={() => setDeleting(false)} id={record.id} title={record.title} sha256={record.sha256} />
          )}
        </>
      )}
      <Card style={{ padding: 16, display: 'flex', flexWrap: 'wrap', alignItems: 'center', gap: 14 }}>
        <Button type="submit" icon="check" disabled={saving} full={!wide}>
          {translate(mode === 'supersede' ? 'editor.saveTheNewRecord' : 'editor.saveChanges')}
        </Button>
        <Button variant="text" href={mode === 'create' ? '/' : recordPath} disabled={saving}>
          {translate('editor.cancelKeepItAsIt')}
        </Button>
        {mode !== 'create' && (
          <span style={{ marginInlineStart: 'auto', display: 'inline-flex', alignItems: 'center', gap: 6, fontSize: ct.small, color: p.text.tertiary }}>
            <Icon name="history" size={16} />
            {translate('editor.savingKeeps')}
          </span>
        )}
      </Card>
    </form>
  );
}

function SunkenCard({ icon, iconColour, title, text, children }: { icon: IconName; iconColour?: string; title: string; text: ReactNode; children: ReactNode }) {
  const theme = useTheme();
  const ct = theme.ct;
  return (
    <Card sunken style={{ padding: 20, display: 'flex', flexDirection: 'column', gap: 12 }}>
      <h3 style={{ margin: 0, display: 'flex', alignItems: 'center', gap: 10, fontSize: ct.h3, fontWeight: 600 }}>
        <Icon name={icon} size={22} colour={iconColour} />
        {title}
      </h3>
      <p style={{ margin: 0, fontSize: ct.level === 'standard' ? 15 : ct.small, lineHeight: 1.55, color: theme.palette.text.secondary }}>{text}</p>
      {children}
    </Card>
  );
}
