import { backendOrigin } from '../client';
import { call, path, type CallOptions, type JsonObject } from './request';

export interface ExperienceNode {
  id: string;
  type: string;
  props: JsonObject;
  visibility?: { region?: string[]; lang?: string[]; segment?: string[] };
  children?: ExperienceNode[];
}

export interface ExperienceTree {
  nodes: ExperienceNode[];
  variants?: { id: string; nodes: ExperienceNode[]; weight?: number }[];
  i18n?: Record<string, Record<string, string>>;
  [field: string]: unknown;
}

export type ExperienceStatus = 'draft' | 'published' | 'archived';

export interface Experience {
  id: string;
  name: string;
  status: string;
  version: number;
  tree: ExperienceTree;
  [field: string]: unknown;
}

export interface ExperienceTemplate {
  id: string;
  name: string;
  category?: string;
  locale?: string;
  tree: ExperienceTree;
  [field: string]: unknown;
}

export interface PublishResult {
  experience: Experience;
  /** Number of unknown modules downgraded while publishing. */
  warnings: number;
}

export function listExperiences(options?: CallOptions): Promise<Experience[]> {
  return call('GET', '/quilora/experiences', { options });
}

export function createExperience(
  experience: { name: string; tree: ExperienceTree },
  options?: CallOptions,
): Promise<Experience> {
  const { name, tree } = experience;
  return call('POST', '/quilora/experiences', { body: { name, tree }, options });
}

export function saveExperience(
  experienceId: string,
  experience: { name: string; tree: ExperienceTree },
  options?: CallOptions,
): Promise<Experience> {
  const { name, tree } = experience;
  return call('PUT', path`/quilora/experiences/${experienceId}`, { body: { name, tree }, options });
}

export function publishExperience(
  experienceId: string,
  options?: CallOptions,
): Promise<PublishResult> {
  return call('PUT', path`/quilora/experiences/${experienceId}/publish`, { options });
}

export function archiveExperience(
  experienceId: string,
  options?: CallOptions,
): Promise<Experience> {
  return call('PUT', path`/quilora/experiences/${experienceId}/archive`, { options });
}

export function listExperienceTemplates(options?: CallOptions): Promise<ExperienceTemplate[]> {
  return call('GET', '/quilora/experiences/templates', { options });
}

export function createExperienceFromTemplate(
  templateId: string,
  name: string,
  options?: CallOptions,
): Promise<Experience> {
  return call('POST', '/quilora/experiences/from-template', {
    body: { templateId, name },
    options,
  });
}

/**
 * The scan service's base URL, where published experiences are served (the
 * build setting VITE_QUILORA_EDGE_BASE; else the backend's own origin, as
 * platform-dev serves scans itself).
 */
export function edgeBase(): string {
  const env = import.meta.env as Record<string, unknown>;
  const given = env.VITE_QUILORA_EDGE_BASE;
  if (typeof given === 'string' && given.trim() !== '') return given.trim().replace(/\/+$/, '');
  return backendOrigin();
}
