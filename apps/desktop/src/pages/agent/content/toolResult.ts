// The rules of a tool call card: what its collapsed line says, how much of a
// result is shown, and which structured view suits it.

export type ToolStatus = 'running' | 'success' | 'failed';

export const RESULT_PREVIEW_CHARS = 1200;
export const STRUCTURED_LIMIT = 100_000;
export const SUMMARY_CHARS = 60;
export const MARKDOWN_CANVAS_CHARS = 600;

const SUMMARY_FIELDS = ['query', 'url', 'q', 'prompt', 'path', 'input', 'text'];

export function splitToolName(name: string): { skill?: string; tool: string } {
  const dot = name.indexOf('.');
  if (dot < 0) return { tool: name };
  return { skill: name.slice(0, dot), tool: name.slice(dot + 1) };
}

export function argumentSummary(args: unknown): string {
  if (typeof args !== 'object' || args === null || Array.isArray(args)) return '';
  const record = args as Record<string, unknown>;
  for (const field of SUMMARY_FIELDS) {
    const value = record[field];
    if (typeof value !== 'string') continue;
    const text = value.replace(/\s+/g, ' ').trim();
    if (text === '') continue;
    return text.length > SUMMARY_CHARS ? `${text.slice(0, SUMMARY_CHARS)}…` : text;
  }
  return '';
}

export function toolTooltip(name: string, args: unknown): string {
  const summary = argumentSummary(args);
  return summary === '' ? name : `${name}(${summary})`;
}

export function resultText(result: unknown): string {
  if (result === undefined || result === null) return '';
  if (typeof result === 'string') return result;
  return JSON.stringify(result, null, 2);
}

export type CanvasKind = 'svg' | 'html' | 'markdown';

export function canvasKind(result: unknown): CanvasKind | undefined {
  if (typeof result !== 'string') return undefined;
  const head = result.slice(0, 200).trim().toLowerCase();
  if (head.startsWith('<svg')) return 'svg';
  if (head.startsWith('<!doctype html') || head.startsWith('<html') || /<body[\s>]/.test(head))
    return 'html';
  if (/^#{1,6}\s/m.test(result) || /^```/m.test(result)) return 'markdown';
  return undefined;
}

export interface ResultPreview {
  shown: string;
  /** Characters left out, 0 when the whole result is shown. */
  hidden: number;
}

export function resultPreview(text: string, raw: boolean): ResultPreview {
  if (raw || text.length <= RESULT_PREVIEW_CHARS) return { shown: text, hidden: 0 };
  return { shown: text.slice(0, RESULT_PREVIEW_CHARS), hidden: text.length - RESULT_PREVIEW_CHARS };
}

export function hiddenNote(hidden: number): string {
  return `... [还有 ${hidden} 字符,点 "原始输出" 展开]`;
}

export function markdownCanvasText(text: string): string {
  return text.length > MARKDOWN_CANVAS_CHARS
    ? `${text.slice(0, MARKDOWN_CANVAS_CHARS)}…(完整内容点"侧栏查看")`
    : text;
}

/** One line of a delimited table; null when its quoting is broken. */
function splitCells(line: string, sep: string): string[] | null {
  const cells: string[] = [];
  let i = 0;
  for (;;) {
    if (line[i] === '"') {
      let cell = '';
      i++;
      for (;;) {
        if (i >= line.length) return null;
        if (line[i] === '"') {
          if (line[i + 1] === '"') {
            cell += '"';
            i += 2;
            continue;
          }
          i++;
          break;
        }
        cell += line.charAt(i);
        i++;
      }
      cells.push(cell);
      if (i === line.length) return cells;
      if (line[i] !== sep) return null;
      i++;
      continue;
    }
    const next = line.indexOf(sep, i);
    if (next < 0) {
      cells.push(line.slice(i));
      return cells;
    }
    cells.push(line.slice(i, next));
    i = next + 1;
  }
}

function delimited(lines: string[], sep: string): string[][] | undefined {
  const rows: string[][] = [];
  for (const line of lines) {
    const cells = splitCells(line, sep);
    if (cells === null) return undefined;
    if (rows.length > 0 && cells.length !== rows[0]?.length) return undefined;
    rows.push(cells);
  }
  return (rows[0]?.length ?? 0) >= 2 ? rows : undefined;
}

export type StructuredView =
  | { kind: 'json'; value: unknown }
  | { kind: 'table'; header: string[]; rows: string[][] }
  | { kind: 'text' };

export function structuredView(text: string): StructuredView {
  if (text.length > STRUCTURED_LIMIT) return { kind: 'text' };
  const trimmed = text.trim();
  const bracketed =
    (trimmed.startsWith('{') && trimmed.endsWith('}')) ||
    (trimmed.startsWith('[') && trimmed.endsWith(']'));
  if (bracketed) {
    try {
      return { kind: 'json', value: JSON.parse(trimmed) as unknown };
    } catch {
      // not JSON after all; try the other views
    }
  }
  const lines = trimmed.split(/\r?\n/);
  if (lines.length >= 2) {
    const rows = delimited(lines, ',') ?? delimited(lines, '\t');
    if (rows) {
      const [header = [], ...rest] = rows;
      return { kind: 'table', header, rows: rest };
    }
  }
  return { kind: 'text' };
}

export function downloadName(name: string, result: unknown, now: number): string {
  const { skill, tool } = splitToolName(name);
  const ext = typeof result === 'string' ? 'txt' : 'json';
  return `${skill ?? tool}-${tool}-${now}.${ext}`;
}
