// The gateway's wire format as this console speaks it: frames, the connect
// parameters and the text a device signs in the handshake.

export const CLIENT_ID = 'openclaw-control-ui';
export const CLIENT_MODE = 'ui';
export const CLIENT_ROLE = 'operator';
export const CLIENT_DISPLAY_NAME = 'Orvane';
export const CLIENT_SCOPES = [
  'operator.read',
  'operator.write',
  'operator.admin',
  'operator.approvals',
  'operator.pairing',
  'operator.talk-secrets',
] as const;
export const MIN_PROTOCOL = 3;
export const MAX_PROTOCOL = 4;

/** What the host hands over for the running runtime. */
export interface RuntimeEndpoint {
  ws_url: string;
  token: string;
  version?: string;
}

export interface Challenge {
  nonce: string;
  ts: number;
}

export interface RequestFrame {
  type: 'req';
  id: string;
  method: string;
  params: Record<string, unknown>;
}

export interface ResponseFrame {
  type: 'res';
  id: string;
  ok: boolean;
  payload?: unknown;
  error?: { message?: string; code?: string; details?: unknown };
}

export interface EventFrame {
  type: 'event';
  event: string;
  payload?: unknown;
}

export type IncomingFrame = ResponseFrame | EventFrame;

function isObject(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

/** One frame from the gateway, or null for anything that is not a frame we read. */
export function parseFrame(data: unknown): IncomingFrame | null {
  if (typeof data !== 'string') return null;
  let value: unknown;
  try {
    value = JSON.parse(data);
  } catch {
    return null;
  }
  if (!isObject(value)) return null;
  if (value['type'] === 'res' && typeof value['id'] === 'string') {
    return value as unknown as ResponseFrame;
  }
  if (value['type'] === 'event' && typeof value['event'] === 'string') {
    return value as unknown as EventFrame;
  }
  return null;
}

/** The challenge's nonce and time, or null when it is not usable. */
export function readChallenge(payload: unknown): Challenge | null {
  if (!isObject(payload)) return null;
  const { nonce, ts } = payload;
  if (typeof nonce !== 'string' || nonce === '') return null;
  if (typeof ts !== 'number' || !Number.isFinite(ts)) return null;
  return { nonce, ts };
}

/** The text the device signs: nine fields joined with "|". */
export function signatureText(deviceId: string, challenge: Challenge, token: string): string {
  return [
    'v2',
    deviceId,
    CLIENT_ID,
    CLIENT_MODE,
    CLIENT_ROLE,
    CLIENT_SCOPES.join(','),
    String(challenge.ts),
    token,
    challenge.nonce,
  ].join('|');
}

export interface ClientEnvironment {
  platform?: string;
  userAgent?: string;
  language?: string;
}

export interface SignedDevice {
  id: string;
  publicKey: string;
  signature: string;
}

export function connectParams(
  endpoint: RuntimeEndpoint,
  device: SignedDevice,
  challenge: Challenge,
  jwt: string | null,
  env: ClientEnvironment,
): Record<string, unknown> {
  const params: Record<string, unknown> = {
    minProtocol: MIN_PROTOCOL,
    maxProtocol: MAX_PROTOCOL,
    client: {
      id: CLIENT_ID,
      mode: CLIENT_MODE,
      version: endpoint.version || '0.1.0',
      platform: env.platform || 'browser',
      displayName: CLIENT_DISPLAY_NAME,
    },
    role: CLIENT_ROLE,
    scopes: [...CLIENT_SCOPES],
    caps: ['tool-events'],
    auth: { token: endpoint.token },
    userAgent: env.userAgent || 'orvane',
    locale: env.language || 'zh-CN',
  };
  if (jwt) params['jwt'] = jwt;
  params['device'] = {
    id: device.id,
    publicKey: device.publicKey,
    signature: device.signature,
    signedAt: challenge.ts,
    nonce: challenge.nonce,
  };
  return params;
}

/** The stock gateway knows no `jwt` field and refuses a connect that carries one. */
export function refusedForJwt(message: string): boolean {
  return /unexpected property ['"]?jwt/i.test(message);
}
