// @vitest-environment node
import { describe, expect, it } from 'vitest';
import { hostAllowed, isAllowed, withAttribution } from './destinations';
import { contentSecurityPolicy, previewAllowList, renderExperience } from './render';
import { dangerousStyle, safeUrl } from './sanitize';
import type { ExperienceTree, RenderContext } from './types';
import { drawVariant, fnv1a } from './variant';

const marked = (html: string): string => `[sanitised:${html}]`;
const render = (tree: ExperienceTree, ctx: RenderContext = {}) =>
  renderExperience(tree, ctx, marked);
const node = (type: string, props: Record<string, unknown> = {}) => ({
  id: `n_${type}`,
  type,
  props,
});

describe('variant draw', () => {
  it('hashes with 32-bit FNV-1a over UTF-16 code units', () => {
    expect(fnv1a('')).toBe(2166136261);
    expect(fnv1a('a')).toBe(0xe40c292c);
    expect(fnv1a('foobar')).toBe(0xbf9cf968);
    // One code unit per BMP character, two for an astral one.
    expect(fnv1a('码')).toBe(Math.imul(2166136261 ^ 0x7801, 16777619) >>> 0);
    expect(fnv1a('😀')).not.toBe(fnv1a('\ud83d'));
  });

  it('renders the base list and reports no variant when every variant weighs 0 or less', () => {
    const tree: ExperienceTree = {
      nodes: [node('Text', { text: 'base' })],
      variants: [
        { id: 'zero', nodes: [node('Text', { text: 'zero' })], weight: 0 },
        { id: 'neg', nodes: [node('Text', { text: 'neg' })], weight: -2 },
      ],
    };
    for (const token of ['A', 'B', 'C', 'TOKEN00000001']) {
      const r = render(tree, { token });
      expect(r.variant).toBeUndefined();
      expect(r.html).toContain('base');
      expect(r.html).not.toContain('zero');
    }
  });

  it('gives a token the same variant every time, about three in four for weight 3 against 1', () => {
    const tree: ExperienceTree = {
      nodes: [node('Text', { text: 'base' })],
      variants: [{ id: 'v3', nodes: [node('Text', { text: 'three' })], weight: 3 }],
    };
    let v3 = 0;
    for (let i = 0; i < 4000; i++) {
      const token = `T${i.toString(36).padStart(13, '0')}`;
      const first = drawVariant(tree, token).variant;
      expect(drawVariant(tree, token).variant).toBe(first);
      if (first === 'v3') v3++;
    }
    expect(v3 / 4000).toBeGreaterThan(0.7);
    expect(v3 / 4000).toBeLessThan(0.8);
    // The winner is the first candidate whose running weight passes hash % total.
    const token = 'FIXED000000001';
    const expected = fnv1a(`exp:variant:${token}`) % 4 < 1 ? undefined : 'v3';
    expect(render(tree, { token }).variant).toBe(expected);
  });
});

