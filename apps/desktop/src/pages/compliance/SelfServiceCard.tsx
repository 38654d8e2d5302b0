import { Button } from '@heroui/react';
import { Check, Copy, Code } from 'lucide-react';
import { useState } from 'react';
import type { ReactElement } from 'react';
import { consumerOptOutBase } from '@/api/catalogue/compliance';
import { copyText } from '@/components/clipboard';
import { SectionCard } from '@/components/SectionCard';
import type { Notify } from '@/components/notice';
import { KEY_PLACEHOLDER, buttonSnippet, iframeSnippet } from './suppression';

export function SelfServiceCard({ notify }: { notify: Notify }): ReactElement {
  const base = consumerOptOutBase();
  const snippets = [
    { key: 'iframe', title: '嵌入退订表单(iframe)', text: iframeSnippet(base) },
    { key: 'button', title: '退订按钮(链接)', text: buttonSnippet(base) },
  ];
  return (
    <SectionCard
      title="消费者自助退订"
      icon={<Code size={18} />}
      footer={
        <>
          把 <code className="font-mono">{KEY_PLACEHOLDER}</code> 换成本企业的可发布密钥。提交后
          consent 翻 false 并写入抑制名单。
        </>
      }
    >
      <div className="flex flex-col gap-3">
        <p className="text-sm text-muted">
          把以下可嵌入代码贴到邮件/落地页(<code className="font-mono">pk</code>{' '}
          鉴权,消费者自助)。复制即用,无需手拼 HTTP。完整落地页随 E 域渲染。
        </p>
        {snippets.map((s) => (
          <Snippet key={s.key} title={s.title} text={s.text} notify={notify} />
        ))}
      </div>
    </SectionCard>
  );
}

function Snippet({
  title,
  text,
  notify,
}: {
  title: string;
  text: string;
  notify: Notify;
}): ReactElement {
  const [copied, setCopied] = useState(false);
  return (
    <section aria-label={title} className="flex flex-col gap-1">
      <div className="flex items-center justify-between gap-2">
        <h3 className="text-sm font-semibold">{title}</h3>
        <Button
          size="sm"
          variant="tertiary"
          aria-label={`复制${title}`}
          onPress={() => {
            void copyText(text).then((ok) => {
              setCopied(ok);
              if (!ok) notify.fail('复制失败,请手动选中代码复制');
            });
          }}
        >
          {copied ? <Check size={14} aria-hidden="true" /> : <Copy size={14} aria-hidden="true" />}
          {copied ? '已复制' : '复制'}
        </Button>
      </div>
      <pre className="whitespace-pre-wrap break-all rounded-lg border border-border bg-surface-secondary p-3 font-mono text-xs">
        <code>{text}</code>
      </pre>
    </section>
  );
}
