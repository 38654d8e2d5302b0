import type { ReactElement } from 'react';
import { initialOf } from './identity';

/** Only web and in-memory pictures are shown; any other address falls back to the initial. */
export function safeImageUrl(url: string | null | undefined): string | undefined {
  if (!url) return undefined;
  if (url.startsWith('blob:') || url.startsWith('data:image/')) return url;
  if (!URL.canParse(url)) return undefined;
  const protocol = new URL(url).protocol;
  return protocol === 'http:' || protocol === 'https:' ? url : undefined;
}

export interface AvatarProps {
  name: string;
  url: string | null | undefined;
  size: number;
  gradient: string;
}

export function Avatar({ name, url, size, gradient }: AvatarProps): ReactElement {
  const src = safeImageUrl(url);
  if (src) {
    return (
      <img
        src={src}
        alt=""
        width={size}
        height={size}
        className="rounded-full object-cover"
        style={{ width: size, height: size }}
      />
    );
  }
  return (
    <span
      aria-hidden="true"
      className="flex items-center justify-center rounded-full font-semibold text-white"
      style={{ width: size, height: size, background: gradient, fontSize: size * 0.42 }}
    >
      {initialOf(name)}
    </span>
  );
}
