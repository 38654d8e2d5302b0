// The issuing form's values and rules, kept apart from the view so they can
// be checked as plain functions.
import type { IssueBatchInput, ResolutionType } from '@/api/catalogue/codes';

export type PurposeKey = ResolutionType | 'blank';

export interface Purpose {
  key: PurposeKey;
  label: string;
  description: string;
}

export const PURPOSES: readonly Purpose[] = [
  { key: 'item', label: '一物一码', description: '每件一个独立码 · 可防伪、溯源' },
  { key: 'sku', label: '一品一码', description: '同款商品共用一个码' },
  { key: 'group', label: '多品一码', description: '一个码对应一组商品' },
  { key: 'url', label: '直链', description: '扫码直接跳转网页' },
  { key: 'blank', label: '空白码', description: '先生成,稍后再设用途' },
];

export interface Preset {
  key: string;
  label: string;
  purpose: PurposeKey;
}

export const PRESETS: readonly Preset[] = [
  { key: 'antiforgery', label: '防伪验真', purpose: 'item' },
  { key: 'trace', label: '溯源', purpose: 'item' },
  { key: 'promoter', label: '导购分佣', purpose: 'sku' },
  { key: 'aftersale', label: '售后质保', purpose: 'item' },
];

export const MAX_QUANTITY = 1_000_000;
export const PREFIX_HINT = '需恰好 2 位字母/数字';
const PREFIX = /^[A-Z0-9]{2}$/;

/** The purpose label of a resolution type; "空白" when there is none. */
export function purposeLabel(type: string | undefined): string {
  if (type === undefined || type === '') return '空白';
  return PURPOSES.find((p) => p.key === type)?.label ?? type;
}

export interface IssueForm {
  purpose: PurposeKey;
  /** The chosen existing segment. */
  segment: string;
  newSegment: boolean;
  newPrefix: string;
  newName: string;
  ref: string;
  link: string;
  /** As typed; blank counts as 0. */
  quantity: string;
  label: string;
  note: string;
}

export const INITIAL_FORM: IssueForm = {
  purpose: 'item',
  segment: '',
  newSegment: false,
  newPrefix: '',
  newName: '',
  ref: '',
  link: '',
  quantity: '100',
  label: '',
  note: '',
};

/** What the new-prefix field keeps of a keystroke: upper case, two characters. */
export function typedPrefix(raw: string): string {
  return raw.toUpperCase().slice(0, 2);
}

export function prefixHint(newPrefix: string): string | null {
  return newPrefix !== '' && !PREFIX.test(newPrefix.trim()) ? PREFIX_HINT : null;
}

export function quantityOf(text: string): number {
  return text.trim() === '' ? 0 : Number(text);
}

export function effectivePrefix(form: IssueForm): string {
  return form.newSegment ? form.newPrefix.trim().toUpperCase() : form.segment;
}

function prefixReady(form: IssueForm): boolean {
  return form.newSegment ? PREFIX.test(form.newPrefix.trim()) : form.segment !== '';
}

function purposeReady(form: IssueForm): boolean {
  if (form.purpose === 'blank') return true;
  if (form.purpose === 'url') return form.link.trim() !== '';
  return form.ref.trim() !== '';
}

export function canIssue(form: IssueForm, running: boolean): boolean {
  const n = quantityOf(form.quantity);
  return (
    !running &&
    prefixReady(form) &&
    Number.isInteger(n) &&
    n >= 1 &&
    n <= MAX_QUANTITY &&
    purposeReady(form)
  );
}

export function issueCaption(purpose: PurposeKey): string {
  if (purpose === 'blank') return '生成空白码';
  if (purpose === 'url') return '生成空白码 · 去配置直链';
  return `生成并设为「${purposeLabel(purpose)}」`;
}

function trimmedOrNone(text: string): string | undefined {
  const t = text.trim();
  return t === '' ? undefined : t;
}

/** The issue request of the form; "url" and "blank" batches go out blank. */
export function issueInput(form: IssueForm, idempotencyKey: string): IssueBatchInput {
  const bound = form.purpose === 'item' || form.purpose === 'sku' || form.purpose === 'group';
  const input: IssueBatchInput = {
    segmentPrefix: effectivePrefix(form),
    count: quantityOf(form.quantity),
    idempotencyKey,
  };
  const label = trimmedOrNone(form.label);
  const note = trimmedOrNone(form.note);
  const segmentName = form.newSegment ? trimmedOrNone(form.newName) : undefined;
  if (label !== undefined) input.label = label;
  if (note !== undefined) input.note = note;
  if (segmentName !== undefined) input.segmentName = segmentName;
  if (bound) {
    input.resolutionType = form.purpose as 'item' | 'sku' | 'group';
    input.ref = form.ref.trim();
  }
  return input;
}

interface SegmentLike {
  prefix: string;
  status: string;
  defaultResolutionType?: ResolutionType;
}

/** The chosen segment's default purpose, when it has one, replaces the purpose. */
export function withSegmentDefault(form: IssueForm, segments: readonly SegmentLike[]): IssueForm {
  if (form.newSegment) return form;
  const chosen = segments.find((s) => s.prefix === form.segment)?.defaultResolutionType;
  return chosen === undefined || chosen === form.purpose ? form : { ...form, purpose: chosen };
}

/**
 * After the segment list loaded: the first open segment is chosen when none
 * is; with no segments at all the form asks for a new one.
 */
export function withSegmentList(form: IssueForm, segments: readonly SegmentLike[]): IssueForm {
  if (segments.length === 0) return form.newSegment ? form : { ...form, newSegment: true };
  const first = segments.find((s) => s.status !== 'archived');
  return form.segment === '' && first ? { ...form, segment: first.prefix } : form;
}

/** A preset sets the purpose, and the batch name only when it is empty. */
export function withPreset(form: IssueForm, preset: Preset): IssueForm {
  return {
    ...form,
    purpose: preset.purpose,
    label: form.label === '' ? preset.label : form.label,
  };
}

/** Before any batch is issued, the preview shows a made-up token. */
export function sampleToken(prefix: string): string {
  return `${prefix === '' ? 'A1' : prefix}7q3m9Xb4K2d5`;
}

export function scanUrl(domain: string, token: string): string {
  return `https://${domain}/q/${token}`;
}
