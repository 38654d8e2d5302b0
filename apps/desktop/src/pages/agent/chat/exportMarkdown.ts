import type { ChatMessage } from './runState';

// A conversation as a Markdown file.

export function exportFileName(sessionKey: string): string {
  return `openclaw-${sessionKey}.md`;
}

export function conversationMarkdown(title: string, messages: readonly ChatMessage[]): string {
  const parts = messages.flatMap((m): string[] => {
    if (m.role === 'user') return [`## 🧑 用户\n\n${m.content}`];
    if (m.role === 'assistant') return [`## 🤖 助手${m.aborted ? '(已中止)' : ''}\n\n${m.content}`];
    if (m.role === 'error') return [`> ⚠️ 错误: ${m.content}`];
    return [];
  });
  const tools = messages.filter((m) => m.role === 'tool');
  if (tools.length > 0) {
    const lines = ['## 🛠 工具调用'];
    for (const t of tools) {
      const name = t.toolName ?? 'tool';
      lines.push(
        `### 🔧 调用 ${name}\n\n\`\`\`json\n${JSON.stringify(t.toolArgs ?? {}, null, 2)}\n\`\`\``,
      );
      if (t.toolOutput !== undefined && t.toolOutput !== '') {
        lines.push(`### 📦 结果 ${name}\n\n\`\`\`\n${t.toolOutput}\n\`\`\``);
      }
    }
    parts.push(lines.join('\n\n'));
  }
  return [`# OpenClaw 会话 ${title}`, '', parts.join('\n\n')].join('\n');
}

/** The user message a reply answers: the nearest one before it. */
export function promptBefore(messages: readonly ChatMessage[], id: string): ChatMessage | null {
  const at = messages.findIndex((m) => m.id === id);
  for (let i = at - 1; i >= 0; i--) {
    const m = messages[i];
    if (m?.role === 'user') return m;
  }
  return null;
}
