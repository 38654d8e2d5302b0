// How the trace centre words stages, nodes and a SKU's factory facts, and
// what it sends when a node is recorded.
import type { TraceNode, TraceNodeInput, TraceStage } from '@/api/catalogue/trace';
import { formatValue } from '@/components/format';

export type StageTone = 'default' | 'accent' | 'secondary' | 'warning' | 'success';

export const STAGES: readonly { key: TraceStage; label: string; tone: StageTone }[] = [
  { key: 'raw_material', label: '原料', tone: 'default' },
  { key: 'production', label: '生产', tone: 'accent' },
  { key: 'qc', label: '质检', tone: 'warning' },
  { key: 'logistics', label: '物流', tone: 'secondary' },
  { key: 'retail', label: '零售', tone: 'success' },
];

/** A stage outside the table is shown raw in the default colour. */
export function stageView(key: string): { label: string; tone: StageTone } {
  const known = STAGES.find((s) => s.key === key);
  return known ? { label: known.label, tone: known.tone } : { label: key, tone: 'default' };
}

/** The line under a node: its note, else the whole data as text, else nothing. */
export function nodeText(node: TraceNode): string {
  const data = node.data;
  if (!data || typeof data !== 'object' || Array.isArray(data)) return '';
  const note = data.note;
  if (typeof note === 'string' && note.trim() !== '') return note;
  const rest = Object.fromEntries(Object.entries(data).filter(([k]) => k !== 'note'));
  return Object.keys(rest).length > 0 ? formatValue(rest) : '';
}

/** The node to record: the trimmed token, and a note only when one was typed. */
export function nodeInput(token: string, stage: TraceStage, note: string): TraceNodeInput {
  const text = note.trim();
  return { token: token.trim(), stage, ...(text === '' ? {} : { data: { note: text } }) };
}

export function recordedText(stage: TraceStage): string {
  return `已录入${stageView(stage).label}节点`;
}

const SKU_LABELS: Record<string, string> = {
  origin: '产地',
  material: '材质',
  materials: '材质',
  manufacturer: '生产商',
  factory: '工厂',
  supplier: '供应商',
  brand: '品牌',
  model: '型号',
  category: '品类',
  spec: '规格',
  specification: '规格',
  weight: '重量',
  size: '尺寸',
  color: '颜色',
  ingredients: '成分',
  formula: '配方',
  productionDate: '生产日期',
  mfgDate: '生产日期',
  batch: '批次',
  lot: '批号',
  shelfLife: '保质期',
  warranty: '质保',
  certification: '认证',
  certifications: '认证',
  certificate: '证书',
  qcReport: '质检报告',
  qc: '质检',
  standard: '执行标准',
  shippedFrom: '发货地',
  countryOfOrigin: '原产国',
};

export interface SkuRow {
  field: string;
  label: string;
  value: string;
}

/** One row per field in the record's order, with the Chinese label where one is known. */
export function skuRows(record: Record<string, unknown>): SkuRow[] {
  return Object.entries(record).map(([field, value]) => ({
    field,
    label: Object.hasOwn(SKU_LABELS, field) ? (SKU_LABELS[field] ?? field) : field,
    value: formatValue(value),
  }));
}
