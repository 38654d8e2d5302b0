import { decodeJwtPayload } from '@/session/jwt';

// What the signed-in user works with on the gateway: agents, models, skills,
// and the scopes and roles of the gateway token. The stock gateway leaves
// out some fields (agents without names, models without display names or
// default roles); those read with fallbacks.

export interface Agent {
  id: string;
  name: string;
  description: string;
}

export interface Model {
  id: string;
  displayName: string;
  provider: string;
  enabled: boolean;
  defaultForRoles: string[];
}

export interface Skill {
  id: string;
  name: string;
  enabled: boolean;
}

export interface UserConfig {
  agents: Agent[];
  defaultAgentId: string | null;
  models: Model[];
  skills: Skill[];
  souls: never[];
  scopes: string[];
  roles: string[];
  loaded: boolean;
}

export const EMPTY_USER_CONFIG: UserConfig = {
  agents: [],
  defaultAgentId: null,
  models: [],
  skills: [],
  souls: [],
  scopes: [],
  roles: [],
  loaded: false,
};

type Entry = Record<string, unknown>;

function entries(value: unknown): Entry[] {
  return Array.isArray(value)
    ? value.filter((v): v is Entry => typeof v === 'object' && v !== null && !Array.isArray(v))
    : [];
}

function text(value: unknown): string | undefined {
  return typeof value === 'string' && value.trim() !== '' ? value : undefined;
}

function strings(value: unknown): string[] {
  return Array.isArray(value) ? value.filter((v): v is string => typeof v === 'string') : [];
}

function field(payload: unknown, key: string): unknown {
  return typeof payload === 'object' && payload !== null ? (payload as Entry)[key] : undefined;
}

export function readAgents(payload: unknown): { agents: Agent[]; defaultId: string | null } {
  const agents = entries(field(payload, 'agents')).flatMap((a) => {
    const id = text(a['id']);
    if (!id) return [];
    const identity = a['identity'];
    const name = text(a['name']) ?? text(field(identity, 'name')) ?? id;
    return [{ id, name, description: text(a['description']) ?? '' }];
  });
  return { agents, defaultId: text(field(payload, 'defaultId')) ?? null };
}

export function readModels(payload: unknown): Model[] {
  return entries(field(payload, 'models')).flatMap((m) => {
    const id = text(m['id']);
    if (!id) return [];
    const enabled = m['enabled'] ?? m['available'];
    return [
      {
        id,
        displayName: text(m['displayName']) ?? text(m['name']) ?? id,
        provider: text(m['provider']) ?? '',
        enabled: typeof enabled === 'boolean' ? enabled : true,
        defaultForRoles: strings(m['defaultForRoles']),
      },
    ];
  });
}

export function readSkills(payload: unknown): Skill[] {
  return entries(field(payload, 'skills')).flatMap((s) => {
    if (s['userInvocable'] !== true || s['blockedByAgentFilter'] === true) return [];
    if (s['blockedByAllowlist'] === true) return [];
    const id = text(s['skillKey']);
    if (!id) return [];
    return [
      {
        id,
        name: text(s['name']) ?? id,
        enabled: s['disabled'] !== true && s['eligible'] === true,
      },
    ];
  });
}

/** Scopes and roles from the gateway token; a token that is no JWT gives none. */
export function tokenClaims(token: string): { scopes: string[]; roles: string[] } {
  if (token.split('.').length !== 3) return { scopes: [], roles: [] };
  const payload = decodeJwtPayload(token);
  if (!payload) return { scopes: [], roles: [] };
  const listed = payload['scopes'];
  const spaced = payload['scope'];
  const scopes = Array.isArray(listed)
    ? strings(listed)
    : typeof spaced === 'string'
      ? spaced.split(' ').filter((s) => s !== '')
      : [];
  return { scopes, roles: strings(payload['roles']) };
}

/** The user's default model: the first one meant for one of their roles, else the first. */
export function defaultModel(models: readonly Model[], roles: readonly string[]): Model | null {
  const first = models[0];
  if (!first) return null;
  if (roles.length === 0) return first;
  return models.find((m) => m.defaultForRoles.some((r) => roles.includes(r))) ?? first;
}

export interface Caller {
  call<T = unknown>(method: string, params?: Record<string, unknown>): Promise<T>;
}

/** Loads the three lists together; one that fails reads as empty. */
export async function loadUserConfig(client: Caller, token: string): Promise<UserConfig> {
  const [agents, models, skills] = await Promise.all([
    client.call('agents.list').catch(() => null),
    client.call('models.list').catch(() => null),
    client.call('skills.status').catch(() => null),
  ]);
  const read = readAgents(agents);
  return {
    agents: read.agents,
    defaultAgentId: read.defaultId,
    models: readModels(models),
    skills: readSkills(skills),
    souls: [],
    ...tokenClaims(token),
    loaded: true,
  };
}
