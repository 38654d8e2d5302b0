import { Button } from '@heroui/react';
import { Check, Route } from 'lucide-react';
import { useQueries } from '@tanstack/react-query';
import { useState } from 'react';
import type { ReactElement } from 'react';
import { useNavigate } from 'react-router';
import { listCampaignsQuery } from '@/api/queries/campaigns';
import { listExperiencesQuery } from '@/api/queries/experiences';
import { listPlatformCredentialsQuery } from '@/api/queries/integrations';
import { getReportOverviewQuery } from '@/api/queries/reports';
import { SectionCard } from '@/components/SectionCard';
import { onboardingSteps } from './onboarding';

export function OnboardingStrip(): ReactElement | null {
  const navigate = useNavigate();
  const [expanded, setExpanded] = useState(false);
  const [overview, experiences, campaigns, credentials] = useQueries({
    queries: [
      getReportOverviewQuery(),
      listExperiencesQuery(),
      listCampaignsQuery(),
      listPlatformCredentialsQuery(),
    ],
  });
  const answers = [overview, experiences, campaigns, credentials];
  // Nothing answered yet, or nothing at all: better no strip than one that
  // says nothing is done.
  const settled = answers.every((q) => !q.isPending);
  const steps =
    settled && answers.some((q) => q.isSuccess)
      ? onboardingSteps({
          overview: overview.data ?? null,
          experiences: Array.isArray(experiences.data) ? experiences.data.length : 0,
          campaigns: Array.isArray(campaigns.data) ? campaigns.data.length : 0,
          credentials: Array.isArray(credentials.data) ? credentials.data : [],
        })
      : null;

  if (steps === null) return null;
  const done = steps.filter((s) => s.state === 'done').length;
  const all = done === steps.length;
  if (all && !expanded) {
    return (
      <div className="flex items-center justify-between gap-2 rounded-xl border border-success/40 bg-success/5 px-4 py-2 text-sm">
        <span>赋码主链路已打通 —— 第一方数据闭环运行中(6/6)</span>
        <Button
          size="sm"
          variant="secondary"
          onPress={() => {
            setExpanded(true);
          }}
        >
          查看步骤
        </Button>
      </div>
    );
  }
  const active = steps.find((s) => s.state === 'active');
  return (
    <SectionCard
      accent
      title="赋码工作流"
      icon={<Route size={18} />}
      actions={
        <span className="text-xs text-muted">{`已完成 ${String(done)} / ${String(steps.length)}`}</span>
      }
    >
      <div className="flex flex-col gap-3">
        <p className="text-sm text-muted">从发码到广告回灌,一条主线打通第一方数据闭环。</p>
        <ol className="flex flex-wrap gap-2" aria-label="赋码工作流步骤">
          {steps.map((s, i) => (
            <li key={s.key}>
              <Button
                size="sm"
                variant={s.state === 'active' ? 'primary' : 'secondary'}
                aria-current={s.state === 'active' ? 'step' : undefined}
                onPress={() => void navigate(s.to)}
              >
                {s.state === 'done' ? (
                  <Check size={14} aria-label="已完成" />
                ) : (
                  <span>{i + 1}</span>
                )}
                {s.label}
              </Button>
            </li>
          ))}
        </ol>
        {active && (
          <div className="flex flex-wrap items-center gap-2 text-sm">
            <span>下一步:{active.hint}</span>
            <Button size="sm" variant="primary" onPress={() => void navigate(active.to)}>
              去{active.label}
            </Button>
          </div>
        )}
        {all && (
          <div className="flex items-center gap-2 text-sm">
            <span>主链路已打通 —— 第一方数据闭环运行中。</span>
            <Button
              size="sm"
              variant="secondary"
              onPress={() => {
                setExpanded(false);
              }}
            >
              收起
            </Button>
          </div>
        )}
      </div>
    </SectionCard>
  );
}
