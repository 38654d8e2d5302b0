import { chatCompletion } from '@/api/catalogue/llm';

// Names for conversations: the first line of the first message at once, and
// later a short title from the platform's language model.

export const FIRST_LINE_CHARS = 30;
export const TITLE_CHARS = 40;
const EXCERPT_CHARS = 800;

export function firstLineTitle(text: string): string {
  const line = text
    .split(/\r?\n/)
    .map((l) => l.trim())
    .find((l) => l !== '' && !l.startsWith('```'));
  if (line === undefined) return '';
  const bare = line.replace(/^[#>\s\-*]+/, '');
  return bare.length > FIRST_LINE_CHARS ? `${bare.slice(0, FIRST_LINE_CHARS)}…` : bare;
}

export const TITLE_INSTRUCTION =
  '为下面这段用户和助手的对话生成一个简洁的标题(中文 5-12 字,英文 3-6 词),概括对话主题。只输出标题本身 — 不要引号、不要 emoji、不要解释、不要换行。';

function excerpt(text: string): string {
  return text.length > EXCERPT_CHARS ? `${text.slice(0, EXCERPT_CHARS)}…` : text;
}

export interface TitleRequestBody {
  model: string;
  messages: { role: 'system' | 'user'; content: string }[];
  max_tokens: number;
  temperature: number;
  stream: false;
}

export function titleRequestBody(
  model: string,
  userText: string,
  assistantText: string,
): TitleRequestBody {
  return {
    model,
    messages: [
      { role: 'system', content: TITLE_INSTRUCTION },
      { role: 'user', content: `用户:${excerpt(userText)}\n\n助手:${excerpt(assistantText)}` },
    ],
    max_tokens: 40,
    temperature: 0.3,
    stream: false,
  };
}

const OPENERS = '\\s"\'`「『《【[(“‘';
const CLOSERS = '\\s"\'`」』》】\\])”’';

/** The model's answer cleaned into a title; empty when nothing is left. */
export function cleanTitle(raw: string): string {
  const title = raw
    .replace(new RegExp(`^[${OPENERS}]+`), '')
    .replace(new RegExp(`[${CLOSERS}]+$`), '')
    .replace(/\s+/g, ' ')
    .trim();
  return title.slice(0, TITLE_CHARS);
}

export function titleFromAnswer(answer: unknown): string {
  const choices =
    typeof answer === 'object' && answer !== null
      ? (answer as { choices?: unknown }).choices
      : undefined;
  const first: unknown = Array.isArray(choices) ? choices[0] : undefined;
  const content =
    typeof first === 'object' && first !== null
      ? (first as { message?: { content?: unknown } }).message?.content
      : undefined;
  return typeof content === 'string' ? cleanTitle(content) : '';
}

/** Asks the platform's model for a title; any failure means no title. */
export async function requestConversationTitle(
  model: string,
  userText: string,
  assistantText: string,
): Promise<string> {
  try {
    const body = titleRequestBody(model, userText, assistantText);
    return titleFromAnswer(await chatCompletion({ ...body }));
  } catch {
    return '';
  }
}
