import { Button, Chip, Modal, Skeleton } from '@heroui/react';
import { useQuery } from '@tanstack/react-query';
import { useState } from 'react';
import type { ReactElement, ReactNode } from 'react';
import type { ExperienceTemplate } from '@/api/catalogue/experiences';
import { listExperienceTemplatesQuery } from '@/api/queries/experiences';
import { CopySnippet } from '@/components/CopySnippet';
import { TextInput } from '@/components/Field';
import { StatePanel } from '@/components/StatePanel';
import { embedCode, hostedLink } from './modules';

function Dialog({
  isOpen,
  onClose,
  size = 'sm',
  children,
}: {
  isOpen: boolean;
  onClose: () => void;
  size?: 'sm' | 'md' | 'lg';
  children: ReactNode;
}): ReactElement {
  return (
    <Modal.Backdrop
      isOpen={isOpen}
      onOpenChange={(open) => {
        if (!open) onClose();
      }}
    >
      <Modal.Container placement="center" size={size}>
        <Modal.Dialog>{isOpen && children}</Modal.Dialog>
      </Modal.Container>
    </Modal.Backdrop>
  );
}

export function NewExperienceDialog({
  isOpen,
  busy,
  onCreate,
  onClose,
}: {
  isOpen: boolean;
  busy: boolean;
  onCreate: (name: string) => void;
  onClose: () => void;
}): ReactElement {
  return (
    <Dialog isOpen={isOpen} onClose={onClose}>
      <NewExperienceForm busy={busy} onCreate={onCreate} onClose={onClose} />
    </Dialog>
  );
}

function NewExperienceForm({
  busy,
  onCreate,
  onClose,
}: {
  busy: boolean;
  onCreate: (name: string) => void;
  onClose: () => void;
}): ReactElement {
  const [name, setName] = useState('未命名体验');
  const create = (): void => {
    if (name.trim() !== '' && !busy) onCreate(name.trim());
  };
  return (
    <>
      <Modal.Header>
        <Modal.Heading>新建体验</Modal.Heading>
      </Modal.Header>
      <Modal.Body>
        <TextInput label="体验名称" value={name} onChange={setName} autoFocus onEnter={create} />
      </Modal.Body>
      <Modal.Footer>
        <Button variant="tertiary" onPress={onClose}>
          取消
        </Button>
        <Button variant="primary" isDisabled={name.trim() === '' || busy} onPress={create}>
          创建
        </Button>
      </Modal.Footer>
    </>
  );
}

export function TemplateDialog({
  isOpen,
  creating,
  onChoose,
  onClose,
}: {
  isOpen: boolean;
  /** The id of the template being created from, if any. */
  creating: string | null;
  onChoose: (template: ExperienceTemplate) => void;
  onClose: () => void;
}): ReactElement {
  return (
    <Dialog isOpen={isOpen} onClose={onClose} size="lg">
      <TemplateList creating={creating} onChoose={onChoose} onClose={onClose} />
    </Dialog>
  );
}

function TemplateList({
  creating,
  onChoose,
  onClose,
}: {
  creating: string | null;
  onChoose: (template: ExperienceTemplate) => void;
  onClose: () => void;
}): ReactElement {
  const templates = useQuery(listExperienceTemplatesQuery());
  const list = Array.isArray(templates.data) ? templates.data : [];
  return (
    <>
      <Modal.Header>
        <Modal.Heading>从模板起步</Modal.Heading>
      </Modal.Header>
      <Modal.Body className="flex flex-col gap-3">
        <p className="text-sm text-muted">
          选一个模板快速生成体验,生成后仍可在搭建器自由增删模块。
        </p>
        {templates.isPending ? (
          <div className="grid grid-cols-2 gap-3" aria-label="加载模板中">
            {[0, 1, 2].map((i) => (
              <Skeleton key={i} className="h-20 rounded-xl" />
            ))}
          </div>
        ) : templates.isError ? (
          <StatePanel
            state="error"
            message={`加载模板失败:${templates.error.message}`}
            onRetry={() => void templates.refetch()}
          />
        ) : list.length === 0 ? (
          <StatePanel
            state="empty"
            title="暂无可用模板"
            hint="后台还没有内置体验模板;可先「新建体验」从空白开始。"
          />
        ) : (
          <div className="grid grid-cols-2 gap-3">
            {list.map((t) => (
              <Button
                key={t.id}
                variant="secondary"
                className="flex h-auto flex-col items-start gap-1 p-3 text-left"
                isDisabled={creating !== null}
                onPress={() => {
                  onChoose(t);
                }}
              >
                <span className="font-semibold">{creating === t.id ? '创建中…' : t.name}</span>
                <span className="flex flex-wrap gap-1">
                  {t.category && <Chip size="sm">{t.category}</Chip>}
                  {t.locale && (
                    <Chip size="sm" variant="soft">
                      {t.locale}
                    </Chip>
                  )}
                </span>
                <span className="text-xs text-muted">
                  {Array.isArray(t.tree.nodes) ? t.tree.nodes.length : 0} 个模块
                </span>
              </Button>
            ))}
          </div>
        )}
      </Modal.Body>
      <Modal.Footer>
        <Button variant="tertiary" onPress={onClose}>
          关闭
        </Button>
      </Modal.Footer>
    </>
  );
}

export function EmbedDialog({
  experienceId,
  edgeBase,
  onClose,
}: {
  experienceId: string | null;
  edgeBase: string;
  onClose: () => void;
}): ReactElement {
  const [script, div] = embedCode(edgeBase, experienceId ?? '');
  return (
    <Dialog isOpen={experienceId !== null} onClose={onClose} size="md">
      <Modal.Header>
        <Modal.Heading>嵌入到目标网站</Modal.Heading>
      </Modal.Header>
      <Modal.Body className="flex flex-col gap-3">
        <p className="text-sm">
          把下面两行代码贴到你的网站/店铺任意页面,该落地页即以自适应卡片嵌入(sandbox
          隔离,不影响宿主样式)。
        </p>
        <div className="flex flex-col gap-1" role="group" aria-label="嵌入代码">
          <p className="text-sm font-semibold">嵌入代码</p>
          <CopySnippet value={script} bordered />
          <CopySnippet value={div} bordered />
        </div>
        <div className="flex flex-col gap-1" role="group" aria-label="托管直链">
          <p className="text-sm font-semibold">托管直链 · 无站可嵌时直接分享/做二维码</p>
          <CopySnippet value={hostedLink(edgeBase, experienceId ?? '')} bordered />
        </div>
        <p className="text-xs text-muted">
          修改内容后重新「发布」即自动生效,代码无需更换;需要更融合的验真徽标/平台 App
          档,请到「集成」页的接入向导。
        </p>
      </Modal.Body>
      <Modal.Footer>
        <Button variant="tertiary" onPress={onClose}>
          关闭
        </Button>
      </Modal.Footer>
    </Dialog>
  );
}
