import { Button, Modal } from '@heroui/react';
import { useMutation } from '@tanstack/react-query';
import { useState } from 'react';
import type { ReactElement } from 'react';
import type { ApiKey, PublishableKey } from '@/api/catalogue/devportal';
import { errorMessage } from '@/api/errors';
import { setApiKeyQuotaMutation, setPublishableKeyOriginsMutation } from '@/api/queries/devportal';
import { TextInput } from '@/components/Field';
import { SideDrawer } from '@/components/SideDrawer';
import { TagInput } from '@/components/TagInput';
import { withDraft } from '@/components/tags';
import { ORIGIN_PLACEHOLDER, parseQuota } from './devportal';

export interface DoneProps {
  /** After a successful save: the page reloads and reports it. */
  onSaved: (text: string) => void;
  onClose: () => void;
}

/**
 * The origins of a publishable key. A failed save keeps the drawer and the
 * edit, with the error shown in it; text typed but not yet made a tag is
 * saved with the rest.
 */
export function OriginsDrawer({
  pk,
  onSaved,
  onClose,
}: DoneProps & { pk: PublishableKey | null }): ReactElement {
  return (
    <SideDrawer
      open={pk !== null}
      title="编辑来源白名单"
      subtitle={pk ? <span className="font-mono">{pk.keyMasked}</span> : undefined}
      onClose={onClose}
      footer={<span aria-hidden="true" />}
    >
      {pk && <OriginsForm key={pk.id} pk={pk} onSaved={onSaved} onClose={onClose} />}
    </SideDrawer>
  );
}

function OriginsForm({ pk, onSaved, onClose }: DoneProps & { pk: PublishableKey }): ReactElement {
  const [origins, setOrigins] = useState<string[]>(pk.allowedOrigins);
  const [draft, setDraft] = useState('');
  const [error, setError] = useState<string | null>(null);
  const saving = useMutation(setPublishableKeyOriginsMutation());
  const save = (): void => {
    const all = withDraft(origins, draft);
    setOrigins(all);
    setDraft('');
    setError(null);
    saving.mutate(
      { keyId: pk.id, origins: all },
      {
        onSuccess: () => {
          onSaved('来源白名单已更新');
        },
        onError: (e) => {
          setError(errorMessage(e));
        },
      },
    );
  };
  return (
    <div className="flex flex-col gap-3">
      <TagInput
        label="允许来源 origins(留空=开放任意来源)"
        value={origins}
        onChange={setOrigins}
        text={draft}
        onTextChange={setDraft}
        placeholder={ORIGIN_PLACEHOLDER}
        description="只有列表内的来源才能用此 pk 采集数据;留空表示不限制。"
      />
      {error && (
        <p role="alert" className="text-sm text-danger">
          {error}
        </p>
      )}
      <div className="flex justify-end gap-2">
        <Button variant="tertiary" onPress={onClose}>
          取消
        </Button>
        <Button variant="primary" isPending={saving.isPending} onPress={save}>
          保存来源
        </Button>
      </div>
    </div>
  );
}

/** The daily quota of an API key; an invalid or negative entry is refused in the dialog. */
export function QuotaDialog({
  apiKey,
  onSaved,
  onClose,
}: DoneProps & { apiKey: ApiKey | null }): ReactElement {
  return (
    <Modal.Backdrop
      variant="blur"
      isOpen={apiKey !== null}
      onOpenChange={(open) => {
        if (!open) onClose();
      }}
    >
      <Modal.Container placement="center" size="sm">
        <Modal.Dialog>
          {apiKey && (
            <QuotaForm key={apiKey.id} apiKey={apiKey} onSaved={onSaved} onClose={onClose} />
          )}
        </Modal.Dialog>
      </Modal.Container>
    </Modal.Backdrop>
  );
}

function QuotaForm({ apiKey, onSaved, onClose }: DoneProps & { apiKey: ApiKey }): ReactElement {
  const [text, setText] = useState(String(apiKey.dailyLimit ?? 0));
  const [failure, setFailure] = useState<string | null>(null);
  const saving = useMutation(setApiKeyQuotaMutation());
  const parsed = parseQuota(text);
  const invalid = 'error' in parsed ? parsed.error : null;
  const save = (): void => {
    if (!('limit' in parsed)) return;
    setFailure(null);
    saving.mutate(
      { keyId: apiKey.id, dailyLimit: parsed.limit },
      {
        onSuccess: () => {
          onSaved('每日配额已更新');
        },
        onError: (e) => {
          setFailure(errorMessage(e));
        },
      },
    );
  };
  return (
    <form
      onSubmit={(e) => {
        e.preventDefault();
        save();
      }}
    >
      <Modal.Header>
        <Modal.Heading>设置每日配额</Modal.Heading>
        <p className="font-mono text-sm text-muted">{apiKey.keyPrefix}…</p>
      </Modal.Header>
      <Modal.Body className="flex flex-col gap-2">
        <TextInput
          label="每日配额(留空/0 = 不限)"
          value={text}
          onChange={setText}
          type="number"
          min={0}
          autoFocus
          error={invalid}
          description="每日最多可发起的 S2S 调用次数;留空或填 0 表示不限制。"
        />
        {failure && (
          <p role="alert" className="text-sm text-danger">
            {failure}
          </p>
        )}
      </Modal.Body>
      <Modal.Footer>
        <Button variant="tertiary" onPress={onClose}>
          取消
        </Button>
        <Button
          type="submit"
          variant="primary"
          isDisabled={invalid !== null}
          isPending={saving.isPending}
        >
          保存配额
        </Button>
      </Modal.Footer>
    </form>
  );
}
