import { ProgressCircle } from '@heroui/react';
import type { ReactElement } from 'react';
import { formatDateTime } from '@/components/format';
import { checkText, qualityLevel } from './profile';
import type { DataQuality } from './profile';

const CHECKS = [
  { label: '邮箱可达性', read: (q: DataQuality) => q.checks?.email?.deliverable },
  { label: '手机存在性', read: (q: DataQuality) => q.checks?.phone?.exists },
  { label: 'WhatsApp 注册', read: (q: DataQuality) => q.checks?.whatsapp?.registered },
] as const;

/** A profile's contact-quality record: the score gauge, the three checks and when. */
export function QualityView({ quality }: { quality: DataQuality }): ReactElement {
  if (quality.status === 'error') {
    return (
      <p className="text-sm text-warning">
        校验服务暂不可用,本次未评分。
        {quality.checkedAt ? ` · ${formatDateTime(quality.checkedAt)}` : ''}
      </p>
    );
  }
  const score = typeof quality.qualityScore === 'number' ? quality.qualityScore : undefined;
  const level = qualityLevel(score);
  return (
    <div className="flex flex-col gap-3">
      {score !== undefined && (
        <div className="flex items-center gap-3">
          <ProgressCircle
            aria-label="数据质量分"
            value={score}
            minValue={0}
            maxValue={100}
            color={level.tone}
            size="lg"
          >
            <ProgressCircle.Track>
              <ProgressCircle.TrackCircle />
              <ProgressCircle.FillCircle />
            </ProgressCircle.Track>
          </ProgressCircle>
          <span className="font-mono text-2xl font-bold">{score}</span>
          <span className="flex flex-col text-sm">
            <span className="font-semibold">{level.text}</span>
            <span className="text-muted">满分 100 · 越高越可信</span>
          </span>
        </div>
      )}
      <dl className="grid grid-cols-[auto_1fr] gap-x-4 gap-y-1 text-sm">
        {CHECKS.map((c) => (
          <div key={c.label} className="contents">
            <dt className="text-muted">{c.label}</dt>
            <dd>{checkText(c.read(quality))}</dd>
          </div>
        ))}
      </dl>
      {quality.invalidContact === true && (
        <p className="text-sm text-danger">强联系方式无效 —— 已喂入风控信号。</p>
      )}
      {quality.checkedAt && (
        <p className="text-xs text-muted">检测于 {formatDateTime(quality.checkedAt)}</p>
      )}
    </div>
  );
}
