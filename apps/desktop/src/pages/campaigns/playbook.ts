import type { JsonObject } from '@/api/catalogue/request';
import type { Playbook, PlaybookParam } from '@/api/catalogue/campaigns';

/** The parameter's label, marked when it is required. */
export function paramLabel(param: PlaybookParam): string {
  return param.required === true ? `${param.label} *` : param.label;
}

function splitList(text: string): string[] {
  return text
    .split(',')
    .map((s) => s.trim())
    .filter((s) => s !== '');
}

/**
 * The campaign page's playbook tab: every field is text; an exactly empty
 * optional value is left out, a number becomes the number of its text, a
 * list is split at ",", the others go as typed.
 */
export function quickParams(playbook: Playbook, values: Record<string, string>): JsonObject {
  const out: JsonObject = {};
  for (const p of playbook.params) {
    const value = values[p.key] ?? '';
    if (value === '' && p.required !== true) continue;
    if (p.type === 'number') out[p.key] = Number(value);
    else if (p.type === 'string[]') out[p.key] = splitList(value);
    else out[p.key] = value;
  }
  return out;
}

/** The tab's button stays disabled while a required parameter is blank. */
export function quickReady(playbook: Playbook, values: Record<string, string>): boolean {
  return playbook.params.every((p) => p.required !== true || (values[p.key] ?? '').trim() !== '');
}

function isNumber(text: string): boolean {
  return text.trim() !== '' && Number.isFinite(Number(text));
}

/** The library dialog's check: a required number must be a number, a required text not blank. */
export function libraryReady(playbook: Playbook, values: Record<string, string>): boolean {
  return playbook.params.every((p) => {
    if (p.required !== true) return true;
    const value = values[p.key] ?? '';
    return p.type === 'number' ? isNumber(value) : value.trim() !== '';
  });
}

/**
 * The library dialog's parameters: a number without a number is left out
 * (0 when required); blank optional texts are left out; lists are split.
 */
export function libraryParams(playbook: Playbook, values: Record<string, string>): JsonObject {
  const out: JsonObject = {};
  for (const p of playbook.params) {
    const value = values[p.key] ?? '';
    const required = p.required === true;
    if (p.type === 'number') {
      if (isNumber(value)) out[p.key] = Number(value);
      else if (required) out[p.key] = 0;
      continue;
    }
    if (value.trim() === '' && !required) continue;
    out[p.key] = p.type === 'string[]' ? splitList(value) : value;
  }
  return out;
}

/** How the library dialog draws a parameter. */
export function libraryControl(
  param: PlaybookParam,
): 'number' | 'select' | 'date' | 'list' | 'text' {
  if (param.type === 'number') return 'number';
  if (param.type === 'enum' || (param.options !== undefined && param.options.length > 0)) {
    return 'select';
  }
  if (param.type === 'date') return 'date';
  return param.type === 'string[]' ? 'list' : 'text';
}

export const UNCATEGORISED = '未分类';

export function categoryOf(playbook: Playbook): string {
  return playbook.category?.trim() ? playbook.category : UNCATEGORISED;
}

/** The categories in order of first appearance, each with its count. */
export function categories(playbooks: readonly Playbook[]): { name: string; count: number }[] {
  const out: { name: string; count: number }[] = [];
  for (const p of playbooks) {
    const name = categoryOf(p);
    const found = out.find((c) => c.name === name);
    if (found) found.count += 1;
    else out.push({ name, count: 1 });
  }
  return out;
}

/** The tooltip of a card's parameter chip. */
export function paramsTooltip(playbook: Playbook): string {
  return playbook.params.length === 0
    ? '无参数'
    : `参数:${playbook.params.map((p) => p.label).join('、')}`;
}
