import { Button, Chip } from '@heroui/react';
import { useMutation, useQuery, useQueryClient } from '@tanstack/react-query';
import { ArrowLeft, CircleCheck, FileText, GitBranch, ShieldAlert } from 'lucide-react';
import type { ReactElement } from 'react';
import { useNavigate, useParams } from 'react-router';
import type { CodeRecord, ScanRecord } from '@/api/catalogue/codes';
import type { TraceNode } from '@/api/catalogue/trace';
import { errorMessage } from '@/api/errors';
import { getCodeQuery, listCodeScansQuery, voidCodeMutation } from '@/api/queries/codes';
import { getCodeTraceQuery } from '@/api/queries/trace';
import { useConfirm } from '@/components/confirm';
import { DataTable } from '@/components/DataTable';
import type { DataColumn } from '@/components/DataTable';
import { formatDateTime } from '@/components/format';
import { NoticeBar } from '@/components/NoticeBar';
import { useNotice } from '@/components/notice';
import { PageFrame } from '@/components/PageFrame';
import { SectionCard } from '@/components/SectionCard';
import { Tabs } from '@/components/Tabs';
import { CovertSection } from './CovertSection';
import {
  STATUS_VIEW,
  knownStatus,
  timeline,
  traceStageText,
  track,
  deviceText,
  geoText,
} from './describe';
import { TraceEntry } from './TraceEntry';

const SCAN_COLUMNS: readonly DataColumn<ScanRecord>[] = [
  { key: 'ts', label: '时间', render: (s) => formatDateTime(s.ts) },
  { key: 'channel', label: '渠道', render: (s) => s.channel || '—' },
  { key: 'geo', label: '地理', render: (s) => geoText(s.geo) },
  { key: 'device', label: '设备', render: (s) => deviceText(s.device) },
];

const TRACE_COLUMNS: readonly DataColumn<TraceNode>[] = [
  { key: 'stage', label: '阶段', render: traceStageText },
  { key: 'ts', label: '时间', render: (n) => formatDateTime(n.ts) },
];

export function CodeDetailPage(): ReactElement {
  const token = useParams().token ?? '';
  const navigate = useNavigate();
  // Keyed by the token: answers for a token no longer shown never reach the view.
  const code = useQuery(getCodeQuery(token));
  const trace = useQuery(getCodeTraceQuery(token));
  const scans = useQuery(listCodeScansQuery(token));

  const back = (
    <Button variant="tertiary" size="sm" onPress={() => void navigate('/issue')}>
      <ArrowLeft size={14} aria-hidden="true" />
      返回发码
    </Button>
  );
  if (code.isError) {
    return (
      <div className="flex flex-col items-start gap-3">
        {back}
        <p role="alert" className="text-danger break-words">
          {errorMessage(code.error)}
        </p>
      </div>
    );
  }
  if (!code.data) return <p className="text-sm text-muted">加载码详情…</p>;
  return (
    <CodeView
      key={token}
      back={back}
      code={code.data}
      scans={scans.data ?? []}
      trace={trace.data ?? []}
    />
  );
}

interface CodeViewProps {
  back: ReactElement;
  code: CodeRecord;
  scans: ScanRecord[];
  trace: TraceNode[];
}

function CodeView({ back, code, scans, trace }: CodeViewProps): ReactElement {
  const confirm = useConfirm();
  const notice = useNotice();
  const voiding = useMutation(voidCodeMutation(useQueryClient()));
  const status = knownStatus(code.status);
  const view = STATUS_VIEW[status];

  const askVoid = async (): Promise<void> => {
    const answer = await confirm({
      title: '作废此码?',
      body: (
        <p className="text-sm">
          作废<strong>不可逆</strong>:码将永久失效(终态 void),后续扫码走兜底/可疑页,操作记入审计。
          {status === 'active' && ' 该码已激活,作废后只能新发码替换。'}
        </p>
      ),
      tone: 'danger',
      reasonRequired: true,
      reasonLabel: '作废原因',
      cancelText: '取消',
      confirmText: '确认作废',
    });
    if (answer === false) return;
    voiding.mutate(
      { token: code.token, ...(answer.reason === undefined ? {} : { reason: answer.reason }) },
      {
        onSuccess: () => {
          notice.succeed('已作废');
        },
        onError: notice.fail,
      },
    );
  };

  return (
    <div className="flex flex-col gap-4">
      <div>{back}</div>
      <PageFrame
        title="码详情"
        titleExtra={
          <Chip size="sm" color={view.tone}>
            {view.badge}
          </Chip>
        }
        description={`token ${code.token}`}
        actions={
          status === 'void' ? (
            <Chip color="danger">已作废</Chip>
          ) : (
            <Button variant="danger" isPending={voiding.isPending} onPress={() => void askVoid()}>
              作废
            </Button>
          )
        }
      >
        <NoticeBar notice={notice} />
        <SectionCard title="绑定状态机" icon={<GitBranch size={18} />}>
          <StateMachine code={code} />
        </SectionCard>
        <SectionCard title="码档案" icon={<FileText size={18} />}>
          <Tabs
            label="码详情分区"
            items={[
              { key: 'binding', label: '绑定', content: <BindingTab code={code} /> },
              {
                key: 'antiforgery',
                label: '防伪',
                content: (
                  <div className="flex flex-col gap-4">
                    <div className="flex flex-col gap-1">
                      <h3 className="font-semibold">验真状态</h3>
                      <p className="text-sm">
                        <span className="text-muted">消费者验真页 </span>
                        {view.consumer}
                      </p>
                    </div>
                    <CovertSection token={code.token} notify={notice} />
                    <div className="flex flex-col gap-2">
                      <h3 className="font-semibold">验真历史 · 扫码地理</h3>
                      <DataTable
                        label="扫码历史"
                        columns={SCAN_COLUMNS}
                        rows={scans}
                        rowKey={(s) => s.id}
                        compact
                        emptyTitle="暂无扫码记录"
                        emptyHint="该码被消费者扫描后,时间 / 渠道 / 地理 / 设备明细将在此呈现。"
                      />
                    </div>
                  </div>
                ),
              },
              {
                key: 'trace',
                label: '溯源',
                content: (
                  <div className="flex flex-col gap-3">
                    <DataTable
                      label="溯源链节点"
                      columns={TRACE_COLUMNS}
                      rows={trace}
                      rowKey={(n) => n.id}
                      compact
                      emptyTitle="暂无溯源节点"
                      emptyHint="录入原料 / 生产 / 质检 / 物流 / 零售节点,构建件级溯源链。"
                    />
                    <TraceEntry token={code.token} notify={notice} />
                  </div>
                ),
              },
            ]}
          />
        </SectionCard>
      </PageFrame>
    </div>
  );
}

