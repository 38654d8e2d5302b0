// The main chain a new brand walks through, from issuing to conversion upload.
import type { ReportOverview } from '@/api/catalogue/reports';

export type StepState = 'done' | 'active' | 'todo';

export interface OnboardingStep {
  key: string;
  label: string;
  to: string;
  hint: string;
  state: StepState;
}

export interface OnboardingInput {
  overview: ReportOverview | null;
  experiences: number;
  campaigns: number;
  credentials: readonly { platform: string; configured: boolean }[];
}

const AD_PLATFORMS = new Set(['meta', 'tiktok', 'google']);

export function onboardingSteps(input: OnboardingInput): OnboardingStep[] {
  const codes = input.overview?.codes;
  const byStatus = codes?.byStatus ?? {};
  const bound = (byStatus.assigned ?? 0) + (byStatus.active ?? 0);
  const profiles = typeof input.overview?.profiles === 'number' ? input.overview.profiles : 0;
  const steps: Omit<OnboardingStep, 'state'>[] = [
    { key: 'issue', label: '发码', to: '/issue', hint: '生成一批不透明二维码,印上解析中转域。' },
    {
      key: 'binding',
      label: '绑定',
      to: '/binding',
      hint: '把码绑到商品/SKU/落地页;状态机 printed→assigned→active。',
    },
    {
      key: 'experience',
      label: '体验',
      to: '/experiences',
      hint: '搭建扫码后的落地体验(发券/会员/表单)。',
    },
    {
      key: 'campaign',
      label: '活动',
      to: '/campaigns',
      hint: '从玩法库建营销活动,驱动采集与复购。',
    },
    {
      key: 'profile',
      label: '画像',
      to: '/profiles',
      hint: '扫码/小票/保修归并成统一第一方画像。',
    },
    {
      key: 'signal',
      label: '回灌',
      to: '/credentials',
      hint: '配置广告平台凭证,把转化回灌投放侧。',
    },
  ];
  const done: Record<string, boolean> = {
    issue: (codes?.total ?? 0) > 0,
    binding: bound > 0,
    experience: input.experiences > 0,
    campaign: input.campaigns > 0,
    profile: profiles > 0,
    signal: input.credentials.some((c) => c.configured && AD_PLATFORMS.has(c.platform)),
  };
  let activeGiven = false;
  return steps.map((s) => {
    if (done[s.key] === true) return { ...s, state: 'done' };
    const state: StepState = activeGiven ? 'todo' : 'active';
    activeGiven = true;
    return { ...s, state };
  });
}
