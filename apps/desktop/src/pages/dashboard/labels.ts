// Names and colours of verdicts, code statuses, channels and countries.

export type Tone = 'success' | 'accent' | 'default' | 'warning' | 'danger';

const STATES: Record<string, { label: string; tone: Tone }> = {
  genuine: { label: '正品', tone: 'success' },
  activated: { label: '已激活', tone: 'accent' },
  active: { label: '已激活', tone: 'success' },
  assigned: { label: '已绑定', tone: 'accent' },
  printed: { label: '已印刷', tone: 'default' },
  suspicious: { label: '可疑', tone: 'warning' },
  invalid: { label: '无效', tone: 'danger' },
  void: { label: '已作废', tone: 'danger' },
  pass: { label: '通过', tone: 'success' },
  suspect: { label: '可疑', tone: 'warning' },
  fake: { label: '假冒', tone: 'danger' },
  expired: { label: '过期', tone: 'default' },
};

export function stateView(key: string): { label: string; tone: Tone } {
  return STATES[key] ?? { label: key, tone: 'default' };
}

const CHANNELS: Record<string, string> = {
  amazon: 'Amazon',
  tiktok: 'TikTok',
  wechat: '微信',
  offline: '线下',
  dtc_store: '独立站',
  qr: '二维码',
  nfc: 'NFC',
  short_link: '短链',
  direct: '直接',
  web: '网页',
  browser: '浏览器',
  alipay: '支付宝',
};

export function channelLabel(channel: string | null | undefined): string {
  if (channel === undefined || channel === null || channel === '') return '直接';
  return CHANNELS[channel] ?? channel;
}

/** The sum of a map of counts; values that are not numbers count nothing. */
export function sumCounts(map: unknown): number {
  if (map === null || typeof map !== 'object') return 0;
  return Object.values(map).reduce<number>(
    (s, v) => s + (typeof v === 'number' && Number.isFinite(v) ? v : 0),
    0,
  );
}

export interface DistributionRow {
  key: string;
  label: string;
  tone: Tone;
  count: number;
  /** Percent of the total, one decimal. */
  share: number;
}

/** Rows in the given order, other keys after it; empty when nothing was counted. */
export function distribution(
  map: Partial<Record<string, number>> | undefined,
  order: readonly string[],
): DistributionRow[] {
  const entries = Object.entries(map ?? {}).filter(
    (e): e is [string, number] => typeof e[1] === 'number' && e[1] > 0,
  );
  const total = entries.reduce((s, [, n]) => s + n, 0);
  if (total === 0) return [];
  const rank = (k: string): number => {
    const i = order.indexOf(k);
    return i < 0 ? order.length : i;
  };
  return entries
    .sort((a, b) => rank(a[0]) - rank(b[0]))
    .map(([key, count]) => ({
      key,
      ...stateView(key),
      count,
      share: Math.round((count / total) * 1000) / 10,
    }));
}

const SPECIAL_REGIONS: Record<'zh' | 'en', Record<string, string>> = {
  zh: { TW: '中国台湾', HK: '中国香港', MO: '中国澳门' },
  en: { TW: 'Taiwan, China', HK: 'Hong Kong, China', MO: 'Macao, China' },
};

const regionNames = {
  zh: new Intl.DisplayNames(['zh-CN'], { type: 'region' }),
  en: new Intl.DisplayNames(['en'], { type: 'region' }),
};

/** A country code's name in the console language; unknown codes stay as they are. */
export function countryName(code: string, lang: 'zh' | 'en'): string {
  const special = SPECIAL_REGIONS[lang][code];
  if (special !== undefined) return special;
  try {
    return regionNames[lang].of(code) ?? code;
  } catch {
    return code;
  }
}
