// @vitest-environment node
import { describe, expect, it } from 'vitest';
import { argLabel, sentence, toolLabel, valueText } from './labels';

describe('approval texts', () => {
  it.each([
    ['quilora_issue_codes', { count: 500, prefix: 'A1' }, '将发码 500 个(号段 A1)'],
    ['quilora_issue_codes', { quantity: 20 }, '将发码 20 个'],
    ['quilora_issue_codes', {}, '将发码 ? 个'],
    ['quilora_bind_token', { token: 'T1', sku: 'S1' }, '将把码 T1 绑定到 S1'],
    ['quilora_bind_token', { targetUrl: 'https://x.example' }, '将把码 ? 绑定到 https://x.example'],
    ['quilora_void_code', { tokens: ['A', 'B'] }, '将作废码 A, B'],
    ['quilora_create_campaign', { name: '春季' }, '将创建活动「春季」'],
    ['quilora_tag_profile', {}, '将给画像 ? 打标'],
    ['quilora_query_code', {}, '将执行「查码」'],
    ['other_tool', {}, '将执行「other_tool」'],
  ])('%s %j reads "%s"', (tool, args, text) => {
    expect(sentence(tool, args)).toBe(text);
  });

  it('labels tools and arguments, others raw', () => {
    expect(toolLabel('quilora_void_code')).toBe('作废码');
    expect(toolLabel('toString')).toBe('toString');
    expect(argLabel('item_id')).toBe('商品');
    expect(argLabel('colour')).toBe('colour');
    expect(valueText({ a: 1 })).toBe('{"a":1}');
  });
});
