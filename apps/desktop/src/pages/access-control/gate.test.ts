// @vitest-environment node
import { describe, expect, it } from 'vitest';
import {
  INITIAL_TEST,
  appendEntries,
  asnEntries,
  checkCloakUrl,
  completePolicy,
  decisionView,
  dottedQuad,
  gateContext,
  isBaseline,
  isValidRange,
  maxVisitsOf,
  openSuggestions,
  policyBody,
  rangeEnds,
  splitEntries,
  withStrategy,
} from './gate';

describe('address ranges', () => {
  it.each<[string, boolean]>([
    ['1.2.3.4', true],
    [' 1.2.3.4 ', true],
    ['  10.0.0.0/8  ', true],
    ['0.0.0.0/0', true],
    ['255.255.255.255/32', true],
    ['10.0.0.0/33', false],
    ['1.2.3.256', false],
    ['1.2.3', false],
    ['1.2.3.4.5', false],
    ['1.2.3.4/', false],
    ['1.2.3.4/8/8', false],
    ['1234.1.1.1', false],
    ['a.b.c.d', false],
    ['', false],
    ['2001:db8::/32', true],
    ['::1', true],
    ['::ffff:1.2.3.4', true],
    ['2001:db8::/129', false],
    ['2001::db8::1', false],
    ['1:2:3:4:5:6:7:8:9', false],
    ['2001:db8::12345', false],
  ])('%j valid: %s', (text, ok) => {
    expect(isValidRange(text)).toBe(ok);
  });

  it('shows 32-bit numbers with unsigned arithmetic', () => {
    expect(dottedQuad(3355509251)).toBe('200.1.2.3');
    expect(dottedQuad(0xffffffff)).toBe('255.255.255.255');
    expect(dottedQuad(0x80000000)).toBe('128.0.0.0');
    expect(dottedQuad(167772160)).toBe('10.0.0.0');
    // A number that went through signed 32-bit arithmetic somewhere still reads right.
    expect(dottedQuad(3355509251 | 0)).toBe('200.1.2.3');
  });

  it('shows the ends of IPv4 ranges from their numbers and of IPv6 ranges from their texts', () => {
    expect(rangeEnds({ id: 'a', startIp: 3355509248, endIp: 3355509503 })).toEqual({
      start: '200.1.2.0',
      end: '200.1.2.255',
    });
    expect(rangeEnds({ id: 'b', start: '2001:db8::', end: '2001:db8::ffff' })).toEqual({
      start: '2001:db8::',
      end: '2001:db8::ffff',
    });
    expect(isBaseline({ id: 'c' })).toBe(true);
    expect(isBaseline({ id: 'd', enterpriseId: 'ent-demo' })).toBe(false);
  });
});

describe('list input', () => {
  it('splits at commas and white space and appends without repeats', () => {
    expect(splitEntries(' a, b  c,,\nd ')).toEqual(['a', 'b', 'c', 'd']);
    expect(appendEntries(['a', 'b'], ['b', 'c', 'c'])).toEqual(['a', 'b', 'c']);
  });

  it('keeps only positive finite numbers for ASNs', () => {
    expect(asnEntries(splitEntries('16509, abc, 0'))).toEqual([16509]);
    expect(asnEntries(['-3', 'Infinity', '14618'])).toEqual([14618]);
  });

  it('offers at most eight suggestions not chosen yet', () => {
    const all = ['a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j'];
    expect(openSuggestions(all, ['a', 'c'])).toEqual(['b', 'd', 'e', 'f', 'g', 'h', 'i', 'j']);
  });
});

describe('policy', () => {
  it('completes a partial policy and keeps a switched-off group’s values', () => {
    const p = completePolicy({
      enabled: true,
      template: 'strict',
      strategies: { deviceValidation: { enabled: false, allowDesktop: false } },
    });
    expect(p.denyAction).toEqual({ mode: 'block', cloakUrl: '' });
    expect(p.strategies.deviceValidation.allowDesktop).toBe(false);
    expect(p.strategies.visitLimits.maxVisits).toBe(10);
    const off = withStrategy(p, 'deviceValidation', { enabled: false });
    const body = policyBody(off);
    expect(body.template).toBe('custom');
    expect(body.strategies?.deviceValidation).toMatchObject({
      enabled: false,
      allowDesktop: false,
    });
  });

  it('reads the visit limit as at least 1', () => {
    expect(maxVisitsOf('0')).toBe(1);
    expect(maxVisitsOf('abc')).toBe(1);
    expect(maxVisitsOf('')).toBe(1);
    expect(maxVisitsOf('7')).toBe(7);
  });

  it('requires an absolute https cloak address and warns when its host is off the allowlist', () => {
    expect(checkCloakUrl('', []).error).not.toBeNull();
    expect(checkCloakUrl('shop.example/p', []).error).toBe('需填绝对 URL(https://…)');
    expect(checkCloakUrl('http://shop.example/p', []).error).toBe('需填绝对 URL(https://…)');
    expect(checkCloakUrl('javascript:alert(1)', []).error).toBe('需填绝对 URL(https://…)');
    expect(checkCloakUrl('https://www.shop.example/p', ['shop.example'])).toEqual({
      error: null,
      warning: null,
    });
    expect(checkCloakUrl('https://shop.example/p', ['*.shop.example']).warning).toBeNull();
    expect(checkCloakUrl('https://evil-shop.example/p', ['shop.example']).warning).toContain(
      'evil-shop.example',
    );
    // While the allowlist is unknown only the form is checked.
    expect(checkCloakUrl('https://any.example', null)).toEqual({ error: null, warning: null });
  });
});

describe('test visitor', () => {
  it('starts as the page says and sends a count of 0 as 1', () => {
    expect(gateContext(INITIAL_TEST)).toEqual({
      ip: '',
      geo: { country: 'US', timezone: 'America/Los_Angeles' },
      userTimezone: 'America/Los_Angeles',
      visitCount: 1,
      order: { id: '' },
    });
    const c = gateContext({ ...INITIAL_TEST, visitCount: '0', ip: ' 1.2.3.4 ', userAgent: 'UA' });
    expect(c.visitCount).toBe(1);
    expect(c.ip).toBe('1.2.3.4');
    expect(c.userAgent).toBe('UA');
    expect(gateContext({ ...INITIAL_TEST, visitCount: 'x' }).visitCount).toBe(1);
  });

  it('shows decisions in their colours', () => {
    expect(decisionView('allow')).toEqual({ label: '放行', color: 'success', shield: true });
    expect(decisionView('deny').color).toBe('danger');
    expect(decisionView('challenge').label).toBe('挑战');
    expect(decisionView('mystery')).toEqual({ label: 'mystery', color: 'default', shield: false });
  });
});
