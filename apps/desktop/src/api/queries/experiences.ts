import { mutationOptions, queryOptions, type QueryClient } from '@tanstack/react-query';
import {
  archiveExperience,
  createExperience,
  createExperienceFromTemplate,
  listExperienceTemplates,
  listExperiences,
  publishExperience,
  saveExperience,
  type ExperienceTree,
} from '../catalogue/experiences';
import { areaKeys } from './keys';

export const experiencesKeys = areaKeys('experiences');

export const listExperiencesQuery = () =>
  queryOptions({
    queryKey: experiencesKeys.list(),
    queryFn: ({ signal }) => listExperiences({ signal }),
  });

export const listExperienceTemplatesQuery = () =>
  queryOptions({
    queryKey: experiencesKeys.part('experienceTemplates'),
    queryFn: ({ signal }) => listExperienceTemplates({ signal }),
  });

const invalidateLists = (client: QueryClient) =>
  client.invalidateQueries({ queryKey: experiencesKeys.lists() });

export const createExperienceMutation = (client: QueryClient) =>
  mutationOptions({
    mutationFn: (experience: { name: string; tree: ExperienceTree }) =>
      createExperience(experience),
    onSuccess: () => invalidateLists(client),
  });

export const saveExperienceMutation = (client: QueryClient) =>
  mutationOptions({
    mutationFn: ({ id, ...experience }: { id: string; name: string; tree: ExperienceTree }) =>
      saveExperience(id, experience),
    onSuccess: () => invalidateLists(client),
  });

export const publishExperienceMutation = (client: QueryClient) =>
  mutationOptions({
    mutationFn: (id: string) => publishExperience(id),
    onSuccess: () => invalidateLists(client),
  });

export const archiveExperienceMutation = (client: QueryClient) =>
  mutationOptions({
    mutationFn: (id: string) => archiveExperience(id),
    onSuccess: () => invalidateLists(client),
  });

export const createExperienceFromTemplateMutation = (client: QueryClient) =>
  mutationOptions({
    mutationFn: ({ templateId, name }: { templateId: string; name: string }) =>
      createExperienceFromTemplate(templateId, name),
    onSuccess: () => invalidateLists(client),
  });
