import { Chip } from '@heroui/react';
import { useCallback, useEffect, useRef, useState } from 'react';
import type { ReactElement } from 'react';
import { listSuppressions } from '@/api/catalogue/compliance';
import type { Suppression } from '@/api/catalogue/compliance';
import { NoticeBar } from '@/components/NoticeBar';
import { PageFrame } from '@/components/PageFrame';
import { message } from './notify';
import type { Notify } from './notify';
import { OptOutCard } from './OptOutCard';
import { SelfServiceCard } from './SelfServiceCard';
import { SuppressionListCard } from './SuppressionListCard';

export const COMPLIANCE_DESCRIPTION =
  '抑制名单(标识级退订)+ 代客退订 + 消费者自助退订(可嵌入代码)。回灌/触达前置兜底门读此名单。C7。';

export function CompliancePage(): ReactElement {
  const [entries, setEntries] = useState<Suppression[]>([]);
  const [loading, setLoading] = useState(true);
  const [error, setError] = useState<string | null>(null);
  const [success, setSuccess] = useState<string | null>(null);
  // A reload started after another one wins; the page's leaving aborts both.
  const current = useRef<AbortController | null>(null);

  const fetchList = useCallback(() => {
    current.current?.abort();
    const controller = new AbortController();
    current.current = controller;
    listSuppressions({ signal: controller.signal }).then(
      (list) => {
        if (controller.signal.aborted) return;
        setEntries(Array.isArray(list) ? list : []);
        setLoading(false);
      },
      (e: unknown) => {
        if (controller.signal.aborted) return;
        setSuccess(null);
        setError(message(e));
        setLoading(false);
      },
    );
  }, []);

  useEffect(() => {
    fetchList();
    return () => {
      current.current?.abort();
    };
  }, [fetchList]);

  const reload = (): void => {
    setLoading(true);
    fetchList();
  };

  const notify: Notify = {
    error: (text) => {
      setSuccess(null);
      setError(text);
    },
    success: (text) => {
      setError(null);
      setSuccess(text);
    },
  };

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
      <NoticeBar
        error={error}
        success={success}
        onClose={() => {
          setError(null);
          setSuccess(null);
        }}
      />
      <div className="grid gap-4 lg:grid-cols-2">
        <OptOutCard
          onAdded={reload}
          onError={(text) => {
            notify.error(text);
          }}
        />
        <SelfServiceCard notify={notify} />
      </div>
      <SuppressionListCard entries={entries} loading={loading} onReload={reload} notify={notify} />
    </PageFrame>
  );
}
