import { Alert, Button, Card, Chip, CloseButton, Modal, Skeleton } from '@heroui/react';
import { useMutation, useQuery, useQueryClient } from '@tanstack/react-query';
import { ArrowRight } from 'lucide-react';
import { useState } from 'react';
import type { ReactElement } from 'react';
import { useNavigate } from 'react-router';
import type { Playbook, PlaybookParam } from '@/api/catalogue/campaigns';
import { errorMessage } from '@/api/errors';
import { createFromPlaybookMutation, listPlaybooksQuery } from '@/api/queries/campaigns';
import { useScopeContext } from '@/auth/scopes';
import { DateInput } from '@/components/DateInput';
import { Select, TextInput } from '@/components/Field';
import { NoticeBar } from '@/components/NoticeBar';
import { useNotice } from '@/components/notice';
import { PageFrame } from '@/components/PageFrame';
import { StatePanel } from '@/components/StatePanel';
import { Tabs } from '@/components/Tabs';
import {
  categories,
  categoryOf,
  libraryControl,
  libraryParams,
  libraryReady,
  paramLabel,
  paramsTooltip,
} from './playbook';

export const PLAYBOOKS_DESCRIPTION =
  '选一个营销玩法,填可视化参数即可一键建活动(无需手写规则)。G 域 M7。';

export function PlaybooksPage(): ReactElement {
  const navigate = useNavigate();
  const canCreate = useScopeContext().hasAny('quilora:campaign:create', 'quilora:campaign:manage');
  const playbooks = useQuery(listPlaybooksQuery());
  const [chosen, setChosen] = useState<Playbook | null>(null);
  const [created, setCreated] = useState<string | null>(null);
  const list = playbooks.data ?? [];
  const cats = categories(list);

  const grid = (items: readonly Playbook[]): ReactElement =>
    items.length === 0 ? (
      <StatePanel state="empty" title="该分类暂无玩法" hint="切换其他分类看看。" />
    ) : (
      <div className="grid gap-3 md:grid-cols-2 xl:grid-cols-3">
        {items.map((p) => (
          <PlaybookCard
            key={p.id}
            playbook={p}
            canCreate={canCreate}
            onUse={() => {
              setChosen(p);
            }}
          />
        ))}
      </div>
    );

  let content: ReactElement;
  if (playbooks.isPending) {
    content = (
      <div className="grid gap-3 md:grid-cols-2 xl:grid-cols-3" aria-label="加载中…">
        {Array.from({ length: 6 }, (_, i) => (
          <Skeleton key={i} className="h-40 rounded-xl" />
        ))}
      </div>
    );
  } else if (list.length === 0) {
    content = (
      <StatePanel state="empty" title="暂无玩法" hint="暂时没有可用的营销玩法,稍后再来看看。" />
    );
  } else if (cats.length > 1) {
    content = (
      <Tabs
        label="玩法类型筛选"
        items={[
          { key: '__all__', label: `全部 (${String(list.length)})`, content: grid(list) },
          ...cats.map((c) => ({
            key: c.name,
            label: `${c.name} (${String(c.count)})`,
            content: grid(list.filter((p) => categoryOf(p) === c.name)),
          })),
        ]}
      />
    );
  } else {
    content = grid(list);
  }

  return (
    <PageFrame
      title="玩法库"
      description={PLAYBOOKS_DESCRIPTION}
      actions={
        <Button variant="secondary" onPress={() => void navigate('/campaigns')}>
          去活动管理 <ArrowRight size={14} aria-hidden="true" />
        </Button>
      }
    >
      <NoticeBar error={playbooks.isError ? errorMessage(playbooks.error) : null} />
      {created !== null && (
        <Alert status="success">
          <Alert.Indicator />
          <Alert.Content>
            <Alert.Title>已建活动草稿</Alert.Title>
            <Alert.Description>
              活动 {created} 已创建为草稿,去活动管理可调整规则并上线。
            </Alert.Description>
          </Alert.Content>
          <Button size="sm" variant="primary" onPress={() => void navigate('/campaigns')}>
            去管理/上线
          </Button>
          <CloseButton
            aria-label="关闭"
            onPress={() => {
              setCreated(null);
            }}
          />
        </Alert>
      )}
      {content}
      <PlaybookDialog
        playbook={chosen}
        onClose={() => {
          setChosen(null);
        }}
        onCreated={(id) => {
          setChosen(null);
          setCreated(id);
        }}
      />
    </PageFrame>
  );
}

