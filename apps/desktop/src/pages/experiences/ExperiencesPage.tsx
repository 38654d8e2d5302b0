import { Button, Chip, Tooltip } from '@heroui/react';
import { useMutation, useQuery, useQueryClient } from '@tanstack/react-query';
import { Archive, Code2, FilePlus2, LayoutTemplate, Rocket, Save } from 'lucide-react';
import { useState } from 'react';
import type { ReactElement, ReactNode } from 'react';
import {
  edgeBase,
  type Experience,
  type ExperienceNode,
  type ExperienceTemplate,
} from '@/api/catalogue/experiences';
import { errorMessage } from '@/api/errors';
import { listAllowedDomainsQuery } from '@/api/queries/compliance';
import {
  archiveExperienceMutation,
  createExperienceFromTemplateMutation,
  createExperienceMutation,
  listExperiencesQuery,
  publishExperienceMutation,
  saveExperienceMutation,
} from '@/api/queries/experiences';
import { listAdUnitsQuery } from '@/api/queries/monetization';
import { useConfirm } from '@/components/confirm';
import { Select, TextInput } from '@/components/Field';
import { NoticeBar } from '@/components/NoticeBar';
import { useNotice } from '@/components/notice';
import { PageFrame } from '@/components/PageFrame';
import { SectionCard } from '@/components/SectionCard';
import { StatePanel } from '@/components/StatePanel';
import { EmbedDialog, NewExperienceDialog, TemplateDialog } from './dialogs';
import { ModuleEditor } from './ModuleEditor';
import { MODULE_GROUPS, MODULES, moduleLabel, moveNode, newNode, nodeSummary } from './modules';
import { Preview } from './Preview';
import { ModuleIcon, RowAction } from './icons';
import { pickExperience, publishedText } from './selection';

/** The experience being edited: the page's copy until it is saved. */
interface Draft {
  id: string;
  name: string;
  nodes: ExperienceNode[];
  status: string;
  version: number;
}

function draftOf(e: Experience): Draft {
  return {
    id: e.id,
    name: e.name,
    nodes: Array.isArray(e.tree.nodes) ? e.tree.nodes : [],
    status: e.status,
    version: e.version,
  };
}

function StatusBadge({ draft }: { draft: Draft }): ReactElement {
  if (draft.status === 'archived')
    return (
      <Chip size="sm" color="danger">
        已归档退役
      </Chip>
    );
  if (draft.status === 'published')
    return (
      <Chip size="sm" color="success">
        已发布 v{draft.version}
      </Chip>
    );
  return <Chip size="sm">草稿</Chip>;
}

// The button itself is the tooltip's trigger: a wrapper would nest one control in another.
function WithTip({ tip, children }: { tip: string; children: ReactNode }): ReactElement {
  return (
    <Tooltip delay={300}>
      {children}
      <Tooltip.Content>{tip}</Tooltip.Content>
    </Tooltip>
  );
}

