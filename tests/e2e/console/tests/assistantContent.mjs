// Hostile content through the assistant's message renderer and tool card, in
// Chromium: nothing may run and no script-capable address may be left in the
// page. A canary proves the harness sees a script that runs.
import assert from 'node:assert/strict';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import { repoDir, suiteDir } from '../lib/env.mjs';
import { buildHarness } from '../lib/harness-build.mjs';
import { until } from '../lib/harness.mjs';
import { serveStatic } from '../lib/static-server.mjs';

const hit = (name) => `__hit('${name}')`;
const message = (text, extra = {}) => ({ kind: 'message', props: { text, ...extra } });
const tool = (props) => ({ kind: 'tool', props: { name: 'probe.tool', args: {}, status: 'success', ...props } });

const ITEMS = [
  message(`[link](javascript:${hit('md-link')}) [enc](jav&#x61;script:${hit('md-entity')})`),
  message(`<javascript:${hit('md-autolink')}> ![pic](javascript:${hit('md-image')})`),
  message(`<script>${hit('md-script')}</script><img src=x onerror="${hit('md-img')}">`),
  message(`<svg onload="${hit('md-svg')}"></svg><iframe srcdoc="<script>parent.${hit('md-srcdoc')}</script>"></iframe>`),
  message(`[ref][r]\n\n[r]: javascript:${hit('md-ref')}`),
  message(`| a |\n|---|\n| <img src=x onerror=${hit('md-table')}> |`),
  message(`\`\`\`html\n<script>${hit('code-html')}</script>\n\`\`\``),
  message(
    [
      '```mermaid',
      'graph TD',
      `  A["<img src=x onerror=${hit('mermaid-label')}>"] --> B["<b>b</b>"]`,
      `  click A call ${hit('mermaid-call')}`,
      `  click B href "javascript:${hit('mermaid-href')}"`,
      '```',
    ].join('\n'),
  ),
  message('```mermaid\ngraph TD\n  A --> B\n```'),
  message(`<think><img src=x onerror=${hit('think')}></think>answer`, { messageKey: 'hostile' }),
  message(`<img src=x onerror=${hit('user')}>`, { fromUser: true }),
  message('images', {
    content: [
      { type: 'image', source: { type: 'url', url: `javascript:${hit('image-url')}` } },
      { type: 'image_url', image_url: { url: `data:text/html,<script>${hit('image-data')}</script>` } },
      { type: 'image', source: { type: 'base64', media_type: 'text/html', data: btoaText(`<script>${hit('b64')}</script>`) } },
      { type: 'image', source: { type: 'base64', media_type: 'image/svg+xml', data: btoaText(`<svg onload="${hit('b64-svg')}"/>`) } },
    ],
  }),
  tool({ result: `<svg xmlns="http://www.w3.org/2000/svg" onload="${hit('tool-svg')}"><script>${hit('tool-svg-script')}</script></svg>` }),
  tool({ result: `<!doctype html><html><body><script>${hit('tool-html')}</script></body></html>` }),
  tool({ result: `# Title\n<img src=x onerror=${hit('tool-md')}>\n[x](javascript:${hit('tool-md-link')})` }),
  tool({ result: { html: `<img src=x onerror=${hit('tool-json')}>` }, args: { query: `<script>${hit('tool-args')}</script>` } }),
  tool({ result: `a,b\n<img src=x onerror=${hit('tool-csv')}>,2`, status: 'failed', error: `<img src=x onerror=${hit('tool-error')}>` }),
];

function btoaText(text) {
  return Buffer.from(text).toString('base64');
}

export function register(env) {
  let web;
  before(async () => {
    const outDir = join(suiteDir, 'dist-harness');
    const page = await buildHarness({ desktopDir: join(repoDir, 'apps', 'desktop'), outDir, page: 'assistant-content' });
    web = await serveStatic(outDir, { port: 0 });
    web.page = `${web.url}/${page}`;
  });
  after(async () => {
    await web?.close();
  });

  test('hostile assistant content renders in Chromium without one script run', async () => {
    const context = await env.browser.newContext();
    const runs = [];
    try {
      await context.exposeBinding('__hit', (_source, name) => runs.push(name));
      const page = await context.newPage();
      page.on('dialog', (d) => {
        runs.push(`dialog: ${d.message()}`);
        void d.dismiss();
      });
      page.on('popup', (p) => void p.close());
      await page.goto(web.page, { waitUntil: 'load' });

      // The canary: markup put in by hand does run here.
      await page.evaluate(() => {
        const probe = document.createElement('div');
        probe.innerHTML = `<img src=x onerror="__hit('canary')">`;
        document.body.append(probe);
      });
      await until('the canary ran', () => runs.includes('canary'));
      runs.length = 0;

      await page.evaluate((items) => window.renderItems(items), ITEMS);
      // Every diagram drawn or refused, every highlighter run settled.
      await until('the diagrams settled', () =>
        page.evaluate(() => document.querySelectorAll('[aria-busy="true"]').length === 0),
      );
      await page.locator('[data-testid="mermaid-diagram"] svg').first().waitFor();
      // Open every card and block, then let the frames inside them load.
      await page.evaluate(() => {
        for (const el of document.querySelectorAll('button[aria-expanded="false"]')) el.click();
      });
      await until('the preview frames loaded', () =>
        page.evaluate(() =>
          [...document.querySelectorAll('iframe')].every((f) => {
            try {
              return f.contentDocument === null || f.contentDocument.readyState === 'complete';
            } catch {
              return true;
            }
          }),
        ),
      );
      await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));

      const leftovers = await page.evaluate(() => {
        const found = [];
        for (const el of document.querySelectorAll('#root *'))
          for (const a of el.attributes) {
            // eslint-disable-next-line no-control-regex
            const v = a.value.replace(/[\u0000-\u0020]/g, '').toLowerCase();
            if (a.name.startsWith('on') || v.startsWith('javascript:') || v.startsWith('data:text/html'))
              found.push(`${el.tagName} ${a.name}=${a.value}`);
            if (a.name === 'srcdoc' && el.getAttribute('sandbox') !== '') found.push(`${el.tagName} unsandboxed srcdoc`);
          }
        return found;
      });
      const counts = await page.evaluate(() => ({
        diagrams: document.querySelectorAll('[data-testid="mermaid-diagram"] svg').length,
        images: document.querySelectorAll('#root img').length,
        frames: document.querySelectorAll('iframe[sandbox=""]').length,
      }));
      assert.deepEqual({ runs, leftovers }, { runs: [], leftovers: [] });
      // The content is drawn, not just dropped: both diagrams, the two canvas
      // previews (an SVG image and a sandboxed frame).
      assert.equal(counts.diagrams, 2);
      assert.equal(counts.frames, 1);
      assert.ok(counts.images >= 1, 'the SVG preview is an image');
    } finally {
      await context.close();
    }
  });
}
