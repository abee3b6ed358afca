// The page's catalogue of the twelve record types: statements, area, review interval, own fields,
// the values a new record starts with, and the English body template whose headings become boxes.
// Labels are translated once, when the screens load; the templates stay English in every language.
import { localDateText } from '../components/format';
import { translate } from '../words/words';

export type FieldKind = 'fuzzy' | 'bool' | 'date' | 'enum' | 'enumList' | 'ids' | 'id' | 'text' | 'duration' | 'int';

export interface FieldSpec {
  kind: FieldKind;
  options?: string[];
  prefer?: string;
  nullable?: boolean;
}

export interface FieldDef {
  key: string;
  label: string;
  help?: string;
  required: boolean;
  omitEmpty: boolean;
  spec: FieldSpec;
}

export type MetaValue = null | boolean | number | string | MetaValue[] | { [key: string]: MetaValue };
export type Meta = Record<string, MetaValue>;

export interface CatalogEntry {
  statement: string[];
  area: string;
  review: string;
  fields: FieldDef[];
  defaults: Meta;
  body: string;
}

// The local day on which the interface was loaded: a "today" default stays that day.
const LOADED_DAY = localDateText(new Date());

const template = (headings: string[]) => `${headings.map((h) => `## ${h}`).join('\n\n\n')}\n`;

const WISH_PREAMBLE =
  '> This is a personal wish, not a legal instruction. Legal authority comes only\n' +
  '> from legal documents (will, power of attorney).\n\n';

const PROCEDURE_BODY =
  '## When to use this\n\n\n## Before you start\n\n\n## Steps\n\n1. \n2. \n\n' +
  '## How to know it worked\n\n\n## If something goes wrong\n';

interface FieldOptions {
  help?: string;
  required?: boolean;
  omitEmpty?: boolean;
}

function field(key: string, spec: FieldSpec, label: string, options: FieldOptions = {}): FieldDef {
  return {
    key,
    label: translate(label),
    ...(options.help !== undefined ? { help: translate(options.help) } : {}),
    required: options.required ?? false,
    omitEmpty: options.omitEmpty ?? false,
    spec,
  };
}

const req = { required: true };

