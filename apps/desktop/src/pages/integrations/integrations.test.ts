// @vitest-environment node
import { describe, expect, it } from 'vitest';
import { safeInstallUrl } from './installUrl';
import { escapeAttribute, jsString, snippet } from './snippets';

const BASES = { edgeBase: 'https://q.example/', apiBase: 'https://api.example/api/v1' };

describe('snippets', () => {
  it('keeps a typed token inside its attribute', () => {
    const text = snippet({
      mode: 'badge',
      ...BASES,
      token: '"><img src=x onerror=alert(1)>',
      publishableKey: '',
    });
    expect(text).toBe(
      '<script async src="https://q.example/embed.js"></script>\n' +
        '<span data-quilora-token="&quot;&gt;&lt;img src=x onerror=alert(1)&gt;"></span>',
    );
    expect(text).not.toContain('<img');
  });

  it('keeps typed values inside their JavaScript strings, also within a script element', () => {
    const text = snippet({
      mode: 'headless',
      ...BASES,
      token: "a'); steal(); ('",
      publishableKey: '"</script><script>alert(1)</script>',
    });
    expect(text).toContain(`orvane.quilora.verify("a'); steal(); ('")`);
    expect(text).toContain(
      'publishableKey: "\\"\\u003c/script\\u003e\\u003cscript\\u003ealert(1)\\u003c/script\\u003e"',
    );
    expect(text).not.toContain('</script>');
    expect(text).toContain('apiBase: "https://api.example/api/v1"');
    expect(text).toContain('edgeBase: "https://q.example"');
  });

  it('uses the placeholders when nothing is typed', () => {
    expect(snippet({ mode: 'full', ...BASES, token: '  ', publishableKey: '' })).toContain(
      'data-quilora-token="&lt;TOKEN&gt;" data-quilora-mode="full"',
    );
    expect(snippet({ mode: 'headless', ...BASES, token: '', publishableKey: '' })).toContain(
      'publishableKey: "\\u003cPUBLISHABLE_KEY\\u003e"',
    );
  });

  it('escapes every character that could end a value', () => {
    expect(escapeAttribute(`&"'<>`)).toBe('&amp;&quot;&#39;&lt;&gt;');
    expect(jsString('\u2028x\n')).toBe('"\\u2028x\\n"');
  });
});

describe('install address', () => {
  const dev = 'http://127.0.0.1:4200/api/v1';
  const prod = 'https://platform.example.com/api/v1';
  it.each([
    ['https://shop.myshopify.com/admin/oauth/authorize?x=1', prod, true],
    ['https://shop.myshopify.com/admin/oauth/authorize?x=1', dev, true],
    ['http://127.0.0.1:4200/api/v1/quilora/apps/shopify/authorize?state=s', dev, true],
    ['http://127.0.0.1:4200/api/v1/quilora/apps/shopify/authorize?state=s', prod, false],
    ['http://shop.example.com/install', dev, false],
    ['javascript:alert(1)', dev, false],
    ['data:text/html,<script>alert(1)</script>', dev, false],
    ['//evil.example/x', dev, false],
    ['https://user:pw@evil.example/', prod, false],
    [42, prod, false],
  ])('%s against %s: %s', (url, base, ok) => {
    expect(safeInstallUrl(url, base) !== null).toBe(ok);
  });
});
