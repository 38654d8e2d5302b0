import { Button, Chip } from '@heroui/react';
import { useMutation, useQueryClient } from '@tanstack/react-query';
import { useState } from 'react';
import type { ReactElement } from 'react';
import type { CodeSegment, CodeSegmentChange, ResolutionType } from '@/api/catalogue/codes';
import { updateCodeSegmentMutation } from '@/api/queries/codes';
import { Select, TextInput } from '@/components/Field';
import { NoticeBar } from '@/components/NoticeBar';
import { formatNumber } from '@/components/format';
import { useNotice } from '@/components/notice';
import { SideDrawer } from '@/components/SideDrawer';

const DEFAULT_CHOICES = [
  { value: '', label: '不预设' },
  { value: 'item', label: '一物一码' },
  { value: 'sku', label: '一品一码' },
  { value: 'group', label: '多品一码' },
  { value: 'url', label: '直链' },
];

interface Draft {
  name: string;
  note: string;
  defaultResolutionType: string;
}

function draftOf(s: CodeSegment): Draft {
  return {
    name: s.name ?? '',
    note: s.note ?? '',
    defaultResolutionType: s.defaultResolutionType ?? '',
  };
}

export interface SegmentDrawerProps {
  open: boolean;
  segments: readonly CodeSegment[];
  onClose: () => void;
}

export function SegmentDrawer({ open, segments, onClose }: SegmentDrawerProps): ReactElement {
  return (
    <SideDrawer
      open={open}
      title="管理号段"
      subtitle="改名 · 设默认用途 · 归档(归档后停止发码,不可删——已印码永久)"
      onClose={onClose}
    >
      {open && <SegmentList segments={segments} />}
    </SideDrawer>
  );
}

function SegmentList({ segments }: { segments: readonly CodeSegment[] }): ReactElement {
  // The editable copies are made when the drawer opens; a reload after a
  // save must not discard the edits of other segments.
  const [drafts, setDrafts] = useState<Record<string, Draft>>(() =>
    Object.fromEntries(segments.map((s) => [s.prefix, draftOf(s)])),
  );
  const notice = useNotice();
  // Saving reloads the segment list through the key factory.
  const saving = useMutation(updateCodeSegmentMutation(useQueryClient()));
  const busy = saving.isPending ? saving.variables.prefix : null;

  const run = (prefix: string, change: CodeSegmentChange, done: string): void => {
    notice.clear();
    saving.mutate(
      { prefix, change },
      {
        onSuccess: () => {
          notice.succeed(done);
        },
        onError: notice.fail,
      },
    );
  };

  const edit = (prefix: string, patch: Partial<Draft>): void => {
    setDrafts((d) => ({
      ...d,
      [prefix]: { ...(d[prefix] ?? { name: '', note: '', defaultResolutionType: '' }), ...patch },
    }));
  };

  return (
    <>
      <NoticeBar notice={notice} />
      {segments.length === 0 ? (
        <p className="text-sm text-muted">还没有号段。在发码表单「新建号段」后,这里可管理。</p>
      ) : (
        segments.map((s) => {
          const d = drafts[s.prefix] ?? draftOf(s);
          const archived = s.status === 'archived';
          const change = d.defaultResolutionType as ResolutionType | '';
          return (
            <section
              key={s.prefix}
              aria-label={`号段 ${s.prefix}`}
              className="flex flex-col gap-2 rounded-xl border border-border p-3"
            >
              <div className="flex items-center gap-2">
                <span className="font-mono font-semibold">{s.prefix}</span>
                <span className="text-xs text-muted">已发 {formatNumber(s.issuedCount)}</span>
                {archived && (
                  <Chip size="sm" color="danger">
                    已归档
                  </Chip>
                )}
              </div>
              <TextInput
                label="名称"
                value={d.name}
                onChange={(v) => {
                  edit(s.prefix, { name: v });
                }}
              />
              <Select
                label="默认用途"
                value={d.defaultResolutionType}
                options={DEFAULT_CHOICES}
                onChange={(v) => {
                  edit(s.prefix, { defaultResolutionType: v });
                }}
              />
              <TextInput
                label="备注"
                value={d.note}
                onChange={(v) => {
                  edit(s.prefix, { note: v });
                }}
              />
              <div className="flex gap-2">
                <Button
                  size="sm"
                  variant="primary"
                  isPending={busy === s.prefix}
                  isDisabled={busy !== null && busy !== s.prefix}
                  onPress={() => {
                    run(
                      s.prefix,
                      {
                        name: d.name,
                        note: d.note,
                        ...(change === '' ? {} : { defaultResolutionType: change }),
                      },
                      `号段 ${s.prefix} 已保存。`,
                    );
                  }}
                >
                  保存
                </Button>
                <Button
                  size="sm"
                  variant={archived ? 'secondary' : 'danger'}
                  isPending={busy === s.prefix}
                  isDisabled={busy !== null && busy !== s.prefix}
                  onPress={() => {
                    run(
                      s.prefix,
                      { status: archived ? 'active' : 'archived' },
                      archived
                        ? `号段 ${s.prefix} 已恢复。`
                        : `号段 ${s.prefix} 已归档(停止发码)。`,
                    );
                  }}
                >
                  {archived ? '恢复' : '归档'}
                </Button>
              </div>
            </section>
          );
        })
      )}
    </>
  );
}
