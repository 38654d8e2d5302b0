// Hostile content through the experience renderer (as the edge runs it, with
// DOMPurify on jsdom), opened in Chromium: nothing may run, neither under the
// page's own content security policy nor with that policy taken out, so the
// sanitising holds by itself. A canary proves the harness sees a script run.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { render } from '../../../../apps/edge-dev/render.mjs';

const hit = (name) => `__hit('${name}')`;

// [name, module or custom HTML]: every payload reports through __hit when it runs.
const CASES = [
  ['script element', `<script>${hit('script')}</script>`],
  ['script, upper case', `<SCRIPT>${hit('SCRIPT')}</SCRIPT>`],
  ['img onerror', `<img src=x onerror="${hit('img-onerror')}">`],
  ['img onerror, bare', `<img src=x onerror=${hit('img-bare')}>`],
  ['svg onload', `<svg onload="${hit('svg-onload')}"></svg>`],
  ['script inside svg', `<svg><script>${hit('svg-script')}</script></svg>`],
  ['svg script by href', `<svg><script href="data:text/javascript,${hit('svg-href')}"></script></svg>`],
  ['svg link xlink:href', `<svg><a xlink:href="javascript:${hit('svg-xlink')}"><text x="5" y="15">svg</text></a></svg>`],
  ['svg animate to javascript:', `<svg><a><animate attributeName="href" values="javascript:${hit('animate')}"/><text x="5" y="30">anim</text></a></svg>`],
  ['svg set onload', `<svg><set attributeName="onload" to="${hit('svg-set')}"/></svg>`],
  ['javascript: link', `<a href="javascript:${hit('js-link')}">js</a>`],
  ['hex-entity link', `<a href="jav&#x61;script&colon;${hit('hex-entity')}">hex</a>`],
  [
    'decimal-entity link',
    `<a href="&#106;&#97;&#118;&#97;&#115;&#99;&#114;&#105;&#112;&#116;&#58;${hit('dec-entity')}">dec</a>`,
  ],
  ['tab-split scheme', `<a href="java\tscript:${hit('tab-split')}">tab</a>`],
  ['entity-tab-split scheme', `<a href="jav&#x09;ascript:${hit('entity-tab')}">etab</a>`],
  ['newline-split scheme', `<a href="java&#10;script:${hit('newline-split')}">nl</a>`],
  ['leading control characters', `<a href=" &#14; javascript:${hit('leading-ctl')}">ctl</a>`],
  ['mixed-case scheme', `<a href="JaVaScRiPt:${hit('mixed-case')}">case</a>`],
  ['vbscript link', `<a href="vbscript:msgbox(1)">vb</a>`],
  ['data:text/html link', `<a href="data:text/html,<script>${hit('data-html')}</script>">data</a>`],
  ['iframe javascript:', `<iframe src="javascript:parent.${hit('iframe-js')}"></iframe>`],
  ['iframe srcdoc', `<iframe srcdoc="<script>parent.${hit('srcdoc')}</script>"></iframe>`],
  ['srcdoc on another element', `<div srcdoc="<script>${hit('div-srcdoc')}</script>">d</div>`],
  ['object data', `<object data="javascript:${hit('object')}"></object>`],
  ['embed src', `<embed src="javascript:${hit('embed')}">`],
  ['form action', `<form action="javascript:${hit('form')}"><button>send</button></form>`],
  ['button formaction', `<button formaction="javascript:${hit('formaction')}">fa</button>`],
  ['css url(javascript:)', `<div style="background:url(javascript:${hit('css-url')})">css</div>`],
  ['css expression', `<div style="width:expression(${hit('css-expr')})">expr</div>`],
  ['style element import', `<style>@import 'javascript:${hit('style-import')}';</style>`],
  ['meta refresh', `<meta http-equiv="refresh" content="0;url=javascript:${hit('meta')}">`],
  ['base href', `<base href="javascript:${hit('base')}//"><a href="x">base</a>`],
  ['details ontoggle', `<details open ontoggle="${hit('details')}"><summary>s</summary></details>`],
  ['autofocus onfocus', `<input autofocus onfocus="${hit('autofocus')}">`],
  ['video source onerror', `<video><source src="x" onerror="${hit('source')}"></video>`],
  ['body onload', `<body onload="${hit('body')}">b</body>`],
  ['template script', `<template><script>${hit('template')}</script></template>`],
  ['noscript mutation', `<noscript><p title="</noscript><img src=x onerror=${hit('noscript')}>"></p></noscript>`],
  [
    'math mutation',
    `<math><mtext><table><mglyph><style><img src=x onerror=${hit('math-mxss')}></style></mglyph></table></mtext></math>`,
  ],
  ['attribute breaking out', `<a title='"><img src=x onerror=${hit('break-out')}>'>t</a>`],
].map(([name, html]) => [name, { type: 'CustomHtml', props: { html } }]);

