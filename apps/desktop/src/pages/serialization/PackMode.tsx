import { Button, Chip } from '@heroui/react';
import { useMutation, useQueryClient } from '@tanstack/react-query';
import { CheckCircle2, CircleDashed, CircleSlash, Copy, X } from 'lucide-react';
import { useEffect, useRef, useState } from 'react';
import type { ReactElement } from 'react';
import type { PackageLevel } from '@/api/catalogue/trace';
import { createContainerMutation, linkPackagesMutation } from '@/api/queries/trace';
import { TextInput } from '@/components/Field';
import { NoticeBar } from '@/components/NoticeBar';
import { useNotice } from '@/components/notice';
import type { Switch } from './modes';
import {
  CONTAINER_LEVELS,
  STATE_LOOKS,
  addScan,
  applyLinkResult,
  countedOf,
  finishReport,
  levelLabel,
  removeScan,
  shortToken,
  tokensToSend,
} from './scanList';
import type { ScanEntry, ScanState } from './scanList';
import { ModeLink } from './ModeLink';

interface Container {
  token: string;
  level: PackageLevel;
}

const ICONS: Record<ScanState, ReactElement> = {
  pending: <CircleDashed size={14} aria-hidden="true" />,
  ok: <CheckCircle2 size={14} aria-hidden="true" />,
  dup: <Copy size={14} aria-hidden="true" />,
  self: <CircleSlash size={14} aria-hidden="true" />,
};

function ShortToken({ token }: { token: string }): ReactElement {
  return (
    <span className="font-mono text-xs" title={token}>
      {shortToken(token)}
    </span>
  );
}

