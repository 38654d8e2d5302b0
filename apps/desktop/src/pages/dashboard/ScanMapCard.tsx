import { Map as MapIcon } from 'lucide-react';
import { useQuery } from '@tanstack/react-query';
import { Suspense, lazy, useMemo, useState } from 'react';
import type { ReactElement } from 'react';
import { useTranslation } from 'react-i18next';
import type { GeoBuckets } from '@/api/catalogue/reports';
import { getGeoReportQuery } from '@/api/queries/reports';
import { SectionCard } from '@/components/SectionCard';
import { formatNumber } from '@/components/format';
import { LEVEL_HINT, LEVEL_LIST, WORLD, drill, trail } from './geo';
import type { GeoPlace } from './geo';
import { countryName } from './labels';
import type { Period } from './period';

// The map and its outlines load after the page's first paint.
const GeoChart = lazy(async () => ({ default: (await import('./map/GeoChart')).GeoChart }));

type Bucket = GeoBuckets['buckets'][number];

export function ScanMapCard({ period }: { period: Period }): ReactElement {
  const { i18n } = useTranslation();
  // Before localisation is set up the language is not known yet: Chinese.
  const language = i18n.language as string | undefined;
  const lang = language?.startsWith('en') === true ? 'en' : 'zh';
  const [at, setAt] = useState<GeoPlace>(WORLD);
  const geo = useQuery(
    getGeoReportQuery({
      level: at.level,
      country: at.country?.code,
      region: at.region?.code,
      from: period.from,
      to: period.to,
    }),
  );
  // A failed or malformed answer shows an empty map.
  const buckets: Bucket[] =
    geo.isError || !Array.isArray(geo.data?.buckets) ? [] : geo.data.buckets;

  const name = (b: Bucket): string => (at.level === 'country' ? countryName(b.code, lang) : b.name);
  const shown = buckets.slice(0, 30);
  const total = buckets.reduce((s, b) => s + b.count, 0);
  const crumbs = trail(at);
  const place = useMemo(() => ({ level: at.level, country: at.country?.code }), [at]);
  // A coloured country or region on the map drills like its list entry.
  const pick = (code: string): void => {
    const bucket = buckets.find((b) => b.code === code);
    const next = bucket ? drill(at, { code: bucket.code, name: bucket.name }) : null;
    if (next) setAt(next);
  };

  return (
    <SectionCard title="扫码热点地图" icon={<MapIcon size={18} />}>
      <div className="flex flex-col gap-3">
        <nav aria-label="地图层级" className="flex flex-wrap items-center gap-1 text-sm">
          {crumbs.map((c, i) => {
            const label =
              i === 0
                ? '全球'
                : i === 1
                  ? countryName(c.country?.code ?? '', lang)
                  : (c.region?.name ?? '');
            const last = i === crumbs.length - 1;
            return (
              <span key={`${c.level}-${String(i)}`} className="flex items-center gap-1">
                {i > 0 && <span aria-hidden="true">/</span>}
                {last ? (
                  <span aria-current="location" className="font-semibold">
                    {label}
                  </span>
                ) : (
                  <button
                    type="button"
                    className="text-accent hover:underline"
                    onClick={() => {
                      setAt(c);
                    }}
                  >
                    {label}
                  </button>
                )}
              </span>
            );
          })}
          <span className="ml-2 text-xs text-muted">{LEVEL_HINT[at.level]}</span>
        </nav>
        <div className="grid gap-4 lg:grid-cols-[minmax(0,2fr)_minmax(0,1fr)]">
          <Suspense
            fallback={<div className="h-80 w-full min-w-0 rounded-lg bg-surface-secondary" />}
          >
            <GeoChart
              place={place}
              buckets={buckets}
              lang={lang}
              onPick={pick}
              label={`扫码热点地图 · ${crumbs.length === 1 ? '全球' : LEVEL_LIST[at.level]}`}
            />
          </Suspense>
          {shown.length === 0 ? (
            <div className="text-sm">
              <p>暂无该层级扫码数据。</p>
              <p className="text-xs text-muted">有人扫码后将实时出现在地图上。</p>
            </div>
          ) : (
            <div className="flex flex-col gap-1">
              <p className="flex justify-between text-xs font-semibold text-muted">
                <span>{LEVEL_LIST[at.level]}</span>
                <span>共 {formatNumber(total)} 次</span>
              </p>
              <ol className="flex flex-col gap-0.5" aria-label={LEVEL_LIST[at.level]}>
                {shown.map((b, i) => {
                  const next = drill(at, { code: b.code, name: b.name });
                  const body = (
                    <>
                      <span className="w-5 text-muted">{i + 1}</span>
                      <span className="flex-1 truncate">{name(b)}</span>
                      <span className={`font-mono ${i === 0 ? 'font-bold text-accent' : ''}`}>
                        {formatNumber(b.count)}
                      </span>
                    </>
                  );
                  return (
                    <li key={b.code}>
                      {next ? (
                        <button
                          type="button"
                          className="flex w-full items-center gap-2 rounded px-1 py-0.5 text-left text-sm hover:bg-surface-secondary"
                          title={`${name(b)} · ${String(b.count)} 次扫码`}
                          onClick={() => {
                            setAt(next);
                          }}
                        >
                          {body}
                        </button>
                      ) : (
                        <span className="flex items-center gap-2 px-1 py-0.5 text-sm">{body}</span>
                      )}
                    </li>
                  );
                })}
              </ol>
            </div>
          )}
        </div>
      </div>
    </SectionCard>
  );
}
