import { render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { describe, expect, it } from 'vitest';
import { MessageContent } from './MessageContent';
import { ToolCard } from './ToolCard';

describe('assistant Markdown', () => {
  it('drops unsafe links, keeps raw HTML as text and opens links apart', () => {
    const { container } = render(
      <MessageContent
        text={
          '[bad](javascript:alert(1)) [good](https://example.com)\n\n<img src=x onerror="alert(1)"><script>alert(2)</script>'
        }
      />,
    );
    expect(screen.getByText('bad').closest('a')?.getAttribute('href')).toBeFalsy();
    const good = screen.getByRole('link', { name: 'good' });
    expect(good).toHaveAttribute('href', 'https://example.com');
    expect(good).toHaveAttribute('target', '_blank');
    expect(good.getAttribute('rel')).toContain('noreferrer');
    expect(container.querySelector('script, img[onerror]')).toBeNull();
  });

  it('marks the search term literally in paragraphs and headings, not in code', () => {
    const { container } = render(
      <MessageContent
        text={'# A.B title\n\naxb and a.b\n\n- item a.b\n\n`a.b`'}
        searchTerm="a.b"
      />,
    );
    const marks = [...container.querySelectorAll('mark')].map((m) => m.textContent);
    expect(marks).toEqual(['A.B', 'a.b', 'a.b']);
  });

  it('puts tables in a scrolling frame', () => {
    const { container } = render(<MessageContent text={'| a | b |\n|---|---|\n| 1 | 2 |'} />);
    expect(container.querySelector('div.overflow-x-auto > table')).not.toBeNull();
    expect(screen.getByRole('columnheader', { name: 'a' })).toHaveClass('whitespace-nowrap');
  });

  it('shows an unlisted language as plain code with its label, a listed one highlighted', async () => {
    render(<MessageContent text={'```java\nclass A {}\n```\n\n```json\n{"a": 1}\n```'} />);
    const labels = screen.getAllByTestId('code-language').map((l) => l.textContent);
    expect(labels).toEqual(['java', 'json']);
    const [java, json] = document.querySelectorAll('pre');
    expect(java?.textContent).toBe('class A {}');
    expect(java).toHaveAttribute('data-highlighted', 'false');
    await waitFor(() => {
      expect(json).toHaveAttribute('data-highlighted', 'true');
    });
    expect(json?.textContent).toBe('{"a": 1}');
  });

  it('shows a broken diagram with its error and source', async () => {
    render(<MessageContent text={'```mermaid\ngraph TD\n  A -->\n```'} />);
    const box = await screen.findByRole('alert');
    expect(box).toHaveTextContent('Mermaid 渲染失败');
    expect(box).toHaveTextContent('A -->');
  });
});

describe('thought process and user text', () => {
  it('starts collapsed and stores its state per message', async () => {
    render(<MessageContent text="<think>plan</think>Answer" messageKey="m1" />);
    const toggle = screen.getByRole('button', { name: /Thought process/ });
    expect(toggle).toHaveAttribute('aria-expanded', 'false');
    expect(screen.getByText('plan')).not.toBeVisible();
    expect(screen.getByText('Answer')).toBeVisible();
    await userEvent.click(toggle);
    expect(screen.getByText('plan')).toBeVisible();
    expect(sessionStorage.getItem('openclaw:thinking-expanded:m1')).toBe('1');
  });

  it('opens expanded when its stored state says so', () => {
    sessionStorage.setItem('openclaw:thinking-expanded:m2', '1');
    render(<MessageContent text="<think>plan</think>Answer" messageKey="m2" />);
    expect(screen.getByText('plan')).toBeVisible();
  });

  it('keeps a user message plain, marking only the first hit, with the caret while streaming', () => {
    const { container } = render(
      <MessageContent fromUser streaming text={'**not bold** a.b a.b\nline'} searchTerm="A.B" />,
    );
    expect(container.querySelector('strong')).toBeNull();
    expect(container.querySelectorAll('mark')).toHaveLength(1);
    expect(screen.getByTestId('stream-caret')).toBeInTheDocument();
  });

  it('draws only safe images, each linking to itself', () => {
    render(
      <MessageContent
        text="pictures"
        content={[
          { type: 'image', source: { type: 'url', url: 'https://img.example/a.png' } },
          { type: 'image_url', image_url: { url: 'javascript:alert(1)' } },
          { type: 'image', source: { type: 'base64', media_type: 'text/html', data: 'PGI+' } },
        ]}
      />,
    );
    const images = screen.getAllByRole('img');
    expect(images).toHaveLength(1);
    expect(images[0]).toHaveAttribute('alt', 'attachment-1');
    expect(images[0]).toHaveAttribute('loading', 'lazy');
    expect(images[0]?.closest('a')).toHaveAttribute('href', 'https://img.example/a.png');
  });
});

describe('tool call card', () => {
  it('summarises when collapsed and splits the name at its first dot', () => {
    render(<ToolCard name="web.search.deep" args={{ query: 'cats and dogs' }} status="running" />);
    const head = screen.getByRole('button', { name: /search\.deep/ });
    expect(head).toHaveAttribute('title', 'web.search.deep(cats and dogs)');
    expect(head).toHaveTextContent('web.search.deepcats and dogs');
    expect(head).toHaveAttribute('aria-expanded', 'false');
  });

  it('shows 1 200 characters of a long result until the raw output is opened', async () => {
    const result = `${'x'.repeat(1499)}y`;
    render(<ToolCard name="fetch" args={{}} result={result} status="success" />);
    await userEvent.click(screen.getByRole('button', { name: /fetch/ }));
    expect(screen.getByText('... [还有 300 字符,点 "原始输出" 展开]')).toBeInTheDocument();
    expect(screen.queryByRole('button', { name: '原文' })).toBeNull();
    await userEvent.click(screen.getByRole('button', { name: '原始输出' }));
    expect(screen.queryByText(/还有 300 字符/)).toBeNull();
    expect(screen.getByText(/y$/)).toBeInTheDocument();
    expect(screen.getByRole('button', { name: '收起' })).toBeInTheDocument();
  });

  it('shows a delimited result as a table and switches to raw text', async () => {
    render(<ToolCard name="csv" args={{}} result={'a,b\n1,2\n3,4'} status="success" />);
    await userEvent.click(screen.getByRole('button', { name: /csv/ }));
    const table = screen.getByTestId('result-table');
    expect(
      within(table)
        .getAllByRole('columnheader')
        .map((h) => h.textContent),
    ).toEqual(['a', 'b']);
    expect(within(table).getAllByRole('row')).toHaveLength(3);
    await userEvent.click(screen.getByRole('button', { name: '原文' }));
    expect(screen.queryByTestId('result-table')).toBeNull();
    expect(screen.getByRole('button', { name: '结构' })).toBeInTheDocument();
  });

  it('previews SVG as an image, never as markup in the page', async () => {
    const svg = '<svg xmlns="http://www.w3.org/2000/svg"><script>alert(1)</script></svg>';
    const { container } = render(<ToolCard name="draw" args={{}} result={svg} status="success" />);
    await userEvent.click(screen.getByRole('button', { name: /draw/ }));
    expect(screen.getByText('Canvas 预览(svg)')).toBeInTheDocument();
    expect(screen.getByRole('img', { name: 'SVG 预览' }).getAttribute('src')).toMatch(
      /^data:image\/svg\+xml/,
    );
    expect(container.querySelector('svg script, script')).toBeNull();
  });

  it('offers retry only on a failed card whose owner can retry, and shows the error', async () => {
    const retried: string[] = [];
    const { rerender } = render(<ToolCard name="t" status="failed" error="boom" />);
    await userEvent.click(screen.getByRole('button', { name: /^t/ }));
    expect(screen.queryByRole('button', { name: '重试' })).toBeNull();
    expect(screen.getByText('boom')).toBeInTheDocument();
    rerender(<ToolCard name="t" status="failed" error="boom" onRetry={() => retried.push('t')} />);
    await userEvent.click(screen.getByRole('button', { name: '重试' }));
    expect(retried).toEqual(['t']);
  });
});
