import { Button, Card, Chip } from '@heroui/react';
import { useMutation, useQueryClient } from '@tanstack/react-query';
import { Trash2 } from 'lucide-react';
import { useState } from 'react';
import type { ReactElement } from 'react';
import type { JsonObject } from '@/api/catalogue/request';
import type { PlatformCredentials } from '@/api/catalogue/integrations';
import {
  deleteCredentialsMutation,
  saveCredentialsMutation,
  testCredentialsMutation,
} from '@/api/queries/integrations';
import { useConfirm } from '@/components/confirm';
import { Select, TextInput } from '@/components/Field';
import { formatDateTime } from '@/components/format';
import type { Notify } from '@/components/notice';
import {
  canDelete,
  canSave,
  fieldLabel,
  hidden,
  metadataLines,
  stateChip,
  typedFields,
} from './credentials';

const LDU_OPTIONS = [
  { value: 'false', label: '否' },
  { value: 'true', label: '是' },
];

function TestResult({ answer }: { answer: JsonObject }): ReactElement {
  if (answer['ok'] === true)
    return (
      <div
        className="rounded-lg bg-success-soft p-2 text-sm text-success-soft-foreground"
        role="status"
      >
        <p className="font-semibold">字段齐全(未实连)</p>
        <p>必填字段已配置;尚未真实连接第三方 API 验证可用性。</p>
      </div>
    );
  const reason = answer['reason'];
  return (
    <div
      className="rounded-lg bg-danger-soft p-2 text-sm text-danger-soft-foreground"
      role="status"
    >
      <p className="font-semibold">校验未通过</p>
      {typeof reason === 'string' && <p>{reason}</p>}
    </div>
  );
}

export function CredentialCard({
  card,
  platformAdmin,
  notify,
}: {
  card: PlatformCredentials;
  platformAdmin: boolean;
  notify: Notify;
}): ReactElement {
  const client = useQueryClient();
  const confirm = useConfirm();
  const [typed, setTyped] = useState<Record<string, string>>({});
  const [result, setResult] = useState<JsonObject | null>(null);
  const saving = useMutation(saveCredentialsMutation(client));
  const testing = useMutation(testCredentialsMutation());
  const deleting = useMutation(deleteCredentialsMutation(client));
  const chip = stateChip(card);
  const saveable = canSave(card, typed);

  const type = (name: string) => (value: string) => {
    setTyped((prev) => ({ ...prev, [name]: value }));
  };

  // What was typed stays when the save fails, so nothing has to be typed again.
  const save = (): void => {
    notify.clear();
    saving.mutate(
      { platform: card.platform, fields: typedFields(typed) },
      {
        onSuccess: () => {
          setTyped({});
          setResult(null);
          notify.succeed(`${card.label} 凭证已保存`);
        },
        onError: notify.fail,
      },
    );
  };

  const test = (): void => {
    notify.clear();
    testing.mutate(card.platform, { onSuccess: setResult, onError: notify.fail });
  };

  const remove = async (): Promise<void> => {
    const answer = await confirm({
      title: `删除 ${card.label} 凭证?`,
      body: '删除后该平台回落「未配置」态,相关广告回灌 / 商店 / OCR 适配器将停止命中真实现,直到重新配置。',
      tone: 'danger',
      confirmText: '删除',
    });
    if (answer === false) return;
    notify.clear();
    deleting.mutate(card.platform, {
      onSuccess: () => {
        setResult(null);
        notify.succeed(`${card.label} 凭证已删除`);
      },
      onError: notify.fail,
    });
  };

  return (
    <Card role="region" aria-label={card.label}>
      <Card.Header className="flex flex-row items-center justify-between gap-2">
        <div className="flex items-center gap-2">
          <Card.Title className="text-base font-semibold">{card.label}</Card.Title>
          <Chip size="sm" color={chip.configured ? 'success' : 'default'}>
            {chip.label}
          </Chip>
        </div>
        {canDelete(card, platformAdmin) && (
          <span title="删除凭证" className="inline-flex">
            <Button
              size="sm"
              variant="ghost"
              isIconOnly
              aria-label="删除凭证"
              className="text-danger"
              isPending={deleting.isPending}
              onPress={() => void remove()}
            >
              <Trash2 size={14} aria-hidden="true" />
            </Button>
          </span>
        )}
      </Card.Header>
      <Card.Content className="flex flex-col gap-3">
        {card.configured && (
          <div className="flex flex-col gap-0.5 text-xs text-muted">
            {metadataLines(card).map((line) => (
              <span key={line} className="font-mono">
                {line}
              </span>
            ))}
            {card.rotatedAt !== undefined && <span>更新于 {formatDateTime(card.rotatedAt)}</span>}
            <hr className="mt-2 border-separator" />
          </div>
        )}
        {card.fields.map((field) =>
          field.name === 'ldu' ? (
            <Select
              key={field.name}
              label="LDU(受限数据使用)"
              value={typed[field.name] ?? ''}
              options={LDU_OPTIONS}
              placeholder="不变"
              onChange={type(field.name)}
            />
          ) : (
            <TextInput
              key={field.name}
              label={fieldLabel(field)}
              type={hidden(field) ? 'password' : 'text'}
              value={typed[field.name] ?? ''}
              onChange={type(field.name)}
              placeholder={card.configured && field.isSecret ? '已配置,留空保持不变' : undefined}
            />
          ),
        )}
        <div className="flex flex-wrap gap-2">
          <span title={saveable ? undefined : '请先填写密钥后再保存'} className="inline-flex">
            <Button
              variant="primary"
              size="sm"
              isDisabled={!saveable}
              isPending={saving.isPending}
              onPress={save}
            >
              保存
            </Button>
          </span>
          <span title="仅校验必填字段是否齐全,不会真实连接第三方" className="inline-flex">
            <Button
              variant="secondary"
              size="sm"
              isDisabled={!card.configured}
              isPending={testing.isPending}
              onPress={test}
            >
              测试
            </Button>
          </span>
        </div>
        {result && <TestResult answer={result} />}
      </Card.Content>
    </Card>
  );
}
