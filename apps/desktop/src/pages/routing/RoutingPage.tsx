import { useMutation, useQuery, useQueryClient } from '@tanstack/react-query';
import { useState } from 'react';
import type { ReactElement } from 'react';
import type { RuleSet, RuleSetInput } from '@/api/catalogue/routing';
import { errorMessage } from '@/api/errors';
import { listCampaignsQuery } from '@/api/queries/campaigns';
import { listExperiencesQuery } from '@/api/queries/experiences';
import {
  archiveRuleSetMutation,
  createRuleSetMutation,
  listRuleSetsQuery,
  publishRuleSetMutation,
  simulateRuleSetMutation,
  updateRuleSetMutation,
} from '@/api/queries/routing';
import { useScopeContext } from '@/auth/scopes';
import { useConfirm } from '@/components/confirm';
import { NoticeBar } from '@/components/NoticeBar';
import { useNotice } from '@/components/notice';
import { PageFrame } from '@/components/PageFrame';
import { BuilderCard } from './BuilderCard';
import type { BuilderForm, Editing } from './BuilderCard';
import { RuleSetsCard } from './RuleSetsCard';
import {
  isPurpose,
  newRule,
  newSample,
  outcomeSummary,
  purposeLabel,
  sampleContext,
  validateRuleSet,
  validationNotice,
} from './rules';
import type { Sample } from './rules';

const DESCRIPTION =
  '给放行的合法访客「正向选路」:按地域/语言/设备/来源分流到不同落地体验或站点版本(scan_routing),以及兑换策略(redemption)。规则点选即可,无需写代码。拦坏流量(可疑IP/Amazon FBA/地域黑名单)请去「准入门禁」页。';

function initialForm(): BuilderForm {
  return {
    name: '美国新客分流',
    purpose: 'scan_routing',
    rules: [newRule()],
    fallback: { kind: 'experience' },
  };
}