function PlaybookCard({
  playbook,
  canCreate,
  onUse,
}: {
  playbook: Playbook;
  canCreate: boolean;
  onUse: () => void;
}): ReactElement {
  return (
    <Card className="flex flex-col gap-2 p-4" role="article" aria-label={playbook.name}>
      <div className="flex items-start justify-between gap-2">
        <h3 className="text-base font-semibold">{playbook.name}</h3>
        <span title={paramsTooltip(playbook)}>
          <Chip size="sm" variant="soft">
            {playbook.params.length} 参数
          </Chip>
        </span>
      </div>
      <p className="line-clamp-3 text-sm text-muted">{playbook.description}</p>
      <div className="mt-auto flex items-center justify-between gap-2">
        <Chip size="sm" variant="secondary">
          {categoryOf(playbook)}
        </Chip>
        <Button size="sm" variant="primary" isDisabled={!canCreate} onPress={onUse}>
          用此玩法建活动
        </Button>
      </div>
    </Card>
  );
}

function PlaybookDialog({
  playbook,
  onClose,
  onCreated,
}: {
  playbook: Playbook | null;
  onClose: () => void;
  onCreated: (id: string) => void;
}): ReactElement {
  return (
    <Modal.Backdrop
      isOpen={playbook !== null}
      onOpenChange={(open) => {
        if (!open) onClose();
      }}
    >
      <Modal.Container placement="center" size="md">
        <Modal.Dialog>
          {playbook && (
            <PlaybookForm
              key={playbook.id}
              playbook={playbook}
              onClose={onClose}
              onCreated={onCreated}
            />
          )}
        </Modal.Dialog>
      </Modal.Container>
    </Modal.Backdrop>
  );
}

function ParamControl({
  param,
  value,
  onChange,
}: {
  param: PlaybookParam;
  value: string;
  onChange: (value: string) => void;
}): ReactElement {
  const label = paramLabel(param);
  switch (libraryControl(param)) {
    case 'number':
      return <TextInput type="number" label={label} value={value} onChange={onChange} />;
    case 'select':
      return (
        <Select
          label={label}
          placeholder="请选择"
          value={value}
          options={(param.options ?? []).map((o) => ({ value: o, label: o }))}
          onChange={onChange}
        />
      );
    case 'date':
      return <DateInput label={label} value={value} onChange={onChange} />;
    case 'list':
      return (
        <TextInput
          label={label}
          placeholder="多个值用逗号分隔"
          description="多个值用逗号分隔"
          value={value}
          onChange={onChange}
        />
      );
    case 'text':
      return <TextInput label={label} value={value} onChange={onChange} />;
  }
}

function PlaybookForm({
  playbook,
  onClose,
  onCreated,
}: {
  playbook: Playbook;
  onClose: () => void;
  onCreated: (id: string) => void;
}): ReactElement {
  const client = useQueryClient();
  const creating = useMutation(createFromPlaybookMutation(client));
  const notice = useNotice();
  const [values, setValues] = useState<Record<string, string>>({});
  const create = (): void => {
    notice.clear();
    creating.mutate(
      { playbookId: playbook.id, params: libraryParams(playbook, values) },
      {
        onSuccess: (campaign) => {
          setValues({});
          onCreated(campaign.id);
        },
        onError: notice.fail,
      },
    );
  };
  return (
    <>
      <Modal.Header className="flex flex-col gap-0.5">
        <Modal.Heading>{playbook.name}</Modal.Heading>
        {playbook.description && <p className="text-sm text-muted">{playbook.description}</p>}
      </Modal.Header>
      <Modal.Body className="flex flex-col gap-3">
        <NoticeBar notice={notice} />
        {playbook.params.length === 0 ? (
          <p className="text-sm text-muted">此玩法无需填写参数,直接创建即可。</p>
        ) : (
          playbook.params.map((p) => (
            <ParamControl
              key={p.key}
              param={p}
              value={values[p.key] ?? ''}
              onChange={(v) => {
                setValues((old) => ({ ...old, [p.key]: v }));
              }}
            />
          ))
        )}
      </Modal.Body>
      <Modal.Footer>
        <Button variant="tertiary" onPress={onClose}>
          取消
        </Button>
        <Button
          variant="primary"
          isPending={creating.isPending}
          isDisabled={!libraryReady(playbook, values)}
          onPress={create}
        >
          创建活动
        </Button>
      </Modal.Footer>
    </>
  );
}