function StateMachine({ code }: { code: CodeRecord }): ReactElement {
  const status = knownStatus(code.status);
  return (
    <div className="flex flex-col gap-3">
      <p className="font-mono text-xs text-muted">
        printed → assigned → active → void · active 冻结改绑(铁律#2)
      </p>
      <ol className="flex flex-wrap items-center gap-2" aria-label="状态进度">
        {track(code.status).map((step) => (
          <li
            key={step.status}
            aria-current={step.current ? 'step' : undefined}
            className={`flex items-center gap-1 rounded-full border px-3 py-1 text-xs ${
              step.current
                ? 'border-accent bg-accent text-accent-foreground'
                : step.done
                  ? 'border-success text-success'
                  : 'border-border text-muted'
            }`}
          >
            {step.done && <CircleCheck size={12} aria-label="已完成" />}
            {step.status}
          </li>
        ))}
      </ol>
      <ul className="flex flex-col gap-1 text-sm" aria-label="时间线">
        {timeline(code).map((e) => (
          <li key={e.label} className="flex gap-2">
            <span>{e.label}</span>
            {e.at !== undefined && <span className="text-muted">{formatDateTime(e.at)}</span>}
          </li>
        ))}
      </ul>
      {status === 'active' && (
        <div className="flex gap-2 rounded-lg bg-warning/10 p-3 text-sm" role="note">
          <ShieldAlert size={16} aria-hidden="true" className="mt-0.5 shrink-0 text-warning" />
          <div>
            <p className="font-semibold">已激活 · 改绑被冻结</p>
            <p>码已首扫激活,任何改绑请求将被拒绝并记入审计。如确需变更,只能作废后重发。</p>
          </div>
        </div>
      )}
    </div>
  );
}

function BindingTab({ code }: { code: CodeRecord }): ReactElement {
  const rows: [string, string][] = [
    ['批次', code.batchId || '—'],
    ['号段前缀', code.segmentPrefix || '—'],
    ['发码时间', formatDateTime(code.createdAt)],
    ['绑定时间', formatDateTime(code.boundAt)],
    ['激活时间', formatDateTime(code.activatedAt)],
  ];
  return (
    <div className="flex flex-col gap-3">
      {code.resolutionType ? (
        <div className="flex flex-col gap-1 text-sm">
          <span className="flex items-center gap-2">
            <Chip size="sm" color="accent">
              {code.resolutionType}
            </Chip>
            <span className="text-xs text-muted">多态延迟绑定</span>
          </span>
          {code.targetRef && (
            <p>
              <span className="text-muted">目标 ref </span>
              <code>{code.targetRef}</code>
            </p>
          )}
          {code.targetUrl && <p className="break-all">{code.targetUrl}</p>}
        </div>
      ) : (
        <p className="text-sm text-muted">尚未绑定 —— 悬空码,扫码将走兜底页或「扫码即绑」。</p>
      )}
      <h3 className="font-semibold">元信息</h3>
      <dl className="grid grid-cols-[auto_1fr] gap-x-4 gap-y-1 text-sm">
        {rows.map(([k, v]) => (
          <div key={k} className="contents">
            <dt className="text-muted">{k}</dt>
            <dd>{v}</dd>
          </div>
        ))}
      </dl>
    </div>
  );
}
