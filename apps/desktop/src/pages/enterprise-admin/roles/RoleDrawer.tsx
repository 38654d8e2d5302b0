import { Button, Chip } from '@heroui/react';
import { useQuery, useQueryClient } from '@tanstack/react-query';
import { X } from 'lucide-react';
import { useState } from 'react';
import type { ReactElement } from 'react';
import { roleWrites, type Role } from '@/api/enterpriseAdmin/roles';
import { resourceGrantsQuery, shopOptionsQuery, shopWrites } from '@/api/enterpriseAdmin/shops';
import { errorMessage } from '@/api/errors';
import { Select, TextInput } from '@/components/Field';
import { SideDrawer } from '@/components/SideDrawer';
import { useEnterpriseAdminApi, usePageContext } from '../context';
import { ScopePicker } from '../scopes/ScopePicker';
import { addField, sameSet } from './rules';

/** Runs one of the drawer's saves, keeping its outcome for its own line. */
function useSave() {
  const [busy, setBusy] = useState(false);
  const [message, setMessage] = useState<{ ok: boolean; text: string } | null>(null);
  const run = async (work: () => Promise<unknown>, ok: string): Promise<void> => {
    setBusy(true);
    setMessage(null);
    try {
      await work();
      setMessage({ ok: true, text: ok });
    } catch (e) {
      setMessage({ ok: false, text: errorMessage(e) });
    } finally {
      setBusy(false);
    }
  };
  return { busy, message, run };
}

function Outcome({
  message,
}: {
  message: { ok: boolean; text: string } | null;
}): ReactElement | null {
  if (!message) return null;
  return (
    <p
      role={message.ok ? 'status' : 'alert'}
      className={`text-sm ${message.ok ? 'text-success' : 'text-danger'}`}
    >
      {message.text}
    </p>
  );
}

