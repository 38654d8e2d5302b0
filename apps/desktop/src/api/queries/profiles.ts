import { queryOptions } from '@tanstack/react-query';
import { listProfiles, listSegments } from '../catalogue/profiles';
import { areaKeys } from './keys';

export const profilesKeys = areaKeys('profiles');

export const listProfilesQuery = () =>
  queryOptions({
    queryKey: profilesKeys.list(),
    queryFn: ({ signal }) => listProfiles({ signal }),
  });

export const listSegmentsQuery = () =>
  queryOptions({
    queryKey: profilesKeys.part('segments'),
    queryFn: ({ signal }) => listSegments({ signal }),
  });
