import { useState } from 'react';
import type { ReactElement } from 'react';
import { PageFrame } from '@/components/PageFrame';
import { Tabs } from '@/components/Tabs';
import { ApprovalQueueTab } from './approvals/ApprovalQueueTab';
import { ChatPanel } from './chat/ChatPanel';
import { GatewayProvider } from './gateway/GatewayProvider';
import { currentHost, type OpenclawHost } from './runtime/host';
import { RuntimeGate } from './runtime/RuntimeGate';

export function AgentWorkspace({ host }: { host: OpenclawHost }): ReactElement {
  return (
    <RuntimeGate host={host}>
      {(endpoint) => (
        <GatewayProvider endpoint={endpoint} host={host}>
          <ChatPanel />
        </GatewayProvider>
      )}
    </RuntimeGate>
  );
}

export function AgentPage({ host: given }: { host?: OpenclawHost }): ReactElement {
  const [host] = useState(() => given ?? currentHost());
  return (
    <PageFrame
      title="运营助手"
      description="与 AI agent 对话,查询并操作平台数据;写操作需人工审批后执行。"
    >
      <Tabs
        label="AI 助手"
        items={[
          { key: 'chat', label: 'AI 对话', content: <AgentWorkspace host={host} /> },
          { key: 'approvals', label: '审批队列', content: <ApprovalQueueTab /> },
        ]}
      />
    </PageFrame>
  );
}
