import { SearchField } from '@heroui/react';
import { useQuery } from '@tanstack/react-query';
import { UserRound, Users } from 'lucide-react';
import { useEffect, useState } from 'react';
import type { ReactElement } from 'react';
import type { Profile } from '@/api/catalogue/profiles';
import { listProfilesQuery } from '@/api/queries/profiles';
import { useScopeContext } from '@/auth/scopes';
import { NoticeBar } from '@/components/NoticeBar';
import { useNotice } from '@/components/notice';
import { PageFrame } from '@/components/PageFrame';
import { SectionCard } from '@/components/SectionCard';
import { StatePanel } from '@/components/StatePanel';
import { ProfileDetail } from './ProfileDetail';
import { displayKey, matchingProfiles } from './profile';

export const PROFILES_TITLE = '画像 / CDP';
const DESCRIPTION = '跨轨归并后的统一主画像。弱意图标签供再营销;数据质量验证供风控。';

export function ProfilesPage(): ReactElement {
  const notice = useNotice();
  const canManage = useScopeContext().has('quilora:profile:manage');
  const list = useQuery(listProfilesQuery());
  const [term, setTerm] = useState('');
  const [selected, setSelected] = useState<Profile | null>(null);
  const { fail } = notice;

  useEffect(() => {
    if (list.error) fail(list.error);
  }, [list.error, fail]);

  const profiles = Array.isArray(list.data) ? list.data : [];
  const shown = matchingProfiles(profiles, term);

  const select = (profile: Profile): void => {
    notice.clear();
    setSelected(profile);
  };

  return (
    <PageFrame title={PROFILES_TITLE} description={DESCRIPTION}>
      <NoticeBar notice={notice} />
      {list.isPending ? (
        <StatePanel state="loading" loadingLabel="加载画像…" />
      ) : (
        <div className="grid gap-4 lg:grid-cols-[minmax(0,1fr)_minmax(0,2fr)]">
          <SectionCard title={`主画像(${String(profiles.length)})`} icon={<Users size={18} />}>
            {profiles.length === 0 ? (
              <StatePanel
                state="empty"
                title="还没有画像"
                hint="扫码/小票/保修采集到第一方身份后,统一主画像会出现在这里。"
              />
            ) : (
              <div className="flex flex-col gap-3">
                <SearchField aria-label="搜索画像" value={term} onChange={setTerm}>
                  <SearchField.Group>
                    <SearchField.SearchIcon />
                    <SearchField.Input placeholder="搜身份键 / 标签 / ID" />
                    <SearchField.ClearButton />
                  </SearchField.Group>
                </SearchField>
                {shown.length === 0 ? (
                  <p className="text-sm text-muted">没有匹配「{term.trim()}」的画像</p>
                ) : (
                  <ul
                    aria-label="主画像列表"
                    className="flex max-h-[440px] flex-col gap-1 overflow-auto"
                  >
                    {shown.map((p) => {
                      const active = p.id === selected?.id;
                      return (
                        <li key={p.id}>
                          <button
                            type="button"
                            aria-current={active ? 'true' : undefined}
                            className={`flex w-full flex-col rounded-lg px-3 py-2 text-left text-sm ${
                              active ? 'bg-accent/15 font-semibold' : 'hover:bg-default'
                            }`}
                            onClick={() => {
                              select(p);
                            }}
                          >
                            <span className="truncate">{displayKey(p)}</span>
                            <span
                              className={`truncate font-mono text-xs ${active ? '' : 'text-muted'}`}
                            >
                              {p.id}
                            </span>
                          </button>
                        </li>
                      );
                    })}
                  </ul>
                )}
              </div>
            )}
          </SectionCard>
          <SectionCard title="画像详情" icon={<UserRound size={18} />}>
            {selected ? (
              <ProfileDetail
                key={selected.id}
                listed={selected}
                canManage={canManage}
                notify={notice}
              />
            ) : (
              <StatePanel
                state="empty"
                title="选择一个画像"
                hint="从左侧选择一个主画像,查看标识、标签 RFM、归并轨、数据质量与弱意图。"
              />
            )}
          </SectionCard>
        </div>
      )}
    </PageFrame>
  );
}
