import type { Experience } from '@/api/catalogue/experiences';

/** The experience to show on opening: the first one not archived, else none. */
export function pickExperience(list: readonly Experience[]): Experience | undefined {
  return list.find((e) => e.status !== 'archived');
}

/** "已发布 v2", with how many unknown modules the publish downgraded. */
export function publishedText(version: number, warnings: number): string {
  return warnings > 0 ? `已发布 v${version} · ${warnings} 个未知模块已降级` : `已发布 v${version}`;
}
