import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { apiFetch, checkResponse, createApiClient, resolveApiBase } from './client';
import { ApiError } from './errors';
import { storeTokens, clearTokens } from '@/session/tokens';
import { makeJwt } from '@/test/jwt';
import { TestServer, json } from '@/test/server';

const BASE = 'http://127.0.0.1:4200/api/v1';
const TOKEN = makeJwt({ sub: 'u1' });

function signInAs(expiresAt: number): void {
  storeTokens(
    { accessToken: TOKEN, refreshToken: 'r1', idToken: '', expiresAt, orgId: 'org-1', scopes: [] },
    undefined,
    false,
  );
}

let server: TestServer;
beforeEach(() => {
  server = new TestServer().install();
});
afterEach(() => {
  clearTokens();
});

describe('apiFetch', () => {
  it.each([
    ['a path with a leading slash', '/quilora/codes', `${BASE}/quilora/codes`],
    ['a path without one', 'quilora/codes', `${BASE}/quilora/codes`],
    ['a path that merely starts with "http"', 'httpx/items', `${BASE}/httpx/items`],
    ['an absolute backend URL', 'http://127.0.0.1:4200/api/v1/x', 'http://127.0.0.1:4200/api/v1/x'],
  ])('resolves %s', async (_name, path, expected) => {
    await apiFetch(path);
    expect(server.requests[0]?.url.href).toBe(expected);
  });

  it.each([
    ['a current token set', 0, true],
    ['a set expired 20 s ago', -20_000, true],
    ['a set expired 40 s ago', -40_000, false],
  ])('with %s sends credentials: %s', async (_name, offset, sent) => {
    signInAs(Date.now() + offset);
    await apiFetch('/x', {
      headers: { Authorization: 'Bearer caller', 'X-Enterprise-Id': 'mine' },
    });
    const headers = server.requests[0]?.headers;
    expect(headers?.get('Authorization')).toBe(sent ? `Bearer ${TOKEN}` : 'Bearer caller');
    expect(headers?.get('X-Enterprise-Id')).toBe(sent ? 'org-1' : 'mine');
  });

  it('sends nothing identifying when nobody is signed in', async () => {
    await apiFetch('/x');
    const request = server.requests[0];
    expect(request?.headers.has('Authorization')).toBe(false);
    expect(request?.headers.has('X-Enterprise-Id')).toBe(false);
    expect(request?.credentials).toBe('include');
  });

  it('keeps the token away from other origins', async () => {
    signInAs(Date.now() + 60_000);
    await apiFetch('https://elsewhere.example/collect');
    await apiFetch('http://127.0.0.1:4201/api/v1/x');
    for (const request of server.requests) {
      expect(request.headers.has('Authorization')).toBe(false);
      expect(request.headers.has('X-Enterprise-Id')).toBe(false);
    }
  });

  it('lets the caller choose the credentials mode and base', async () => {
    await apiFetch('/x', { credentials: 'omit' }, { apiBase: 'http://127.0.0.1:9/api/v1' });
    expect(server.requests[0]?.credentials).toBe('omit');
    expect(server.requests[0]?.url.href).toBe('http://127.0.0.1:9/api/v1/x');
  });

  it('never throws on a failure status', async () => {
    server.on('GET /api/v1/x', () => new Response('nope', { status: 500 }));
    const response = await apiFetch('/x');
    expect(response.status).toBe(500);
  });
});

describe('resolveApiBase', () => {
  it('prefers the explicit base, then the named build setting, then the default', ({ task }) => {
    expect(resolveApiBase({ apiBase: 'http://h/api/v1' })).toBe('http://h/api/v1');
    expect(resolveApiBase({ apiBaseEnv: `VITE_UNSET_${task.id}` })).toBe(BASE);
    expect(resolveApiBase()).toBe(BASE);
  });
});

