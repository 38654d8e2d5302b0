import { Button, Chip } from '@heroui/react';
import { useMutation, useQuery, useQueryClient } from '@tanstack/react-query';
import { Check, RefreshCw, X } from 'lucide-react';
import { useState } from 'react';
import type { ReactElement } from 'react';
import type { AgentApproval, AgentTool } from '@/api/catalogue/agent';
import { errorMessage } from '@/api/errors';
import {
  approveAgentWriteMutation,
  listAgentApprovalsQuery,
  listAgentToolsQuery,
  rejectAgentWriteMutation,
} from '@/api/queries/agent';
import { useScopeContext } from '@/auth/scopes';
import { useConfirm } from '@/components/confirm';
import { DataTable, type DataColumn } from '@/components/DataTable';
import { formatDateTime } from '@/components/format';
import { NoticeBar } from '@/components/NoticeBar';
import { useNotice } from '@/components/notice';
import { SectionCard } from '@/components/SectionCard';
import { StatusChip } from '@/components/StatusChip';
import { argLabel, resultStatus, sentence, toolLabel, valueText } from './labels';

export const APPROVE_SCOPE = 'quilora:agent:approve';

const STATUSES = [
  { key: 'pending', label: '待审批' },
  { key: 'approved', label: '已通过' },
  { key: 'rejected', label: '已驳回' },
] as const;

type Status = (typeof STATUSES)[number]['key'];

function argsOf(a: AgentApproval): Record<string, unknown> {
  return typeof a.args === 'object' && !Array.isArray(a.args) ? a.args : {};
}

function Operation({ approval }: { approval: AgentApproval }): ReactElement {
  const args = Object.entries(argsOf(approval));
  return (
    <div className="flex flex-col gap-1.5">
      <div className="flex flex-wrap items-center gap-2">
        <Chip size="sm" color="accent" variant="soft">
          {toolLabel(approval.tool)}
        </Chip>
        <code className="text-xs text-muted">{approval.tool}</code>
      </div>
      <p className="text-sm font-medium">{sentence(approval.tool, argsOf(approval))}</p>
      {args.length === 0 ? (
        <p className="text-xs text-muted">无参数</p>
      ) : (
        <dl className="grid grid-cols-[auto_1fr] gap-x-3 gap-y-0.5 text-xs">
          {args.map(([key, value]) => (
            <div key={key} className="contents">
              <dt className="text-muted">{argLabel(key)}</dt>
              <dd className="break-all">{valueText(value)}</dd>
            </div>
          ))}
        </dl>
      )}
      {approval.error && <p className="text-xs text-danger">错误:{approval.error}</p>}
    </div>
  );
}

function ToolsCard({ tools }: { tools: readonly AgentTool[] }): ReactElement {
  return (
    <SectionCard title={`已注册工具(${tools.length})`}>
      <ul aria-label="AI 助手已注册工具目录" className="flex flex-col divide-y divide-separator">
        {tools.length === 0 && <li className="py-2 text-sm text-muted">暂无工具</li>}
        {tools.map((t) => {
          const description = t.description?.trim() ?? '';
          return (
            <li key={t.name} className="flex flex-wrap items-center gap-2 py-2 text-sm">
              <code className="font-medium">{t.name}</code>
              <span
                className="min-w-0 flex-1 truncate text-muted"
                title={description.length > 28 ? description : undefined}
              >
                {description || '—'}
              </span>
              <code className="text-xs text-muted">{t.scope || '—'}</code>
              {t.write ? (
                <Chip size="sm" color="warning" variant="soft">
                  写(需审批)
                </Chip>
              ) : (
                <Chip size="sm" color="success" variant="soft">
                  只读
                </Chip>
              )}
            </li>
          );
        })}
      </ul>
    </SectionCard>
  );
}

