// How every page names a product code's status and purpose, and where a
// code's detail page lives.

export type StatusTone = 'default' | 'accent' | 'success' | 'danger';

export interface CodeStatusView {
  status: string;
  label: string;
  tone: StatusTone;
}

/** The four statuses in their display order, as lists and histories label them. */
export const CODE_STATUSES: readonly CodeStatusView[] = [
  { status: 'printed', label: '已打印', tone: 'default' },
  { status: 'assigned', label: '已绑定', tone: 'accent' },
  { status: 'active', label: '已激活', tone: 'success' },
  { status: 'void', label: '已作废', tone: 'danger' },
];

/** A status the console does not know is shown as it came, in the default colour. */
export function codeStatusView(status: string): CodeStatusView {
  return (
    CODE_STATUSES.find((s) => s.status === status) ?? { status, label: status, tone: 'default' }
  );
}

export const PURPOSE_LABELS: Readonly<Record<string, string>> = {
  item: '一物一码',
  sku: '一品一码',
  group: '多品一码',
  url: '直链',
};

/** The purpose label of a resolution type: "空白" when there is none, the raw value when unknown. */
export function purposeText(type: string | undefined | null): string {
  if (type === undefined || type === null || type === '') return '空白';
  return PURPOSE_LABELS[type] ?? type;
}

/** The route of a code's detail page; the token is one encoded path segment. */
export function codePath(token: string): string {
  return `/codes/${encodeURIComponent(token)}`;
}

export interface LifecycleLook {
  label: string;
  color: string;
}

const LIFECYCLE_LOOKS: Readonly<Record<string, LifecycleLook>> = {
  printed: { label: '空白待绑', color: '#8E8EA0' },
  assigned: { label: '已就绪', color: '#DB2777' },
  active: { label: '已激活', color: '#0D9488' },
  void: { label: '已作废', color: '#DC2626' },
};

/** How the binding and packing pages name a code's status along its life; unknown ones raw and grey. */
export function lifecycleLook(status: string): LifecycleLook {
  return LIFECYCLE_LOOKS[status] ?? { label: status, color: '#8E8EA0' };
}