describe('allowed destinations', () => {
  it.each([
    ['https://shop.example.com/a', ['shop.example.com'], true],
    ['https://SHOP.Example.com/a', ['shop.example.com'], true],
    ['https://m.shop.example.com/a', ['*.shop.example.com'], true],
    ['https://shop.example.com/a', ['*.shop.example.com'], true],
    ['https://deep.m.shop.example.com', ['.shop.example.com'], true],
    ['https://evilshop.example.com', ['shop.example.com'], false],
    ['https://shop.example.com.evil.test', ['shop.example.com'], false],
    ['ftp://shop.example.com/file', ['shop.example.com'], false],
    ['javascript:alert(1)//shop.example.com', ['shop.example.com'], false],
    ['/relative/path', ['shop.example.com'], false],
    ['https://shop.example.com', [], false],
    ['https://shop.example.com', ['*'], false],
  ])('%s against %j: %s', (address, allow, expected) => {
    expect(isAllowed(address, allow)).toBe(expected);
  });

  it('matches hosts only at a label boundary', () => {
    expect(hostAllowed('a.b.example.com', ['example.com'])).toBe(true);
    expect(hostAllowed('notexample.com', ['example.com'])).toBe(false);
  });

  it('puts the attribution into the query, before a fragment', () => {
    expect(withAttribution('https://s.example.com/p#frag', 'TOK 1')).toBe(
      'https://s.example.com/p?quilora_ref=TOK+1#frag',
    );
    expect(withAttribution('https://s.example.com/p?a=1#x', 'T')).toBe(
      'https://s.example.com/p?a=1&quilora_ref=T#x',
    );
    expect(withAttribution('https://s.example.com/p', undefined)).toBe('https://s.example.com/p');
  });

  it('lets a Link through only when its host is allowed, and never over FTP', () => {
    const tree = {
      nodes: [
        node('Link', { url: 'https://m.brand.example/x', label: '去' }),
        node('Link', { url: 'ftp://m.brand.example/x', label: '文件' }),
      ],
    };
    const { html } = render(tree, { allow: ['*.brand.example'] });
    expect(html).toContain(
      '<a class="ql-link" href="https://m.brand.example/x" target="_blank" rel="noopener noreferrer">去</a>',
    );
    expect(html).toContain('<span class="ql-link ql-blocked" title="目的地未在白名单">文件</span>');
  });

  it('lets the preview through every host its modules name', () => {
    expect(
      previewAllowList([
        node('Link', { url: 'https://a.example/x' }),
        node('Image', { src: 'https://img.example/p.png' }),
        node('Hub', { links: [{ label: 'x', url: 'https://B.example' }, { url: 'not a url' }] }),
      ]).sort(),
    ).toEqual(['a.example', 'b.example', 'img.example']);
  });
});

