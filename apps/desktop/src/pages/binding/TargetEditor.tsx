import { Button, Spinner } from '@heroui/react';
import { useMutation, useQuery, useQueryClient } from '@tanstack/react-query';
import { useEffect, useState } from 'react';
import type { ReactElement } from 'react';
import { createProductWithSkuMutation, listSkusQuery } from '@/api/queries/products';
import { listDomainsQuery } from '@/api/queries/integrations';
import { Select, TextInput } from '@/components/Field';
import type { Notify } from '@/components/notice';
import { DEFAULT_SCAN_DOMAIN, scanDomainChoices } from '@/components/scanDomains';
import { SearchSelect } from '@/components/SearchSelect';
import { TARGET_TYPES, composeLink, freshLinkDraft, linkAddress, skuName, skuText } from './target';
import type { BindTarget, LinkDraft } from './target';

export interface TargetEditorProps {
  value: BindTarget;
  onChange: (target: BindTarget) => void;
  /** Where the mode reports a failed SKU creation. */
  notify: Notify;
  /** May create a SKU on the spot. */
  canCreateSku: boolean;
}

/** Chooses what codes are bound to: a SKU (chosen or made on the spot) or a link. */
export function TargetEditor({
  value,
  onChange,
  notify,
  canCreateSku,
}: TargetEditorProps): ReactElement {
  const client = useQueryClient();
  const skus = useQuery(listSkusQuery());
  const domains = useQuery(listDomainsQuery());
  const creating = useMutation(createProductWithSkuMutation(client));
  const [newName, setNewName] = useState('');
  const [draft, setDraft] = useState<LinkDraft>(() => freshLinkDraft(DEFAULT_SCAN_DOMAIN));
  const choices = scanDomainChoices(domains.data ?? []);
  const skuList = skus.data ?? [];

  // A link target shown without an address gets one from the default
  // domain; one that came with an address (a loaded code) keeps it.
  const address = value.resolutionType === 'url' ? linkAddress(draft, value.url) : '';
  useEffect(() => {
    if (value.resolutionType === 'url' && address !== value.url)
      onChange({ ...value, url: address, label: '' });
  }, [address, value, onChange]);

  const editLink = (next: LinkDraft): void => {
    setDraft(next);
    onChange({ ...value, url: composeLink(next.domain, next.path), label: '' });
  };

  const create = (): void => {
    const name = newName.trim();
    if (name === '') return;
    creating.mutate(name, {
      onSuccess: (sku) => {
        setNewName('');
        onChange({ resolutionType: 'sku', ref: sku.id, url: '', label: name });
      },
      onError: notify.fail,
    });
  };

  return (
    <div className="flex flex-col gap-3">
      <div role="group" aria-label="目标类型" className="flex flex-wrap gap-2">
        {TARGET_TYPES.map((t) => (
          <span key={t.key} title={t.tooltip}>
            <Button
              size="sm"
              variant={value.resolutionType === t.key ? 'primary' : 'secondary'}
              aria-pressed={value.resolutionType === t.key}
              aria-description={t.tooltip}
              isDisabled={t.disabled}
              onPress={() => {
                setDraft(freshLinkDraft(DEFAULT_SCAN_DOMAIN));
                onChange({
                  resolutionType: t.key,
                  ref: '',
                  url: t.key === 'url' ? composeLink(DEFAULT_SCAN_DOMAIN, '') : '',
                  label: '',
                });
              }}
            >
              {t.label}
            </Button>
          </span>
        ))}
      </div>

      {value.resolutionType === 'sku' &&
        (skus.isPending ? (
          <Spinner size="sm" aria-label="加载商品" />
        ) : (
          <div className="grid gap-3 md:grid-cols-[1fr_auto]">
            <SearchSelect
              label="选择商品(SKU)"
              value={value.ref}
              placeholder={skuList.length === 0 ? '暂无商品,右侧现场新建' : '搜索商品名…'}
              options={skuList.map((s) => ({ value: s.id, label: skuText(s) }))}
              onChange={(id) => {
                const sku = skuList.find((s) => s.id === id);
                onChange({
                  resolutionType: 'sku',
                  ref: id,
                  url: '',
                  label: sku ? skuName(sku) : '',
                });
              }}
            />
            {canCreateSku && (
              <div className="flex items-end gap-2">
                <TextInput
                  label="现场新建商品"
                  placeholder="商品名"
                  value={newName}
                  onChange={setNewName}
                  onEnter={create}
                />
                <Button
                  variant="secondary"
                  isDisabled={newName.trim() === '' || creating.isPending}
                  isPending={creating.isPending}
                  onPress={create}
                >
                  建
                </Button>
              </div>
            )}
          </div>
        ))}

      {value.resolutionType === 'url' && (
        <div className="grid gap-3 md:grid-cols-2">
          <Select
            label="落地域名(白名单)"
            value={draft.domain}
            options={choices.map((c) => ({ value: c.hostname, label: c.label }))}
            onChange={(domain) => {
              editLink({ ...draft, domain, edited: true });
            }}
          />
          <TextInput
            label="路径(可选)"
            placeholder="/promo/spring"
            description={`https://${draft.domain}`}
            value={draft.path}
            onChange={(path) => {
              editLink({ ...draft, path, edited: true });
            }}
          />
        </div>
      )}
    </div>
  );
}
