// The demo data every fresh platform-dev folder holds, as this suite uses it.
export { DEMO_COMPANY, SSO_COMPANY } from '../../support/platform.mjs';
export const DEMO_PASSWORD = 'e2e-demo-password';
