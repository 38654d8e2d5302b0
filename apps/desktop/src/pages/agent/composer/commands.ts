// The slash command catalogue: the console's own commands, then whatever the
// gateway lists for the agent.

export type CommandCategory = 'session' | 'model' | 'agents' | 'tools';

export interface SlashCommand {
  name: string;
  args?: string;
  help: string;
  category: CommandCategory;
  /** Run by the console rather than sent to the agent as text. */
  local: boolean;
  fromGateway?: boolean;
}

const c = (
  name: string,
  help: string,
  category: CommandCategory,
  local: boolean,
  args?: string,
): SlashCommand =>
  args === undefined ? { name, help, category, local } : { name, args, help, category, local };

export const BUILT_IN_COMMANDS: readonly SlashCommand[] = [
  c('/new', '开新会话', 'session', true),
  c('/reset', '重置当前会话(发 /reset 给 agent)', 'session', false),
  c('/clear', '清空聊天历史 + sessions.reset RPC', 'session', true),
  c('/stop', '中止当前响应', 'session', true),
  c('/compact', '会话压缩 checkpoint', 'session', true),
  c('/export', '导出本会话为 markdown', 'session', true),
  c('/model', '切换 LLM 模型', 'model', true, '<name>'),
  c('/think', '设置思考等级', 'model', true, '<low|medium|high>'),
  c('/think low', '思考等级:低', 'model', true),
  c('/think medium', '思考等级:中', 'model', true),
  c('/think high', '思考等级:高', 'model', true),
  c('/fast', '使用快速模型', 'model', true),
  c('/verbose', '切换详细日志', 'model', true),
  c('/agents', '切换/列出 agents', 'agents', true, '[id]'),
  c('/focus', '聚焦到指定 agent', 'agents', true, '<id>'),
  c('/unfocus', '解除 agent 聚焦', 'agents', true),
  c('/kill', '杀掉运行中的 agent', 'agents', true, '<id>'),
  c('/steer', '向运行中 agent 发 steering 消息', 'agents', true, '<message>'),
  c('/redirect', '中止并以新消息重启', 'agents', true, '[id] <message>'),
  c('/help', '查看命令帮助', 'tools', true),
  c('/status', '显示连接/Agent/sessionKey/think', 'tools', true),
  c('/usage', '查看 token / 成本用量', 'tools', true),
  c('/trace', '跳转到日志视图', 'tools', true),
  c('/tools', '列出可用工具', 'tools', false),
  c('/skill', '提示 LLM 使用某个 skill', 'tools', false, '<id> [args...]'),
  c('/tts', '语音输出最后一条消息', 'tools', false),
];

const ALIASES: Record<string, string> = {
  '/abort': '/stop',
  '/export-session': '/export',
  '/commands': '/help',
};

export function resolveAlias(word: string): string {
  const lower = word.toLowerCase();
  return ALIASES[lower] ?? lower;
}

/** The text's first word (the command) and the rest (its argument). */
export function splitCommand(text: string): { word: string; arg: string } {
  const trimmed = text.trim();
  const space = trimmed.search(/\s/);
  if (space < 0) return { word: trimmed, arg: '' };
  return { word: trimmed.slice(0, space), arg: trimmed.slice(space + 1).trim() };
}

function category(value: unknown): CommandCategory {
  return value === 'session' || value === 'model' || value === 'agents' ? value : 'tools';
}

/** Replaces the gateway's commands in the list with the ones it answered now. */
export function mergeGatewayCommands(
  list: readonly SlashCommand[],
  answer: unknown,
): SlashCommand[] {
  const own = list.filter((cmd) => !cmd.fromGateway);
  const raw = Array.isArray(answer)
    ? answer
    : typeof answer === 'object' &&
        answer !== null &&
        Array.isArray((answer as { commands?: unknown }).commands)
      ? (answer as { commands: unknown[] }).commands
      : [];
  const names = new Set(own.map((cmd) => cmd.name));
  for (const entry of raw) {
    if (typeof entry !== 'object' || entry === null) continue;
    const e = entry as Record<string, unknown>;
    if (typeof e.name !== 'string' || e.name.trim() === '') continue;
    const name = e.name.startsWith('/') ? e.name : `/${e.name}`;
    if (names.has(name)) continue;
    names.add(name);
    const cmd: SlashCommand = {
      name,
      help: typeof e.description === 'string' && e.description !== '' ? e.description : name,
      category: category(e.category),
      local: e.executeLocal === true,
      fromGateway: true,
    };
    if (typeof e.args === 'string' && e.args !== '') cmd.args = e.args;
    own.push(cmd);
  }
  return own;
}

/** The commands the slash menu lists for the text typed so far. */
export function matchingCommands(list: readonly SlashCommand[], text: string): SlashCommand[] {
  if (!text.startsWith('/')) return [];
  const { word } = splitCommand(text);
  const prefix = word.toLowerCase();
  return list.filter((cmd) => cmd.name.toLowerCase().startsWith(prefix));
}

export function findCommand(list: readonly SlashCommand[], word: string): SlashCommand | undefined {
  const name = resolveAlias(word);
  return list.find((cmd) => cmd.name === name);
}

const HEADINGS: Record<CommandCategory, string> = {
  session: '**Session**',
  model: '**Model**',
  agents: '**Agents**',
  tools: '**Tools**',
};

export function helpText(list: readonly SlashCommand[]): string {
  const lines = ['**Available Commands**'];
  for (const cat of ['session', 'model', 'agents', 'tools'] as const) {
    const inCat = list.filter((cmd) => cmd.category === cat);
    if (inCat.length === 0) continue;
    lines.push('', HEADINGS[cat]);
    for (const cmd of inCat) {
      const usage = cmd.args !== undefined ? `${cmd.name} ${cmd.args}` : cmd.name;
      lines.push(`\`${usage}\` — ${cmd.help}${cmd.local ? '' : ' *(agent)*'}`);
    }
  }
  lines.push('', 'Type `/` to open the command menu.');
  return lines.join('\n');
}