/** The platform's queue of write operations the assistant asked for. */
export function ApprovalQueueTab(): ReactElement {
  const [status, setStatus] = useState<Status>('pending');
  const tools = useQuery(listAgentToolsQuery());
  const list = useQuery(listAgentApprovalsQuery(status));
  const notice = useNotice(tools.error);
  const confirm = useConfirm();
  const client = useQueryClient();
  const approving = useMutation(approveAgentWriteMutation(client));
  const rejecting = useMutation(rejectAgentWriteMutation(client));
  // Deciding is for those who may confirm the assistant's writes; the server checks it too.
  const canDecide = useScopeContext().has(APPROVE_SCOPE);
  const deciding = approving.isPending || rejecting.isPending;
  const rows = Array.isArray(list.data) ? list.data : [];

  const approve = async (a: AgentApproval): Promise<void> => {
    const what = sentence(a.tool, argsOf(a));
    const answer = await confirm({
      title: '批准并执行此写操作?',
      body: (
        <div className="flex flex-col gap-2">
          <p className="font-medium">{what}</p>
          <p className="text-sm text-muted">批准后将立即执行并全程审计(ADR-016),不可撤销。</p>
        </div>
      ),
      confirmText: '批准执行',
    });
    if (answer === false) return;
    approving.mutate(a.id, {
      onSuccess: () => {
        notice.succeed(`已批准并执行:${what}`);
      },
      onError: notice.fail,
    });
  };

  const reject = async (a: AgentApproval): Promise<void> => {
    const answer = await confirm({
      title: '驳回此写操作?',
      body: sentence(a.tool, argsOf(a)),
      tone: 'danger',
      confirmText: '确认驳回',
      reasonRequired: true,
      reasonLabel: '驳回原因',
    });
    if (answer === false) return;
    rejecting.mutate(
      { approvalId: a.id, reason: answer.reason },
      {
        onSuccess: () => {
          notice.succeed('已驳回该写操作');
        },
        onError: notice.fail,
      },
    );
  };

  const operation: DataColumn<AgentApproval> = {
    key: 'operation',
    label: '操作',
    render: (a) => <Operation approval={a} />,
  };
  const columns: DataColumn<AgentApproval>[] =
    status === 'pending'
      ? [
          operation,
          { key: 'requestedBy', label: '请求者', render: (a) => a.requestedBy || 'AI 助手' },
          { key: 'createdAt', label: '请求时间', render: (a) => formatDateTime(a.createdAt) },
          {
            key: 'decide',
            label: canDecide ? '处理' : '处理(需审批权限)',
            render: (a) =>
              canDecide ? (
                <div className="flex flex-wrap gap-2">
                  <Button
                    size="sm"
                    variant="primary"
                    isDisabled={deciding}
                    onPress={() => void approve(a)}
                  >
                    <Check size={14} aria-hidden="true" />
                    批准并执行
                  </Button>
                  <Button
                    size="sm"
                    variant="danger-soft"
                    isDisabled={deciding}
                    onPress={() => void reject(a)}
                  >
                    <X size={14} aria-hidden="true" />
                    驳回
                  </Button>
                </div>
              ) : (
                <span className="text-xs text-muted">仅可查看</span>
              ),
          },
        ]
      : [
          operation,
          {
            key: 'status',
            label: '结果',
            render: (a) => <StatusChip status={resultStatus(a.status ?? '')} />,
          },
          { key: 'approvedBy', label: '处理人', render: (a) => a.approvedBy || '—' },
          { key: 'decidedAt', label: '处理时间', render: (a) => formatDateTime(a.decidedAt) },
        ];

  return (
    <div className="flex flex-col gap-4">
      <NoticeBar notice={notice} />
      <SectionCard
        title={`写操作审批队列(${rows.length})`}
        actions={
          <Button
            size="sm"
            variant="secondary"
            onPress={() => void list.refetch()}
            isDisabled={list.isFetching}
          >
            <RefreshCw size={14} aria-hidden="true" />
            刷新
          </Button>
        }
      >
        <p className="mb-3 text-sm text-muted">
          AI 助手的写操作(发码 /
          绑定等)需人工确认后执行(ADR-016),全程审计。审批前请核对下方「将做什么」。
        </p>
        {!canDecide && (
          <p className="mb-3 text-sm text-warning">
            当前账号没有「确认 AI 写操作」权限(quilora:agent:approve),审批队列仅可查看。
          </p>
        )}
        <DataTable
          label="AI 写操作审批队列"
          columns={columns}
          rows={rows}
          rowKey={(a) => a.id}
          loading={list.isPending}
          error={list.isError ? errorMessage(list.error) : null}
          onRetry={() => void list.refetch()}
          emptyTitle={status === 'pending' ? '暂无待审批操作' : '暂无记录'}
          emptyHint={
            status === 'pending' ? 'AI 助手发起写操作后会出现在这里等待人工确认。' : undefined
          }
          topContent={
            <div className="flex flex-wrap gap-2" role="group" aria-label="审批状态">
              {STATUSES.map((s) => (
                <Button
                  key={s.key}
                  size="sm"
                  variant={status === s.key ? 'primary' : 'tertiary'}
                  aria-pressed={status === s.key}
                  onPress={() => {
                    setStatus(s.key);
                  }}
                >
                  {s.label}
                </Button>
              ))}
            </div>
          }
        />
      </SectionCard>
      <ToolsCard tools={Array.isArray(tools.data) ? tools.data : []} />
    </div>
  );
}
