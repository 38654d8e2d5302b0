import { blockType, contentBlocks, type ContentBlock } from './normalize';

export interface MessageImage {
  src: string;
  alt: string;
}

const SAFE_DATA_IMAGE = /^data:image\/(png|jpeg|gif|webp);base64,[A-Za-z0-9+/=\s]*$/i;

/** Only web addresses and inline raster images may become an image or a link. */
export function safeImageSource(src: unknown): string | undefined {
  if (typeof src !== 'string') return undefined;
  const value = src.trim();
  if (SAFE_DATA_IMAGE.test(value)) return value;
  try {
    const url = new URL(value);
    return url.protocol === 'http:' || url.protocol === 'https:' ? url.href : undefined;
  } catch {
    return undefined;
  }
}

function blockSource(block: ContentBlock): unknown {
  const type = blockType(block);
  if (type === 'image_url') {
    const nested = block.image_url;
    if (typeof nested === 'object' && nested !== null && 'url' in nested) return nested.url;
    return block.url;
  }
  if (type !== 'image') return undefined;
  const source = block.source;
  if (typeof source !== 'object' || source === null) return undefined;
  const s = source as Record<string, unknown>;
  if (s.type === 'base64' && typeof s.media_type === 'string' && typeof s.data === 'string')
    return `data:${s.media_type};base64,${s.data}`;
  if (s.type === 'url') return s.url;
  return undefined;
}

export function messageImages(content: unknown): MessageImage[] {
  const images: MessageImage[] = [];
  for (const block of contentBlocks(content)) {
    const src = safeImageSource(blockSource(block));
    if (src === undefined) continue;
    const alt =
      typeof block.alt === 'string' && block.alt !== ''
        ? block.alt
        : `attachment-${images.length + 1}`;
    images.push({ src, alt });
  }
  return images;
}
