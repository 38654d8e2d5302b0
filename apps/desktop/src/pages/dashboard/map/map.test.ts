import { describe, expect, it } from 'vitest';
import { matchRegion, regionMap, worldName } from './names';
import { bubbleSize, mapFor, mapView } from './view';

describe('map names', () => {
  it.each([
    ['CN', 'China'],
    ['KR', 'South Korea'],
    ['RU', 'Russia'],
    ['VN', 'Vietnam'],
    ['LA', 'Laos'],
    ['TZ', 'Tanzania'],
    ['CD', 'Dem. Rep. Congo'],
    ['CZ', 'Czechia'],
    ['SY', 'Syria'],
    ['BO', 'Bolivia'],
    ['US', 'United States of America'],
    ['TW', 'Taiwan'],
    ['ba', 'Bosnia and Herz.'],
    ['JP', 'Japan'],
    ['DE', 'Germany'],
    ['ZZZ', undefined],
    ['', undefined],
  ])('%s is %s on the world outline', (code, name) => {
    expect(worldName(code)).toBe(name);
  });

  it.each([
    ['广东', '广东'],
    ['广东省', '广东'],
    ['广西壮族自治区', '广西'],
    ['香港特别行政区', '香港'],
    ['上海市', '上海'],
    ['california', 'California'],
    ['New  York', 'New York'],
    ['Narnia', undefined],
  ])('region %s matches %s', (name, match) => {
    expect(matchRegion(name, ['广东', '广西', '香港', '上海', 'California', 'New York'])).toBe(
      match,
    );
  });

  it('draws regions only for the USA and China', () => {
    expect(regionMap('US')).toBe('usa');
    expect(regionMap('cn')).toBe('china');
    expect(regionMap('JP')).toBeUndefined();
    expect(mapFor({ level: 'country', country: 'CN' })).toBe('world');
    expect(mapFor({ level: 'region', country: 'CN' })).toBe('china');
    expect(mapFor({ level: 'city', country: 'JP' })).toBe('world');
  });
});

describe('map view', () => {
  const b = (code: string, count: number, extra: object = {}) => ({
    code,
    name: code,
    count,
    ...extra,
  });

  it('colours countries by their map names on a scale up to the largest count', () => {
    const view = mapView(
      { level: 'country' },
      [b('CN', 8), b('TW', 2), b('XX', 1)],
      ['China', 'Taiwan'],
      'zh',
    );
    expect(view.map).toBe('world');
    expect(view.areas).toEqual([
      { name: 'China', label: '中国', value: 8, code: 'CN' },
      { name: 'Taiwan', label: '中国台湾', value: 2, code: 'TW' },
    ]);
    expect(view.max).toBe(8);
    expect(view.showScale).toBe(true);
    expect(mapView({ level: 'country' }, [b('HK', 1)], [], 'en').areas[0]?.label).toBe(
      'Hong Kong, China',
    );
  });

  it('leaves other countries regions without outline but keeps the scale at least 1', () => {
    const view = mapView({ level: 'region', country: 'JP' }, [b('Tokyo', 0)], ['Japan'], 'zh');
    expect(view).toMatchObject({ map: 'world', areas: [], max: 1 });
    const cn = mapView(
      { level: 'region', country: 'CN' },
      [{ code: '广东省', name: '广东省', count: 3 }],
      ['广东'],
      'zh',
    );
    expect(cn.areas).toEqual([{ name: '广东', label: '广东省', value: 3, code: '广东省' }]);
  });

  it('turns cities with coordinates into bubbles and hides the scale', () => {
    const view = mapView(
      { level: 'city', country: 'CN' },
      [
        b('深圳', 10, { lat: 22.5, lon: 114 }),
        b('某地', 5),
        b('杭州', 5, { lat: 30.3, lon: 120.2 }),
      ],
      [],
      'zh',
    );
    expect(view.map).toBe('china');
    expect(view.showScale).toBe(false);
    expect(view.bubbles.map((x) => [x.name, x.value, x.size])).toEqual([
      ['深圳', [114, 22.5, 10], 36],
      ['杭州', [120.2, 30.3, 5], 22],
    ]);
    expect(bubbleSize(0, 0)).toBe(8);
  });
});
