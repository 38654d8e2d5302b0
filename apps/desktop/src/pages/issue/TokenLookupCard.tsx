import { Button, Chip } from '@heroui/react';
import { Search } from 'lucide-react';
import { useQuery } from '@tanstack/react-query';
import { useState } from 'react';
import type { ReactElement } from 'react';
import { useNavigate } from 'react-router';
import { errorMessage } from '@/api/errors';
import { getCodeQuery } from '@/api/queries/codes';
import { codePath, codeStatusView } from '@/components/codes';
import { TextInput } from '@/components/Field';
import { NoticeBar } from '@/components/NoticeBar';
import { SectionCard } from '@/components/SectionCard';
import { PURPOSES } from './form';

function typeText(type: string | undefined): string {
  if (type === undefined || type === '') return '—';
  return PURPOSES.find((p) => p.key === type)?.label ?? type;
}

export function TokenLookupCard(): ReactElement {
  const navigate = useNavigate();
  const [token, setToken] = useState('');
  // The token last asked for; asking for it again looks it up again.
  const [asked, setAsked] = useState<string | null>(null);
  const lookup = useQuery({ ...getCodeQuery(asked ?? ''), enabled: asked !== null });
  const blank = token.trim() === '';
  const found = lookup.isFetching ? undefined : lookup.data;

  const ask = (): void => {
    const t = token.trim();
    if (t === '') return;
    if (t === asked) void lookup.refetch();
    else setAsked(t);
  };

  return (
    <SectionCard title="查看码" icon={<Search size={18} />}>
      <div className="flex flex-col gap-3">
        <div className="flex items-end gap-2">
          <div className="flex-1">
            <TextInput label="token" value={token} onChange={setToken} onEnter={ask} />
          </div>
          <Button
            variant="secondary"
            isDisabled={blank}
            isPending={lookup.isFetching}
            onPress={ask}
          >
            查询
          </Button>
        </div>
        <NoticeBar
          error={lookup.isError && !lookup.isFetching ? errorMessage(lookup.error) : null}
        />
        {found && (
          <div className="flex flex-wrap items-center gap-2">
            <Chip size="sm" color={codeStatusView(found.status).tone}>
              状态 {found.status}
            </Chip>
            <Chip size="sm">类型 {typeText(found.resolutionType)}</Chip>
            <Chip size="sm">{found.activatedAt ? '已激活' : '未激活'}</Chip>
            <Button
              size="sm"
              variant="tertiary"
              onPress={() => void navigate(codePath(found.token))}
            >
              打开详情
            </Button>
          </div>
        )}
      </div>
    </SectionCard>
  );
}
