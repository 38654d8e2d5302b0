import { Button, Chip, Skeleton } from '@heroui/react';
import { useMutation, useQuery, useQueryClient } from '@tanstack/react-query';
import { Calculator, Layers, Pencil, Plus, Trash2 } from 'lucide-react';
import { useEffect, useState } from 'react';
import type { ReactElement } from 'react';
import {
  createSegment,
  deleteSegment,
  materializeSegment,
  updateSegment,
} from '@/api/catalogue/profiles';
import type { Segment } from '@/api/catalogue/profiles';
import { listSegmentsQuery, profilesKeys } from '@/api/queries/profiles';
import { useScopeContext } from '@/auth/scopes';
import { useConfirm } from '@/components/confirm';
import { TextInput } from '@/components/Field';
import { NoticeBar } from '@/components/NoticeBar';
import { useNotice } from '@/components/notice';
import { PageFrame } from '@/components/PageFrame';
import { SectionCard } from '@/components/SectionCard';
import { SideDrawer } from '@/components/SideDrawer';
import { StatePanel } from '@/components/StatePanel';
import { RuleEditor } from './RuleEditor';
import { RulePreview } from './RulePreview';
import { TipButton } from './TipButton';
import { EMPTY_FORM, buildRules, formFromRules, ruleText } from './rules';
import type { RuleForm } from './rules';

export const SEGMENTS_TITLE = '分群 / 打标';
const DESCRIPTION =
  '可视化标签 + 属性条件建分群 → 物化看命中数 → 改规则重物化 → 引用到营销/受众。J 域 M9。';

interface SegmentAction {
  id: string;
  run: () => Promise<string>;
}

interface Editing {
  segment: Segment;
  name: string;
  form: RuleForm;
}

