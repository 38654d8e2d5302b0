import { queryOptions } from '@tanstack/react-query';
import { listAgentTools } from '../catalogue/agent';
import { areaKeys } from './keys';

export const agentKeys = areaKeys('agent');

export const listAgentToolsQuery = () =>
  queryOptions({
    queryKey: agentKeys.part('agentTools'),
    queryFn: ({ signal }) => listAgentTools({ signal }),
  });
