import { Button } from '@heroui/react';
import { Plus, Trash2, X } from 'lucide-react';
import type { ReactElement } from 'react';
import { Select, TextInput } from '@/components/Field';
import { BOOL_OPTIONS, DIMENSION_OPTIONS, dimension, dimensionType } from './rules';
import type { Sample, SampleDim } from './rules';

function DimValue({
  row,
  onChange,
}: {
  row: SampleDim;
  onChange: (value: string) => void;
}): ReactElement {
  const type = dimensionType(row.dim);
  if (type === 'bool')
    return <Select label="取值" value={row.value} options={BOOL_OPTIONS} onChange={onChange} />;
  if (type === 'enum')
    return (
      <Select
        label="取值"
        value={row.value}
        options={(dimension(row.dim)?.options ?? []).map((o) => ({
          value: o.value,
          label: o.label,
        }))}
        onChange={onChange}
      />
    );
  return (
    <TextInput
      label="取值"
      type={type === 'number' ? 'number' : 'text'}
      placeholder="取值"
      value={row.value}
      onChange={onChange}
    />
  );
}

export interface SampleCardProps {
  sample: Sample;
  index: number;
  onChange: (sample: Sample) => void;
  onRemove: () => void;
}

/** One sample visitor: a bucket key and dimension/value pairs. */
export function SampleCard({ sample, index, onChange, onRemove }: SampleCardProps): ReactElement {
  const setDims = (dims: SampleDim[]): void => {
    onChange({ ...sample, dims });
  };
  return (
    <div
      className="flex flex-col gap-2 rounded-lg border border-border p-3"
      role="group"
      aria-label={`样本访客 ${String(index + 1)}`}
    >
      <div className="flex items-end gap-2">
        <TextInput
          className="flex flex-1 flex-col gap-1"
          label="样本标识"
          value={sample.bucketKey}
          placeholder="样本标识/分桶键"
          onChange={(bucketKey) => {
            onChange({ ...sample, bucketKey });
          }}
        />
        <Button isIconOnly size="sm" variant="ghost" aria-label="删除样本" onPress={onRemove}>
          <Trash2 size={16} aria-hidden="true" />
        </Button>
      </div>
      {sample.dims.map((row, i) => (
        // A row is its place in the sample.
        <div key={i} className="grid grid-cols-[1fr_auto_1fr_auto] items-end gap-2">
          <Select
            label="维度"
            value={row.dim}
            options={DIMENSION_OPTIONS}
            onChange={(dim) => {
              setDims(sample.dims.map((d, k) => (k === i ? { dim, value: '' } : d)));
            }}
          />
          <span className="pb-2 text-muted" aria-hidden="true">
            =
          </span>
          <DimValue
            row={row}
            onChange={(value) => {
              setDims(sample.dims.map((d, k) => (k === i ? { ...d, value } : d)));
            }}
          />
          <Button
            isIconOnly
            size="sm"
            variant="ghost"
            aria-label="删除维度"
            onPress={() => {
              setDims(sample.dims.filter((_, k) => k !== i));
            }}
          >
            <X size={16} aria-hidden="true" />
          </Button>
        </div>
      ))}
      <div>
        <Button
          size="sm"
          variant="tertiary"
          onPress={() => {
            setDims([...sample.dims, { dim: 'device.os', value: '' }]);
          }}
        >
          <Plus size={14} aria-hidden="true" />
          添加维度
        </Button>
      </div>
    </div>
  );
}