export function SegmentsPage(): ReactElement {
  const notice = useNotice();
  const confirm = useConfirm();
  const client = useQueryClient();
  const canManage = useScopeContext().has('quilora:profile:manage');
  const list = useQuery(listSegmentsQuery());
  const segments = Array.isArray(list.data) ? list.data : [];
  const { fail } = notice;
  useEffect(() => {
    if (list.error) fail(list.error);
  }, [list.error, fail]);

  const [name, setName] = useState('');
  const [form, setForm] = useState<RuleForm>(EMPTY_FORM);
  const [editing, setEditing] = useState<Editing | null>(null);
  const built = buildRules(form);
  const reload = (): Promise<void> =>
    client.invalidateQueries({ queryKey: listSegmentsQuery().queryKey });

  const create = useMutation({
    mutationFn: async () => {
      await createSegment({ name: name.trim(), rules: built.rules });
      await reload();
    },
    onMutate: () => {
      notice.clear();
    },
    onSuccess: () => {
      notice.succeed('分群已创建,点「物化」算命中数。');
      setName('');
      setForm(EMPTY_FORM);
    },
    onError: notice.fail,
  });

  const act = useMutation({
    mutationFn: async (job: SegmentAction) => {
      const text = await job.run();
      await reload();
      return text;
    },
    onMutate: () => {
      notice.clear();
    },
    onSuccess: (text) => {
      notice.succeed(text);
    },
    onError: notice.fail,
  });
  const busyId = act.isPending ? act.variables.id : undefined;

  const materialize = (s: Segment): void => {
    act.mutate({
      id: s.id,
      run: async () => {
        const { count } = await materializeSegment(s.id);
        return `已物化「${s.name}」:命中 ${String(count)} 人。`;
      },
    });
  };

  const remove = async (s: Segment): Promise<void> => {
    const answer = await confirm({
      title: '删除分群',
      body: `将归档「${s.name}」。引用它的营销/受众会失去该分群,操作不可恢复。`,
      tone: 'danger',
      confirmText: '删除',
    });
    if (answer === false) return;
    act.mutate({
      id: s.id,
      run: async () => {
        await deleteSegment(s.id);
        return `已删除「${s.name}」。`;
      },
    });
  };

  const save = useMutation({
    mutationFn: async (e: Editing) => {
      const rules = buildRules(e.form);
      await updateSegment(e.segment.id, { name: e.name.trim(), rules: rules.rules });
      await materializeSegment(e.segment.id);
      await client.invalidateQueries({ queryKey: profilesKeys.all });
    },
    onMutate: () => {
      notice.clear();
    },
    onSuccess: () => {
      notice.succeed('已保存并重物化。');
      setEditing(null);
    },
    onError: notice.fail,
  });
  const editBuilt = editing ? buildRules(editing.form) : undefined;

  const submitCreate = (): void => {
    if (built.error) {
      notice.fail(built.error);
      return;
    }
    create.mutate();
  };

  return (
    <PageFrame title={SEGMENTS_TITLE} description={DESCRIPTION}>
      <NoticeBar notice={notice} />
      <div className="grid gap-4 lg:grid-cols-2">
        {canManage && (
          <SectionCard title="新建分群" icon={<Plus size={18} />} accent>
            <div className="flex flex-col gap-4">
              <TextInput label="分群名" value={name} onChange={setName} />
              <RuleEditor value={form} onChange={setForm} isDisabled={create.isPending} />
              <RulePreview built={built} />
              <div>
                <Button
                  isDisabled={name.trim() === ''}
                  isPending={create.isPending}
                  onPress={submitCreate}
                >
                  创建分群
                </Button>
              </div>
            </div>
          </SectionCard>
        )}
        <SectionCard title={`分群列表(${String(segments.length)})`} icon={<Layers size={18} />}>
          {list.isPending ? (
            <div className="flex flex-col gap-2" aria-label="加载中…">
              {[0, 1, 2].map((i) => (
                <Skeleton key={i} className="h-10 rounded-lg" />
              ))}
            </div>
          ) : segments.length === 0 ? (
            <StatePanel state="empty" title="还没有分群" hint="用左侧可视化规则建第一个分群。" />
          ) : (
            <ul aria-label="分群列表" className="flex flex-col divide-y divide-border">
              {segments.map((s) => (
                <li key={s.id} className="flex items-center gap-3 py-2">
                  <div className="flex min-w-0 flex-1 flex-col">
                    <span className="font-medium">{s.name}</span>
                    <span className="truncate text-xs text-muted">{ruleText(s.rules)}</span>
                  </div>
                  {typeof s.memberCount === 'number' ? (
                    <Chip size="sm" color="accent" variant="soft">
                      {`${String(s.memberCount)} 人`}
                    </Chip>
                  ) : (
                    <Chip size="sm" variant="secondary">
                      未物化
                    </Chip>
                  )}
                  {canManage && (
                    <span className="flex gap-1">
                      <TipButton
                        tip="物化(算命中数)"
                        aria-label="物化"
                        isPending={busyId === s.id}
                        isDisabled={act.isPending}
                        onPress={() => {
                          materialize(s);
                        }}
                      >
                        <Calculator size={14} aria-hidden="true" />
                      </TipButton>
                      <TipButton
                        tip="改规则"
                        aria-label="改规则"
                        onPress={() => {
                          notice.clear();
                          setEditing({ segment: s, name: s.name, form: formFromRules(s.rules) });
                        }}
                      >
                        <Pencil size={14} aria-hidden="true" />
                      </TipButton>
                      <TipButton
                        tip="删除分群"
                        aria-label="删除"
                        className="text-danger"
                        isDisabled={act.isPending}
                        onPress={() => void remove(s)}
                      >
                        <Trash2 size={14} aria-hidden="true" />
                      </TipButton>
                    </span>
                  )}
                </li>
              ))}
            </ul>
          )}
        </SectionCard>
      </div>
      <SideDrawer
        open={editing !== null}
        title="改规则"
        subtitle="改后旧物化失效,保存即自动重物化。"
        onClose={() => {
          setEditing(null);
        }}
        footer={
          <>
            <Button
              variant="tertiary"
              onPress={() => {
                setEditing(null);
              }}
            >
              取消
            </Button>
            <Button
              isDisabled={!editing || editing.name.trim() === ''}
              isPending={save.isPending}
              onPress={() => {
                if (!editing) return;
                if (editBuilt?.error) {
                  notice.fail(editBuilt.error);
                  return;
                }
                save.mutate(editing);
              }}
            >
              保存并重物化
            </Button>
          </>
        }
      >
        {editing && (
          <div className="flex flex-col gap-4">
            <TextInput
              label="分群名"
              value={editing.name}
              onChange={(v) => {
                setEditing({ ...editing, name: v });
              }}
            />
            <RuleEditor
              value={editing.form}
              onChange={(f) => {
                setEditing({ ...editing, form: f });
              }}
            />
            {editBuilt && <RulePreview built={editBuilt} />}
          </div>
        )}
      </SideDrawer>
    </PageFrame>
  );
}
