import { useQuery } from '@tanstack/react-query';
import type { ReactElement } from 'react';
import { errorMessage } from '@/api/errors';
import { listCampaignsQuery, listPlaybooksQuery } from '@/api/queries/campaigns';
import { listSegmentsQuery } from '@/api/queries/profiles';
import { useScopeContext } from '@/auth/scopes';
import { NoticeBar } from '@/components/NoticeBar';
import { useNotice } from '@/components/notice';
import { PageFrame } from '@/components/PageFrame';
import { campaignRights } from './actions';
import { CampaignListCard } from './CampaignListCard';
import { CreateCampaignCard } from './CreateCampaignCard';

export const CAMPAIGNS_DESCRIPTION =
  '券/抽奖/返现/赠品。玩法库一键起 · 草稿可改/复制/删 · 大奖审批后上线 · 参与核销可查。';

export function CampaignsPage(): ReactElement {
  const notice = useNotice();
  const scopes = useScopeContext();
  const rights = campaignRights(scopes.has);
  const campaigns = useQuery(listCampaignsQuery());
  // Either failing leaves its choice empty; the page works without them.
  const playbooks = useQuery(listPlaybooksQuery());
  const segments = useQuery(listSegmentsQuery());

  return (
    <PageFrame title="营销活动" description={CAMPAIGNS_DESCRIPTION}>
      <NoticeBar notice={notice} />
      <div className="grid gap-4 xl:grid-cols-[minmax(0,5fr)_minmax(0,7fr)]">
        <CreateCampaignCard
          playbooks={playbooks.data ?? []}
          segments={segments.data ?? []}
          canCreate={rights.draft}
          notify={notice}
        />
        <CampaignListCard
          campaigns={campaigns.data ?? []}
          loading={campaigns.isPending}
          error={campaigns.isError ? errorMessage(campaigns.error) : null}
          onRetry={() => void campaigns.refetch()}
          segments={segments.data ?? []}
          rights={rights}
          notify={notice}
        />
      </div>
    </PageFrame>
  );
}
