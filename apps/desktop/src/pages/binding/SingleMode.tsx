import { Button, Chip, Label, Switch } from '@heroui/react';
import { useMutation, useQueryClient } from '@tanstack/react-query';
import { Ban, Lock } from 'lucide-react';
import { useEffect, useRef, useState } from 'react';
import type { ReactElement } from 'react';
import { Link } from 'react-router';
import { getCode, type CodeRecord } from '@/api/catalogue/codes';
import { bindCodeMutation, voidCodeMutation } from '@/api/queries/codes';
import { codePath, lifecycleLook } from '@/components/codes';
import { useConfirm } from '@/components/confirm';
import { TextInput } from '@/components/Field';
import { NoticeBar } from '@/components/NoticeBar';
import { useNotice } from '@/components/notice';
import { StatePanel } from '@/components/StatePanel';
import type { BindingRights, Publish } from './modes';
import { TargetEditor } from './TargetEditor';
import { boundReport, isComplete, previewOf, typeLabel } from './target';
import type { BindTarget, TargetType } from './target';

const TRACK = ['printed', 'assigned', 'active'] as const;

function targetOf(code: CodeRecord): BindTarget {
  const type = code.resolutionType;
  const resolutionType: TargetType = type === 'url' || type === 'group' ? type : 'sku';
  return {
    resolutionType,
    ref: code.targetRef ?? '',
    url: code.targetUrl ?? '',
    label: code.targetRef ?? '',
  };
}

