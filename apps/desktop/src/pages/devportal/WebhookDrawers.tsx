import { Button } from '@heroui/react';
import { useMutation, useQuery, useQueryClient } from '@tanstack/react-query';
import { useState } from 'react';
import type { ReactElement } from 'react';
import type { Webhook, WebhookDelivery } from '@/api/catalogue/devportal';
import { errorMessage } from '@/api/errors';
import {
  listWebhookDeliveriesQuery,
  retryWebhookDeliveryMutation,
  updateWebhookMutation,
} from '@/api/queries/devportal';
import { ChipMultiSelect } from '@/components/ChipMultiSelect';
import { DataTable } from '@/components/DataTable';
import type { DataColumn, RowAction } from '@/components/DataTable';
import { TextInput } from '@/components/Field';
import type { Notify } from '@/components/notice';
import { pageCount, pageRows } from '@/components/pager';
import { SideDrawer } from '@/components/SideDrawer';
import { StatusChip } from '@/components/StatusChip';
import type { DoneProps } from './KeyDialogs';
import { DELIVERY_PAGE_SIZE, WEBHOOK_EVENTS, deliveryStatus } from './devportal';

export function WebhookEditDrawer({
  webhook,
  onSaved,
  onClose,
}: DoneProps & { webhook: Webhook | null }): ReactElement {
  return (
    <SideDrawer
      open={webhook !== null}
      title="编辑 Webhook"
      onClose={onClose}
      footer={<span aria-hidden="true" />}
    >
      {webhook && (
        <WebhookForm key={webhook.id} webhook={webhook} onSaved={onSaved} onClose={onClose} />
      )}
    </SideDrawer>
  );
}

function WebhookForm({
  webhook,
  onSaved,
  onClose,
}: DoneProps & { webhook: Webhook }): ReactElement {
  const [url, setUrl] = useState(webhook.url);
  const [events, setEvents] = useState<string[]>(webhook.events);
  const [error, setError] = useState<string | null>(null);
  const saving = useMutation(updateWebhookMutation());
  const save = (): void => {
    setError(null);
    saving.mutate(
      { id: webhook.id, url: url.trim(), events },
      {
        onSuccess: () => {
          onSaved('Webhook 已更新');
        },
        onError: (e) => {
          setError(errorMessage(e));
        },
      },
    );
  };
  return (
    <div className="flex flex-col gap-3">
      <TextInput label="回调 URL" value={url} onChange={setUrl} type="url" />
      <ChipMultiSelect
        label="订阅事件"
        options={WEBHOOK_EVENTS}
        value={events}
        onChange={setEvents}
      />
      {error && (
        <p role="alert" className="text-sm text-danger">
          {error}
        </p>
      )}
      <div className="flex justify-end gap-2">
        <Button variant="tertiary" onPress={onClose}>
          取消
        </Button>
        <Button
          variant="primary"
          isDisabled={url.trim() === '' || events.length === 0}
          isPending={saving.isPending}
          onPress={save}
        >
          保存
        </Button>
      </div>
    </div>
  );
}

const DELIVERY_COLUMNS: readonly DataColumn<WebhookDelivery>[] = [
  {
    key: 'eventType',
    label: '事件',
    render: (d) => <span className="font-mono text-xs">{d.eventType}</span>,
  },
  { key: 'attempts', label: '尝试', render: (d) => `第 ${String(d.attempts)} 次` },
  {
    key: 'statusCode',
    label: 'HTTP',
    render: (d) => (d.statusCode === undefined ? '—' : d.statusCode),
  },
  { key: 'status', label: '状态', render: (d) => <StatusChip status={deliveryStatus(d.status)} /> },
];

/** The delivery log of one endpoint; its answer is keyed by the endpoint, so a late answer for another never shows. */
export function DeliveryDrawer({
  webhook,
  notify,
  onClose,
}: {
  webhook: Webhook | null;
  notify: Notify;
  onClose: () => void;
}): ReactElement {
  return (
    <SideDrawer
      open={webhook !== null}
      title="投递记录"
      subtitle={webhook ? <span className="font-mono break-all">{webhook.url}</span> : undefined}
      onClose={onClose}
      footer={<span aria-hidden="true" />}
    >
      {webhook && (
        <DeliveryLog key={webhook.id} webhook={webhook} notify={notify} onClose={onClose} />
      )}
    </SideDrawer>
  );
}

function DeliveryLog({
  webhook,
  notify,
  onClose,
}: {
  webhook: Webhook;
  notify: Notify;
  onClose: () => void;
}): ReactElement {
  const client = useQueryClient();
  const log = useQuery(listWebhookDeliveriesQuery(webhook.id));
  const retrying = useMutation(retryWebhookDeliveryMutation(client));
  const [page, setPage] = useState(1);
  const rows = log.data ?? [];
  const pages = pageCount(rows.length, DELIVERY_PAGE_SIZE);
  const actions: readonly RowAction<WebhookDelivery>[] = [
    {
      key: 'retry',
      label: '重投',
      isDisabled: (d) => d.status !== 'failed',
      onAction: (d) => {
        notify.clear();
        retrying.mutate({ deliveryId: d.id, endpointId: webhook.id }, { onError: notify.fail });
      },
    },
  ];
  return (
    <div className="flex flex-col gap-3">
      <DataTable
        label="webhook 投递记录"
        columns={DELIVERY_COLUMNS}
        rows={pageRows(rows, page, DELIVERY_PAGE_SIZE)}
        rowKey={(d) => d.id}
        rowActions={actions}
        loading={log.isPending}
        error={log.isError ? errorMessage(log.error) : null}
        onRetry={() => void log.refetch()}
        emptyTitle="暂无投递记录"
        emptyHint="该 endpoint 尚未产生任何事件投递。"
        page={Math.min(page, pages)}
        pageCount={pages}
        onPageChange={setPage}
      />
      <div className="flex justify-end gap-2">
        <Button variant="secondary" isPending={log.isFetching} onPress={() => void log.refetch()}>
          刷新
        </Button>
        <Button variant="tertiary" onPress={onClose}>
          关闭
        </Button>
      </div>
    </div>
  );
}
