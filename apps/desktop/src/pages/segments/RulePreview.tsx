import { useQuery } from '@tanstack/react-query';
import type { ReactElement } from 'react';
import { errorMessage } from '@/api/errors';
import { previewSegmentQuery } from '@/api/queries/profiles';
import { useSettled } from '@/components/settled';
import { ruleText } from './rules';
import type { BuiltRules } from './rules';

/** How long the rules must stay unchanged before their count is asked for. */
export const PREVIEW_DELAY_MS = 400;

/** "预览:<rule text>", the form's refusal if any, and how many profiles the rules match now. */
export function RulePreview({ built }: { built: BuiltRules }): ReactElement {
  const key = JSON.stringify(built.rules);
  const settled = useSettled(key, PREVIEW_DELAY_MS);
  const current = settled === key && !built.error;
  const count = useQuery({ ...previewSegmentQuery(built.rules), enabled: current });
  let countText: string;
  if (built.error) countText = '预计命中:规则有误,暂不计算';
  else if (!current || count.isPending) countText = '预计命中:计算中…';
  else if (count.isError) countText = `预计命中:暂不可用(${errorMessage(count.error)})`;
  else countText = `预计命中 ${String(count.data.count)} 人`;
  return (
    <div className="flex flex-col gap-1">
      <p className="text-sm">
        <span className="text-muted">预览:</span>
        {ruleText(built.rules)}
      </p>
      <p className="text-sm text-muted" aria-live="polite" data-testid="segment-preview-count">
        {countText}
      </p>
      {built.error && (
        <p className="text-sm text-danger" role="alert">
          {built.error}
        </p>
      )}
    </div>
  );
}
