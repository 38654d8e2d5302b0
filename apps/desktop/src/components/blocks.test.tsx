import { render, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { copyText } from './clipboard';
import { formatDateTime, formatNumber } from './format';
import { PageFrame } from './PageFrame';
import { SectionCard } from './SectionCard';
import { StatTile } from './StatTile';

describe('page frame, section card and stat tile', () => {
  it('the frame has the title as its heading, with description and actions', () => {
    render(
      <PageFrame
        title="发码"
        description="按批次发放"
        actions={<button type="button">新建批次</button>}
      >
        <p>内容</p>
      </PageFrame>,
    );
    expect(screen.getByRole('heading', { level: 1, name: '发码' })).toBeInTheDocument();
    expect(screen.getByText('按批次发放')).toBeInTheDocument();
    expect(screen.getByRole('button', { name: '新建批次' })).toBeInTheDocument();
  });

  it('a section card is a region named by its title, with its footer', () => {
    render(
      <SectionCard title="批次" footer="共 3 个" accent>
        <p>表格</p>
      </SectionCard>,
    );
    const region = screen.getByRole('region', { name: '批次' });
    expect(region).toHaveTextContent('表格');
    expect(region).toHaveTextContent('共 3 个');
  });

  it('a stat tile is a button only when given an action', async () => {
    const onPress = vi.fn();
    const { rerender } = render(<StatTile label="今日扫码" value="1,024" />);
    expect(screen.queryByRole('button')).toBeNull();
    rerender(
      <StatTile
        label="今日扫码"
        value="1,024"
        tone="danger"
        onPress={onPress}
        trend={{ value: '+3%', rising: true }}
      />,
    );
    await userEvent.click(screen.getByRole('button', { name: /今日扫码/ }));
    expect(onPress).toHaveBeenCalledOnce();
    expect(screen.getByText('+3%')).toHaveClass('text-success');
  });
});

describe('copyText', () => {
  afterEach(() => {
    vi.unstubAllGlobals();
  });

  it('uses the asynchronous clipboard when it is allowed', async () => {
    const writeText = vi.fn(() => Promise.resolve());
    vi.stubGlobal('navigator', { clipboard: { writeText } });
    expect(await copyText('sk_1')).toBe(true);
    expect(writeText).toHaveBeenCalledWith('sk_1');
  });

  it('falls back to a selection copy when the clipboard is refused, and restores focus', async () => {
    vi.stubGlobal('navigator', {
      clipboard: { writeText: () => Promise.reject(new Error('denied')) },
    });
    let copied = '';
    const exec = vi.fn(() => {
      const area = document.activeElement as HTMLTextAreaElement;
      copied = area.value.slice(area.selectionStart, area.selectionEnd);
      return true;
    });
    // The fallback's only synchronous copy.
    // eslint-disable-next-line @typescript-eslint/no-deprecated
    document.execCommand = exec;
    render(<button type="button">来源</button>);
    const source = screen.getByRole('button', { name: '来源' });
    source.focus();
    expect(await copyText('sk_2')).toBe(true);
    expect(exec).toHaveBeenCalledWith('copy');
    expect(copied).toBe('sk_2');
    expect(document.querySelector('textarea')).toBeNull();
    expect(source).toHaveFocus();
  });
});

describe('formatting', () => {
  it.each([
    [null, '—'],
    ['', '—'],
    ['not a date', '—'],
  ])('formatDateTime(%s) is %s', (value, text) => {
    expect(formatDateTime(value)).toBe(text);
  });

  it('uses the 24-hour clock and zh-CN digit grouping', () => {
    expect(formatDateTime(new Date(2026, 11, 20, 21, 5, 9))).toBe('2026/12/20 21:05:09');
    expect(formatNumber(1234567)).toBe('1,234,567');
    expect(formatNumber(Number.NaN)).toBe('—');
  });
});
