import { Chip } from '@heroui/react';
import { useQuery } from '@tanstack/react-query';
import type { ReactElement } from 'react';
import { listSuppressionsQuery } from '@/api/queries/compliance';
import { NoticeBar } from '@/components/NoticeBar';
import { useNotice } from '@/components/notice';
import { PageFrame } from '@/components/PageFrame';
import { OptOutCard } from './OptOutCard';
import { SelfServiceCard } from './SelfServiceCard';
import { SuppressionListCard } from './SuppressionListCard';

export const COMPLIANCE_DESCRIPTION =
  '抑制名单(标识级退订)+ 代客退订 + 消费者自助退订(可嵌入代码)。回灌/触达前置兜底门读此名单。C7。';

export function CompliancePage(): ReactElement {
  // Writes on this page reload the list through the compliance key factory.
  const list = useQuery(listSuppressionsQuery());
  const notice = useNotice(list.error);
  const entries = Array.isArray(list.data) ? list.data : [];

  return (
    <PageFrame
      title="退订 / 合规"
      titleExtra={
        <Chip size="sm" color="danger" variant="soft">
          合规红线:有门有钥匙
        </Chip>
      }
      description={COMPLIANCE_DESCRIPTION}
    >
      <NoticeBar notice={notice} />
      <div className="grid gap-4 lg:grid-cols-2">
        <OptOutCard notify={notice} />
        <SelfServiceCard notify={notice} />
      </div>
      <SuppressionListCard
        entries={entries}
        loading={list.isFetching}
        onReload={() => void list.refetch()}
        notify={notice}
      />
    </PageFrame>
  );
}
