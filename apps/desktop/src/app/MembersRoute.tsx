import { useQueryClient } from '@tanstack/react-query';
import { useCallback } from 'react';
import type { ReactElement } from 'react';
import { useTranslation } from 'react-i18next';
import { resolveApiBase } from '@/api/client';
import { useScopeContext } from '@/auth/scopes';
import { AdminConsole } from '@/pages/enterprise-admin/AdminConsole';
import type { AdminT } from '@/pages/enterprise-admin/context';
import { currentAccessToken, currentOrgId } from '@/session/tokens';

const getJwt = (): Promise<string | null> => Promise.resolve(currentAccessToken());

/** The enterprise administration console's place: the viewport less the top bar. */
export function MembersRoute(): ReactElement {
  const { t: translate } = useTranslation('enterpriseAdmin');
  const t = useCallback<AdminT>(
    (key, values) => translate(`enterpriseAdmin.${key}`, values ?? {}),
    [translate],
  );
  // Re-rendered on every token change, so a new organisation reaches the console.
  useScopeContext();
  return (
    <div className="h-[calc(100vh-3.5rem)] overflow-hidden">
      <AdminConsole
        baseUrl={resolveApiBase()}
        getJwt={getJwt}
        enterpriseId={currentOrgId()}
        t={t}
        queryClient={useQueryClient()}
      />
    </div>
  );
}