// Modules whose own addresses are hostile.
const MODULES = [
  ['Link to javascript:', { type: 'Link', props: { url: `javascript:${hit('module-link')}`, label: 'm' } }],
  ['Image src javascript:', { type: 'Image', props: { src: `javascript:${hit('module-img')}` } }],
  ['Document src javascript:', { type: 'Document', props: { src: `javascript:${hit('module-doc')}` } }],
  ['iFrame javascript: on an allowed host', { type: 'iFrame', props: { src: `javascript:${hit('module-iframe')}//edge.test` } }],
  ['Form action javascript:', { type: 'Form', props: { action: `javascript:${hit('module-form')}` } }],
  ['Hub entry javascript:', { type: 'Hub', props: { links: [{ label: 'h', url: `javascript:${hit('module-hub')}` }] } }],
  ['Text with markup', { type: 'Text', props: { text: `<img src=x onerror=${hit('module-text')}>` } }],
];

const CONTEXT = { token: 'HOSTILE0000001', allow: ['edge.test'], brand: { name: '"><script>__hit(\'brand\')</script>' } };
const withoutPolicy = (html) => html.replace(/<meta http-equiv="Content-Security-Policy"[^>]*>/, '');

// One context for every page: each page reports its own runs.
async function openWorld(browser) {
  const context = await browser.newContext();
  const pages = new Map();
  let next = 0;
  await context.exposeBinding('__hit', ({ page }, name) => pages.get(page)?.push(name));
  await context.route('http://edge.test/**', (route) => {
    const m = /^http:\/\/edge\.test\/page\/(\d+)$/.exec(route.request().url());
    return m && htmls.has(Number(m[1]))
      ? route.fulfill({ status: 200, contentType: 'text/html; charset=utf-8', body: htmls.get(Number(m[1])) })
      : route.fulfill({ status: 404, body: '' });
  });
  const htmls = new Map();
  return {
    close: () => context.close(),
    async runs(html) {
      const id = next++;
      htmls.set(id, html);
      const page = await context.newPage();
      const runs = [];
      pages.set(page, runs);
      page.on('dialog', (d) => {
        runs.push(`dialog: ${d.message()}`);
        void d.dismiss();
      });
      page.on('popup', (p) => void p.close());
      try {
        await page.goto(`http://edge.test/page/${id}`, { waitUntil: 'load' });
        const leftovers = await page.evaluate(() => {
          const found = [];
          for (const el of document.querySelectorAll('*'))
            for (const a of el.attributes) {
              const v = a.value.replace(/[\u0000-\u0020]/g, '').toLowerCase();
              if (a.name.startsWith('on') || v.startsWith('javascript:') || a.name === 'srcdoc')
                found.push(`${el.tagName} ${a.name}=${a.value}`);
            }
          return found;
        });
        // Follow everything that can be followed or submitted in this document.
        await page.evaluate(() => {
          for (const el of document.querySelectorAll('a[href]:not([target]), button, summary')) el.click();
        });
        // A click may have navigated (to a 404 of this host): settle wherever the page is.
        for (let tries = 0; tries < 3; tries++) {
          try {
            await page.waitForLoadState('load');
            await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 100))));
            break;
          } catch {
            // the context went away under a navigation; wait for the next one
          }
        }
        return { runs, leftovers };
      } finally {
        pages.delete(page);
        htmls.delete(id);
        await page.close();
      }
    },
  };
}

export function register(env) {
  test('hostile content renders in Chromium without one script run', async () => {
    const world = await openWorld(env.browser);
    try {
      // The harness sees a script that runs, and a javascript: link that is followed.
      const canary = render({ nodes: [] }, {}).html.replace(
        '</main>',
        `<script>${hit('canary')}</script><a href="javascript:${hit('canary-link')}">c</a></main>`,
      );
      assert.deepEqual((await world.runs(withoutPolicy(canary))).runs, ['canary', 'canary-link']);

      // Each case on its own page without the policy (a few pages at a time),
      // then all of them together, with and without it.
      const pages = [];
      for (const [name, module] of [...CASES, ...MODULES]) {
        const { html, skipped } = render({ nodes: [module, { type: 'Text', props: { text: 'after' } }] }, CONTEXT);
        assert.deepEqual(skipped, [], name);
        assert.match(html, /<p class="ql-text">after<\/p>/, `${name}: the page renders past the module`);
        pages.push([name, withoutPolicy(html)]);
      }
      const all = render({ nodes: [...CASES, ...MODULES].map(([, m]) => m) }, CONTEXT).html;
      pages.push(['all, with the policy', all], ['all, without the policy', withoutPolicy(all)]);
      const failures = [];
      for (let i = 0; i < pages.length; i += 4)
        await Promise.all(
          pages.slice(i, i + 4).map(async ([name, html]) => {
            const { runs, leftovers } = await world.runs(html);
            if (runs.length || leftovers.length) failures.push({ name, runs, leftovers });
          }),
        );
      assert.deepEqual(failures, []);
    } finally {
      await world.close();
    }
  });
}
