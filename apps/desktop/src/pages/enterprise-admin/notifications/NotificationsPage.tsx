import { Button } from '@heroui/react';
import { useQuery, useQueryClient } from '@tanstack/react-query';
import { RefreshCw } from 'lucide-react';
import { useMemo, useState } from 'react';
import type { ReactElement } from 'react';
import {
  catalogQuery,
  notificationWrites,
  preferencesQuery,
  quietHoursQuery,
} from '@/api/enterpriseAdmin/notifications';
import { errorMessage } from '@/api/errors';
import { TextInput } from '@/components/Field';
import { NoticeBar } from '@/components/NoticeBar';
import { useNotice } from '@/components/notice';
import { SectionCard } from '@/components/SectionCard';
import { StatTile } from '@/components/StatTile';
import { ToggleSwitch } from '@/components/ToggleSwitch';
import { useEnterpriseAdminApi, usePageContext, type AdminT } from '../context';
import {
  CHANNELS,
  CLEARED_QUIET,
  domainLabel,
  flip,
  groupByDomain,
  inappOnCount,
  pendingCount,
  preferencesBody,
  quietBody,
  quietDraftOf,
  quietSummary,
  switchValue,
  type PendingSwitches,
  type QuietDraft,
} from './rules';

// The shipped language files have no entries for this page: each text
// carries its default.
const DEFAULTS: Readonly<Record<string, string>> = {
  'notifications.title': '通知偏好',
  'notifications.desc': '逐事件选择「站内 / IM」推送渠道,并设置免打扰时段。仅影响你自己。',
  'common.refresh': '刷新',
  'common.save': '保存',
  'common.clear': '清除',
  'notifications.statEvents': '可订阅事件',
  'notifications.statInapp': '站内已开',
  'notifications.statQuiet': '免打扰',
  'notifications.quietOff': '未设置',
  'notifications.digestOn': '聚合摘要',
  'notifications.quietTitle': '免打扰时段',
  'notifications.quietDesc': '此时段内仅抑制 IM 外部打扰;站内仍静默记录;严重(critical)始终送达。',
  'notifications.quietStart': '开始',
  'notifications.quietEnd': '结束',
  'notifications.digestLabel': '静默期低优通知聚合为摘要',
  'notifications.matrixTitle': '通知偏好矩阵',
  'notifications.matrixDesc': '每个事件可分别开关「站内铃」与「IM(飞书/钉钉/企微)」。',
  'notifications.colEvent': '事件',
  'notifications.colInapp': '站内',
  'notifications.quietInvalid': '请输入 00:00 到 23:59 之间的时间(时:分)',
  'notifications.quietBoth': '开始与结束需同时填写',
};

function withDefault(t: AdminT, key: string): string {
  const fallback = DEFAULTS[key] ?? key;
  const found = t(key, { defaultValue: fallback });
  return found === key || found === `enterpriseAdmin.${key}` ? fallback : found;
}

const SEVERITY_DOT: Readonly<Record<string, string>> = {
  info: 'bg-sky-500',
  warning: 'bg-amber-500',
  critical: 'bg-rose-500',
};