export const RecordTypeCatalog: Record<string, CatalogEntry> = {
  note: {
    statement: ['fact', 'historical'],
    area: 'administration',
    review: 'P1Y',
    fields: [],
    defaults: {},
    body: template(['What is true', 'Why it matters']),
  },
  decision: {
    statement: ['decision'],
    area: 'projects',
    review: 'P1Y',
    fields: [
      field('decided', { kind: 'fuzzy' }, 'types.decidedOn'),
      field('reversible', { kind: 'bool' }, 'types.canItBeUndoneLater'),
    ],
    defaults: { decided: LOADED_DAY, reversible: true },
    body: template(['Decision', 'Why', 'Alternatives considered', 'What would make me reconsider']),
  },
  wish: {
    statement: ['decision'],
    area: 'wishes',
    review: 'P1Y',
    fields: [
      field('stated', { kind: 'date' }, 'types.statedOn', { help: 'types.alwaysShownWithTheWish' }),
      field(
        'applies_when',
        { kind: 'enumList', options: ['always', 'temporary-incapacity', 'decline', 'severe-impairment', 'death'] },
        'types.appliesWhen',
      ),
      field(
        'action',
        { kind: 'enum', options: ['preserve', 'hand-over', 'delete', 'notify', 'do', 'do-not', 'other'] },
        'types.whatShouldHappen',
      ),
      field('legal_documents', { kind: 'ids', prefer: 'document' }, 'types.relatedLegalDocuments', {
        help: 'types.suchAsTheRecordOf',
      }),
    ],
    defaults: { stated: LOADED_DAY, applies_when: ['death'], action: 'preserve', legal_documents: [] },
    body: WISH_PREAMBLE + template(['My wish', 'Why this matters to me', 'Who this concerns']),
  },
  person: {
    statement: ['fact', 'historical'],
    area: 'people',
    review: 'P3M',
    fields: [field('relationship', { kind: 'text' }, 'types.relationship', { help: 'types.inYourOwnWords', ...req })],
    defaults: { relationship: '' },
    body: template(['Who they are', 'How to reach them', 'What they know or hold for me']),
  },
  project: {
    statement: ['fact', 'historical'],
    area: 'projects',
    review: 'P6M',
    fields: [
      field('status', { kind: 'enum', options: ['active', 'paused', 'finished', 'abandoned', 'unknown'] }, 'types.status'),
    ],
    defaults: { status: 'active' },
    body: template(['What it is', 'Where it lives', 'Current state', 'If I can no longer look after it']),
  },
  account: {
    statement: ['fact', 'historical'],
    area: 'accounts',
    review: 'P1Y',
    fields: [
      field('provider', { kind: 'text' }, 'types.whoItIsWith', { help: 'types.forExampleTheBankOr', ...req }),
      field('credential_location', { kind: 'text' }, 'types.whereThePasswordIsKept', {
        help: 'types.forExampleTheNotebookIn',
        ...req,
      }),
      field('recovery_method', { kind: 'text' }, 'types.howToGetBackIn', { help: 'types.writeUnknownIfYouDo', ...req }),
      field(
        'mfa',
        { kind: 'enumList', options: ['totp', 'sms', 'fido2', 'push', 'email', 'hardware-token', 'other'] },
        'types.extraChecksWhenSigningIn',
        { help: 'types.whatElseIsNeededBesides' },
      ),
    ],
    defaults: { provider: '', credential_location: '', recovery_method: 'unknown', mfa: [] },
    body: template(['What this account is for', 'What depends on it', 'Recovery', 'What happens if it is closed']),
  },
  infrastructure: {
    statement: ['fact', 'historical'],
    area: 'infrastructure',
    review: 'P6M',
    fields: [
      field(
        'kind',
        { kind: 'enum', options: ['device', 'service', 'domain', 'storage', 'network', 'server', 'dns', 'other'] },
        'types.whatItIs',
      ),
      field('provider', { kind: 'text' }, 'types.whoProvidesIt', { help: 'types.theCompanyOrPersonIt', omitEmpty: true }),
      field('identifier', { kind: 'text' }, 'types.nameOrNumber', { help: 'types.forExampleASerialNumber', omitEmpty: true }),
      field('depends_on', { kind: 'ids', prefer: 'infrastructure' }, 'types.dependsOn', {
        help: 'types.otherEquipmentServicesOrAccounts',
      }),
      field('expires', { kind: 'date', nullable: true }, 'types.expiresOn'),
    ],
    defaults: { kind: 'device', provider: '', identifier: '', depends_on: [], expires: null },
    body: template(['What it does', 'What depends on it', 'How to get into it and use it', 'Costs and renewal']),
  },
  document: {
    statement: ['fact', 'historical'],
    area: 'documents',
    review: 'P1Y',
    fields: [
      field(
        'kind',
        {
          kind: 'enum',
          options: ['identity', 'legal', 'property', 'medical', 'financial', 'education', 'insurance', 'tax', 'other'],
        },
        'types.kind',
      ),
      field('physical_location', { kind: 'text' }, 'types.whereTheOriginalIs', {
        help: 'types.writeDigitalOnlyOrUnknown',
        ...req,
      }),
      field('issued', { kind: 'fuzzy', nullable: true }, 'types.issued'),
      field('expires', { kind: 'date', nullable: true }, 'types.expiresOn'),
    ],
    defaults: { kind: 'identity', physical_location: 'unknown', issued: 'unknown', expires: null },
    body: template(['What it is', 'Where the original is', 'Digital copy']),
  },
  obligation: {
    statement: ['fact'],
    area: 'obligations',
    review: 'P3M',
    fields: [
      field('due', { kind: 'date' }, 'types.nextDueDate'),
      field('recurrence', { kind: 'duration', nullable: true }, 'types.repeatsEvery', { help: 'types.emptyIfItHappensOnce' }),
      field('lead_time', { kind: 'duration' }, 'types.startReminding', { help: 'types.howLongBeforeTheDue' }),
      field('last_done', { kind: 'date', nullable: true }, 'types.lastDoneOn'),
      field('consequence', { kind: 'text' }, 'types.whatHappensIfItIs', req),
      field('procedure', { kind: 'id', nullable: true, prefer: 'procedure' }, 'types.instructionsForIt', {
        help: 'types.aRoutineThatSaysHow',
      }),
    ],
    defaults: { due: LOADED_DAY, recurrence: 'P1Y', lead_time: 'P30D', last_done: null, consequence: '', procedure: null },
    body: template(['What must be done', 'How', 'History']),
  },
  procedure: {
    statement: ['fact'],
    area: 'procedures',
    review: 'P1Y',
    fields: [
      field('kind', { kind: 'enum', options: ['routine', 'emergency', 'recovery', 'technical'] }, 'types.whatKindOfInstructions'),
      field('estimated_minutes', { kind: 'int' }, 'types.aboutHowManyMinutes'),
      field('destructive', { kind: 'bool' }, 'types.doesAnyStepDeleteCancel'),
    ],
    defaults: { kind: 'routine', estimated_minutes: 15, destructive: false },
    body: PROCEDURE_BODY,
  },
  'about-me': {
    statement: ['fact', 'historical'],
    area: 'myself',
    review: 'P1Y',
    fields: [
      field(
        'section',
        {
          kind: 'enum',
          options: [
            'identity', 'relationships', 'history', 'routines', 'preferences', 'comforts', 'sources-of-distress',
            'important-places',
          ],
        },
        'types.section',
      ),
    ],
    defaults: { section: 'identity' },
    body: '',
  },
  event: {
    statement: ['historical'],
    area: 'administration',
    review: 'never',
    fields: [
      field('date', { kind: 'fuzzy' }, 'types.whenItHappened'),
      field('end_date', { kind: 'fuzzy', nullable: true }, 'types.until'),
    ],
    defaults: { date: LOADED_DAY, end_date: null },
    body: template(['What happened', 'Why it matters']),
  },
};