function Editor({ role }: { role: Role }): ReactElement {
  const api = useEnterpriseAdminApi();
  const client = useQueryClient();
  const { t } = usePageContext();
  const writes = roleWrites(api, client);
  const [scopes, setScopes] = useState<string[]>(role.scopes);
  const [level, setLevel] = useState(role.dataScope);
  const [fields, setFields] = useState<string[]>(role.sensitiveFieldsExcluded);
  const [fieldText, setFieldText] = useState('');
  const [shop, setShop] = useState('');
  const scopeSave = useSave();
  const metaSave = useSave();
  const resSave = useSave();
  const grants = useQuery(resourceGrantsQuery(api, role.name));
  const shops = useQuery(shopOptionsQuery(api));
  const granted = new Set((grants.data ?? []).map((g) => g.resourceId));
  const free = (shops.data ?? []).filter((s) => !granted.has(s.id));
  const metaChanged = level !== role.dataScope || !sameSet(fields, role.sensitiveFieldsExcluded);
  const add = (): void => {
    const next = addField(fields, fieldText);
    if (next) {
      setFields(next);
      setFieldText('');
    }
  };
  return (
    <div className="flex flex-col gap-5">
      {role.isSystem && (
        <div className="rounded-lg bg-surface-secondary p-2 text-sm">
          <p className="font-semibold">{t('roles.systemNotice.title')}</p>
          <p className="text-muted">{t('roles.systemNotice.desc')}</p>
        </div>
      )}
      {role.description && <p className="text-sm text-muted">{role.description}</p>}
      <section aria-label={t('roles.fieldScopes')} className="flex flex-col gap-2">
        <h3 className="font-semibold">{t('roles.fieldScopes')}</h3>
        <p className="text-xs text-muted">
          {t('roles.scopesHint')} · {t('roles.selectedScopeCount', { count: scopes.length })}
        </p>
        <ScopePicker selected={scopes} onChange={setScopes} />
        <Outcome message={scopeSave.message} />
        <Button
          className="self-end"
          isDisabled={scopeSave.busy || sameSet(scopes, role.scopes)}
          onPress={() =>
            void scopeSave.run(() => writes.setScopes(role.id, scopes), t('roles.scopesSaved'))
          }
        >
          {t('roles.saveScopes')}
        </Button>
      </section>
      <section aria-label={t('roles.fieldDataScope')} className="flex flex-col gap-2">
        <Select
          label={t('roles.fieldDataScope')}
          description={t('roles.dataScopeHint')}
          value={String(level)}
          options={[1, 2, 3, 4, 5].map((l) => ({
            value: String(l),
            label: t(`roles.dataScope.${String(l)}`),
          }))}
          onChange={(v) => {
            setLevel(Number(v));
          }}
        />
        <p className="text-sm font-medium">{t('roles.fieldAcl')}</p>
        <p className="text-xs text-muted">{t('roles.aclHint')}</p>
        <div className="flex items-end gap-2">
          <TextInput
            className="flex-1"
            label={t('roles.fieldAcl')}
            placeholder={t('roles.aclPlaceholder')}
            value={fieldText}
            onChange={setFieldText}
            onEnter={add}
          />
          <Button size="sm" variant="secondary" onPress={add}>
            {t('roles.aclAdd')}
          </Button>
        </div>
        {fields.length === 0 ? (
          <p className="text-sm text-muted">{t('roles.aclEmpty')}</p>
        ) : (
          <ul className="flex flex-wrap gap-1">
            {fields.map((f) => (
              <li key={f}>
                <Chip size="sm">
                  <span className="font-mono">{f}</span>
                  <button
                    type="button"
                    aria-label={`${t('roles.delete')} ${f}`}
                    className="ml-1"
                    onClick={() => {
                      setFields(fields.filter((x) => x !== f));
                    }}
                  >
                    <X size={12} aria-hidden="true" />
                  </button>
                </Chip>
              </li>
            ))}
          </ul>
        )}
        <Outcome message={metaSave.message} />
        <Button
          className="self-end"
          isDisabled={metaSave.busy || !metaChanged}
          onPress={() =>
            void metaSave.run(() => writes.updateMeta(role.id, level, fields), t('roles.metaSaved'))
          }
        >
          {t('roles.saveMeta')}
        </Button>
      </section>
      <section aria-label={t('roles.fieldResources')} className="flex flex-col gap-2">
        <h3 className="font-semibold">{t('roles.fieldResources')}</h3>
        <p className="text-xs text-muted">{t('roles.resourcesHint')}</p>
        <div className="flex items-end gap-2">
          <Select
            className="flex flex-1 flex-col gap-1"
            label={t('roles.resPickShop')}
            value={shop}
            options={free.map((s) => ({ value: s.id, label: s.name }))}
            onChange={setShop}
          />
          <Button
            size="sm"
            isDisabled={shop === '' || resSave.busy}
            onPress={() =>
              void resSave.run(async () => {
                await shopWrites(api, client).bindToRole(role.name, shop);
                setShop('');
              }, t('roles.resBind'))
            }
          >
            {t('roles.resBind')}
          </Button>
        </div>
        <Outcome message={resSave.message?.ok === false ? resSave.message : null} />
        {grants.isPending ? (
          <p className="text-sm text-muted">{t('roles.resLoading')}</p>
        ) : (grants.data ?? []).length === 0 ? (
          <p className="text-sm text-muted">{t('roles.resEmpty')}</p>
        ) : (
          <ul className="flex flex-col gap-1">
            {(grants.data ?? []).map((g) => (
              <li key={g.id} className="flex items-center justify-between text-sm">
                {g.resourceName ||
                  shops.data?.find((s) => s.id === g.resourceId)?.name ||
                  g.resourceId}
                <Button
                  size="sm"
                  variant="tertiary"
                  onPress={() =>
                    void resSave.run(
                      () => shopWrites(api, client).unbindFromRole(g.id),
                      t('roles.resUnbind'),
                    )
                  }
                >
                  {t('roles.resUnbind')}
                </Button>
              </li>
            ))}
          </ul>
        )}
      </section>
    </div>
  );
}

export function RoleDrawer({
  role,
  onClose,
}: {
  role: Role | null;
  onClose: () => void;
}): ReactElement {
  return (
    <SideDrawer
      open={role !== null}
      title={role ? role.label : ''}
      subtitle={role?.name}
      onClose={onClose}
    >
      {role && <Editor key={role.id} role={role} />}
    </SideDrawer>
  );
}
