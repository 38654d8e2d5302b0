import { Button, Chip } from '@heroui/react';
import { useQuery, useQueryClient } from '@tanstack/react-query';
import { ChevronDown, ChevronRight, Plus } from 'lucide-react';
import { useState } from 'react';
import type { ReactElement } from 'react';
import {
  departmentMembersQuery,
  departmentsQuery,
  departmentWrites,
  type DepartmentNode,
} from '@/api/enterpriseAdmin/departments';
import { errorMessage } from '@/api/errors';
import { userOptionsQuery, type UserOption } from '@/api/enterpriseAdmin/shops';
import { CheckBox } from '@/components/CheckBox';
import { useConfirm } from '@/components/confirm';
import { Select, TextInput } from '@/components/Field';
import { FormDialog } from '@/components/FormDialog';
import { NoticeBar } from '@/components/NoticeBar';
import { useNotice } from '@/components/notice';
import { SectionCard } from '@/components/SectionCard';
import { AdminPageHeader, EmptyPanel, RequireEnterprise } from '../common';
import { useEnterpriseAdminApi, usePageContext, type AdminT } from '../context';
import { deleteBlock, parentChoices, searchTree, type TreeView } from './rules';

type Editing = { mode: 'create'; parentId: string | null } | { mode: 'edit'; node: DepartmentNode };

function EditDialog({
  editing,
  onClose,
  onSaved,
}: {
  editing: Editing | null;
  onClose: () => void;
  onSaved: (id: string, parentId: string | null) => void;
}): ReactElement {
  const api = useEnterpriseAdminApi();
  const client = useQueryClient();
  const { t } = usePageContext();
  const tree = useQuery(departmentsQuery(api));
  const node = editing?.mode === 'edit' ? editing.node : null;
  const [name, setName] = useState<string | null>(null);
  const [description, setDescription] = useState<string | null>(null);
  const [parent, setParent] = useState<string | null | undefined>(undefined);
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const currentName = name ?? node?.name ?? '';
  const currentDescription = description ?? node?.description ?? '';
  const currentParent =
    parent !== undefined
      ? parent
      : node
        ? node.parentId
        : editing?.mode === 'create'
          ? editing.parentId
          : null;
  const close = (): void => {
    setName(null);
    setDescription(null);
    setParent(undefined);
    setError(null);
    onClose();
  };
  const save = async (): Promise<void> => {
    if (currentName.trim() === '') {
      setError(t('departments.nameRequired'));
      return;
    }
    setBusy(true);
    setError(null);
    try {
      const writes = departmentWrites(api, client);
      const draft = {
        name: currentName.trim(),
        parentId: currentParent,
        description: currentDescription,
      };
      if (node) {
        await writes.update(node.id, draft);
        onSaved(node.id, currentParent);
      } else {
        onSaved(await writes.create(draft), currentParent);
      }
      close();
    } catch (e) {
      setError(errorMessage(e));
    } finally {
      setBusy(false);
    }
  };
  const choices = parentChoices(tree.data?.flat ?? [], node);
  return (
    <FormDialog
      isOpen={editing !== null}
      title={node ? t('departments.editDept') : t('departments.createDept')}
      submitText={t('departments.save')}
      cancelText={t('departments.cancel')}
      busy={busy}
      error={error}
      onCancel={close}
      onSubmit={() => void save()}
    >
      <TextInput
        label={t('departments.fieldName')}
        placeholder={t('departments.namePlaceholder')}
        value={currentName}
        onChange={setName}
        autoFocus
      />
      <div className="flex items-end gap-2">
        <Select
          className="flex flex-1 flex-col gap-1"
          label={t('departments.fieldParent')}
          value={currentParent ?? ''}
          options={[
            { value: '', label: t('departments.rootLevel') },
            ...choices.map((d) => ({ value: d.id, label: `${'　'.repeat(d.depth)}${d.name}` })),
          ]}
          onChange={(v) => {
            setParent(v === '' ? null : v);
          }}
        />
        <Button
          size="sm"
          variant="tertiary"
          onPress={() => {
            setParent(null);
          }}
        >
          {t('departments.moveToRoot')}
        </Button>
      </div>
      <TextInput
        label={t('departments.fieldDescription')}
        placeholder={t('departments.descriptionPlaceholder')}
        value={currentDescription}
        onChange={setDescription}
      />
    </FormDialog>
  );
}