/** The entry of a type; a type outside the catalogue gets the note entry. */
export function catalogEntry(type: string | null | undefined): CatalogEntry {
  return (type && Object.prototype.hasOwnProperty.call(RecordTypeCatalog, type) ? RecordTypeCatalog[type] : undefined) ??
    RecordTypeCatalog.note!;
}

const labels = (table: Record<string, string>) =>
  Object.fromEntries(Object.entries(table).map(([value, id]) => [value, translate(id)]));

/** Display labels of option values, by field key. */
export const OptionLabels: Record<string, Record<string, string>> = {
  applies_when: labels({
    always: 'types.always',
    'temporary-incapacity': 'types.ifICannotDecideFor',
    decline: 'types.ifMyMemoryOrAbilities',
    'severe-impairment': 'types.ifICanNoLonger',
    death: 'types.afterMyDeath',
  }),
  action: labels({
    preserve: 'types.keepIt',
    'hand-over': 'types.handItOverToSomeone',
    delete: 'types.deleteIt',
    notify: 'types.tellSomeone',
    do: 'types.doSomething',
    'do-not': 'types.doNotDoSomething',
    other: 'types.somethingElse',
  }),
  mfa: labels({
    totp: 'types.authenticatorApp',
    sms: 'types.textMessage',
    fido2: 'types.securityKeyOrPasskey',
    push: 'types.approveOnAPhone',
    email: 'types.codeByEmail',
    'hardware-token': 'types.codeDevice',
    other: 'types.somethingElse',
  }),
  status: labels({
    active: 'types.active',
    paused: 'types.paused',
    finished: 'types.finished',
    abandoned: 'types.givenUp',
    unknown: 'types.notSure',
  }),
  kind: labels({
    server: 'types.aServer',
    domain: 'types.aWebsiteAddress',
    dns: 'types.settingsForAWebsiteAddress',
    service: 'types.anOnlineService',
    device: 'types.aDeviceSuchAsA',
    network: 'types.homeNetworkOrInternet',
    storage: 'types.storageSuchAsADrive',
    identity: 'types.identityPassportIdCard',
    legal: 'types.legalWillPowerOfAttorney',
    property: 'types.property',
    medical: 'types.medical',
    financial: 'types.money',
    education: 'types.education',
    insurance: 'types.insurance',
    tax: 'types.tax',
    technical: 'types.computersAndDevices',
    recovery: 'types.gettingAccessBack',
    emergency: 'types.emergency',
    routine: 'types.routine',
    other: 'types.somethingElse',
  }),
  section: labels({
    identity: 'types.whoIAm',
    routines: 'types.myDays',
    comforts: 'types.whatComfortsMe',
    'sources-of-distress': 'types.whatConfusesOrUpsetsMe',
    preferences: 'types.whatIPrefer',
    relationships: 'types.peopleWhoMatter',
    'important-places': 'types.placesThatMatter',
    history: 'types.lifeSoFar',
  }),
};

/** An option value's label; an unlisted value with its hyphens as spaces and a capital first letter. */
export function optionLabel(key: string, value: string): string {
  const table = Object.prototype.hasOwnProperty.call(OptionLabels, key) ? OptionLabels[key]! : {};
  if (Object.prototype.hasOwnProperty.call(table, value)) return table[value]!;
  const spaced = value.replace(/-/g, ' ');
  return spaced.charAt(0).toUpperCase() + spaced.slice(1);
}

/** The editor's Review every choices, in order. */
export const ReviewChoices: { value: string; label: string }[] = [
  ['P1M', 'types.everyMonth'],
  ['P3M', 'types.every3Months'],
  ['P6M', 'types.every6Months'],
  ['P1Y', 'types.everyYear'],
  ['P2Y', 'types.every2Years'],
  ['never', 'types.neverHistory'],
].map(([value, id]) => ({ value: value!, label: translate(id!) }));

/** The front matter a new record of a type starts with, in its fixed key order. */
export function newRecordMeta(type: string): Meta {
  const entry = catalogEntry(type);
  return {
    type,
    statement: entry.statement[0]!,
    area: entry.area,
    title: '',
    review_interval: entry.review,
    valid_from: 'unknown',
    valid_until: null,
    superseded_by: null,
    do_not_touch: false,
    language: 'en',
    tags: [],
    links: [],
    files: [],
    ...structuredClone(entry.defaults),
  };
}
