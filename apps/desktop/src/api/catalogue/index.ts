// The backend's business operations, one module per area. Pages reach the
// backend through these functions only; each sends through `apiFetch` and
// fails with the text "quilora API <status>…" for the page's notice area.
export type { CallOptions, JsonObject } from './request';
export * from './codes';
export * from './trace';
export * from './products';
export * from './reports';
export * from './profiles';
export * from './receipts';
export * from './compliance';
export * from './integrations';
export * from './loyalty';
export * from './campaigns';
export * from './experiences';
export * from './routing';
export * from './devportal';
export * from './inspection';
export * from './agent';
export * from './monetization';
