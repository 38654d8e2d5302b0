import { Button, Chip } from '@heroui/react';
import { useMutation, useQueries, useQueryClient } from '@tanstack/react-query';
import { ShieldCheck, X } from 'lucide-react';
import { useEffect, useState } from 'react';
import type { ReactElement } from 'react';
import {
  addProfileTag,
  recordProfileIntent,
  refreshRfmSegment,
  removeProfileTag,
  unmergeProfile,
  verifyProfileQuality,
} from '@/api/catalogue/profiles';
import type { IntentKind, IntentSignal, MergeRecord, Profile } from '@/api/catalogue/profiles';
import {
  getProfileIntentQuery,
  getProfileMergesQuery,
  getProfileQuery,
  listProfileTagsQuery,
  profilesKeys,
} from '@/api/queries/profiles';
import { useConfirm } from '@/components/confirm';
import { Select, TextInput } from '@/components/Field';
import { formatDate, formatDateTime } from '@/components/format';
import { MiniBarChart } from '@/components/MiniBarChart';
import type { Notify } from '@/components/notice';
import { Tabs } from '@/components/Tabs';
import {
  INTENT_KINDS,
  adConsent,
  dataQuality,
  displayKey,
  eventLine,
  isRfmTag,
  mergeLogLine,
  profileEvents,
  profileKeys,
  riskTags,
  rfmPoints,
} from './profile';
import { QualityView } from './QualityView';

export interface ProfileDetailProps {
  /** The list's copy, shown until the profile's own reads have all come. */
  listed: Profile;
  canManage: boolean;
  notify: Notify;
}

interface Job {
  run: () => Promise<unknown>;
  /** What to read again once it is done. */
  reload: readonly (readonly unknown[])[];
  success?: string;
  after?: () => void;
}

const Section = ({
  title,
  children,
}: {
  title: string;
  children: ReactElement | ReactElement[] | string;
}): ReactElement => (
  <section className="flex flex-col gap-2">
    <h3 className="text-sm font-semibold">{title}</h3>
    {children}
  </section>
);

