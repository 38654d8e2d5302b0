import { act, call, defined, path, type CallOptions, type JsonObject } from './request';

/** A customer profile; its identifiers and attributes vary by brand. */
export interface Profile {
  id: string;
  /** Strong identifiers, key → value (`email`, `phone`, `wechat`, …). */
  keys?: JsonObject;
  email?: string;
  phone?: string;
  attrs?: JsonObject;
  firstSeen?: string | number;
  lastSeen?: string | number;
  [field: string]: unknown;
}

export type IntentKind = 'wishlist' | 'recently_viewed' | 'saved_cart';

export interface IntentSignal {
  kind: string;
  value: unknown;
  [field: string]: unknown;
}

export interface MergeRecord {
  mergedIn: { id: string; keys?: unknown }[];
  log: {
    id: string;
    reason: string;
    fromProfile: string;
    intoProfile: string;
    ts: string | number;
  }[];
  [field: string]: unknown;
}

export interface AttrCondition {
  path: string;
  op: string;
  value?: unknown;
}

export interface SegmentRules {
  tags?: { all?: string[]; any?: string[]; none?: string[] };
  attrs?: AttrCondition[];
}

export interface Segment {
  id: string;
  name: string;
  rules: SegmentRules;
  /** Absent until the segment has been materialised. */
  memberCount?: number;
  [field: string]: unknown;
}

export function listProfiles(options?: CallOptions): Promise<Profile[]> {
  return call('GET', '/quilora/profiles', { options });
}

export function getProfile(profileId: string, options?: CallOptions): Promise<Profile> {
  return call('GET', path`/quilora/profiles/${profileId}`, { options });
}

export function getProfileIntent(
  profileId: string,
  options?: CallOptions,
): Promise<IntentSignal[]> {
  return call('GET', path`/quilora/profiles/${profileId}/intent`, { options });
}

export function recordProfileIntent(
  profileId: string,
  signal: { kind: IntentKind; value: unknown },
  options?: CallOptions,
): Promise<void> {
  const { kind, value } = signal;
  return act('POST', path`/quilora/profiles/${profileId}/intent`, {
    body: { kind, value },
    options,
  });
}

/** Runs the data-quality check of the profile's contacts; reload the profile to see it. */
export function verifyProfileQuality(
  profileId: string,
  region?: string,
  options?: CallOptions,
): Promise<void> {
  return act('POST', path`/quilora/profiles/${profileId}/verify-quality`, {
    body: defined({ region }),
    options,
  });
}

export function getProfileMerges(profileId: string, options?: CallOptions): Promise<MergeRecord> {
  return call('GET', path`/quilora/profiles/${profileId}/merges`, { options });
}

/** Splits a merged child profile off again. */
export function unmergeProfile(profileId: string, options?: CallOptions): Promise<void> {
  return act('POST', path`/quilora/profiles/${profileId}/unmerge`, { options });
}

export function listSegments(options?: CallOptions): Promise<Segment[]> {
  return call('GET', '/quilora/segments', { options });
}

export function createSegment(
  segment: { name: string; rules?: SegmentRules },
  options?: CallOptions,
): Promise<void> {
  const { name, rules } = segment;
  return act('POST', '/quilora/segments', { body: defined({ name, rules }), options });
}

export function updateSegment(
  segmentId: string,
  segment: { name: string; rules: SegmentRules },
  options?: CallOptions,
): Promise<void> {
  const { name, rules } = segment;
  return act('PUT', path`/quilora/segments/${segmentId}`, { body: { name, rules }, options });
}

/** Removes a segment from use; the backend archives it. */
export function deleteSegment(segmentId: string, options?: CallOptions): Promise<void> {
  return act('DELETE', path`/quilora/segments/${segmentId}`, { options });
}

/** How many profiles the rules would match now; nothing is stored. */
export function previewSegment(
  rules: SegmentRules,
  options?: CallOptions,
): Promise<{ count: number }> {
  return call('POST', '/quilora/segments/preview', { body: { rules }, options });
}

/** Matches the segment's rules against the profiles now; answers how many matched. */
export function materializeSegment(
  segmentId: string,
  options?: CallOptions,
): Promise<{ count: number }> {
  return call('POST', path`/quilora/segments/${segmentId}/materialize`, { options });
}

export function refreshRfmSegment(profileId: string, options?: CallOptions): Promise<void> {
  return act('POST', path`/quilora/segments/rfm/${profileId}/refresh`, { options });
}

export function listProfileTags(profileId: string, options?: CallOptions): Promise<string[]> {
  return call('GET', path`/quilora/segments/tags/${profileId}`, { options });
}

export function addProfileTag(
  profileId: string,
  tag: string,
  options?: CallOptions,
): Promise<void> {
  return act('POST', '/quilora/segments/tags/add', {
    body: { profileId, tag, source: 'manual' },
    options,
  });
}

export function removeProfileTag(
  profileId: string,
  tag: string,
  options?: CallOptions,
): Promise<void> {
  return act('DELETE', path`/quilora/segments/tags/${profileId}/${tag}`, { options });
}
