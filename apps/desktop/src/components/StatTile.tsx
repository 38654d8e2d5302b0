import { TrendingDown, TrendingUp } from 'lucide-react';
import type { ReactElement, ReactNode } from 'react';

export type StatTone = 'default' | 'primary' | 'danger' | 'success';

export interface StatTileProps {
  label: ReactNode;
  value: ReactNode;
  icon?: ReactNode;
  tone?: StatTone;
  /** A change to show beside the value; positive numbers count as rising. */
  trend?: { value: ReactNode; rising: boolean };
  hint?: ReactNode;
  /** Makes the tile a button. */
  onPress?: () => void;
}

const TONE: Record<StatTone, string> = {
  default: 'text-foreground',
  primary: 'text-accent',
  danger: 'text-danger',
  success: 'text-success',
};

export function StatTile({
  label,
  value,
  icon,
  tone = 'default',
  trend,
  hint,
  onPress,
}: StatTileProps): ReactElement {
  const body = (
    <>
      <span className="flex items-center gap-1 text-xs text-muted">
        {icon !== undefined && <span aria-hidden="true">{icon}</span>}
        {label}
      </span>
      <span className="flex items-baseline gap-2">
        <span className={`font-mono text-2xl font-bold ${TONE[tone]}`}>{value}</span>
        {trend && (
          <span
            className={`flex items-center gap-0.5 text-xs ${trend.rising ? 'text-success' : 'text-danger'}`}
          >
            {trend.rising ? (
              <TrendingUp size={12} aria-hidden="true" />
            ) : (
              <TrendingDown size={12} aria-hidden="true" />
            )}
            {trend.value}
          </span>
        )}
      </span>
      {hint !== undefined && <span className="text-xs text-muted">{hint}</span>}
    </>
  );
  const frame = 'flex flex-col gap-1 rounded-xl border border-border bg-surface p-4 text-left';
  if (onPress) {
    return (
      <button
        type="button"
        className={`${frame} cursor-pointer hover:bg-surface-secondary`}
        onClick={onPress}
      >
        {body}
      </button>
    );
  }
  return <div className={frame}>{body}</div>;
}
