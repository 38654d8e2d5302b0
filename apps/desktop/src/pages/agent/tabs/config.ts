// The runtime configuration tab: which keys the form shows, and the check
// that keeps model credentials out of a local save.

export const GOVERNANCE_REFUSAL =
  'LLM 配置已被 orvane-core 治理(patch 0005),不接受本地 API key 写入。请在 /platform/openclaw/llm-providers 配置。';

const MAX_DEPTH = 6;

function governedKey(key: string): boolean {
  const k = key.toLowerCase();
  return (
    k === 'llm' ||
    k === 'llm.providers' ||
    k === 'openai' ||
    k === 'anthropic' ||
    k.includes('apikey') ||
    k.includes('api_key')
  );
}

export function hiddenFromForm(key: string): boolean {
  const k = key.toLowerCase();
  return k.includes('llm') || k.includes('openai') || k.includes('anthropic');
}

type Json = unknown;

function isObject(v: Json): v is Record<string, Json> {
  return typeof v === 'object' && v !== null && !Array.isArray(v);
}

function same(a: Json, b: Json): boolean {
  return JSON.stringify(a) === JSON.stringify(b);
}

/**
 * The governed keys the edit adds or changes, within six levels. Keys the
 * loaded configuration already holds unchanged do not count, so an existing
 * provider block does not block every other save.
 */
export function governedChanges(edited: Json, loaded: Json, depth = 1, at = ''): string[] {
  if (depth > MAX_DEPTH) return [];
  const found: string[] = [];
  const visit = (value: Json, before: Json, key: string, here: string) => {
    if (same(value, before)) return;
    if (governedKey(key)) found.push(here);
    found.push(...governedChanges(value, before, depth + 1, here));
  };
  if (Array.isArray(edited)) {
    const before = Array.isArray(loaded) ? loaded : [];
    edited.forEach((value, i) => {
      visit(value, before[i], '', `${at}[${i}]`);
    });
  } else if (isObject(edited)) {
    const before = isObject(loaded) ? loaded : {};
    for (const [key, value] of Object.entries(edited))
      visit(value, before[key], key, at === '' ? key : `${at}.${key}`);
  }
  return found;
}

export type SaveCheck = { ok: true; config: Json } | { ok: false; error: string };

/** What "保存" may send: the parsed JSON text, unless it changes a governed key. */
export function checkConfigSave(text: string, loaded: Json): SaveCheck {
  let config: Json;
  try {
    config = JSON.parse(text) as Json;
  } catch (e) {
    return { ok: false, error: `JSON 解析失败:${e instanceof Error ? e.message : String(e)}` };
  }
  if (governedChanges(config, loaded).length > 0) return { ok: false, error: GOVERNANCE_REFUSAL };
  return { ok: true, config };
}
