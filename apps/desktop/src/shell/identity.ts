// Who is signed in, as the shell shows it, and the backend operations on the
// user's own record.

import type { ApiRequest } from '@/api/client';

export interface Me {
  displayName?: string;
  email?: string;
  avatarUrl?: string;
}

export interface IdentityApi {
  getMe: () => Promise<Me>;
  savePreset: (presetUrl: string) => Promise<string>;
  upload: (image: Blob) => Promise<string>;
}

export interface ShellUser {
  name: string;
  username: string;
}

function text(value: unknown): string | undefined {
  return typeof value === 'string' ? value : undefined;
}

function avatarOf(answer: unknown): string {
  const url = text((answer as { avatarUrl?: unknown } | undefined)?.avatarUrl);
  if (url === undefined) throw new Error('no avatarUrl in the answer');
  return url;
}

export function createIdentityApi(request: ApiRequest): IdentityApi {
  return {
    getMe: async () => {
      const me = (await request<Record<string, unknown>>('/users/me')) ?? {};
      const out: Me = {};
      const displayName = text(me['displayName']);
      const email = text(me['email']);
      const avatarUrl = text(me['avatarUrl']);
      if (displayName !== undefined) out.displayName = displayName;
      if (email !== undefined) out.email = email;
      if (avatarUrl !== undefined) out.avatarUrl = avatarUrl;
      return out;
    },
    savePreset: async (presetUrl) =>
      avatarOf(
        await request('/users/me/avatar/preset', {
          method: 'POST',
          body: JSON.stringify({ presetUrl }),
        }),
      ),
    upload: async (image) => {
      const form = new FormData();
      form.append('file', image, 'avatar.png');
      return avatarOf(await request('/users/me/avatar', { method: 'POST', body: form }));
    },
  };
}

/** The stored display name as the shell's user; none when nobody is signed in. */
export function userFromDisplayName(
  signedIn: boolean,
  displayName: string | null,
): ShellUser | null {
  if (!signedIn) return null;
  const name = displayName && displayName !== '' ? displayName : 'Orvane User';
  const at = name.indexOf(' · ');
  return { name, username: at >= 0 ? name.slice(at + 3) : name };
}

function localPart(email: string | undefined): string {
  if (!email) return '';
  const at = email.indexOf('@');
  return (at >= 0 ? email.slice(0, at) : email).trim();
}

/** The first non-empty of the backend's name, the user name, the e-mail's local part, "用户". */
export function shownName(me: Me | null, user: ShellUser | null, userEmail?: string): string {
  const candidates = [
    me?.displayName?.trim(),
    user?.username.trim(),
    localPart(me?.email) || localPart(userEmail),
  ];
  return candidates.find((c): c is string => c !== undefined && c !== '') ?? '用户';
}

export function initialOf(name: string): string {
  const code = name.codePointAt(0);
  return code === undefined ? '' : String.fromCodePoint(code).toUpperCase();
}

export const AVATAR_MAX_BYTES = 2 * 1024 * 1024;

export function acceptsAvatarFile(file: { size: number }): boolean {
  return file.size <= AVATAR_MAX_BYTES;
}

/** Where the preset galleries come from; a setting, with the public service as default. */
export const AVATAR_SERVICE_ENV = 'VITE_AVATAR_SERVICE_BASE';
const DEFAULT_AVATAR_SERVICE = 'https://api.dicebear.com';

export function avatarServiceBase(): string {
  const env = import.meta.env as Record<string, unknown>;
  const value = env[AVATAR_SERVICE_ENV];
  return (
    typeof value === 'string' && value.trim() !== '' ? value.trim() : DEFAULT_AVATAR_SERVICE
  ).replace(/\/$/, '');
}

export const AVATAR_SEEDS = [
  'Sara',
  'Alex',
  'Mia',
  'Leo',
  'Kenji',
  'Yui',
  'Tom',
  'Ana',
  'Bob',
  'Cara',
  'Dan',
  'Eve',
  'Finn',
  'Gigi',
  'Hana',
  'Ian',
  'Joy',
  'Kai',
  'Luna',
  'Max',
  'Nora',
  'Omar',
  'Pia',
  'Quin',
  'Rin',
  'Sky',
  'Tara',
  'Uma',
  'Vik',
  'Wren',
] as const;

const PEOPLE_BACKGROUND = 'ecfccb,d1fae5,e0e7ff,fae8ff,fee2e2,dbeafe,fef3c7';

export interface AvatarGalleries {
  people: string[];
  abstract: string[];
}

export function avatarGalleries(base: string = avatarServiceBase()): AvatarGalleries {
  return {
    people: AVATAR_SEEDS.map(
      (seed) =>
        `${base}/9.x/notionists/png?${new URLSearchParams({ seed, backgroundColor: PEOPLE_BACKGROUND }).toString()}`,
    ),
    abstract: AVATAR_SEEDS.map(
      (seed, i) =>
        `${base}/9.x/${i % 2 === 1 ? 'glass' : 'shapes'}/png?${new URLSearchParams({ seed }).toString()}`,
    ),
  };
}
