import { AlertTriangle, QrCode, ScanLine, Users } from 'lucide-react';
import type { ReactElement, ReactNode } from 'react';
import { useNavigate } from 'react-router';
import { MiniBarChart } from '@/components/MiniBarChart';
import { formatNumber } from '@/components/format';
import type { DayCount } from '@/api/catalogue/reports';
import { ChangeChip } from './ChangeChip';
import { changeOf } from './change';
import type { OverviewFigures } from './overview';

interface Tile {
  label: string;
  icon: ReactNode;
  value: number;
  previous: number;
  series: DayCount[];
  to: string;
  cumulative?: number;
  alert?: boolean;
}

export function KpiTiles({ figures }: { figures: OverviewFigures }): ReactElement {
  const { period, previous, series } = figures;
  const tiles: Tile[] = [
    {
      label: '本期发码',
      icon: <QrCode size={16} />,
      value: period.newCodes,
      previous: previous.newCodes,
      series: series.codes,
      to: '/issue',
      cumulative: figures.codesTotal,
    },
    {
      label: '本期扫码',
      icon: <ScanLine size={16} />,
      value: period.scans,
      previous: previous.scans,
      series: series.scans,
      to: '/antiforgery',
    },
    {
      label: '本期新增画像',
      icon: <Users size={16} />,
      value: period.newProfiles,
      previous: previous.newProfiles,
      series: series.profiles,
      to: '/profiles',
      cumulative: figures.profilesTotal,
    },
    {
      label: '本期渠道异常告警',
      icon: <AlertTriangle size={16} />,
      value: period.anomalies,
      previous: previous.anomalies,
      series: series.anomalies,
      to: '/antiforgery',
      alert: true,
    },
  ];
  return (
    <div className="grid grid-cols-1 gap-3 sm:grid-cols-2 xl:grid-cols-4">
      {tiles.map((t) => (
        <KpiTile key={t.label} tile={t} />
      ))}
    </div>
  );
}

function KpiTile({ tile }: { tile: Tile }): ReactElement {
  const navigate = useNavigate();
  const danger = tile.alert === true && tile.value > 0;
  return (
    <button
      type="button"
      className={`flex flex-col gap-1 rounded-xl border p-4 text-left hover:bg-surface-secondary ${
        danger ? 'border-danger bg-danger/5' : 'border-border bg-surface'
      }`}
      onClick={() => void navigate(tile.to)}
    >
      <span className="flex items-center justify-between gap-2 text-xs text-muted">
        <span className="flex items-center gap-1">
          <span aria-hidden="true" className={danger ? 'text-danger' : 'text-accent'}>
            {tile.icon}
          </span>
          {tile.label}
        </span>
        <ChangeChip change={changeOf(tile.value, tile.previous, { fallIsGood: tile.alert })} />
      </span>
      <span
        className={`font-mono text-2xl font-bold ${danger ? 'text-danger' : 'text-foreground'}`}
        data-testid="kpi-value"
      >
        {formatNumber(tile.value)}
      </span>
      <MiniBarChart
        data={tile.series.map((p) => ({ label: p.day, value: p.count }))}
        height={28}
        label={`${tile.label}每日走势`}
      />
      <span className="flex justify-between text-xs text-muted">
        <span>上期 {formatNumber(tile.previous)}</span>
        {tile.cumulative !== undefined && <span>累计 {formatNumber(tile.cumulative)}</span>}
      </span>
    </button>
  );
}
