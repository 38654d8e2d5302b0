import { randomBase36 } from './storage';

export const ATTACHMENT_LIMIT_BYTES = 52_428_800;

export type AttachmentStatus = 'uploading' | 'uploaded' | 'failed';

export interface Attachment {
  id: string;
  filename: string;
  mime: string;
  size: number;
  status: AttachmentStatus;
  token?: string;
  errorMessage?: string;
  previewDataUrl?: string;
}

const ACCEPTED = new Set(['application/pdf', 'text/plain', 'text/markdown', 'application/json']);

export function acceptedType(mime: string): boolean {
  return /^(image|audio|video)\//.test(mime) || ACCEPTED.has(mime);
}

/** A new entry for a file: failed at once when its type or size is refused. */
export function newAttachment(
  file: { name: string; type: string; size: number },
  now = Date.now(),
): Attachment {
  const entry: Attachment = {
    id: `att_${now}_${randomBase36(4)}`,
    filename: file.name,
    mime: file.type,
    size: file.size,
    status: 'uploading',
  };
  if (!acceptedType(file.type))
    return { ...entry, status: 'failed', errorMessage: `不支持的 MIME: ${file.type}` };
  if (file.size > ATTACHMENT_LIMIT_BYTES)
    return { ...entry, status: 'failed', errorMessage: '超过 50 MB 上限' };
  return entry;
}

/** The upload's answer turned into the entry's final state. */
export function uploaded(entry: Attachment, answer: unknown): Attachment {
  const token =
    typeof answer === 'object' && answer !== null
      ? (answer as { token?: unknown }).token
      : undefined;
  if (typeof token === 'string' && token !== '') return { ...entry, status: 'uploaded', token };
  return { ...entry, status: 'failed', errorMessage: 'server 未返回 token' };
}