export function RoutingPage(): ReactElement {
  const client = useQueryClient();
  const scopes = useScopeContext();
  const confirm = useConfirm();
  const sets = useQuery(listRuleSetsQuery());
  const experiences = useQuery({ ...listExperiencesQuery(), staleTime: Infinity });
  const campaigns = useQuery({ ...listCampaignsQuery(), staleTime: Infinity });
  const notice = useNotice(sets.error);

  const [form, setForm] = useState<BuilderForm>(initialForm);
  const [editing, setEditing] = useState<Editing | null>(null);
  const [selectedId, setSelectedId] = useState<string | null>(null);
  const [samples, setSamples] = useState<Sample[]>(() => [newSample(0)]);

  const creating = useMutation(createRuleSetMutation(client));
  const updating = useMutation(updateRuleSetMutation(client));
  const publishing = useMutation(publishRuleSetMutation(client));
  const archiving = useMutation(archiveRuleSetMutation(client));
  const simulating = useMutation(simulateRuleSetMutation());

  const list = sets.data ?? [];
  const selected = list.find((s) => s.id === selectedId) ?? null;
  const canWrite = scopes.hasAny(
    'quilora:routing:create',
    'quilora:routing:configure',
    'quilora:routing:manage',
  );
  const canManage = scopes.has('quilora:routing:manage');

  const experienceOptions = (experiences.data ?? []).map((e) => ({
    value: e.id,
    label: e.name || e.id,
  }));
  const campaignOptions = (campaigns.data ?? []).map((c) => ({
    value: c.id,
    label: c.name || c.id,
  }));

  const choose = (id: string | null): void => {
    setSelectedId(id);
    simulating.reset();
  };

  const save = (): void => {
    const name = form.name.trim();
    const input: RuleSetInput = {
      name,
      purpose: form.purpose,
      rules: form.rules,
      default: form.fallback,
    };
    const errors = validateRuleSet(input);
    if (errors.length > 0) {
      notice.fail(validationNotice(errors));
      return;
    }
    const done = (answer: RuleSet): void => {
      choose(answer.id);
      if (editing) {
        setEditing({ id: answer.id, name: answer.name, status: answer.status });
        notice.succeed(
          editing.status === 'published'
            ? `已更新规则集「${name}」;改动需重新发布后才在生产解析面生效。`
            : `已更新规则集「${name}」。`,
        );
      } else {
        notice.succeed(`已保存草稿「${name}」。`);
      }
    };
    if (editing) {
      updating.mutate(
        { rulesetId: editing.id, ruleSet: input },
        { onSuccess: done, onError: notice.fail },
      );
    } else {
      creating.mutate(input, { onSuccess: done, onError: notice.fail });
    }
  };

  const edit = (set: RuleSet): void => {
    setForm({
      name: set.name,
      purpose: isPurpose(set.purpose) ? set.purpose : 'scan_routing',
      rules: set.rules.length > 0 ? set.rules : [newRule()],
      fallback: set.defaultOutcome,
    });
    setEditing({ id: set.id, name: set.name, status: set.status });
  };

  const publish = async (set: RuleSet): Promise<void> => {
    const answer = await confirm({
      title: '发布到生产解析面?',
      tone: 'warning',
      confirmText: '确认发布上线',
      body: (
        <div className="flex flex-col gap-2 text-sm">
          <p>
            将把规则集「<strong>{set.name}</strong>」推送到<strong>生产扫码解析面</strong>
            ,立即对所有线上扫码生效。
          </p>
          <p>
            {`用途:${purposeLabel(set.purpose)} · 规则数:${String(set.rules.length)} 条 · 兜底:${outcomeSummary(set.defaultOutcome)} · 当前 v${String(set.version)}`}
          </p>
          <p className="text-warning-soft-foreground">发布前建议先用下方样本模拟核对分流结果。</p>
        </div>
      ),
    });
    if (!answer) return;
    publishing.mutate(set.id, {
      onSuccess: (after) => {
        choose(after.id);
        if (editing?.id === after.id) setEditing({ ...editing, status: after.status });
        notice.succeed(`规则集「${set.name}」已发布上线。`);
      },
      onError: notice.fail,
    });
  };

  const archive = async (set: RuleSet): Promise<void> => {
    const answer = await confirm({
      title: '归档该规则集?',
      tone: 'danger',
      confirmText: '确认归档下线',
      body: (
        <div className="flex flex-col gap-2 text-sm">
          <p>
            将归档规则集「<strong>{set.name}</strong>」并<strong>下线其 KV 投影</strong>
            ,扫码流量<strong>不再按它分流</strong>。
          </p>
          <p>{`用途:${purposeLabel(set.purpose)} · 当前 v${String(set.version)}`}</p>
          <p className="text-danger">如需恢复分流,需重新创建并发布新规则集。</p>
        </div>
      ),
    });
    if (!answer) return;
    archiving.mutate(set.id, {
      onSuccess: () => {
        if (editing?.id === set.id) setEditing(null);
        choose(null);
        notice.succeed(`规则集「${set.name}」已归档下线。`);
      },
      onError: notice.fail,
    });
  };

  const simulate = (): void => {
    if (!selected) return;
    simulating.mutate({ rulesetId: selected.id, contexts: samples.map(sampleContext) });
  };

  return (
    <PageFrame title="分流与决策" description={DESCRIPTION}>
      <NoticeBar notice={notice} />
      <div className="grid items-start gap-4 xl:grid-cols-2">
        <BuilderCard
          form={form}
          onChange={setForm}
          editing={editing}
          onLeaveEdit={() => {
            setEditing(null);
          }}
          onSave={save}
          saving={creating.isPending || updating.isPending}
          experiences={experienceOptions}
          campaigns={campaignOptions}
        />
        <RuleSetsCard
          sets={list}
          loading={sets.isPending}
          selected={selected}
          onSelect={choose}
          onEdit={edit}
          onPublish={(s) => void publish(s)}
          onArchive={(s) => void archive(s)}
          canWrite={canWrite}
          canManage={canManage}
          busy={publishing.isPending || archiving.isPending}
          samples={samples}
          onSamples={setSamples}
          onSimulate={simulate}
          simulation={{
            results: simulating.data ?? [],
            running: simulating.isPending,
            error: simulating.isError ? errorMessage(simulating.error) : null,
            onRetry: simulate,
          }}
        />
      </div>
    </PageFrame>
  );
}
