import { Button, Chip, Modal } from '@heroui/react';
import { useQuery } from '@tanstack/react-query';
import { useEffect } from 'react';
import type { ReactElement } from 'react';
import type { Campaign, Redemption } from '@/api/catalogue/campaigns';
import { listRedemptionsQuery } from '@/api/queries/campaigns';
import { DataTable } from '@/components/DataTable';
import type { DataColumn } from '@/components/DataTable';
import type { Notify } from '@/components/notice';

const COLUMNS: readonly DataColumn<Redemption>[] = [
  { key: 'profileId', label: '画像', render: (r) => r.profileId ?? '匿名' },
  {
    key: 'code',
    label: '码',
    render: (r) => <span className="font-mono text-xs">{r.code ?? '—'}</span>,
  },
  {
    key: 'status',
    label: '状态',
    render: (r) => (
      <Chip size="sm" color={r.status === 'won' ? 'success' : 'default'}>
        {r.status}
      </Chip>
    ),
  },
];

export interface RedemptionsDialogProps {
  campaign: Campaign | null;
  notify: Notify;
  onClose: () => void;
}

export function RedemptionsDialog({
  campaign,
  notify,
  onClose,
}: RedemptionsDialogProps): ReactElement {
  return (
    <Modal.Backdrop
      isOpen={campaign !== null}
      onOpenChange={(open) => {
        if (!open) onClose();
      }}
    >
      <Modal.Container placement="center" size="lg">
        <Modal.Dialog>
          {campaign && <Details campaign={campaign} notify={notify} onClose={onClose} />}
        </Modal.Dialog>
      </Modal.Container>
    </Modal.Backdrop>
  );
}

function Details({
  campaign,
  notify,
  onClose,
}: RedemptionsDialogProps & { campaign: Campaign }): ReactElement {
  const redemptions = useQuery(listRedemptionsQuery(campaign.id));
  const { isError, error } = redemptions;
  useEffect(() => {
    if (isError) notify.fail(error);
  }, [isError, error, notify]);
  const rows = redemptions.data ?? [];
  return (
    <>
      <Modal.Header className="flex flex-col gap-0.5">
        <Modal.Heading>参与/核销明细</Modal.Heading>
        <p className="text-sm text-muted">
          {campaign.name} · {rows.length} 条
        </p>
      </Modal.Header>
      <Modal.Body>
        <DataTable
          label="参与核销明细"
          compact
          columns={COLUMNS}
          rows={rows}
          rowKey={(r) => r.id}
          loading={redemptions.isPending}
          emptyTitle="暂无核销记录"
          emptyHint="该活动尚未产生任何参与/核销。"
        />
      </Modal.Body>
      <Modal.Footer>
        <Button variant="tertiary" onPress={onClose}>
          关闭
        </Button>
      </Modal.Footer>
    </>
  );
}
