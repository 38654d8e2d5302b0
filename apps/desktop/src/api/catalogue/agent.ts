import { act, call, defined, nonBlank, path, type CallOptions, type JsonObject } from './request';

export interface AgentTool {
  name: string;
  description?: string;
  scope?: string;
  write?: boolean;
  [field: string]: unknown;
}

/** A write operation the assistant asked for, waiting for a person's decision. */
export interface AgentApproval {
  id: string;
  tool: string;
  args: JsonObject;
  error?: string;
  requestedBy?: string;
  createdAt?: string | number;
  status?: string;
  approvedBy?: string;
  decidedAt?: string | number;
  [field: string]: unknown;
}

export function listAgentTools(options?: CallOptions): Promise<AgentTool[]> {
  return call('GET', '/quilora/agent/tools', { options });
}

export function listAgentApprovals(
  status = 'pending',
  options?: CallOptions,
): Promise<AgentApproval[]> {
  return call('GET', '/quilora/agent/approvals', { query: { status }, options });
}

export function approveAgentWrite(approvalId: string, options?: CallOptions): Promise<void> {
  return act('POST', path`/quilora/agent/approvals/${approvalId}/approve`, { options });
}

/** Rejects the operation; a blank reason is left out. */
export function rejectAgentWrite(
  approvalId: string,
  reason?: string,
  options?: CallOptions,
): Promise<void> {
  return act('POST', path`/quilora/agent/approvals/${approvalId}/reject`, {
    body: defined({ reason: nonBlank(reason) }),
    options,
  });
}
