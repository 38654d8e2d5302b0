import type { ReactElement } from 'react';
import { messageImages } from './images';
import { Markdown } from './Markdown';
import { markPieces } from './search';
import { splitThought } from './thinking';
import { ThinkingBlock } from './ThinkingBlock';

export interface MessageContentProps {
  text: string;
  /** The gateway's content blocks, when it sent a list. */
  content?: unknown;
  streaming?: boolean;
  searchTerm?: string;
  fromUser?: boolean;
  /** Keeps the thought-process block's state: the message id, else its run id. */
  messageKey?: string;
}

function Caret(): ReactElement {
  return (
    <span
      aria-hidden
      className="ml-0.5 inline-block animate-pulse text-zinc-400"
      data-testid="stream-caret"
    >
      ▍
    </span>
  );
}

function UserText({ text, searchTerm }: { text: string; searchTerm: string }): ReactElement {
  return (
    <>
      {markPieces(text, searchTerm, true).map((piece, i) =>
        piece.match ? (
          <mark key={i} className="search-mark">
            {piece.text}
          </mark>
        ) : (
          <span key={i}>{piece.text}</span>
        ),
      )}
    </>
  );
}

function ImageGrid({ content }: { content: unknown }): ReactElement | null {
  const images = messageImages(content);
  if (images.length === 0) return null;
  const columns = images.length === 1 ? 'grid-cols-1' : 'grid-cols-2 xl:grid-cols-3';
  return (
    <div className={`mb-2 grid gap-2 ${columns}`}>
      {images.map((image) => (
        <a key={image.src} href={image.src} target="_blank" rel="noreferrer noopener">
          <img
            src={image.src}
            alt={image.alt}
            loading="lazy"
            className="max-h-80 w-full rounded object-contain"
          />
        </a>
      ))}
    </div>
  );
}

export function MessageContent({
  text,
  content,
  streaming = false,
  searchTerm = '',
  fromUser = false,
  messageKey,
}: MessageContentProps): ReactElement {
  if (fromUser) {
    return (
      <div className="whitespace-pre-wrap break-words">
        <UserText text={text} searchTerm={searchTerm} />
        {streaming ? <Caret /> : null}
      </div>
    );
  }
  const { thought, answer } = splitThought(text, content);
  return (
    <div>
      {thought !== '' ? (
        <ThinkingBlock thought={thought} {...(messageKey !== undefined ? { messageKey } : {})} />
      ) : null}
      <ImageGrid content={content} />
      <Markdown text={answer} searchTerm={searchTerm} />
      {streaming ? <Caret /> : null}
    </div>
  );
}