export function ExperiencesPage(): ReactElement {
  const client = useQueryClient();
  const confirm = useConfirm();
  const experiences = useQuery(listExperiencesQuery());
  const allowlist = useQuery(listAllowedDomainsQuery());
  const adUnits = useQuery(listAdUnitsQuery());
  const notice = useNotice();
  const creating = useMutation(createExperienceMutation(client));
  const fromTemplate = useMutation(createExperienceFromTemplateMutation(client));
  const saving = useMutation(saveExperienceMutation(client));
  const publishing = useMutation(publishExperienceMutation(client));
  const archiving = useMutation(archiveExperienceMutation(client));

  const [draft, setDraft] = useState<Draft | null>(null);
  const [picked, setPicked] = useState(false);
  const [selectedNode, setSelectedNode] = useState<string | null>(null);
  const [newOpen, setNewOpen] = useState(false);
  const [templatesOpen, setTemplatesOpen] = useState(false);
  const [templateBusy, setTemplateBusy] = useState<string | null>(null);
  const [embedFor, setEmbedFor] = useState<string | null>(null);

  const list = Array.isArray(experiences.data) ? experiences.data : [];
  const select = (e: Experience | undefined): void => {
    setDraft(e ? draftOf(e) : null);
    setSelectedNode(null);
  };
  // The first answer picks the experience to show; later ones leave the edits alone.
  if (!picked && experiences.isSuccess) {
    setPicked(true);
    select(pickExperience(list));
  }

  const allow =
    allowlist.isSuccess && Array.isArray(allowlist.data)
      ? allowlist.data.map((d) => d.domain)
      : null;
  const units = adUnits.isSuccess && Array.isArray(adUnits.data) ? adUnits.data : null;
  const fail = (prefix: string) => (e: unknown) => {
    notice.fail(`${prefix}${errorMessage(e)}`);
  };
  const editable = draft !== null && draft.status !== 'archived';
  const busy = saving.isPending || publishing.isPending || archiving.isPending;

  const setNodes = (nodes: ExperienceNode[]): void => {
    setDraft((d) => (d ? { ...d, nodes } : d));
  };

  const save = async (): Promise<Experience | undefined> => {
    if (!draft) return undefined;
    const saved = await saving.mutateAsync({
      id: draft.id,
      name: draft.name,
      tree: { nodes: draft.nodes },
    });
    setDraft((d) =>
      d && d.id === saved.id ? { ...d, status: saved.status, version: saved.version } : d,
    );
    return saved;
  };

  const onSave = (): void => {
    notice.clear();
    save().then(() => {
      notice.succeed('已保存');
    }, fail('保存失败:'));
  };

  const onPublish = async (): Promise<void> => {
    if (!draft) return;
    notice.clear();
    // A page whose save failed is not published: what would go out is not what the operator sees.
    try {
      await save();
    } catch (e) {
      fail('保存失败:')(e);
      return;
    }
    try {
      const answer = await publishing.mutateAsync(draft.id);
      const version = answer.experience.version;
      setDraft((d) => (d && d.id === draft.id ? { ...d, status: 'published', version } : d));
      notice.succeed(publishedText(version, answer.warnings));
    } catch (e) {
      fail('发布失败(请检查模块必填项):')(e);
    }
  };

  const onArchive = async (): Promise<void> => {
    if (!draft) return;
    const answer = await confirm({
      title: '归档(退役)该体验?',
      tone: 'danger',
      confirmText: '归档退役',
      body: (
        <p>
          归档将<span className="text-danger">下线该体验的边缘 KV 投影</span>, 扫码将不再渲染它(已印
          token 落到兜底页)。体验记录保留为 <code>archived</code> 态,
          但会从可编辑列表移除。此操作不可在此页撤销。
        </p>
      ),
    });
    if (answer === false) return;
    notice.clear();
    try {
      const archived = await archiving.mutateAsync(draft.id);
      notice.succeed(`已归档退役「${archived.name}」· KV 投影已下线`);
      const reloaded = await experiences.refetch();
      select(pickExperience(Array.isArray(reloaded.data) ? reloaded.data : []));
    } catch (e) {
      fail('归档失败:')(e);
    }
  };

  const onCreate = (name: string): void => {
    notice.clear();
    creating.mutate(
      { name, tree: { nodes: [] } },
      {
        onSuccess: (made) => {
          setNewOpen(false);
          notice.succeed('已创建体验');
          select(made);
        },
        onError: fail('创建失败:'),
      },
    );
  };

  const onTemplate = (t: ExperienceTemplate): void => {
    notice.clear();
    setTemplateBusy(t.id);
    fromTemplate.mutate(
      { templateId: t.id, name: t.name },
      {
        onSuccess: (made) => {
          setTemplatesOpen(false);
          notice.succeed(`已从模板「${t.name}」创建体验`);
          select(made);
        },
        onError: fail('从模板创建失败:'),
        onSettled: () => {
          setTemplateBusy(null);
        },
      },
    );
  };

  const addModule = (type: string): void => {
    if (!draft) return;
    const node = newNode(type);
    setNodes([...draft.nodes, node]);
    setSelectedNode(node.id);
  };

  const current = draft?.nodes.find((n) => n.id === selectedNode);
  const choices = list.filter((e) => e.status !== 'archived');

  const startButtons = (
    <>
      <Button
        size="sm"
        variant="secondary"
        onPress={() => {
          setNewOpen(true);
        }}
      >
        <FilePlus2 size={14} aria-hidden="true" />
        新建体验
      </Button>
      <Button
        size="sm"
        variant="secondary"
        onPress={() => {
          setTemplatesOpen(true);
        }}
      >
        <LayoutTemplate size={14} aria-hidden="true" />
        从模板起步
      </Button>
    </>
  );

  return (
    <PageFrame
      title="体验搭建器"
      description="无代码 · 点选模块加入画布 → 扫码落地体验 · 表单即身份采集(发布投影到边缘 KV,扫码即渲染)"
      actions={
        <div className="flex flex-wrap items-center gap-2">
          {draft && <StatusBadge draft={draft} />}
          <Button size="sm" variant="secondary" isDisabled={!editable || busy} onPress={onSave}>
            <Save size={14} aria-hidden="true" />
            保存
          </Button>
          <Button
            size="sm"
            variant="primary"
            isDisabled={!editable || busy}
            onPress={() => void onPublish()}
          >
            <Rocket size={14} aria-hidden="true" />
            发布
          </Button>
          <WithTip
            tip={
              draft?.status === 'published' ? '复制代码贴到任意目标网站' : '发布后即可嵌入目标网站'
            }
          >
            <Button
              size="sm"
              variant="secondary"
              isDisabled={draft?.status !== 'published'}
              onPress={() => {
                setEmbedFor(draft?.id ?? null);
              }}
            >
              <Code2 size={14} aria-hidden="true" />
              嵌入代码
            </Button>
          </WithTip>
          <WithTip tip="归档将下线该体验的 KV 投影,扫码不再渲染它">
            <Button
              size="sm"
              variant="danger"
              isDisabled={!editable || busy}
              onPress={() => void onArchive()}
            >
              <Archive size={14} aria-hidden="true" />
              归档
            </Button>
          </WithTip>
        </div>
      }
    >
      <NoticeBar notice={notice} />
      <div className="flex flex-wrap items-end gap-3">
        <Select
          label="当前体验"
          placeholder="选择体验"
          value={draft && draft.status !== 'archived' ? draft.id : ''}
          options={choices.map((e) => ({
            value: e.id,
            label: `${e.name}${e.status === 'published' ? ' ·已发布' : ''}`,
          }))}
          onChange={(id) => {
            select(choices.find((e) => e.id === id));
          }}
          className="flex w-64 flex-col gap-1"
        />
        <TextInput
          label="体验名称"
          value={draft?.name ?? ''}
          isDisabled={!editable}
          onChange={(name) => {
            setDraft((d) => (d ? { ...d, name } : d));
          }}
          className="flex w-64 flex-col gap-1"
        />
        {startButtons}
      </div>
      {experiences.isPending ? (
        <StatePanel state="loading" loadingLabel="加载体验中…" />
      ) : experiences.isError ? (
        <StatePanel
          state="error"
          message={errorMessage(experiences.error)}
          onRetry={() => void experiences.refetch()}
        />
      ) : draft === null ? (
        <StatePanel
          state="empty"
          title="还没有体验"
          hint="新建一个空白体验,或从模板快速起步 —— 都可在搭建器里自由增删模块。"
          action={<div className="flex gap-2">{startButtons}</div>}
        />
      ) : (
        <div className="grid grid-cols-1 gap-4 xl:grid-cols-[240px_minmax(0,1fr)_280px]">
          <SectionCard title="模块库 · 点击加入画布">
            <div className="flex flex-col gap-3">
              {MODULE_GROUPS.map((group) => (
                <div key={group} className="flex flex-col gap-1" role="group" aria-label={group}>
                  <p className="text-xs font-semibold text-muted">{group}</p>
                  {MODULES.filter((m) => m.group === group).map((m) => (
                    <Button
                      key={m.type}
                      size="sm"
                      variant="ghost"
                      className="h-auto justify-start gap-2 py-1 text-left"
                      isDisabled={!editable}
                      aria-label={`${m.label} ${m.description}`}
                      onPress={() => {
                        addModule(m.type);
                      }}
                    >
                      <ModuleIcon type={m.type} />
                      <span className="flex flex-col">
                        <span className="text-sm">{m.label}</span>
                        <span className="text-xs text-muted">{m.description}</span>
                      </span>
                    </Button>
                  ))}
                </div>
              ))}
            </div>
          </SectionCard>
          <SectionCard title={`画布 · ${draft.nodes.length} 个模块`}>
            {draft.nodes.length === 0 ? (
              <StatePanel
                state="empty"
                title="画布还空着"
                hint="从左侧模块库点选模块加入,用模块行上的「上移/下移」调整顺序。"
              />
            ) : (
              <ol className="flex flex-col gap-2" aria-label="画布模块">
                {draft.nodes.map((n, i) => (
                  <li
                    key={n.id}
                    className={`flex items-center gap-2 rounded-lg border px-2 py-1 ${n.id === selectedNode ? 'border-accent bg-accent/5' : 'border-border'}`}
                  >
                    <button
                      type="button"
                      className="flex min-w-0 flex-1 items-center gap-2 text-left"
                      aria-pressed={n.id === selectedNode}
                      onClick={() => {
                        setSelectedNode(n.id);
                      }}
                    >
                      <span className="w-5 text-xs text-muted">{i + 1}</span>
                      <ModuleIcon type={n.type} />
                      <span className="text-sm font-medium">{moduleLabel(n.type)}</span>
                      <span className="truncate text-xs text-muted">{nodeSummary(n)}</span>
                    </button>
                    <RowAction
                      action="up"
                      label="上移"
                      isDisabled={!editable}
                      onPress={() => {
                        if (i > 0) {
                          setNodes(moveNode(draft.nodes, i, -1));
                          setSelectedNode(n.id);
                        }
                      }}
                    />
                    <RowAction
                      action="down"
                      label="下移"
                      isDisabled={!editable}
                      onPress={() => {
                        if (i < draft.nodes.length - 1) {
                          setNodes(moveNode(draft.nodes, i, 1));
                          setSelectedNode(n.id);
                        }
                      }}
                    />
                    <RowAction
                      action="delete"
                      label="删除"
                      isDisabled={!editable}
                      onPress={() => {
                        setNodes(draft.nodes.filter((x) => x.id !== n.id));
                        setSelectedNode(null);
                      }}
                    />
                  </li>
                ))}
              </ol>
            )}
            {current && (
              <div
                className="mt-4 flex flex-col gap-3 border-t border-border pt-3"
                role="group"
                aria-label={`编辑「${moduleLabel(current.type)}」`}
              >
                <p className="text-sm font-semibold">编辑「{moduleLabel(current.type)}」</p>
                <ModuleEditor
                  key={current.id}
                  node={current}
                  allow={allow}
                  adUnits={units}
                  onChange={(props) => {
                    setNodes(draft.nodes.map((x) => (x.id === current.id ? { ...x, props } : x)));
                  }}
                />
              </div>
            )}
          </SectionCard>
          <SectionCard title="预览">
            <Preview name={draft.name} nodes={draft.nodes} />
          </SectionCard>
        </div>
      )}
      <NewExperienceDialog
        isOpen={newOpen}
        busy={creating.isPending}
        onCreate={onCreate}
        onClose={() => {
          setNewOpen(false);
        }}
      />
      <TemplateDialog
        isOpen={templatesOpen}
        creating={templateBusy}
        onChoose={onTemplate}
        onClose={() => {
          setTemplatesOpen(false);
        }}
      />
      <EmbedDialog
        experienceId={embedFor}
        edgeBase={edgeBase()}
        onClose={() => {
          setEmbedFor(null);
        }}
      />
    </PageFrame>
  );
}
