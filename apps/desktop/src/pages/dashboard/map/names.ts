// How scan places meet the names of the bundled map outlines. The world map
// names countries in English, mostly as the platform's region names do; the
// codes below are the ones where its names differ (or where the platform's
// names have changed between releases). Region maps name provinces and
// states in their own language.

const WORLD_NAMES: Record<string, string> = {
  CN: 'China',
  KR: 'South Korea',
  KP: 'North Korea',
  RU: 'Russia',
  VN: 'Vietnam',
  LA: 'Laos',
  TZ: 'Tanzania',
  CD: 'Dem. Rep. Congo',
  CG: 'Congo',
  CZ: 'Czechia',
  SY: 'Syria',
  BO: 'Bolivia',
  US: 'United States of America',
  GB: 'United Kingdom',
  TW: 'Taiwan',
  IR: 'Iran',
  VE: 'Venezuela',
  MD: 'Moldova',
  EH: 'W. Sahara',
  DO: 'Dominican Rep.',
  FK: 'Falkland Is.',
  TF: 'Fr. S. Antarctic Lands',
  CI: "Côte d'Ivoire",
  CF: 'Central African Rep.',
  GQ: 'Eq. Guinea',
  SZ: 'eSwatini',
  PS: 'Palestine',
  MM: 'Myanmar',
  TR: 'Turkey',
  SB: 'Solomon Is.',
  BA: 'Bosnia and Herz.',
  MK: 'Macedonia',
  TT: 'Trinidad and Tobago',
  SS: 'S. Sudan',
};

const english = new Intl.DisplayNames(['en'], { type: 'region', fallback: 'none' });

/** The world map's name for a country code; none for a code it cannot know. */
export function worldName(code: string): string | undefined {
  const upper = code.toUpperCase();
  const special = WORLD_NAMES[upper];
  if (special !== undefined) return special;
  if (!/^[A-Z]{2}$/.test(upper)) return undefined;
  try {
    return english.of(upper);
  } catch {
    return undefined;
  }
}

/** Which region map a country's regions are drawn on; none for other countries. */
export function regionMap(country: string | undefined): 'usa' | 'china' | undefined {
  const c = country?.toUpperCase();
  return c === 'US' ? 'usa' : c === 'CN' ? 'china' : undefined;
}

// Province names as people write them ("广东省", "广西壮族自治区") against the
// map's short ones ("广东", "广西").
const CHINA_SUFFIXES = [
  '特别行政区',
  '维吾尔自治区',
  '壮族自治区',
  '回族自治区',
  '自治区',
  '省',
  '市',
];

function plain(name: string): string {
  let out = name.trim().toLowerCase();
  for (const suffix of CHINA_SUFFIXES) {
    if (out.length > suffix.length && out.endsWith(suffix)) {
      out = out.slice(0, -suffix.length);
      break;
    }
  }
  return out.replace(/[\s.]+/g, ' ');
}

/** The map's own name for a region, matched exactly, then ignoring case and suffixes. */
export function matchRegion(name: string, mapNames: readonly string[]): string | undefined {
  if (mapNames.includes(name)) return name;
  const wanted = plain(name);
  return mapNames.find((m) => plain(m) === wanted);
}