describe('modules', () => {
  it('escapes every value written into the page', () => {
    const { html } = render(
      {
        nodes: [
          node('Text', { text: `<img src=x onerror="a('b')">&` }),
          node('Image', { src: 'https://i.example/a"b', alt: '"><script>' }),
        ],
      },
      { brand: { name: '</title><script>x</script>' } },
    );
    expect(html).toContain('&lt;img src=x onerror=&quot;a(&#39;b&#39;)&quot;&gt;&amp;');
    expect(html).toContain('alt="&quot;&gt;&lt;script&gt;"');
    expect(html).toContain('<title>&lt;/title&gt;&lt;script&gt;x&lt;/script&gt;</title>');
    expect(html).not.toContain('<script>');
  });

  it('loads media and documents over http(s) only', () => {
    const bad = 'javascript:alert(1)';
    const { html } = render({
      nodes: [
        node('Image', { src: bad }),
        node('Video', { src: 'data:video/mp4;base64,AAAA' }),
        node('Audio', { src: '//evil.example/a.mp3' }),
        node('Document', { src: bad, label: '说明书' }),
        node('Image', { src: 'https://cdn.example/p.png', alt: '产品图' }),
      ],
    });
    expect(html).not.toContain('javascript:');
    expect(html).not.toContain('data:video');
    expect(html).toContain('<img class="ql-img" loading="lazy" alt="">');
    expect(html).toContain('<audio class="ql-audio" controls></audio>');
    expect(html).toContain('<a class="ql-doc" href="#" download>📄 说明书</a>');
    expect(html).toContain(
      '<img class="ql-img" loading="lazy" src="https://cdn.example/p.png" alt="产品图">',
    );
  });

  it('posts forms to the API base or an allowed host only', () => {
    const form = (action?: string) =>
      render(
        {
          nodes: [
            node('Form', {
              action,
              fields: [{ name: 'email', label: '邮箱', type: 'email', required: true }],
            }),
          ],
        },
        {
          apiBase: 'https://api.example/api/v1/',
          allow: ['brand.example'],
          token: 'T1',
          publishableKey: 'pk_1',
        },
      ).html;
    expect(form()).toContain('action="https://api.example/api/v1/quilora/ingest/form"');
    expect(form('https://evil.example/steal')).toContain(
      'action="https://api.example/api/v1/quilora/ingest/form"',
    );
    expect(form('https://api.example/other/place')).toContain(
      'action="https://api.example/api/v1/quilora/ingest/form"',
    );
    expect(form('https://api.example/api/v1/custom')).toContain(
      'action="https://api.example/api/v1/custom"',
    );
    expect(form('https://brand.example/lead')).toContain('action="https://brand.example/lead"');
    const html = form();
    expect(html).toContain(
      '<input type="hidden" name="publishableKey" value="pk_1"><input type="hidden" name="_token" value="T1">',
    );
    expect(html).toContain(
      '<label class="ql-field"><span>邮箱</span><input type="email" name="email" required></label>',
    );
    expect(render({ nodes: [node('Warranty')] }).html).toContain('action="/ingest/form"');
  });

  it('keeps a redirect only to an allowed host, with the attribution', () => {
    const html = (redirect: string) =>
      render(
        { nodes: [node('Form', { success_redirect: redirect })] },
        { allow: ['brand.example'], token: 'T1' },
      ).html;
    expect(html('https://brand.example/thanks#top')).toContain(
      'data-ql-redirect="https://brand.example/thanks?quilora_ref=T1#top"',
    );
    expect(html('https://elsewhere.example/thanks')).not.toContain('_redirect');
  });

  it('lists unknown modules as skipped and still renders the rest', () => {
    const r = render({
      nodes: [node('Text', { text: 'ok' }), node('Marquee-->'), node('Text', { text: 'after' })],
    });
    expect(r.skipped).toEqual(['Marquee-->']);
    expect(r.html).toContain('<!-- skipped unknown module: Marquee--&gt; -->');
    expect(r.html).toContain('after');
  });

  it('gives an ad slot of height 0 the height 90, and a placeholder without the service', () => {
    const ctx = { ent: 'ent-1', monetizationBase: 'https://ads.example', token: 'T1' };
    const tree = { nodes: [node('AdSlot', { ad_unit_id: 'u1', min_height: 0 })] };
    expect(render(tree, ctx).html).toContain(
      '<div class="ql-adslot" data-orvane-ad-slot="u1" data-orvane-enterprise="ent-1" data-orvane-height="90" data-orvane-ref="T1"></div>',
    );
    expect(render(tree, { ...ctx, ent: '' }).html).toContain('ql-blocked ql-adslot-ph');
    expect(render(tree, ctx).html).toContain(
      '<script async src="https://ads.example/api/v1/monetization/embed.js">',
    );
  });

  it('applies visibility by region, language and segment', () => {
    const tree = {
      nodes: [
        { ...node('Text', { text: 'cn' }), visibility: { region: ['CN'] } },
        { ...node('Text', { text: 'en' }), visibility: { lang: ['en'] } },
        { ...node('Text', { text: 'vip' }), visibility: { segment: ['vip', 'gold'] } },
        { ...node('Text', { text: 'all' }), visibility: { region: [] } },
      ],
    };
    const shown = (ctx: RenderContext) =>
      ['cn', 'en', 'vip', 'all'].filter((t) => render(tree, ctx).html.includes(`>${t}<`));
    expect(shown({})).toEqual(['all']);
    expect(shown({ region: 'CN', lang: 'en', segment: ['gold'] })).toEqual([
      'cn',
      'en',
      'vip',
      'all',
    ]);
  });

  it('looks "i18n:" texts up in the visitor language, else the first listed, else shows the key', () => {
    const tree = {
      nodes: [node('Text', { text: 'i18n:hi' }), node('Text', { text: 'i18n:gone' })],
      i18n: { zh: { hi: '你好' }, en: { hi: 'Hello' } },
    };
    expect(render(tree, { lang: 'en' }).html).toContain('>Hello<');
    expect(render(tree, { lang: 'fr' }).html).toContain('>你好<');
    expect(render(tree).html).toContain('>gone<');
  });

  it('shows the verification badge by verdict, then status', () => {
    const text = (verify: RenderContext['verify']) =>
      /class="ql-badge"[^>]*>([^<]*)</.exec(render({ nodes: [] }, { verify }).html)?.[1];
    expect(text({ verdict: 'suspicious', status: 'void' })).toBe('可疑 · 请谨慎');
    expect(text({ status: 'void' })).toBe('无效码');
    expect(text({ verdict: 'invalid', status: 'active' })).toBe('无效码');
    expect(text({ status: 'active' })).toBe('已激活 · 非首次');
    expect(text({ status: 'printed' })).toBe('正品 · 首次激活');
    expect(text(undefined)).toBeUndefined();
  });

  it('sends custom HTML through the sanitiser', () => {
    expect(render({ nodes: [node('CustomHtml', { html: '<b>x</b>' })] }).html).toContain(
      '<div class="ql-custom">[sanitised:<b>x</b>]</div>',
    );
  });

  it('survives a tree that is not one', () => {
    const junk = {
      nodes: [null, 3, { type: 'Text', props: 'nope' }],
      variants: 'x',
    } as unknown as ExperienceTree;
    expect(render(junk).html).toContain('<p class="ql-text"></p>');
    expect(render(null as unknown as ExperienceTree).html).toContain('<main class="ql-body">');
  });
});