export function SingleMode({
  publish,
  rights,
}: {
  publish: Publish;
  rights: BindingRights;
}): ReactElement {
  const notice = useNotice();
  const client = useQueryClient();
  const confirm = useConfirm();
  const [input, setInput] = useState('');
  const [scanner, setScanner] = useState(false);
  const [code, setCode] = useState<CodeRecord | null>(null);
  const [target, setTarget] = useState<BindTarget | null>(null);
  // Each load starts the editor afresh, so an edit made for one code never
  // rewrites the next one's link.
  const [loads, setLoads] = useState(0);
  const loading = useMutation({ mutationFn: (token: string) => getCode(token) });
  const binding = useMutation(bindCodeMutation(client));
  const voiding = useMutation(voidCodeMutation(client));
  const field = useRef<HTMLDivElement>(null);

  useEffect(() => {
    publish({ token: code?.token ?? null, target: previewOf(target) });
  }, [code, target, publish]);

  useEffect(() => {
    if (scanner) field.current?.querySelector('input')?.focus();
  }, [scanner]);

  const load = (): void => {
    const token = input.trim();
    if (token === '') return;
    loading.mutate(token, {
      onSuccess: (c) => {
        notice.clear();
        setCode(c);
        setInput(c.token);
        setTarget(targetOf(c));
        setLoads((n) => n + 1);
      },
      onError: (e) => {
        setCode(null);
        setTarget(null);
        notice.fail(e);
      },
    });
  };

  const bind = (): void => {
    if (code === null || target === null) return;
    const rebind = code.status === 'assigned';
    const { resolutionType, ref, url } = target;
    binding.mutate(
      { token: code.token, target: { resolutionType, ref, url }, rebind },
      {
        onSuccess: (c) => {
          setCode(c);
          notice.succeed(boundReport(rebind ? '改绑' : '绑定', target.label));
        },
        onError: notice.fail,
      },
    );
  };

  const voidIt = async (): Promise<void> => {
    if (code === null) return;
    const answer = await confirm({
      title: '作废此码?',
      body: `码 ${code.token} 将变为「已作废」,不可再绑定,操作留痕且不可撤销。`,
      confirmText: '作废',
      tone: 'danger',
    });
    if (answer === false) return;
    voiding.mutate(
      { token: code.token },
      {
        onSuccess: (c) => {
          setCode(c);
          notice.succeed('已作废。');
        },
        onError: notice.fail,
      },
    );
  };

  const look = code !== null ? lifecycleLook(code.status) : null;
  const step = code !== null ? TRACK.indexOf(code.status as (typeof TRACK)[number]) : -1;
  const bound = code?.targetUrl ?? code?.targetRef;

  return (
    <div className="flex flex-col gap-4">
      <NoticeBar notice={notice} />
      <section className="flex flex-col gap-2">
        <div className="flex items-center justify-between">
          <h3 className="text-sm font-semibold">加载一个码</h3>
          <Switch isSelected={scanner} onChange={setScanner}>
            <Switch.Control>
              <Switch.Thumb />
            </Switch.Control>
            <Switch.Content> 扫枪模式</Switch.Content>
          </Switch>
        </div>
        <div ref={field} className="flex items-end gap-2">
          <TextInput
            className="flex flex-1 flex-col gap-1"
            label="码号"
            placeholder={scanner ? '用扫枪扫码(自动回车加载)' : '输入码号'}
            value={input}
            onChange={setInput}
            onEnter={load}
          />
          <Button
            variant="secondary"
            isDisabled={input.trim() === '' || loading.isPending}
            isPending={loading.isPending}
            onPress={load}
          >
            加载
          </Button>
          {code !== null && (
            <Link
              to={codePath(code.token)}
              title="查看扫码事件、溯源链与绑定历史"
              className="pb-2 text-sm text-accent"
            >
              查看详情
            </Link>
          )}
        </div>
      </section>

      {code === null || look === null || target === null ? (
        <StatePanel
          state="empty"
          title="先加载一个码"
          hint="输入或扫码加载一个码,即可给它设定含义。不知道有哪些码?去码库页按状态/号段查。"
        />
      ) : (
        <section className="flex flex-col gap-3">
          {code.status === 'void' ? (
            <p className="rounded-lg bg-danger/10 p-2 text-sm text-danger">
              已作废(终态)—— 不在正常生命周期内。
            </p>
          ) : (
            <ol className="flex gap-2 text-xs" aria-label="生命周期">
              {TRACK.map((s, i) => (
                <li
                  key={s}
                  aria-current={i === step ? 'step' : undefined}
                  className={[
                    'rounded-full px-2 py-1',
                    i === step ? 'bg-accent text-accent-foreground' : '',
                    i < step ? 'bg-success/15 text-success' : '',
                    i > step ? 'bg-surface-secondary text-muted' : '',
                  ].join(' ')}
                >
                  {lifecycleLook(s).label}
                </li>
              ))}
            </ol>
          )}
          <div className="flex flex-wrap items-center gap-2 text-sm">
            <Chip size="sm" style={{ color: look.color }}>
              {look.label}
            </Chip>
            {(code.resolutionType !== undefined || bound !== undefined) && (
              <span>
                <Label>当前绑定</Label>{' '}
                {code.resolutionType !== undefined ? typeLabel(code.resolutionType) : ''} ·{' '}
                <span className="break-all">{bound ?? '—'}</span>
              </span>
            )}
          </div>

          {code.status === 'void' ? (
            <StatePanel
              state="empty"
              title="码已作废,不能再绑定。"
              hint="如需重新使用,请去发码页重发新码。"
            />
          ) : code.status === 'active' ? (
            <div className="flex flex-col gap-2 rounded-xl border border-border p-3">
              <p className="flex items-center gap-1 text-sm font-semibold">
                <Lock size={14} aria-hidden="true" />
                已激活 · 改绑已锁
              </p>
              <p className="text-xs text-muted">
                码已被消费者首次扫码激活,为防偷换目的地,改绑被锁。如需变更,只能作废后重发新码。
              </p>
              {rights.voidCode && (
                <Button variant="danger" className="self-start" onPress={() => void voidIt()}>
                  <Ban size={14} aria-hidden="true" />
                  作废(激活码只能作废)
                </Button>
              )}
            </div>
          ) : (
            <div className="flex flex-col gap-3">
              <h3 className="text-sm font-semibold">绑到哪</h3>
              <TargetEditor
                key={loads}
                value={target}
                onChange={setTarget}
                notify={notice}
                canCreateSku={rights.bind}
              />
              <div className="flex gap-2">
                {(code.status === 'printed' ? rights.bind : rights.rebind) && (
                  <Button
                    variant="primary"
                    isDisabled={!isComplete(target) || binding.isPending}
                    isPending={binding.isPending}
                    onPress={bind}
                  >
                    {code.status === 'printed' ? '绑定' : '改绑'}
                  </Button>
                )}
                {rights.voidCode && (
                  <Button variant="danger-soft" onPress={() => void voidIt()}>
                    作废
                  </Button>
                )}
              </div>
            </div>
          )}
        </section>
      )}
    </div>
  );
}
