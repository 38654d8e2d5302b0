import { Button } from '@heroui/react';
import { Check, Copy } from 'lucide-react';
import { useState } from 'react';
import type { ReactElement } from 'react';
import { copyText } from './clipboard';

/** A value in a monospace box with a button that copies it. */
export function CopySnippet({
  value,
  bordered = false,
}: {
  value: string;
  bordered?: boolean;
}): ReactElement {
  const [copied, setCopied] = useState(false);
  return (
    <span
      className={`inline-flex items-center gap-1 font-mono text-xs ${
        bordered ? 'rounded-lg border border-border px-2 py-1' : ''
      }`}
    >
      <span className="break-all select-all">{value}</span>
      <Button
        size="sm"
        variant="ghost"
        isIconOnly
        aria-label={copied ? `已复制 ${value}` : `复制 ${value}`}
        onPress={() => {
          void copyText(value).then(setCopied);
        }}
      >
        {copied ? <Check size={12} aria-hidden="true" /> : <Copy size={12} aria-hidden="true" />}
      </Button>
    </span>
  );
}
