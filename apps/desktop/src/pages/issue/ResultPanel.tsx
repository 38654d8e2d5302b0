import { Button } from '@heroui/react';
import { Download, QrCode } from 'lucide-react';
import { useState } from 'react';
import type { ReactElement } from 'react';
import { useNavigate } from 'react-router';
import type { IssueResult } from '@/api/catalogue/codes';
import { NoticeBar } from '@/components/NoticeBar';
import { SectionCard } from '@/components/SectionCard';
import { StatTile } from '@/components/StatTile';
import { formatNumber } from '@/components/format';
import type { PurposeKey } from './form';
import { SideDrawer } from '@/components/SideDrawer';
import { codePath } from '@/components/codes';
import { TokenChip } from './TokenChip';
import type { Downloads } from './useDownloads';

export const CHIP_LIMIT = 12;

export interface ResultPanelProps {
  result: IssueResult;
  purpose: PurposeKey;
  domain: string;
  downloads: Downloads;
}

export function ResultPanel({
  result,
  purpose,
  domain,
  downloads,
}: ResultPanelProps): ReactElement {
  const navigate = useNavigate();
  const [all, setAll] = useState(false);
  const id = result.batchId;
  const first = result.tokens[0];
  return (
    <SectionCard title="本批结果" accent>
      <div className="flex flex-col gap-3">
        <NoticeBar error={downloads.error} success={downloads.success} onClose={downloads.clear} />
        <div className="grid grid-cols-2 gap-2 md:grid-cols-4">
          <StatTile label="批次" value={id} />
          <StatTile label="数量" value={formatNumber(result.count)} />
          <StatTile
            label="序号范围"
            value={`${String(result.seqStart)}–${String(result.seqEnd)}`}
          />
          {result.bound ? (
            <StatTile label="已绑定" value={result.bound} tone="success" />
          ) : (
            <StatTile label="状态" value="空白" />
          )}
        </div>
        <div className="flex flex-wrap gap-2">
          <Button
            variant="secondary"
            isPending={downloads.busy('csv', id)}
            onPress={() => void downloads.csv(id)}
          >
            <Download size={16} aria-hidden="true" />
            导出 VDP CSV
          </Button>
          <Button
            variant="secondary"
            isPending={downloads.busy('qr', id)}
            onPress={() => void downloads.qr(id, domain)}
          >
            <QrCode size={16} aria-hidden="true" />
            二维码图包
          </Button>
          {purpose === 'url' ? (
            <Button variant="tertiary" onPress={() => void navigate('/routing')}>
              去路由配直链
            </Button>
          ) : purpose === 'blank' ? (
            <Button variant="tertiary" onPress={() => void navigate('/binding')}>
              去绑定赋义
            </Button>
          ) : (
            first !== undefined && (
              <Button variant="tertiary" onPress={() => void navigate(codePath(first))}>
                查看首个码
              </Button>
            )
          )}
        </div>
        <div className="flex flex-wrap items-center gap-1.5" aria-label="本批 token">
          {result.tokens.slice(0, CHIP_LIMIT).map((t) => (
            <TokenChip key={t} token={t} />
          ))}
          {result.tokens.length > CHIP_LIMIT && (
            <Button
              size="sm"
              variant="ghost"
              onPress={() => {
                setAll(true);
              }}
            >
              查看全部 {result.tokens.length} 个
            </Button>
          )}
        </div>
      </div>
      <AllTokensDrawer
        open={all}
        result={result}
        onClose={() => {
          setAll(false);
        }}
      />
    </SectionCard>
  );
}

export function filterTokens(tokens: readonly string[], filter: string): string[] {
  const needle = filter.trim().toLowerCase();
  return needle === '' ? [...tokens] : tokens.filter((t) => t.toLowerCase().includes(needle));
}

function AllTokensDrawer({
  open,
  result,
  onClose,
}: {
  open: boolean;
  result: IssueResult;
  onClose: () => void;
}): ReactElement {
  const [filter, setFilter] = useState('');
  const shown = filterTokens(result.tokens, filter);
  return (
    <SideDrawer
      open={open}
      title="全部 token"
      subtitle={`批次 ${result.batchId} · 共 ${String(result.tokens.length)} 个`}
      onClose={onClose}
    >
      <input
        aria-label="过滤 token"
        className="w-full rounded-lg border border-border bg-field-background px-3 py-2 text-sm"
        placeholder="过滤 token…"
        value={filter}
        onChange={(e) => {
          setFilter(e.target.value);
        }}
      />
      <p className="flex gap-2 text-xs text-muted">
        <span>命中 {shown.length} 个</span>
        <span>点任一 token 打开码详情</span>
      </p>
      <div className="flex flex-wrap gap-1.5">
        {shown.map((t) => (
          <TokenChip key={t} token={t} />
        ))}
      </div>
    </SideDrawer>
  );
}
