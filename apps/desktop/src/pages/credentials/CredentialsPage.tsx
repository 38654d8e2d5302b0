import { Button, Card, Skeleton } from '@heroui/react';
import { useMutation, useQuery, useQueryClient } from '@tanstack/react-query';
import { DownloadCloud, Megaphone, Receipt, ShoppingBag } from 'lucide-react';
import type { ReactElement } from 'react';
import {
  importCredentialsMutation,
  listPlatformCredentialsQuery,
} from '@/api/queries/integrations';
import { useScopeContext } from '@/auth/scopes';
import { useNotice } from '@/components/notice';
import { NoticeBar } from '@/components/NoticeBar';
import { PageFrame } from '@/components/PageFrame';
import { CredentialCard } from './CredentialCard';
import { CREDENTIAL_GROUPS, groupCards, type CredentialGroup } from './credentials';

const GROUP_ICONS: Record<CredentialGroup['key'], ReactElement> = {
  signal: <Megaphone size={16} aria-hidden="true" />,
  store: <ShoppingBag size={16} aria-hidden="true" />,
  receipt: <Receipt size={16} aria-hidden="true" />,
};

function Placeholders(): ReactElement {
  return (
    <div className="flex flex-col gap-3" aria-label="加载平台凭证…" role="status">
      <Skeleton className="h-5 w-40 rounded" />
      <div className="grid gap-3 md:grid-cols-3">
        {[0, 1, 2].map((i) => (
          <Card key={i} className="h-48">
            <Card.Content />
          </Card>
        ))}
      </div>
    </div>
  );
}

export function CredentialsPage(): ReactElement {
  const client = useQueryClient();
  const list = useQuery(listPlatformCredentialsQuery());
  const notice = useNotice(list.error);
  const platformAdmin = useScopeContext().isPlatformAdmin;
  const importing = useMutation(importCredentialsMutation(client));
  const cards = list.data ?? [];

  const importEnv = (): void => {
    notice.clear();
    importing.mutate(undefined, {
      onSuccess: ({ imported }) => {
        notice.succeed(
          imported.length > 0
            ? `已从环境导入(平台级):${imported.join(', ')}`
            : '环境无可导入的完整凭证',
        );
      },
      onError: notice.fail,
    });
  };

  return (
    <PageFrame
      title="平台凭证"
      description="分平台/企业配置第三方 API Key,写入 CredentialVault(KMS 加密)。配完即广告回灌/商店/OCR 按企业解析命中真实现。密钥脱敏不回显。"
      actions={
        platformAdmin ? (
          <Button variant="secondary" isPending={importing.isPending} onPress={importEnv}>
            <DownloadCloud size={14} aria-hidden="true" /> 从环境导入(平台级)
          </Button>
        ) : undefined
      }
    >
      <NoticeBar notice={notice} />
      {list.isPending ? (
        <Placeholders />
      ) : (
        CREDENTIAL_GROUPS.map((group) => {
          const shown = groupCards(group, cards);
          if (shown.length === 0) return null;
          return (
            <section key={group.key} aria-label={group.label} className="flex flex-col gap-2">
              <h2 className="flex items-center gap-2 text-base font-semibold">
                {GROUP_ICONS[group.key]}
                {group.label}
              </h2>
              <div className="grid gap-3 md:grid-cols-2 xl:grid-cols-3">
                {shown.map((card) => (
                  <CredentialCard
                    key={card.platform}
                    card={card}
                    platformAdmin={platformAdmin}
                    notify={notice}
                  />
                ))}
              </div>
            </section>
          );
        })
      )}
    </PageFrame>
  );
}
