import { queryOptions } from '@tanstack/react-query';
import {
  getProfile,
  getProfileIntent,
  getProfileMerges,
  listProfileTags,
  listProfiles,
  listSegments,
  previewSegment,
} from '../catalogue/profiles';
import type { SegmentRules } from '../catalogue/profiles';
import { areaKeys } from './keys';

const keys = areaKeys('profiles');
// Everything read about one profile sits below its detail key, so an answer
// for a profile that is no longer selected never lands under another.
export const profilesKeys = {
  ...keys,
  intent: (id: string) => [...keys.detail(id), 'intent'] as const,
  tags: (id: string) => [...keys.detail(id), 'tags'] as const,
  merges: (id: string) => [...keys.detail(id), 'merges'] as const,
};

export const listProfilesQuery = () =>
  queryOptions({
    queryKey: profilesKeys.list(),
    queryFn: ({ signal }) => listProfiles({ signal }),
  });

export const getProfileQuery = (id: string) =>
  queryOptions({
    queryKey: profilesKeys.detail(id),
    queryFn: ({ signal }) => getProfile(id, { signal }),
  });

export const getProfileIntentQuery = (id: string) =>
  queryOptions({
    queryKey: profilesKeys.intent(id),
    queryFn: ({ signal }) => getProfileIntent(id, { signal }),
  });

export const listProfileTagsQuery = (id: string) =>
  queryOptions({
    queryKey: profilesKeys.tags(id),
    queryFn: ({ signal }) => listProfileTags(id, { signal }),
  });

export const getProfileMergesQuery = (id: string) =>
  queryOptions({
    queryKey: profilesKeys.merges(id),
    queryFn: ({ signal }) => getProfileMerges(id, { signal }),
  });

export const listSegmentsQuery = () =>
  queryOptions({
    queryKey: profilesKeys.part('segments'),
    queryFn: ({ signal }) => listSegments({ signal }),
  });

/** Keyed by the rules as sent, so a count always belongs to the rules it is shown for. */
export const previewSegmentQuery = (rules: SegmentRules) =>
  queryOptions({
    queryKey: profilesKeys.part('segmentPreview', JSON.stringify(rules)),
    queryFn: ({ signal }) => previewSegment(rules, { signal }),
  });
