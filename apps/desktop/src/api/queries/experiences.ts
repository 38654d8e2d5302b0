import { queryOptions } from '@tanstack/react-query';
import { listExperienceTemplates, listExperiences } from '../catalogue/experiences';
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
