import type { CampaignRules } from '@/api/catalogue/campaigns';

/** The rules editor's fields as typed; number fields hold their text. */
export interface RulesForm {
  start: string;
  end: string;
  dayFrom: string;
  dayTo: string;
  countries: string;
  segments: string[];
  perPerson: string;
  perDay: string;
  /** Only at creation. */
  inventory: string;
}

export const EMPTY_RULES: RulesForm = {
  start: '',
  end: '',
  dayFrom: '',
  dayTo: '',
  countries: '',
  segments: [],
  perPerson: '',
  perDay: '',
  inventory: '',
};

/** A set number field's value; none for an empty or unreadable one. */
export function setNumber(text: string): number | undefined {
  if (text.trim() === '') return undefined;
  const n = Number(text);
  return Number.isFinite(n) ? n : undefined;
}

/** Country codes: split at ",", trimmed, upper-cased, empty parts dropped. */
export function parseCountries(text: string): string[] {
  return text
    .split(',')
    .map((c) => c.trim().toUpperCase())
    .filter((c) => c !== '');
}

/** The rules the form describes; a part without content is left out. */
export function buildRules(form: RulesForm): CampaignRules {
  const rules: CampaignRules = {};
  const timeWindow: NonNullable<CampaignRules['timeWindow']> = {};
  if (form.start !== '') timeWindow.start = form.start;
  if (form.end !== '') timeWindow.end = form.end;
  const from = setNumber(form.dayFrom);
  const to = setNumber(form.dayTo);
  if (from !== undefined && to !== undefined) timeWindow.dailyHours = [from, to];
  if (Object.keys(timeWindow).length > 0) rules.timeWindow = timeWindow;
  const allow = parseCountries(form.countries);
  if (allow.length > 0) rules.region = { allow };
  if (form.segments.length > 0) rules.audience = { segments: [...form.segments] };
  const frequency: NonNullable<CampaignRules['frequency']> = {};
  const perPerson = setNumber(form.perPerson);
  const perDay = setNumber(form.perDay);
  if (perPerson !== undefined && perPerson !== 0) frequency.perPerson = perPerson;
  if (perDay !== undefined && perDay !== 0) frequency.perDay = perDay;
  if (Object.keys(frequency).length > 0) rules.frequency = frequency;
  return rules;
}

/** The inventory to send at creation: set and not 0. */
export function inventoryOf(form: RulesForm): number | undefined {
  const n = setNumber(form.inventory);
  return n === undefined || n === 0 ? undefined : n;
}

function numberText(value: unknown): string {
  return typeof value === 'number' && Number.isFinite(value) ? String(value) : '';
}

/** The editor filled from stored rules. */
export function rulesToForm(rules: CampaignRules | null | undefined): RulesForm {
  const tw = rules?.timeWindow;
  const hours = Array.isArray(tw?.dailyHours) ? tw.dailyHours : [];
  return {
    start: typeof tw?.start === 'string' ? tw.start.slice(0, 10) : '',
    end: typeof tw?.end === 'string' ? tw.end.slice(0, 10) : '',
    dayFrom: numberText(hours[0]),
    dayTo: numberText(hours[1]),
    countries: Array.isArray(rules?.region?.allow) ? rules.region.allow.join(', ') : '',
    segments: Array.isArray(rules?.audience?.segments) ? [...rules.audience.segments] : [],
    perPerson: numberText(rules?.frequency?.perPerson),
    perDay: numberText(rules?.frequency?.perDay),
    inventory: '',
  };
}
