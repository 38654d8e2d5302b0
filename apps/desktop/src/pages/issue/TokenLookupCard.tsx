import { Button, Chip } from '@heroui/react';
import { Search } from 'lucide-react';
import { useState } from 'react';
import type { ReactElement } from 'react';
import { useNavigate } from 'react-router';
import { getCode } from '@/api/catalogue/codes';
import type { CodeRecord } from '@/api/catalogue/codes';
import { NoticeBar } from '@/components/NoticeBar';
import { SectionCard } from '@/components/SectionCard';
import { PURPOSES } from './form';
import { codePath, codeStatusView } from '@/components/codes';
import { TextInput } from './fields';

function typeText(type: string | undefined): string {
  if (type === undefined || type === '') return '—';
  return PURPOSES.find((p) => p.key === type)?.label ?? type;
}

export function TokenLookupCard(): ReactElement {
  const navigate = useNavigate();
  const [token, setToken] = useState('');
  const [found, setFound] = useState<CodeRecord | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const blank = token.trim() === '';

  const lookup = async (): Promise<void> => {
    if (blank) return;
    setBusy(true);
    setError(null);
    setFound(null);
    try {
      setFound(await getCode(token.trim()));
    } catch (e) {
      setError(e instanceof Error ? e.message : String(e));
    } finally {
      setBusy(false);
    }
  };

  return (
    <SectionCard title="查看码" icon={<Search size={18} />}>
      <div className="flex flex-col gap-3">
        <div className="flex items-end gap-2">
          <div className="flex-1">
            <TextInput
              label="token"
              value={token}
              onChange={setToken}
              onEnter={() => void lookup()}
            />
          </div>
          <Button
            variant="secondary"
            isDisabled={blank}
            isPending={busy}
            onPress={() => void lookup()}
          >
            查询
          </Button>
        </div>
        <NoticeBar error={error} />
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