function TreeNode({
  node,
  depth,
  view,
  open,
  selected,
  onToggle,
  onSelect,
  onAddChild,
  t,
}: {
  node: DepartmentNode;
  depth: number;
  view: TreeView;
  open: ReadonlySet<string>;
  selected: string | null;
  onToggle: (id: string) => void;
  onSelect: (node: DepartmentNode) => void;
  onAddChild: (id: string) => void;
  t: AdminT;
}): ReactElement | null {
  if (view.shown && !view.shown.has(node.id)) return null;
  const expanded = view.shown ? view.expanded.has(node.id) : open.has(node.id);
  return (
    <li>
      <div
        className={`flex items-center gap-1 rounded px-1 py-0.5 ${selected === node.id ? 'bg-accent-soft' : ''}`}
        style={{ paddingLeft: `${String(depth * 14)}px` }}
      >
        {node.children.length > 0 ? (
          <button
            type="button"
            aria-label={`${t('departments.expand')} ${node.name}`}
            aria-expanded={expanded}
            onClick={() => {
              onToggle(node.id);
            }}
          >
            {expanded ? (
              <ChevronDown size={14} aria-hidden="true" />
            ) : (
              <ChevronRight size={14} aria-hidden="true" />
            )}
          </button>
        ) : (
          <span className="w-3.5" />
        )}
        <button
          type="button"
          aria-current={selected === node.id ? 'true' : undefined}
          className="flex-1 text-left text-sm"
          onClick={() => {
            onSelect(node);
          }}
        >
          {node.name} <span className="text-xs text-muted">({node.memberCount})</span>
        </button>
        <button
          type="button"
          aria-label={`${t('departments.addChild')} ${node.name}`}
          onClick={() => {
            onAddChild(node.id);
          }}
        >
          <Plus size={14} aria-hidden="true" />
        </button>
      </div>
      {expanded && node.children.length > 0 && (
        <ul>
          {node.children.map((c) => (
            <TreeNode
              key={c.id}
              node={c}
              depth={depth + 1}
              view={view}
              open={open}
              selected={selected}
              onToggle={onToggle}
              onSelect={onSelect}
              onAddChild={onAddChild}
              t={t}
            />
          ))}
        </ul>
      )}
    </li>
  );
}

function AddMembersDialog({
  open,
  users,
  memberIds,
  onClose,
  onAdd,
}: {
  open: boolean;
  users: readonly UserOption[];
  memberIds: readonly string[];
  onClose: () => void;
  onAdd: (ids: string[]) => Promise<void>;
}): ReactElement {
  const { t } = usePageContext();
  const [search, setSearch] = useState('');
  const [chosen, setChosen] = useState<string[]>([]);
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const close = (): void => {
    setSearch('');
    setChosen([]);
    setError(null);
    onClose();
  };
  const candidates = users.filter((u) => !memberIds.includes(u.id));
  const needle = search.trim().toLowerCase();
  const shown = candidates.filter(
    (u) =>
      needle === '' ||
      u.name.toLowerCase().includes(needle) ||
      u.email.toLowerCase().includes(needle),
  );
  return (
    <FormDialog
      isOpen={open}
      title={t('departments.addMember')}
      submitText={t('departments.addSelected')}
      cancelText={t('departments.cancel')}
      busy={busy}
      error={error}
      onCancel={close}
      onSubmit={() => {
        if (chosen.length === 0) {
          setError(t('departments.pickAtLeastOne'));
          return;
        }
        setBusy(true);
        onAdd(chosen)
          .then(close, (e: unknown) => {
            setError(errorMessage(e));
          })
          .finally(() => {
            setBusy(false);
          });
      }}
    >
      {candidates.length === 0 ? (
        <p className="text-sm text-muted">{t('departments.allAdded')}</p>
      ) : (
        <>
          <TextInput
            type="search"
            label={t('departments.searchMemberPlaceholder')}
            value={search}
            onChange={setSearch}
          />
          {shown.length === 0 && (
            <p className="text-sm text-muted">{t('departments.noMemberMatch')}</p>
          )}
          <ul className="flex flex-col gap-1">
            {shown.map((u) => (
              <li key={u.id}>
                <CheckBox
                  checked={chosen.includes(u.id)}
                  onChange={() => {
                    setChosen((prev) =>
                      prev.includes(u.id) ? prev.filter((x) => x !== u.id) : [...prev, u.id],
                    );
                  }}
                  label={
                    <span className="flex flex-col">
                      {u.name || u.email || u.id}
                      {u.email && <span className="text-xs text-muted">{u.email}</span>}
                    </span>
                  }
                />
              </li>
            ))}
          </ul>
        </>
      )}
    </FormDialog>
  );
}