export function ProfileDetail({ listed, canManage, notify }: ProfileDetailProps): ReactElement {
  const id = listed.id;
  const client = useQueryClient();
  const confirm = useConfirm();
  const reads = useQueries({
    queries: [
      getProfileQuery(id),
      getProfileIntentQuery(id),
      listProfileTagsQuery(id),
      getProfileMergesQuery(id),
    ],
  });
  const [profileRead, intentRead, tagRead, mergeRead] = reads;
  const ready = reads.every((r) => r.isSuccess);
  const profile: Profile = (ready ? profileRead.data : undefined) ?? listed;
  const intents: IntentSignal[] = ready && Array.isArray(intentRead.data) ? intentRead.data : [];
  const tags: string[] = ready && Array.isArray(tagRead.data) ? tagRead.data : [];
  const merges: MergeRecord | undefined = ready ? mergeRead.data : undefined;
  const failure = reads.find((r) => r.error)?.error;
  const { fail } = notify;
  useEffect(() => {
    if (failure) fail(failure);
  }, [failure, fail]);

  const [newTag, setNewTag] = useState('');
  const [kind, setKind] = useState<IntentKind>('wishlist');
  const [intentValue, setIntentValue] = useState('');

  const action = useMutation({
    mutationFn: async (job: Job) => {
      await job.run();
      await Promise.all(job.reload.map((queryKey) => client.invalidateQueries({ queryKey })));
    },
  });
  const busy = action.isPending;
  // Callbacks given to `mutate` do not run once this profile is no longer shown.
  const perform = (job: Job): void => {
    notify.clear();
    action.mutate(job, {
      onSuccess: () => {
        job.after?.();
        if (job.success) notify.succeed(job.success);
      },
      onError: (e) => {
        notify.fail(e);
      },
    });
  };

  const addTag = (): void => {
    const tag = newTag.trim();
    if (tag === '') return;
    perform({
      run: () => addProfileTag(id, tag),
      reload: [profilesKeys.tags(id)],
      success: '已打标。',
      after: () => {
        setNewTag('');
      },
    });
  };

  const split = async (child: MergeRecord['mergedIn'][number]): Promise<void> => {
    const answer = await confirm({
      title: '拆分误合的子画像',
      body: `将「${displayKey(child)}」从当前主画像拆出,恢复为独立主画像。归并关系会被改写,已回收的强标识会归还。`,
      tone: 'warning',
      confirmText: '确认拆分',
    });
    if (answer === false) return;
    perform({
      run: () => unmergeProfile(child.id),
      reload: [profilesKeys.merges(id), profilesKeys.lists()],
      success: '已拆分,子画像恢复为独立主画像。',
    });
  };

  const addIntent = (): void => {
    const value = intentValue.trim();
    if (value === '') return;
    perform({
      run: () => recordProfileIntent(id, { kind, value }),
      reload: [profilesKeys.intent(id)],
      success: '已添加弱意图。',
      after: () => {
        setIntentValue('');
      },
    });
  };

  const keys = profileKeys(profile);
  const risk = riskTags(profile);
  const consent = adConsent(profile);
  const quality = dataQuality(profile);
  const points = rfmPoints(tags);

  const identity = (
    <div className="flex flex-col gap-4">
      <Section title="强标识 keys">
        {keys.length === 0 ? (
          <p className="text-sm text-muted">无</p>
        ) : (
          <div className="flex flex-wrap gap-2">
            {keys.map(([k, v]) => (
              <Chip key={k} size="sm" variant="secondary">
                {`${k}: ${typeof v === 'string' ? v : JSON.stringify(v)}`}
              </Chip>
            ))}
          </div>
        )}
      </Section>
      {risk.length > 0 && (
        <Section title="风险标签">
          <div className="flex flex-wrap gap-2">
            {risk.map((t) => (
              <Chip key={t} size="sm" color="danger" variant="soft">
                {t}
              </Chip>
            ))}
          </div>
        </Section>
      )}
      <Section title="广告回灌同意(opt-out 状态)">
        {consent === false ? (
          <Chip size="sm" color="danger" variant="soft">
            已退订 —— 停发广告回灌
          </Chip>
        ) : consent === true ? (
          <Chip size="sm" color="success" variant="soft">
            已同意广告回灌
          </Chip>
        ) : (
          <p className="text-sm text-muted">未表态</p>
        )}
      </Section>
      <p className="text-sm text-muted">
        首见 {formatDate(profile.firstSeen)} · 最近 {formatDate(profile.lastSeen)}
      </p>
    </div>
  );

  const tagPanel = (
    <div className="flex flex-col gap-4">
      {tags.length === 0 ? (
        <p className="text-sm text-muted">暂无标签</p>
      ) : (
        <ul aria-label="画像标签" className="flex flex-wrap gap-2">
          {tags.map((t) => (
            <li key={t}>
              <Chip size="sm" color={isRfmTag(t) ? 'accent' : 'default'} variant="soft">
                {t}
                {canManage && (
                  <button
                    type="button"
                    aria-label={`移除标签 ${t}`}
                    className="ml-1 rounded-full hover:text-danger disabled:opacity-50"
                    disabled={busy}
                    onClick={() => {
                      perform({
                        run: () => removeProfileTag(id, t),
                        reload: [profilesKeys.tags(id)],
                      });
                    }}
                  >
                    <X size={12} aria-hidden="true" />
                  </button>
                )}
              </Chip>
            </li>
          ))}
        </ul>
      )}
      {points.length > 0 && (
        <Section title="RFM 维度分布(R 近度 / F 频度 / M 金额)">
          <MiniBarChart data={points} height={56} showLabels label="RFM 维度分布" />
        </Section>
      )}
      {canManage && (
        <div className="flex flex-wrap items-end gap-2">
          <TextInput label="新标签" value={newTag} onChange={setNewTag} onEnter={addTag} />
          <Button size="sm" isDisabled={newTag.trim() === '' || busy} onPress={addTag}>
            打标
          </Button>
          <Button
            size="sm"
            variant="tertiary"
            isDisabled={busy}
            onPress={() => {
              perform({
                run: () => refreshRfmSegment(id),
                reload: [profilesKeys.tags(id)],
                success: 'RFM 已刷新。',
              });
            }}
          >
            刷新 RFM
          </Button>
        </div>
      )}
    </div>
  );

  const children = merges?.mergedIn ?? [];
  const log = merges?.log ?? [];
  const mergePanel = (
    <div className="flex flex-col gap-4">
      <Section title="当前合并进本画像的子画像(可拆分误合)">
        {children.length === 0 ? (
          <p className="text-sm text-muted">无合并子画像</p>
        ) : (
          <ul aria-label="合并子画像" className="flex flex-col gap-2">
            {children.map((child) => (
              <li key={child.id} className="flex items-center justify-between gap-2 text-sm">
                <span className="flex flex-col">
                  <span>{displayKey(child)}</span>
                  <span className="font-mono text-xs text-muted">{child.id}</span>
                </span>
                {canManage && (
                  <Button
                    size="sm"
                    variant="tertiary"
                    isDisabled={busy}
                    aria-label={`拆分 ${child.id}`}
                    onPress={() => void split(child)}
                  >
                    拆分
                  </Button>
                )}
              </li>
            ))}
          </ul>
        )}
      </Section>
      {log.length > 0 && (
        <Section title="合并/拆分日志">
          <ul className="flex flex-col gap-1 font-mono text-xs">
            {log.map((entry) => (
              <li key={entry.id}>{mergeLogLine(entry)}</li>
            ))}
          </ul>
        </Section>
      )}
    </div>
  );

  const { events, total } = profileEvents(profile);
  const eventPanel = (
    <Section
      title={
        total > events.length
          ? `最近事件(${String(events.length)} / 共 ${String(total)})`
          : `事件(${String(total)})`
      }
    >
      {events.length === 0 ? (
        <p className="text-sm text-muted">{ready ? '暂无事件' : '加载事件…'}</p>
      ) : (
        <ul aria-label="画像事件" className="flex flex-col divide-y divide-border text-sm">
          {events.map((e, i) => (
            <li key={`${e.ts}-${String(i)}`} className="flex justify-between gap-3 py-1.5">
              <span>{eventLine(e, id)}</span>
              <span className="shrink-0 text-xs text-muted">{formatDateTime(e.ts)}</span>
            </li>
          ))}
        </ul>
      )}
    </Section>
  );

  const qualityPanel = (
    <div className="flex flex-col gap-4">
      {quality ? (
        <QualityView quality={quality} />
      ) : (
        <p className="text-sm text-muted">尚未验证。点击验证邮箱可达性 / 手机存在性。</p>
      )}
      {canManage && (
        <div>
          <Button
            size="sm"
            isDisabled={busy}
            onPress={() => {
              perform({
                run: () => verifyProfileQuality(id),
                reload: [profilesKeys.detail(id)],
                success: '数据质量已重新校验。',
              });
            }}
          >
            验证数据质量
          </Button>
        </div>
      )}
    </div>
  );

  const intentPanel = (
    <div className="flex flex-col gap-4">
      {intents.length === 0 ? (
        <p className="text-sm text-muted">暂无意图</p>
      ) : (
        <ul aria-label="弱意图" className="flex flex-wrap gap-2">
          {intents.map((s, i) => (
            <li key={`${s.kind}-${String(i)}`}>
              <Chip size="sm" variant="secondary">
                {`${s.kind}: ${String(s.value)}`}
              </Chip>
            </li>
          ))}
        </ul>
      )}
      {canManage && (
        <div className="flex flex-wrap items-end gap-2">
          <Select
            label="类型"
            value={kind}
            options={INTENT_KINDS.map((k) => ({ value: k.kind, label: k.label }))}
            onChange={(v) => {
              setKind(v as IntentKind);
            }}
          />
          <TextInput
            label="值(SKU/商品)"
            value={intentValue}
            onChange={setIntentValue}
            onEnter={addIntent}
          />
          <Button size="sm" isDisabled={intentValue.trim() === '' || busy} onPress={addIntent}>
            添加
          </Button>
        </div>
      )}
    </div>
  );

  return (
    <div className="flex flex-col gap-3">
      <div className="flex flex-col">
        <span className="font-semibold">{displayKey(profile)}</span>
        <span className="font-mono text-xs text-muted">{profile.id}</span>
      </div>
      <Tabs
        label="画像分区"
        items={[
          { key: 'keys', label: '标识', content: identity },
          { key: 'events', label: '事件', content: eventPanel },
          { key: 'tags', label: '标签·RFM', content: tagPanel },
          { key: 'merges', label: '归并轨', content: mergePanel },
          {
            key: 'quality',
            label: '数据质量',
            icon: <ShieldCheck size={14} className={quality ? 'text-success' : 'text-muted'} />,
            content: qualityPanel,
          },
          { key: 'intent', label: '弱意图', content: intentPanel },
        ]}
      />
    </div>
  );
}
