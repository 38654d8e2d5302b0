import { apiFetch, parseJson, readText } from '../client';
import { ApiError } from '../errors';
import { path, withQuery, type CallOptions, type JsonObject, type Query } from './request';

// The platform's market of skills, ready-made agents, connectors and task
// templates. Its failures read "<method> <path> → <status>".

async function market<T>(
  method: 'GET' | 'POST',
  target: string,
  query?: Query,
  options?: CallOptions,
  body: JsonObject = {},
): Promise<T> {
  const init: RequestInit = { method };
  if (method === 'POST') {
    init.body = JSON.stringify(body);
    init.headers = { 'content-type': 'application/json' };
  }
  if (options?.signal) init.signal = options.signal;
  const response = await apiFetch(withQuery(target, query), init);
  const text = await readText(response);
  if (!response.ok) {
    throw new ApiError(
      `${method} ${target} → ${String(response.status)}`,
      response.status,
      text,
      parseJson(text),
    );
  }
  // An empty answer to a POST is an empty object.
  if (text.trim() === '') return (method === 'POST' ? {} : null) as T;
  return parseJson(text) as T;
}

function listQuery(category: string, q: string): Query {
  return {
    category: category !== '全部' && category !== '' ? category : undefined,
    q: q.trim() !== '' ? q.trim() : undefined,
  };
}

export interface MarketSkill extends JsonObject {
  slug: string;
  title?: string;
  briefIntro?: string;
  coverUrl?: string;
  installCount?: number;
  granted?: boolean;
}

export function skillCategories(options?: CallOptions): Promise<string[]> {
  return market('GET', '/market/openclaw/store/skills/categories', undefined, options);
}

export function listSkills(
  category: string,
  q: string,
  options?: CallOptions,
): Promise<{ items?: MarketSkill[] }> {
  return market(
    'GET',
    '/market/openclaw/store/skills',
    { pageSize: 48, ...listQuery(category, q) },
    options,
  );
}

export function skillDetail(slug: string, options?: CallOptions): Promise<MarketSkill> {
  return market('GET', path`/market/openclaw/store/skills/${slug}`, undefined, options);
}

export function installSkill(slug: string): Promise<{ status?: string }> {
  return market('POST', path`/market/openclaw/store/skills/${slug}/install`);
}

export function uninstallSkill(slug: string): Promise<unknown> {
  return market('POST', path`/market/openclaw/store/skills/${slug}/uninstall`);
}

export function listMarketAgents(options?: CallOptions): Promise<JsonObject[]> {
  return market('GET', '/market/openclaw/agents', undefined, options);
}

export function installMarketAgent(listingId: string): Promise<{ agentId?: string }> {
  return market('POST', '/market/openclaw/agents/install', undefined, undefined, { listingId });
}

export function listConnectors(
  category: string,
  q: string,
  options?: CallOptions,
): Promise<{ items?: JsonObject[] }> {
  return market('GET', '/market/openclaw/store/connectors', listQuery(category, q), options);
}

export function connectorDetail(platformId: string, options?: CallOptions): Promise<JsonObject> {
  return market('GET', path`/market/openclaw/store/connectors/${platformId}`, undefined, options);
}

export function connectConnector(platformId: string): Promise<{ skillSlug?: string }> {
  return market('POST', path`/market/openclaw/store/connectors/${platformId}/connect`);
}

export function cronTemplates(options?: CallOptions): Promise<{ items?: JsonObject[] }> {
  return market('GET', '/market/openclaw/store/cron-templates', undefined, options);
}

export function installCronTemplate(id: string): Promise<unknown> {
  return market('POST', path`/market/openclaw/store/cron-templates/${id}/install`);
}