export function NotificationsPage(): ReactElement {
  const { t } = usePageContext();
  const tx = (key: string): string => withDefault(t, key);
  const api = useEnterpriseAdminApi();
  const client = useQueryClient();
  const notice = useNotice();
  const catalog = useQuery(catalogQuery(api));
  const prefs = useQuery(preferencesQuery(api));
  const quiet = useQuery(quietHoursQuery(api));
  const [pending, setPending] = useState<PendingSwitches>({});
  const [quietDraft, setQuietDraft] = useState<QuietDraft | null>(null);
  const [saving, setSaving] = useState(false);
  const writes = notificationWrites(api, client);

  const events = useMemo(() => catalog.data ?? [], [catalog.data]);
  const preferences = useMemo(() => prefs.data ?? [], [prefs.data]);
  const groups = useMemo(() => groupByDomain(events), [events]);
  const shownQuiet = quietDraft ?? quietDraftOf(quiet.data);
  const quietCheck = quietBody(shownQuiet);
  const count = pendingCount(pending, quietDraft !== null);
  const summary = quietSummary(shownQuiet);
  const refreshing = catalog.isFetching || prefs.isFetching || quiet.isFetching;
  const editQuiet = (next: Partial<QuietDraft>): void => {
    setQuietDraft({ ...shownQuiet, ...next });
  };

  const save = async (): Promise<void> => {
    if (quietDraft !== null && !quietCheck.ok) return;
    setSaving(true);
    notice.clear();
    try {
      const switches = preferencesBody(pending);
      if (switches.length > 0) {
        await writes.savePreferences(switches);
        setPending({});
      }
      if (quietDraft !== null && quietCheck.ok) {
        await writes.saveQuietHours(quietCheck.body);
        setQuietDraft(null);
      }
      notice.succeed(`${tx('common.save')} ✓`);
    } catch (e) {
      // Everything still pending stays, to be saved again.
      notice.fail(errorMessage(e));
    } finally {
      setSaving(false);
    }
  };

  const quietError = (field: 'start' | 'end'): string | null => {
    if (quietDraft === null || quietCheck.ok) return null;
    if (quietCheck.field === 'both') return field === 'end' ? tx('notifications.quietBoth') : null;
    return quietCheck.field === field ? tx('notifications.quietInvalid') : null;
  };

  return (
    <div className="flex flex-col gap-4">
      <header className="flex flex-wrap items-start justify-between gap-3">
        <div className="flex min-w-0 flex-col gap-1">
          <p className="text-xs font-semibold uppercase tracking-wide text-accent">
            {`${t('group.config')} / ${t('nav.notifications')}`}
          </p>
          <h1 className="text-2xl font-bold text-foreground">{tx('notifications.title')}</h1>
          <p className="text-sm text-muted">{tx('notifications.desc')}</p>
        </div>
        <div className="flex flex-wrap items-center gap-2">
          <Button
            variant="secondary"
            size="sm"
            isDisabled={refreshing}
            onPress={() => {
              void catalog.refetch();
              void prefs.refetch();
              void quiet.refetch();
            }}
          >
            <RefreshCw size={14} aria-hidden="true" className={refreshing ? 'animate-spin' : ''} />
            {tx('common.refresh')}
          </Button>
          <Button
            size="sm"
            isDisabled={count === 0 || saving || (quietDraft !== null && !quietCheck.ok)}
            onPress={() => void save()}
          >
            {count > 0 ? `${tx('common.save')} · ${String(count)}` : tx('common.save')}
          </Button>
        </div>
      </header>
      <NoticeBar notice={notice} />
      <div className="grid grid-cols-1 gap-3 sm:grid-cols-3">
        <StatTile
          label={tx('notifications.statEvents')}
          value={events.length}
          hint={`${String(groups.length)} 个业务域`}
        />
        <StatTile
          label={tx('notifications.statInapp')}
          value={inappOnCount(events, pending, preferences)}
          hint={`/ ${String(events.length)}`}
        />
        <StatTile
          label={tx('notifications.statQuiet')}
          value={summary ?? tx('notifications.quietOff')}
          tone={summary ? 'danger' : 'default'}
          hint={shownQuiet.digest ? tx('notifications.digestOn') : undefined}
        />
      </div>
      <SectionCard title={tx('notifications.quietTitle')}>
        <p className="mb-3 text-sm text-muted">{tx('notifications.quietDesc')}</p>
        <div className="flex flex-wrap items-end gap-3">
          <TextInput
            label={tx('notifications.quietStart')}
            value={shownQuiet.start}
            placeholder="22:00"
            error={quietError('start')}
            onChange={(v) => {
              editQuiet({ start: v });
            }}
          />
          <TextInput
            label={tx('notifications.quietEnd')}
            value={shownQuiet.end}
            placeholder="07:00"
            error={quietError('end')}
            onChange={(v) => {
              editQuiet({ end: v });
            }}
          />
          <ToggleSwitch
            label={tx('notifications.digestLabel')}
            isSelected={shownQuiet.digest}
            onChange={(v) => {
              editQuiet({ digest: v });
            }}
          />
          {shownQuiet.start !== '' && shownQuiet.end !== '' && (
            <Button
              variant="secondary"
              size="sm"
              onPress={() => {
                setQuietDraft(CLEARED_QUIET);
              }}
            >
              {tx('common.clear')}
            </Button>
          )}
        </div>
      </SectionCard>
      <SectionCard title={tx('notifications.matrixTitle')}>
        <p className="mb-3 text-sm text-muted">{tx('notifications.matrixDesc')}</p>
        <table className="w-full text-sm" aria-label={tx('notifications.matrixTitle')}>
          <thead>
            <tr className="text-left text-xs text-muted">
              <th className="py-2">{tx('notifications.colEvent')}</th>
              <th className="py-2">{tx('notifications.colInapp')}</th>
              <th className="py-2">IM</th>
            </tr>
          </thead>
          {groups.map((g) => (
            <tbody key={g.domain}>
              <tr>
                <th colSpan={3} scope="rowgroup" className="pt-3 text-left font-semibold">
                  {domainLabel(g.domain)}{' '}
                  <span className="text-xs font-normal text-muted">{g.events.length}</span>
                </th>
              </tr>
              {g.events.map((e) => (
                <tr key={e.eventType} className="border-t border-border">
                  <td className="py-2">
                    <span className="flex items-center gap-2">
                      <span
                        aria-hidden="true"
                        className={`size-2 rounded-full ${SEVERITY_DOT[e.severity] ?? 'bg-muted'}`}
                      />
                      <span className="flex flex-col">
                        <span>{e.title}</span>
                        <code className="text-xs text-muted">{e.eventType}</code>
                      </span>
                    </span>
                  </td>
                  {CHANNELS.map((channel) => (
                    <td key={channel} className="py-2">
                      <ToggleSwitch
                        label=""
                        ariaLabel={`${e.title} ${channel === 'inapp' ? tx('notifications.colInapp') : 'IM'}`}
                        isSelected={switchValue(pending, e, channel, preferences)}
                        onChange={() => {
                          setPending((p) => flip(p, e, channel, preferences));
                        }}
                      />
                    </td>
                  ))}
                </tr>
              ))}
            </tbody>
          ))}
        </table>
      </SectionCard>
    </div>
  );
}
