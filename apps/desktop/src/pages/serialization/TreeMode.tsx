import { Button, Skeleton } from '@heroui/react';
import { useMutation, useQuery, useQueryClient } from '@tanstack/react-query';
import { ChevronDown, ChevronRight, PackageOpen } from 'lucide-react';
import { Fragment, useState } from 'react';
import type { ReactElement } from 'react';
import { getPackageAncestors, getPackageChildren } from '@/api/catalogue/trace';
import { getPackageChildrenQuery, traceKeys, unlinkPackageMutation } from '@/api/queries/trace';
import { useConfirm } from '@/components/confirm';
import { TextInput } from '@/components/Field';
import { NoticeBar } from '@/components/NoticeBar';
import { useNotice } from '@/components/notice';
import { StatePanel } from '@/components/StatePanel';
import type { Switch } from './modes';
import { shortToken } from './scanList';
import { ModeLink } from './ModeLink';

interface Found {
  token: string;
  ancestors: string[];
  children: string[];
}

export function TreeMode({
  initial,
  canUnpack,
  switchTo,
}: {
  initial: string | null;
  canUnpack: boolean;
  switchTo: Switch;
}): ReactElement {
  const notice = useNotice();
  const client = useQueryClient();
  const confirm = useConfirm();
  const [input, setInput] = useState(initial ?? '');
  const [found, setFound] = useState<Found | null>(null);
  // A new generation of the tree after each unpack: every expansion is lost.
  const [generation, setGeneration] = useState(0);
  const looking = useMutation({
    mutationFn: async (token: string): Promise<Found> => {
      const [ancestors, children] = await Promise.all([
        getPackageAncestors(token),
        getPackageChildren(token),
      ]);
      return { token, ancestors, children };
    },
  });
  const unlinking = useMutation(unlinkPackageMutation(client));

  const query = (token: string): void => {
    const t = token.trim();
    if (t === '') return;
    setInput(t);
    looking.mutate(t, {
      onSuccess: (f) => {
        setFound(f);
        setGeneration((g) => g + 1);
      },
      onError: notice.fail,
    });
  };

  // The first query runs at once when a token was handed over.
  const [started, setStarted] = useState(false);
  if (!started && initial !== null) {
    setStarted(true);
    query(initial);
  }

  const unpack = async (parent: string, child: string): Promise<void> => {
    const answer = await confirm({
      title: '拆箱(从此箱移出)?',
      body: `将把 ${shortToken(child)} 从 ${shortToken(parent)} 移出。层级随之变化。`,
      confirmText: '拆箱',
      tone: 'danger',
    });
    if (answer === false || found === null) return;
    unlinking.mutate(
      { parentToken: parent, childToken: child },
      {
        onSuccess: () => {
          client.removeQueries({ queryKey: traceKeys.packages() });
          query(found.token);
        },
        onError: notice.fail,
      },
    );
  };

  return (
    <div className="flex flex-col gap-4">
      <NoticeBar notice={notice} />
      <div className="flex items-end gap-2">
        <TextInput
          className="flex flex-1 flex-col gap-1"
          label="扫/输任一码"
          value={input}
          onChange={setInput}
          onEnter={() => {
            query(input);
          }}
        />
        <Button
          variant="primary"
          isDisabled={input.trim() === '' || looking.isPending}
          isPending={looking.isPending}
          onPress={() => {
            query(input);
          }}
        >
          查层级
        </Button>
      </div>
      {found === null ? (
        <StatePanel
          state="empty"
          title="扫一个码看它的包装层级"
          hint="向上看它在哪个箱/托盘,向下看它含哪些件。"
        />
      ) : (
        <>
          <section className="flex flex-col gap-2" aria-label="它在哪个箱/托盘">
            <h3 className="text-sm font-semibold">它在哪个箱/托盘</h3>
            {found.ancestors.length === 0 ? (
              <p className="text-sm text-muted">不在任何箱内(顶层或散件)。</p>
            ) : (
              <p className="flex flex-wrap items-center gap-1 text-sm">
                {[...found.ancestors].reverse().map((a) => (
                  <Fragment key={a}>
                    <Button
                      size="sm"
                      variant="secondary"
                      aria-label={`查层级 ${a}`}
                      onPress={() => {
                        query(a);
                      }}
                    >
                      <span className="font-mono text-xs">{shortToken(a)}</span>
                    </Button>
                    <span aria-hidden="true">→</span>
                  </Fragment>
                ))}
                <span className="font-mono text-xs" title={found.token}>
                  {shortToken(found.token)}（本码)
                </span>
              </p>
            )}
          </section>
          <section className="flex flex-col gap-2">
            <h3 className="text-sm font-semibold">
              它含哪些(共 {found.children.length} 个直接子码)
            </h3>
            {found.children.length === 0 ? (
              <p className="text-sm text-muted">无子码(这是一个件,或空箱)。</p>
            ) : (
              <ul
                role="tree"
                aria-label="包装层级"
                className="max-h-96 overflow-auto rounded-xl border border-border p-2"
                key={generation}
              >
                {found.children.map((c) => (
                  <TreeNode
                    key={c}
                    token={c}
                    parent={found.token}
                    canUnpack={canUnpack}
                    onUnpack={(p, ch) => void unpack(p, ch)}
                  />
                ))}
              </ul>
            )}
          </section>
        </>
      )}
      <p className="text-xs">
        <ModeLink
          onPress={() => {
            switchTo('pack');
          }}
        >
          去扫码装箱
        </ModeLink>
      </p>
    </div>
  );
}

function TreeNode({
  token,
  parent,
  canUnpack,
  onUnpack,
}: {
  token: string;
  parent: string;
  canUnpack: boolean;
  onUnpack: (parent: string, child: string) => void;
}): ReactElement {
  const [open, setOpen] = useState(false);
  // Loaded the first time the node opens and kept while the tree lives.
  const children = useQuery({
    ...getPackageChildrenQuery(token),
    enabled: open,
    staleTime: Infinity,
    gcTime: Infinity,
  });
  const kids = children.isError ? [] : (children.data ?? []);
  return (
    <li role="treeitem" aria-expanded={open} aria-selected={false} className="flex flex-col">
      <div className="flex items-center gap-1 py-0.5">
        <Button
          isIconOnly
          size="sm"
          variant="ghost"
          aria-label={`${open ? '收起' : '展开'} ${token}`}
          onPress={() => {
            setOpen(!open);
          }}
        >
          {open ? <ChevronDown size={14} /> : <ChevronRight size={14} />}
        </Button>
        <span className="font-mono text-xs" title={token}>
          {shortToken(token)}
        </span>
        {canUnpack && (
          <Button
            isIconOnly
            size="sm"
            variant="ghost"
            aria-label={`从此箱移出(拆箱) ${token}`}
            onPress={() => {
              onUnpack(parent, token);
            }}
          >
            <PackageOpen size={14} aria-hidden="true" />
          </Button>
        )}
      </div>
      {open && (
        <ul role="group" className="ml-6">
          {children.isPending ? (
            <li>
              <Skeleton className="h-4 w-40 rounded" />
            </li>
          ) : kids.length === 0 ? (
            <li className="text-xs text-muted">无子码(叶子件)</li>
          ) : (
            kids.map((k) => (
              <TreeNode
                key={k}
                token={k}
                parent={token}
                canUnpack={canUnpack}
                onUnpack={onUnpack}
              />
            ))
          )}
        </ul>
      )}
    </li>
  );
}
