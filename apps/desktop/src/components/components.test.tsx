import { render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { useState } from 'react';
import type { ReactElement } from 'react';
import { MemoryRouter, Route, Routes } from 'react-router';
import { describe, expect, it, vi } from 'vitest';
import { ConfirmProvider } from './ConfirmProvider';
import { useConfirm } from './confirm';
import type { ConfirmAnswer, ConfirmOptions } from './confirm';
import { DataTable } from './DataTable';
import type { DataColumn, DataTableProps, RowAction } from './DataTable';
import { MiniBarChart, barShape } from './MiniBarChart';
import { NoticeBar } from './NoticeBar';
import { pageWindow } from './pager';
import { SecretDialog } from './SecretDialog';
import { StatePanel } from './StatePanel';
import { TagInput } from './TagInput';
import { addTags } from './tags';

describe('NoticeBar', () => {
  it('shows nothing without texts, and one alert per text', () => {
    const { rerender } = render(<NoticeBar />);
    expect(screen.queryByRole('alert')).toBeNull();
    rerender(<NoticeBar error="出错了" success="已保存" />);
    const alerts = screen.getAllByRole('alert');
    expect(alerts.map((a) => a.textContent)).toEqual(['出错了', '已保存']);
    expect(screen.queryByRole('button', { name: '关闭' })).toBeNull();
  });

  it('offers a close button only with a close handler', async () => {
    const onClose = vi.fn();
    render(<NoticeBar error="出错了" onClose={onClose} />);
    await userEvent.click(screen.getByRole('button', { name: '关闭' }));
    expect(onClose).toHaveBeenCalledOnce();
  });
});

describe('StatePanel', () => {
  const inRouter = (ui: ReactElement): ReturnType<typeof render> =>
    render(
      <MemoryRouter initialEntries={['/here']}>
        <Routes>
          <Route path="/here" element={ui} />
          <Route path="/credentials" element={<p>凭证页</p>} />
          <Route path="/elsewhere" element={<p>别处</p>} />
        </Routes>
      </MemoryRouter>,
    );

  it.each([
    ['ready', { state: 'ready' as const, children: <p>内容</p> }, ['内容']],
    ['loading', { state: 'loading' as const }, ['加载中…']],
    ['loading with label', { state: 'loading' as const, loadingLabel: '读取批次…' }, ['读取批次…']],
    ['error', { state: 'error' as const }, ['加载失败', '请稍后重试。']],
    ['empty', { state: 'empty' as const, hint: '先发一批码' }, ['还没有数据', '先发一批码']],
    ['unconfigured', { state: 'unconfigured' as const }, ['待配置凭证', '去配置凭证']],
  ])('%s shows its texts', (_name, props, texts) => {
    inRouter(<StatePanel {...props} />);
    for (const text of texts) expect(screen.getAllByText(text).length).toBeGreaterThan(0);
  });

  it('retries from the error state only when given a handler', async () => {
    const onRetry = vi.fn();
    const { unmount } = inRouter(<StatePanel state="error" message="网络断开" />);
    expect(screen.queryByRole('button', { name: '重试' })).toBeNull();
    unmount();
    inRouter(<StatePanel state="error" message="网络断开" onRetry={onRetry} />);
    expect(screen.getByRole('alert')).toHaveTextContent('网络断开');
    await userEvent.click(screen.getByRole('button', { name: '重试' }));
    expect(onRetry).toHaveBeenCalledOnce();
  });

  it.each([
    [undefined, '凭证页'],
    ['/elsewhere', '别处'],
  ])('unconfigured navigates to %s', async (target, landed) => {
    inRouter(<StatePanel state="unconfigured" target={target} actionLabel="去设置" />);
    await userEvent.click(screen.getByRole('button', { name: '去设置' }));
    expect(await screen.findByText(landed)).toBeInTheDocument();
  });
});

interface Row {
  id: string;
  name: string;
  count: number;
}

const COLUMNS: DataColumn<Row>[] = [
  { key: 'name', label: '名称' },
  { key: 'count', label: '数量', align: 'end', render: (r) => `${r.count} 个` },
];
const ROWS: Row[] = [
  { id: 'a', name: '甲', count: 1 },
  { id: 'b', name: '乙', count: 2 },
];

function table(extra: Partial<DataTableProps<Row>> = {}): ReactElement {
  return <DataTable label="批次" columns={COLUMNS} rows={ROWS} rowKey={(r) => r.id} {...extra} />;
}

describe('DataTable', () => {
  it('draws a row per item, using render or the field of the key', () => {
    render(table());
    const grid = screen.getByRole('grid', { name: '批次' });
    const rows = within(grid).getAllByRole('row');
    expect(rows).toHaveLength(3);
    const cells = [...(rows[1] as HTMLElement).querySelectorAll('td')].map((c) => c.textContent);
    expect(cells).toEqual(['甲', '1 个']);
  });

  it('replaces the table by the error panel with a working retry', async () => {
    const onRetry = vi.fn();
    render(table({ error: 'quilora API 500: boom', onRetry }));
    expect(screen.queryByRole('grid')).toBeNull();
    expect(screen.getByText('加载失败')).toBeInTheDocument();
    expect(screen.getByText('quilora API 500: boom')).toBeInTheDocument();
    await userEvent.click(screen.getByRole('button', { name: '重试' }));
    expect(onRetry).toHaveBeenCalledOnce();
  });

  it('shows four placeholder rows while loading and the empty panel for no rows', () => {
    const { rerender } = render(table({ rows: [], loading: true }));
    const body = screen.getAllByRole('rowgroup')[1] as HTMLElement;
    expect(within(body).getAllByRole('row')).toHaveLength(4);
    rerender(table({ rows: [], emptyTitle: '还没有批次', emptyHint: '先发码' }));
    expect(screen.getByText('还没有批次')).toBeInTheDocument();
    expect(screen.getByText('先发码')).toBeInTheDocument();
  });

  it('opens row actions from the last column, honouring disabled actions', async () => {
    const onVoid = vi.fn();
    const onEdit = vi.fn();
    const actions: RowAction<Row>[] = [
      { key: 'edit', label: '编辑', onAction: onEdit, isDisabled: (r) => r.id === 'a' },
      { key: 'void', label: '作废', tone: 'danger', onAction: onVoid },
    ];
    render(table({ rowActions: actions }));
    const triggers = screen.getAllByRole('button', { name: '行操作' });
    expect(triggers).toHaveLength(2);
    await userEvent.click(triggers[0] as HTMLElement);
    const menu = await screen.findByRole('menu', { name: '行操作菜单' });
    expect(within(menu).getByRole('menuitem', { name: '编辑' })).toHaveAttribute(
      'aria-disabled',
      'true',
    );
    await userEvent.click(within(menu).getByRole('menuitem', { name: '作废' }));
    expect(onVoid).toHaveBeenCalledWith(ROWS[0]);
    expect(onEdit).not.toHaveBeenCalled();
  });

  it('pages with previous and next only when there is more than one page', async () => {
    const onPageChange = vi.fn();
    const { rerender } = render(table({ page: 1, pageCount: 1, onPageChange }));
    expect(screen.queryByRole('navigation', { name: '分页' })).toBeNull();
    rerender(table({ page: 1, pageCount: 3, onPageChange }));
    expect(screen.getByRole('button', { name: '上一页' })).toBeDisabled();
    await userEvent.click(screen.getByRole('button', { name: '下一页' }));
    await userEvent.click(screen.getByRole('button', { name: '第 3 页' }));
    expect(onPageChange.mock.calls).toEqual([[2], [3]]);
  });
});

describe('pageWindow', () => {
  it.each([
    [1, 1, [1]],
    [1, 3, [1, 2, 3]],
    [5, 10, [1, '…', 4, 5, 6, '…', 10]],
    [2, 10, [1, 2, 3, '…', 10]],
    [10, 10, [1, '…', 9, 10]],
    [3, 5, [1, 2, 3, 4, 5]],
  ])('page %i of %i', (page, count, expected) => {
    expect(pageWindow(page, count)).toEqual(expected);
  });
});

describe('MiniBarChart', () => {
  it.each([
    [10, 10, 100, 1],
    [5, 10, 50, 0.775],
    [0, 10, 2, 0.55],
    [0, 0, 2, 0.55],
    [1, 0, 100, 1],
  ])('value %d of max %d is %d%% high', (value, max, height, opacity) => {
    const shape = barShape(value, max);
    expect(shape.heightPct).toBeCloseTo(height);
    expect(shape.opacity).toBeCloseTo(opacity);
  });

  it('shows its hint without data and a tooltip per bar', () => {
    const { rerender } = render(<MiniBarChart data={[]} />);
    expect(screen.getByText('暂无数据')).toBeInTheDocument();
    rerender(<MiniBarChart data={[]} emptyHint="无扫码" />);
    expect(screen.getByText('无扫码')).toBeInTheDocument();
    rerender(<MiniBarChart data={[{ label: '周一', value: 3 }]} label="扫码量" />);
    expect(screen.getByRole('img', { name: '扫码量' })).toBeInTheDocument();
    expect(screen.getByTitle('周一: 3')).toBeInTheDocument();
    rerender(
      <MiniBarChart
        data={[
          { label: '周一', value: 3 },
          { label: '周二', value: 5 },
        ]}
      />,
    );
    expect(screen.getByRole('img', { name: '周一: 3, 周二: 5' })).toBeInTheDocument();
  });
});

function TagHarness({
  initial = [] as string[],
  label,
}: {
  initial?: string[];
  label?: string;
}): ReactElement {
  const [tags, setTags] = useState(initial);
  return (
    <>
      <TagInput value={tags} onChange={setTags} label={label} placeholder="输入标签" />
      <output>{tags.join('|')}</output>
    </>
  );
}

describe('TagInput', () => {
  it('splits at commas, trims, drops empties and duplicates', async () => {
    render(<TagHarness initial={['a']} />);
    await userEvent.type(screen.getByRole('textbox', { name: '输入标签' }), ' b,,a {Enter}');
    expect(screen.getByRole('status')).toHaveTextContent(/^a\|b$/);
    expect(addTags(['a'], 'a, b,,a')).toEqual(['a', 'b']);
  });

  it('commits on leaving the field and removes the last tag with Backspace', async () => {
    render(<TagHarness label="渠道" />);
    const field = screen.getByRole('textbox', { name: '渠道' });
    await userEvent.type(field, 'x');
    await userEvent.tab();
    expect(screen.getByRole('status')).toHaveTextContent(/^x$/);
    await userEvent.type(field, 'y{Enter}{Backspace}');
    expect(screen.getByRole('status')).toHaveTextContent(/^x$/);
    await userEvent.click(screen.getByRole('button', { name: '移除 x' }));
    expect(screen.getByRole('status')).toHaveTextContent(/^$/);
  });

  it('shows the placeholder only while empty and falls back to a fixed name', () => {
    const { rerender } = render(<TagInput value={[]} onChange={vi.fn()} placeholder="输入" />);
    expect(screen.getByRole('textbox')).toHaveAttribute('placeholder', '输入');
    rerender(<TagInput value={['a']} onChange={vi.fn()} placeholder="输入" />);
    expect(screen.getByRole('textbox')).not.toHaveAttribute('placeholder');
    rerender(<TagInput value={[]} onChange={vi.fn()} />);
    expect(screen.getByRole('textbox', { name: '标签输入' })).toBeInTheDocument();
  });
});

function ConfirmHarness({
  options,
  onAnswer,
}: {
  options: ConfirmOptions;
  onAnswer: (a: ConfirmAnswer) => void;
}): ReactElement {
  const confirm = useConfirm();
  return (
    <button type="button" onClick={() => void confirm(options).then(onAnswer)}>
      提问
    </button>
  );
}

function ask(options: ConfirmOptions): { answers: ConfirmAnswer[] } {
  const answers: ConfirmAnswer[] = [];
  render(
    <ConfirmProvider>
      <ConfirmHarness options={options} onAnswer={(a) => answers.push(a)} />
    </ConfirmProvider>,
  );
  return { answers };
}

describe('confirm', () => {
  it('answers false on cancel and an empty object on confirm', async () => {
    const { answers } = ask({ title: '删除批次?', body: '不可恢复' });
    await userEvent.click(screen.getByRole('button', { name: '提问' }));
    const dialog = await screen.findByRole('dialog');
    expect(within(dialog).getByText('删除批次?')).toBeInTheDocument();
    expect(within(dialog).getByText('不可恢复')).toBeInTheDocument();
    await userEvent.click(within(dialog).getByRole('button', { name: '取消' }));
    await waitFor(() => {
      expect(answers).toEqual([false]);
    });
    await userEvent.click(screen.getByRole('button', { name: '提问' }));
    await userEvent.click(
      within(await screen.findByRole('dialog')).getByRole('button', { name: '确认' }),
    );
    await waitFor(() => {
      expect(answers).toEqual([false, {}]);
    });
  });

  it('keeps confirm disabled for a blank reason and returns the reason trimmed', async () => {
    const { answers } = ask({
      title: '作废',
      tone: 'danger',
      reasonRequired: true,
      reasonLabel: '作废原因',
      confirmText: '作废',
    });
    await userEvent.click(screen.getByRole('button', { name: '提问' }));
    const dialog = await screen.findByRole('dialog');
    const reason = within(dialog).getByRole('textbox', { name: '作废原因' });
    await waitFor(() => expect(reason).toHaveFocus());
    expect(reason).toHaveAttribute('placeholder', '请填写原因');
    const go = within(dialog).getByRole('button', { name: '作废' });
    expect(go).toBeDisabled();
    await userEvent.type(reason, '   ');
    expect(go).toBeDisabled();
    await userEvent.type(reason, '{Enter}');
    expect(answers).toEqual([]);
    await userEvent.type(reason, ' 印错了  ');
    expect(go).toBeEnabled();
    await userEvent.click(go);
    await waitFor(() => {
      expect(answers).toEqual([{ reason: '印错了' }]);
    });
  });

  it('answers false when its provider goes away with the question open', async () => {
    const answers: ConfirmAnswer[] = [];
    const { unmount } = render(
      <ConfirmProvider>
        <ConfirmHarness options={{ title: '删除?' }} onAnswer={(a) => answers.push(a)} />
      </ConfirmProvider>,
    );
    await userEvent.click(screen.getByRole('button', { name: '提问' }));
    await screen.findByRole('dialog');
    unmount();
    await waitFor(() => {
      expect(answers).toEqual([false]);
    });
  });

  it('fails clearly outside its provider', () => {
    vi.spyOn(console, 'error').mockImplementation(() => undefined);
    expect(() => render(<ConfirmHarness options={{ title: 'x' }} onAnswer={vi.fn()} />)).toThrow(
      'useConfirm() must be called inside <ConfirmProvider>',
    );
  });
});

describe('SecretDialog', () => {
  it('shows the secret once with its warning and closes only through its button', async () => {
    const onClose = vi.fn();
    render(<SecretDialog secret="sk_live_123" onClose={onClose} />);
    const dialog = await screen.findByRole('dialog', { name: '请立即保存' });
    expect(within(dialog).getByText('只显示这一次')).toBeInTheDocument();
    expect(within(dialog).getByText('sk_live_123')).toBeInTheDocument();
    expect(within(dialog).queryByRole('button', { name: /关闭|close/i })).toBeNull();
    await userEvent.keyboard('{Escape}');
    expect(onClose).not.toHaveBeenCalled();
    await userEvent.click(within(dialog).getByRole('button', { name: '我已复制并保存' }));
    expect(onClose).toHaveBeenCalledOnce();
  });
});