export function PackMode({
  initial,
  canPack,
  switchTo,
}: {
  initial: Container | null;
  canPack: boolean;
  switchTo: Switch;
}): ReactElement {
  const notice = useNotice();
  const client = useQueryClient();
  const [level, setLevel] = useState<PackageLevel>(initial?.level ?? 'box');
  const [container, setContainer] = useState<Container | null>(initial);
  const [typed, setTyped] = useState('');
  const [list, setList] = useState<ScanEntry[]>([]);
  const [scan, setScan] = useState('');
  const creating = useMutation(createContainerMutation());
  const linking = useMutation(linkPackagesMutation(client));
  const scanField = useRef<HTMLDivElement>(null);

  // The scan field keeps the focus, so a scanner can go on scanning.
  useEffect(() => {
    scanField.current?.querySelector('input')?.focus();
  }, [list.length, container]);

  const start = (c: Container): void => {
    setContainer(c);
    setList([]);
  };

  const create = (): void => {
    creating.mutate(level, {
      onSuccess: ({ token }) => {
        start({ token, level });
        notice.succeed(
          `已新建${levelLabel(level)}码 ${shortToken(token)},可打印贴箱;现在扫子码装入。`,
        );
      },
      onError: notice.fail,
    });
  };

  const use = (): void => {
    const token = typed.trim();
    if (token === '') return;
    start({ token, level });
    setTyped('');
    notice.clear();
  };

  const add = (): void => {
    const token = scan.trim();
    if (token === '' || container === null) return;
    const out = addScan(list, token, container.token);
    setList(out.list);
    setScan('');
    if (out.notice !== undefined) notice.succeed(out.notice);
  };

  const finish = (): void => {
    if (container === null) return;
    const sent = tokensToSend(list);
    linking.mutate(
      { parentToken: container.token, childTokens: sent, level: container.level },
      {
        onSuccess: (result) => {
          setList((now) => applyLinkResult(now, sent, result));
          notice.succeed(finishReport(result));
        },
        onError: notice.fail,
      },
    );
  };

  const counted = countedOf(list);
  const pending = tokensToSend(list).length;

  if (container === null) {
    return (
      <div className="flex flex-col gap-4">
        <NoticeBar notice={notice} />
        <section className="flex flex-col gap-2">
          <h3 className="text-sm font-semibold">① 这是哪一级容器</h3>
          <div role="group" aria-label="容器级别" className="flex gap-2">
            {CONTAINER_LEVELS.map((l) => (
              <Button
                key={l}
                size="sm"
                variant={l === level ? 'primary' : 'secondary'}
                aria-pressed={l === level}
                onPress={() => {
                  setLevel(l);
                }}
              >
                {levelLabel(l)}
              </Button>
            ))}
          </div>
        </section>
        <section className="flex flex-col gap-2">
          <h3 className="text-sm font-semibold">② 用哪个箱</h3>
          <div className="flex flex-wrap items-end gap-2">
            {canPack && (
              <>
                <Button
                  variant="primary"
                  isDisabled={creating.isPending}
                  isPending={creating.isPending}
                  onPress={create}
                >
                  新建{levelLabel(level)}码
                </Button>
                <span className="pb-2 text-sm text-muted">或</span>
              </>
            )}
            <TextInput label="扫/输已有箱码" value={typed} onChange={setTyped} onEnter={use} />
            <Button variant="secondary" isDisabled={typed.trim() === ''} onPress={use}>
              用此箱
            </Button>
          </div>
        </section>
      </div>
    );
  }

  return (
    <div className="flex flex-col gap-4">
      <NoticeBar notice={notice} />
      <div className="flex flex-wrap items-center gap-2">
        <span className="text-sm font-semibold"> 正在装{levelLabel(container.level)}</span>
        <ShortToken token={container.token} />
        <Button
          size="sm"
          variant="secondary"
          onPress={() => {
            setContainer(null);
            setList([]);
            notice.clear();
          }}
        >
          换箱
        </Button>
      </div>
      <section
        className="flex flex-col gap-3 rounded-xl border border-border p-3"
        aria-label="扫码面板"
      >
        <div className="flex items-center gap-2 text-sm">
          <span>当前{levelLabel(container.level)}</span>
          <Chip size="sm">{levelLabel(container.level)}</Chip>
          <ShortToken token={container.token} />
          <span className="ml-auto flex flex-col items-end">
            <span className="font-mono text-2xl font-bold" aria-label={`已装 ${String(counted)}`}>
              {counted}
            </span>
            <span className="text-xs text-muted">已装</span>
          </span>
        </div>
        <div ref={scanField}>
          <TextInput
            label="扫子码"
            placeholder="扫枪扫码或输入码号,回车装入…"
            value={scan}
            onChange={setScan}
            onEnter={add}
          />
        </div>
        {list.length === 0 ? (
          <p className="text-sm text-muted">还没扫码。扫枪对准子码连续扫,这里实时累加。</p>
        ) : (
          <ul className="flex max-h-72 flex-col gap-1 overflow-auto" aria-label="装箱清单">
            {list.map((e) => {
              const look = STATE_LOOKS[e.state];
              return (
                <li key={e.token} className="flex items-center gap-2 text-sm">
                  <span style={{ color: look.color }} className="flex items-center gap-1">
                    {ICONS[e.state]}
                  </span>
                  <ShortToken token={e.token} />
                  <span className="text-xs">{e.reason ?? look.text}</span>
                  <Button
                    isIconOnly
                    size="sm"
                    variant="ghost"
                    className="ml-auto"
                    aria-label={`移除 ${e.token}`}
                    onPress={() => {
                      setList(removeScan(list, e.token));
                    }}
                  >
                    <X size={14} aria-hidden="true" />
                  </Button>
                </li>
              );
            })}
          </ul>
        )}
        {canPack && (
          <Button
            variant="primary"
            isDisabled={pending === 0 || linking.isPending}
            isPending={linking.isPending}
            onPress={finish}
          >
            完成装箱（{counted} 件)
          </Button>
        )}
      </section>
      <p className="text-xs text-muted">
        装更大容器?换一个托盘容器,把这个箱码当子码扫进去即可(箱码也是码)。{' '}
        <ModeLink
          onPress={() => {
            switchTo('tree', { mode: 'tree', token: container.token });
          }}
        >
          看此箱层级
        </ModeLink>
      </p>
    </div>
  );
}
