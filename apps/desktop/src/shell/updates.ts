import { requestReleaseTrain } from '@/api/releaseTrain';

// The update check against the platform's release train.

export type UpdateTier = 'uptodate' | 'forced' | 'recommended' | 'optional';

export interface TrainComponent {
  component: string;
  componentType: string;
  version: string;
  minVersion?: string;
  enforcement: string;
}

export interface ReleaseTrain {
  train: string;
  components: TrainComponent[];
}

export interface UpdateNotice {
  tier: Exclude<UpdateTier, 'uptodate'>;
  version: string;
}

/** Three numbers: leading non-digits dropped, cut at "+" or "-", missing parts 0. */
export function parseVersion(text: string): [number, number, number] {
  const core = text.replace(/^\D+/, '').split(/[+-]/)[0] ?? '';
  const parts = core.split('.');
  const num = (i: number): number => {
    const p = parts[i];
    if (p === undefined || !/^\d+$/.test(p)) return 0;
    return Number(p);
  };
  return [num(0), num(1), num(2)];
}

export function compareVersions(a: string, b: string): number {
  const pa = parseVersion(a);
  const pb = parseVersion(b);
  for (let i = 0; i < 3; i += 1) {
    const d = (pa[i] ?? 0) - (pb[i] ?? 0);
    if (d !== 0) return d < 0 ? -1 : 1;
  }
  return 0;
}

export function pickComponent(train: ReleaseTrain, productId: string): TrainComponent | undefined {
  return train.components.find((c) => c.component === productId && c.componentType !== 'service');
}

export function updateTier(
  component: TrainComponent,
  installed: string | null | undefined,
): UpdateTier {
  if (!installed) return component.enforcement === 'forced' ? 'forced' : 'optional';
  if (compareVersions(installed, component.version) >= 0) return 'uptodate';
  if (
    component.enforcement === 'forced' ||
    (component.minVersion !== undefined && compareVersions(installed, component.minVersion) < 0)
  ) {
    return 'forced';
  }
  return component.enforcement === 'recommended' ? 'recommended' : 'optional';
}

export function noticeFor(
  train: ReleaseTrain,
  productId: string,
  installed: string | null | undefined,
): UpdateNotice | null {
  const component = pickComponent(train, productId);
  if (!component) return null;
  const tier = updateTier(component, installed);
  return tier === 'uptodate' ? null : { tier, version: component.version };
}

function isComponent(value: unknown): value is TrainComponent {
  if (typeof value !== 'object' || value === null) return false;
  const v = value as Record<string, unknown>;
  return (
    typeof v['component'] === 'string' &&
    typeof v['componentType'] === 'string' &&
    typeof v['version'] === 'string' &&
    (v['minVersion'] === undefined ||
      v['minVersion'] === null ||
      typeof v['minVersion'] === 'string')
  );
}

/** The current train of `channel`; components of an unknown shape are left out. */
export async function fetchReleaseTrain(
  origin: string,
  accessToken: string,
  channel = 'stable',
): Promise<ReleaseTrain> {
  const body = ((await requestReleaseTrain(origin, accessToken, channel)) ?? {}) as {
    train?: unknown;
    components?: unknown;
  };
  const components = Array.isArray(body.components) ? body.components.filter(isComponent) : [];
  return {
    train: typeof body.train === 'string' ? body.train : '',
    components: components.map((c) => {
      const { minVersion, ...rest } = c;
      return {
        ...rest,
        enforcement: typeof c.enforcement === 'string' ? c.enforcement : '',
        ...(typeof minVersion === 'string' ? { minVersion } : {}),
      };
    }),
  };
}

export function upgradeLink(productId: string): string {
  return `orvane-launcher://product/${encodeURIComponent(productId)}?action=upgrade`;
}
