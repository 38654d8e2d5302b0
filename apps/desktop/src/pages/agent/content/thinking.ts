import { blockType, contentBlocks } from './normalize';

const THINK_SECTION = /<\s*(think|thinking)\s*>([\s\S]*?)<\s*\/\s*\1\s*>/gi;

export interface SplitThought {
  /** The thought process, empty when the message has none. */
  thought: string;
  /** What the user reads, every think section taken out. */
  answer: string;
}

export function splitThought(text: string, content?: unknown): SplitThought {
  const blocks = contentBlocks(content).filter((b) => blockType(b) === 'thinking');
  const fromBlocks = blocks
    .map((b) =>
      typeof b.thinking === 'string' ? b.thinking : typeof b.text === 'string' ? b.text : '',
    )
    .filter((t) => t !== '');
  const sections: string[] = [];
  const answer = text
    .replace(THINK_SECTION, (_m, _tag: string, inner: string) => {
      sections.push(inner.trim());
      return '';
    })
    .trim();
  const thought = (fromBlocks.length > 0 ? fromBlocks : sections.filter((s) => s !== '')).join(
    '\n',
  );
  return { thought, answer };
}

export const THINKING_STORAGE_PREFIX = 'openclaw:thinking-expanded:';

export function thinkingStorageKey(messageKey: string | undefined): string {
  return `${THINKING_STORAGE_PREFIX}${messageKey && messageKey !== '' ? messageKey : 'global'}`;
}