function Card({
  node,
  onEdit,
  onDeleted,
}: {
  node: DepartmentNode;
  onEdit: () => void;
  onDeleted: () => void;
}): ReactElement {
  const api = useEnterpriseAdminApi();
  const client = useQueryClient();
  const { t } = usePageContext();
  const confirm = useConfirm();
  const notice = useNotice();
  const members = useQuery(departmentMembersQuery(api, node.id));
  const users = useQuery(userOptionsQuery(api));
  const [leader, setLeader] = useState<string | null>(null);
  const [adding, setAdding] = useState(false);
  const writes = departmentWrites(api, client);
  const list = members.data ?? [];
  const leaderName =
    node.leaderDisplayName ||
    users.data?.find((u) => u.id === node.leaderUserId)?.name ||
    node.leaderUserId ||
    t('departments.noLeader');
  const remove = async (): Promise<void> => {
    const block = deleteBlock(node, members.data?.length ?? node.memberCount);
    const answer = await confirm({
      title: t('departments.delete'),
      body: block
        ? t(block.key, 'count' in block ? { count: block.count } : {})
        : t('departments.confirmDelete', { name: node.name }),
      tone: 'danger',
      confirmText: t('departments.confirmDeleteBtn'),
      cancelText: t('departments.cancel'),
    });
    if (answer === false || block) return;
    try {
      await writes.remove(node.id);
      onDeleted();
    } catch (e) {
      notice.fail(e);
    }
  };
  return (
    <SectionCard
      title={node.name}
      actions={
        <>
          <Button size="sm" variant="secondary" onPress={onEdit}>
            {t('departments.edit')}
          </Button>
          <Button size="sm" variant="danger" onPress={() => void remove()}>
            {t('departments.delete')}
          </Button>
        </>
      }
    >
      <div className="flex flex-col gap-3">
        <NoticeBar notice={notice} />
        <p className="text-sm text-muted">{node.description || t('departments.noDescription')}</p>
        <div className="flex flex-wrap items-end gap-2">
          <span className="text-sm">
            {t('departments.leader')}: <span className="font-semibold">{leaderName}</span>
          </span>
          <Select
            className="flex w-56 flex-col gap-1"
            label={t('departments.pickLeader')}
            value={leader ?? ''}
            options={(users.data ?? []).map((u) => ({
              value: u.id,
              label: u.name || u.email || u.id,
            }))}
            placeholder={(users.data ?? []).length === 0 ? t('departments.noUsers') : undefined}
            onChange={setLeader}
          />
          <Button
            size="sm"
            variant="secondary"
            onPress={() => {
              if (!leader) {
                notice.fail(t('departments.leaderRequired'));
                return;
              }
              writes.setLeader(node.id, leader).then(() => {
                setLeader(null);
              }, notice.fail);
            }}
          >
            {t('departments.setLeader')}
          </Button>
        </div>
        <p className="text-sm">
          {t('departments.subDepts')}: {node.children.length}
        </p>
        <div className="flex items-center justify-between">
          <h3 className="font-semibold">
            {t('departments.members')} ({list.length})
          </h3>
          <Button
            size="sm"
            isDisabled={(users.data ?? []).length === 0}
            onPress={() => {
              setAdding(true);
            }}
          >
            {t('departments.addMember')}
          </Button>
        </div>
        {list.length === 0 ? (
          <p className="text-sm text-muted">{t('departments.noMembers')}</p>
        ) : (
          <ul className="flex flex-col gap-1">
            {list.map((m) => (
              <li key={m.userId} className="flex items-center justify-between text-sm">
                <span className="flex flex-col">
                  <span className="flex items-center gap-1">
                    {m.displayName || m.email || m.userId}
                    {m.userId === node.leaderUserId ? (
                      <Chip size="sm" color="accent">
                        {t('departments.leaderTag')}
                      </Chip>
                    ) : (
                      m.isManager && <Chip size="sm">{t('departments.managerTag')}</Chip>
                    )}
                  </span>
                  {m.email && m.email !== m.displayName && (
                    <span className="text-xs text-muted">{m.email}</span>
                  )}
                </span>
                <Button
                  size="sm"
                  variant="tertiary"
                  onPress={() => {
                    writes.removeMember(node.id, m.userId).catch(notice.fail);
                  }}
                >
                  {t('departments.removeMember')}
                </Button>
              </li>
            ))}
          </ul>
        )}
      </div>
      <AddMembersDialog
        open={adding}
        users={users.data ?? []}
        memberIds={list.map((m) => m.userId)}
        onClose={() => {
          setAdding(false);
        }}
        onAdd={(ids) => writes.addMembers(node.id, ids)}
      />
    </SectionCard>
  );
}