describe('checkResponse', () => {
  it('fails with the status and the first 200 characters of an error page', async () => {
    const page = `<html>${'x'.repeat(1000)}</html>`;
    const failure = await checkResponse(new Response(page, { status: 500 })).catch(
      (e: unknown) => e,
    );
    expect(failure).toBeInstanceOf(ApiError);
    expect(failure).toMatchObject({
      message: `quilora API 500: ${page.slice(0, 200)}`,
      status: 500,
    });
  });

  it('returns the parsed body of a success', async () => {
    await expect(checkResponse(json({ ok: 1 }))).resolves.toEqual({ ok: 1 });
  });

  it('fails to parse a success without a body', async () => {
    await expect(checkResponse(new Response(null, { status: 204 }))).rejects.toThrow();
  });
});

describe('createApiClient', () => {
  const origin = 'http://127.0.0.1:4200';
  const client = createApiClient({
    baseUrl: `${origin}/`,
    tokenProvider: () => Promise.resolve('tok'),
    orgIdProvider: () => 'org-9',
  });

  it('adds the credentials and a JSON content type', async () => {
    server.on('POST /api/v1/users/me', () => json({ id: 1 }));
    await expect(client('/users/me', { method: 'POST', body: '{}' })).resolves.toEqual({ id: 1 });
    const headers = server.requests[0]?.headers;
    expect(server.requests[0]?.url.href).toBe(`${origin}/api/v1/users/me`);
    expect(headers?.get('Authorization')).toBe('Bearer tok');
    expect(headers?.get('X-Enterprise-Id')).toBe('org-9');
    expect(headers?.get('Content-Type')).toBe('application/json');
    expect(server.requests[0]?.credentials).toBe('include');
  });

  it('leaves the content type of form data and of the caller alone', async () => {
    server.on('POST /api/v1/avatar', () => json({}));
    const form = new FormData();
    form.append('file', 'x');
    await client('/avatar', { method: 'POST', body: form });
    await client('/avatar', {
      method: 'POST',
      body: 'a=1',
      headers: { 'Content-Type': 'text/plain' },
    });
    expect(server.requests[0]?.headers.has('Content-Type')).toBe(false);
    expect(server.requests[1]?.headers.get('Content-Type')).toBe('text/plain');
  });

  it.each([
    ['a JSON body', '{"message":"bad"}', 'API 422 /things: {"message":"bad"}', { message: 'bad' }],
    ['a text body', 'bad input', 'API 422 /things: bad input', undefined],
    ['an empty body', '', 'API 422 /things: Unprocessable Entity', undefined],
  ])('fails on 422 with %s', async (_name, text, message, responseBody) => {
    server.on(
      'GET /api/v1/things',
      () => new Response(text, { status: 422, statusText: 'Unprocessable Entity' }),
    );
    const failure = await client('/things').catch((e: unknown) => e);
    expect(failure).toBeInstanceOf(ApiError);
    const error = failure as ApiError;
    expect(error.message).toBe(message);
    expect(error.status).toBe(422);
    expect(error.responseBody).toEqual(responseBody);
    expect('responseBody' in error).toBe(responseBody !== undefined);
  });

  it('resolves to nothing for 204', async () => {
    server.on('DELETE /api/v1/things', () => new Response(null, { status: 204 }));
    await expect(client('/things', { method: 'DELETE' })).resolves.toBeUndefined();
  });

  it('treats failing providers as no credentials', async () => {
    const broken = createApiClient({
      baseUrl: origin,
      tokenProvider: () => Promise.reject(new Error('no')),
      orgIdProvider: () => Promise.reject(new Error('no')),
    });
    server.on('GET /api/v1/x', () => json({}));
    await broken('/x');
    expect(server.requests[0]?.headers.has('Authorization')).toBe(false);
    expect(server.requests[0]?.headers.has('X-Enterprise-Id')).toBe(false);
  });

  it('sends no credentials to another origin', async () => {
    await client('https://cdn.example/file.json').catch(() => undefined);
    expect(server.requests[0]?.url.href).toBe('https://cdn.example/file.json');
    expect(server.requests[0]?.headers.has('Authorization')).toBe(false);
  });
});
