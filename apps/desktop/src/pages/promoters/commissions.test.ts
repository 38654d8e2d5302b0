import { describe, expect, it } from 'vitest';
import { commissionStatus, settledText, settlementSteps, summaryFigures } from './commissions';

describe('commission settlement', () => {
  it.each([
    ['pending', ['approved', 'paid', 'rejected']],
    ['approved', ['paid']],
    ['paid', []],
    ['rejected', []],
    ['disputed', []],
  ])('a %s commission allows %j', (status, steps) => {
    expect(settlementSteps(status)).toEqual(steps);
  });

  it.each([
    ['pending', '待结算', 'warning'],
    ['approved', '已核准', 'accent'],
    ['paid', '已支付', 'success'],
    ['rejected', '已驳回', 'danger'],
    ['disputed', 'disputed', 'warning'],
  ])('labels %s as %s in %s', (status, label, color) => {
    expect(commissionStatus(status)).toEqual({ label, color });
  });

  it('reports the new status and reads the summary with zeros for missing figures', () => {
    expect(settledText('approved')).toBe('佣金已核准');
    expect(summaryFigures({ total: 12.5, byStatus: { paid: 2 } })).toEqual({
      total: 12.5,
      pending: 0,
      approved: 0,
      paid: 2,
      rejected: 0,
    });
    expect(summaryFigures(undefined).total).toBeUndefined();
  });
});
