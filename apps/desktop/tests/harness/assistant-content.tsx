// Draws whatever the end-to-end suite hands it with the assistant's own
// message renderer and tool card, so hostile content meets the real code.
import { createRoot } from 'react-dom/client';
import {
  MessageContent,
  type MessageContentProps,
} from '../../src/pages/agent/content/MessageContent';
import { ToolCard, type ToolCardProps } from '../../src/pages/agent/content/ToolCard';

export type HarnessItem =
  { kind: 'message'; props: MessageContentProps } | { kind: 'tool'; props: ToolCardProps };

declare global {
  interface Window {
    renderItems?: (items: HarnessItem[]) => void;
  }
}

const host = document.getElementById('root');
if (!host) throw new Error('no root');
const root = createRoot(host);

window.renderItems = (items) => {
  root.render(
    <>
      {items.map((item, i) => (
        <section key={i} data-item={i} className="border-b border-zinc-800 p-2">
          {item.kind === 'message' ? (
            <MessageContent {...item.props} />
          ) : (
            <ToolCard {...item.props} />
          )}
        </section>
      ))}
    </>,
  );
};
