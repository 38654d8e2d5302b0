import { useQuery } from '@tanstack/react-query';
import { Award } from 'lucide-react';
import type { ReactElement } from 'react';
import {
  getLoyaltySummaryQuery,
  listEarnActionsQuery,
  listRewardsQuery,
} from '@/api/queries/loyalty';
import { getReportOverviewQuery } from '@/api/queries/reports';
import { useScopeContext } from '@/auth/scopes';
import { formatNumber } from '@/components/format';
import { MiniBarChart } from '@/components/MiniBarChart';
import { PageFrame } from '@/components/PageFrame';
import { SectionCard } from '@/components/SectionCard';
import { StatTile } from '@/components/StatTile';
import { Tabs } from '@/components/Tabs';
import { EarnActionsTab } from './EarnActionsTab';
import { GiftCardsTab } from './GiftCardsTab';
import { countBars, overviewFigures, sumCounts } from './loyalty';
import { RewardsTab } from './RewardsTab';

export const LOYALTY_DESCRIPTION =
  '积分体系总览 · 赚分动作 · 兑换商城(改价/上下架)· 礼品卡(发卡/查/送达)。H 域 M10。';

export function LoyaltyPage(): ReactElement {
  const canManage = useScopeContext().has('quilora:campaign:manage');
  const actions = useQuery(listEarnActionsQuery());
  const rewards = useQuery(listRewardsQuery());
  // Either failing leaves its figures unknown.
  const summary = useQuery(getLoyaltySummaryQuery());
  const report = useQuery(getReportOverviewQuery());
  const figures = overviewFigures(report.data);
  const cardsOut = sumCounts(figures.giftCardsByStatus);
  const exchanged = sumCounts(figures.redemptionsByStatus);
  const rewardList = rewards.data ?? [];
  const actionList = actions.data ?? [];
  const known = (n: number | undefined): string => formatNumber(n);

  return (
    <PageFrame title="忠诚 / 会员配置" description={LOYALTY_DESCRIPTION}>
      <SectionCard title="积分体系总览" icon={<Award size={18} />} accent>
        <div className="grid grid-cols-2 gap-3 md:grid-cols-4 xl:grid-cols-7">
          <StatTile
            label="累计发放积分"
            tone="primary"
            value={known(summary.data?.totalIssued)}
            hint="历史发放总额"
          />
          <StatTile
            label="累计兑换积分"
            value={known(summary.data?.totalRedeemed)}
            hint="历史兑换总额"
          />
          <StatTile
            label="流通中积分"
            tone="success"
            value={known(summary.data?.net)}
            hint="发放 − 兑换 净额"
          />
          <StatTile
            label="在架标的"
            tone="primary"
            value={rewardList.filter((r) => r.enabled).length}
            hint={`共 ${String(rewardList.length)} 个`}
          />
          <StatTile
            label="赚分动作"
            value={actionList.filter((a) => a.enabled).length}
            hint={`共 ${String(actionList.length)} 个`}
          />
          <StatTile
            label="礼品卡发出"
            value={known(cardsOut)}
            hint={
              figures.outstandingBalance === undefined
                ? '需总览数据'
                : `未结 ${String(figures.outstandingBalance)} 分`
            }
          />
          <StatTile label="已兑换" value={known(exchanged)} hint="兑换记录数" />
        </div>
        {figures.redemptionsByStatus !== undefined && (
          <div className="flex flex-col gap-1">
            <h3 className="text-sm font-semibold">兑换分布(按状态)</h3>
            <MiniBarChart
              label="兑换分布(按状态)"
              data={countBars(figures.redemptionsByStatus)}
              showLabels
              emptyHint="暂无兑换记录"
            />
          </div>
        )}
      </SectionCard>
      <SectionCard title="忠诚配置">
        <Tabs
          label="忠诚配置"
          items={[
            {
              key: 'earn',
              label: '赚分动作',
              content: <EarnActionsTab query={actions} canManage={canManage} />,
            },
            {
              key: 'rewards',
              label: '兑换商城',
              content: <RewardsTab query={rewards} canManage={canManage} />,
            },
            { key: 'cards', label: '礼品卡', content: <GiftCardsTab canManage={canManage} /> },
          ]}
        />
      </SectionCard>
    </PageFrame>
  );
}