describe('content security policy', () => {
  const policy = (html: string) =>
    /http-equiv="Content-Security-Policy" content="([^"]*)"/
      .exec(html)?.[1]
      ?.replace(/&#39;/g, "'");

  it('forbids scripts on a page without client library and ad slots', () => {
    const p = policy(render({ nodes: [node('Text')] }).html);
    expect(p).toBe(
      "default-src 'self'; img-src https: data:; media-src https:; style-src 'self' 'unsafe-inline'; connect-src 'self'; frame-src https:; script-src 'none'; base-uri 'none'; form-action 'self' https:;",
    );
  });

  it('names the client library, the API and the ad service where the page uses them', () => {
    const ctx = {
      sdkUrl: 'https://cdn.example/sdk.js',
      apiBase: 'https://api.example/api/v1',
      ent: 'e1',
      monetizationBase: 'https://ads.example/base',
    };
    expect(contentSecurityPolicy(ctx, true)).toContain(
      "connect-src 'self' https://cdn.example https://api.example; frame-src https: https://ads.example; script-src 'self' https://cdn.example https://ads.example;",
    );
    expect(contentSecurityPolicy({ ...ctx, apiBase: 'https://cdn.example/api' }, false)).toContain(
      "connect-src 'self' https://cdn.example; frame-src https:; script-src 'self' https://cdn.example;",
    );
    expect(contentSecurityPolicy({ apiBase: 'https://api.example' }, false)).toContain(
      "connect-src 'self'; ",
    );
    const page = render({ nodes: [] }, { ...ctx, token: 'T1', publishableKey: 'pk' }).html;
    expect(page).toContain(
      '<script defer src="https://cdn.example/sdk.js" data-ql-token="T1" data-ql-api="https://api.example/api/v1" data-ql-pk="pk"></script>',
    );
    // No ad slot anywhere: no ad script, no ad origin.
    expect(page).not.toContain('ads.example');
  });

  it('finds an ad slot in a variant or nested children', () => {
    const ctx = { ent: 'e1', monetizationBase: 'https://ads.example' };
    const nested = {
      nodes: [{ ...node('Text'), children: [node('AdSlot', { ad_unit_id: 'u' })] }],
    };
    const inVariant = { nodes: [], variants: [{ id: 'v', nodes: [node('AdSlot')], weight: 0 }] };
    for (const tree of [nested, inVariant])
      expect(policy(render(tree, ctx).html)).toContain('https://ads.example');
  });
});

describe('sanitiser rules', () => {
  it.each([
    ['javascript:alert(1)', '#'],
    ['  JaVaScRiPt:alert(1)', '#'],
    ['java\tscript:alert(1)', '#'],
    ['java\nscript:alert(1)', '#'],
    ['\u0001javascript:alert(1)', '#'],
    ['vbscript:msgbox', '#'],
    ['data:text/html,<script>', '#'],
    ['data:image/png;base64,AAA', '#'],
    ['ftp://x.example', '#'],
    ['https://x.example/a', 'https://x.example/a'],
    ['mailto:a@b.example', 'mailto:a@b.example'],
    ['tel:+861234', 'tel:+861234'],
    ['/relative?x=javascript:1', '/relative?x=javascript:1'],
    ['#anchor', '#anchor'],
    ['page.html', 'page.html'],
  ])('safeUrl(%j) is %j', (input, expected) => {
    expect(safeUrl(input)).toBe(expected);
  });

  it.each([
    ['width: expression(alert(1))', true],
    ['background:url(javascript:alert(1))', true],
    ['background:url(java\\73 cript:alert(1))', true],
    ['x:ex/**/pression(alert(1))', true],
    ['-moz-binding:url(x)', true],
    ['color: red; background: url(https://img.example/a.png)', false],
  ])('dangerousStyle(%j) is %s', (style, expected) => {
    expect(dangerousStyle(style)).toBe(expected);
  });
});
