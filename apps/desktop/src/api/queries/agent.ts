import { mutationOptions, queryOptions, type QueryClient } from '@tanstack/react-query';
import {
  approveAgentWrite,
  listAgentApprovals,
  listAgentTools,
  rejectAgentWrite,
} from '../catalogue/agent';
import { areaKeys } from './keys';

export const agentKeys = areaKeys('agent');

export const listAgentToolsQuery = () =>
  queryOptions({
    queryKey: agentKeys.part('agentTools'),
    queryFn: ({ signal }) => listAgentTools({ signal }),
  });

export const listAgentApprovalsQuery = (status: string) =>
  queryOptions({
    queryKey: agentKeys.list({ status }),
    queryFn: ({ signal }) => listAgentApprovals(status, { signal }),
  });

export const approveAgentWriteMutation = (client: QueryClient) =>
  mutationOptions({
    mutationFn: (approvalId: string) => approveAgentWrite(approvalId),
    onSettled: () => client.invalidateQueries({ queryKey: agentKeys.lists() }),
  });

export const rejectAgentWriteMutation = (client: QueryClient) =>
  mutationOptions({
    mutationFn: ({ approvalId, reason }: { approvalId: string; reason?: string }) =>
      rejectAgentWrite(approvalId, reason),
    onSettled: () => client.invalidateQueries({ queryKey: agentKeys.lists() }),
  });
