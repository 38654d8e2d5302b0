import { Button, Modal } from '@heroui/react';
import { useEffect, useMemo, useRef, useState } from 'react';
import type { ReactElement } from 'react';
import { Avatar } from './Avatar';
import { AVATAR_SEEDS, acceptsAvatarFile, avatarGalleries } from './identity';
import type { IdentityApi } from './identity';
import { ACCENT_TEXT } from './palette';

type Tab = 'preset' | 'upload';

export interface AvatarEditorProps {
  isOpen: boolean;
  name: string;
  currentUrl: string | null;
  gradient: string;
  accent: string;
  identityApi: IdentityApi;
  /** The preset galleries' host; the configured service when absent. */
  galleryBase?: string;
  onClose: () => void;
  onSaved: (avatarUrl: string) => void;
}

// The parent gives each opening its own key, so every opening starts empty.

function useObjectUrl(file: File | null): string | null {
  const url = useMemo(() => (file ? URL.createObjectURL(file) : null), [file]);
  useEffect(
    () => () => {
      if (url) URL.revokeObjectURL(url);
    },
    [url],
  );
  return url;
}

export function AvatarEditor(props: AvatarEditorProps): ReactElement {
  const { isOpen, identityApi, accent } = props;
  const [tab, setTab] = useState<Tab>('preset');
  const [preset, setPreset] = useState<string | null>(null);
  const [file, setFile] = useState<File | null>(null);
  const [saving, setSaving] = useState(false);
  const input = useRef<HTMLInputElement>(null);
  const fileUrl = useObjectUrl(file);
  const galleries = useMemo(() => avatarGalleries(props.galleryBase), [props.galleryBase]);

  const choose = (candidate: File | undefined): void => {
    // Too large: ignored, as the drop zone's text says.
    if (candidate && acceptsAvatarFile(candidate)) setFile(candidate);
  };

  const selection = tab === 'preset' ? preset : file;
  const preview = tab === 'preset' ? (preset ?? props.currentUrl) : (fileUrl ?? props.currentUrl);

  const save = async (): Promise<void> => {
    setSaving(true);
    try {
      const url =
        tab === 'preset'
          ? preset && (await identityApi.savePreset(preset))
          : file && (await identityApi.upload(file));
      if (url) {
        props.onSaved(url);
        props.onClose();
      }
    } catch {
      // stays open with the choice, so the user can try again
    } finally {
      setSaving(false);
    }
  };

  const gallery = (title: string, urls: readonly string[]): ReactElement => (
    <section aria-label={title} className="flex flex-col gap-2">
      <h3 className="text-xs font-semibold text-muted">{title}</h3>
      <div className="grid grid-cols-6 gap-2">
        {urls.map((url, i) => {
          const selected = preset === url;
          return (
            <button
              key={url}
              type="button"
              aria-label={`${title} ${AVATAR_SEEDS[i] ?? String(i + 1)}`}
              aria-pressed={selected}
              onClick={() => {
                setPreset(url);
              }}
              className="aspect-square overflow-hidden rounded-full bg-default"
              style={selected ? { outline: `2px solid ${accent}`, outlineOffset: 2 } : undefined}
            >
              <img src={url} alt="" loading="lazy" className="h-full w-full object-cover" />
            </button>
          );
        })}
      </div>
    </section>
  );

  const tabButton = (value: Tab, label: string): ReactElement => (
    <button
      type="button"
      role="tab"
      id={`avatar-tab-${value}`}
      aria-selected={tab === value}
      aria-controls={`avatar-panel-${value}`}
      onClick={() => {
        setTab(value);
      }}
      className="rounded-md px-3 py-1 text-sm"
      style={tab === value ? { background: accent, color: ACCENT_TEXT } : undefined}
    >
      {label}
    </button>
  );

  return (
    <Modal.Backdrop
      isOpen={isOpen}
      onOpenChange={(open) => {
        if (!open) props.onClose();
      }}
    >
      <Modal.Container placement="center" size="lg">
        <Modal.Dialog aria-label="更换头像">
          <Modal.Header>
            <Modal.Heading>更换头像</Modal.Heading>
          </Modal.Header>
          <Modal.Body className="flex flex-col gap-4">
            <div className="flex items-center gap-4">
              <Avatar name={props.name} url={preview} size={80} gradient={props.gradient} />
              <div role="tablist" aria-label="头像来源" className="flex gap-1">
                {tabButton('preset', '预设画廊')}
                {tabButton('upload', '上传图片')}
              </div>
            </div>
            {tab === 'preset' ? (
              <div
                role="tabpanel"
                id="avatar-panel-preset"
                aria-labelledby="avatar-tab-preset"
                className="flex max-h-[320px] flex-col gap-4 overflow-y-auto"
              >
                {gallery('人物', galleries.people)}
                {gallery('抽象', galleries.abstract)}
              </div>
            ) : (
              <div role="tabpanel" id="avatar-panel-upload" aria-labelledby="avatar-tab-upload">
                <button
                  type="button"
                  onClick={() => input.current?.click()}
                  onDragOver={(e) => {
                    e.preventDefault();
                  }}
                  onDrop={(e) => {
                    e.preventDefault();
                    choose(e.dataTransfer.files[0]);
                  }}
                  className="flex h-32 w-full flex-col items-center justify-center gap-1 rounded-xl border-2 border-dashed border-separator text-sm text-muted"
                >
                  <span>点击选择图片 · JPG/PNG ≤2MB</span>
                  {file && <span className="text-xs">{file.name}</span>}
                </button>
                <input
                  ref={input}
                  type="file"
                  accept="image/png,image/jpeg"
                  aria-label="选择头像图片"
                  className="hidden"
                  data-testid="avatar-file-input"
                  onChange={(e) => {
                    choose(e.currentTarget.files?.[0]);
                    e.currentTarget.value = '';
                  }}
                />
              </div>
            )}
          </Modal.Body>
          <Modal.Footer>
            <Button variant="tertiary" onPress={props.onClose}>
              取消
            </Button>
            <Button
              variant="primary"
              isDisabled={selection === null || saving}
              onPress={() => void save()}
            >
              保存
            </Button>
          </Modal.Footer>
        </Modal.Dialog>
      </Modal.Container>
    </Modal.Backdrop>
  );
}