function Departments(): ReactElement {
  const api = useEnterpriseAdminApi();
  const { t } = usePageContext();
  const query = useQuery(departmentsQuery(api));
  const tree = query.data?.tree ?? [];
  const flat = query.data?.flat ?? [];
  const [search, setSearch] = useState('');
  const [open, setOpen] = useState<ReadonlySet<string>>(new Set());
  const [selectedId, setSelectedId] = useState<string | null>(null);
  const [editing, setEditing] = useState<Editing | null>(null);
  const view = searchTree(tree, search);
  const selected = flat.find((d) => d.id === selectedId) ?? null;
  const toggle = (id: string): void => {
    setOpen((prev) => {
      const next = new Set(prev);
      if (next.has(id)) next.delete(id);
      else next.add(id);
      return next;
    });
  };
  return (
    <div className="flex flex-col gap-4">
      <AdminPageHeader
        prefix="departments"
        onRefresh={() => void query.refetch()}
        refreshing={query.isFetching}
        actions={
          <Button
            size="sm"
            onPress={() => {
              setEditing({ mode: 'create', parentId: null });
            }}
          >
            <Plus size={14} aria-hidden="true" />
            {t('departments.newRoot')}
          </Button>
        }
      />
      <div className="grid gap-4 lg:grid-cols-[20rem_1fr]">
        <SectionCard
          title={`${t('departments.treeTitle')} · ${t('departments.treeCount', { count: flat.length })}`}
        >
          <div className="flex flex-col gap-2">
            <TextInput
              type="search"
              label={t('departments.searchPlaceholder')}
              placeholder={t('departments.searchPlaceholder')}
              value={search}
              onChange={setSearch}
            />
            {query.isError && (
              <p role="alert" className="text-sm text-danger">
                {errorMessage(query.error)}
              </p>
            )}
            {!query.isPending && tree.length === 0 ? (
              <EmptyPanel
                title={t('departments.emptyTree.title')}
                description={t('departments.emptyTree.desc')}
              />
            ) : (
              <ul aria-label={t('departments.treeTitle')}>
                {tree.map((n) => (
                  <TreeNode
                    key={n.id}
                    node={n}
                    depth={0}
                    view={view}
                    open={open}
                    selected={selectedId}
                    onToggle={toggle}
                    onSelect={(node) => {
                      setSelectedId(node.id);
                    }}
                    onAddChild={(id) => {
                      setEditing({ mode: 'create', parentId: id });
                    }}
                    t={t}
                  />
                ))}
              </ul>
            )}
          </div>
        </SectionCard>
        {selected ? (
          <Card
            key={selected.id}
            node={selected}
            onEdit={() => {
              setEditing({ mode: 'edit', node: selected });
            }}
            onDeleted={() => {
              setSelectedId(null);
            }}
          />
        ) : (
          <EmptyPanel
            title={t('departments.noSelection.title')}
            description={t('departments.noSelection.desc')}
          />
        )}
      </div>
      <EditDialog
        editing={editing}
        onClose={() => {
          setEditing(null);
        }}
        onSaved={(id, parentId) => {
          setSelectedId(id);
          if (parentId) setOpen((prev) => new Set([...prev, parentId]));
        }}
      />
    </div>
  );
}

export function DepartmentsPage(): ReactElement {
  return (
    <RequireEnterprise prefix="departments">
      <Departments />
    </RequireEnterprise>
  );
}
