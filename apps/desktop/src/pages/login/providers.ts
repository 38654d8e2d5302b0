import dingtalk from './assets/dingtalk.svg';
import feishu from './assets/feishu.svg';
import wecom from './assets/wecom.svg';

export type SsoProvider = 'feishu' | 'dingtalk' | 'wecom';

export interface ProviderLook {
  image: string;
  alt: string;
  glow: string;
}

export const SSO_PROVIDERS: Record<SsoProvider, ProviderLook> = {
  feishu: { image: feishu, alt: 'Feishu / Lark', glow: '#00D6B9' },
  dingtalk: { image: dingtalk, alt: 'DingTalk', glow: '#1677FF' },
  wecom: { image: wecom, alt: 'WeCom', glow: '#07C160' },
};
