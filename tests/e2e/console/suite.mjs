// One world for every case: built console, platform-dev, one browser.
import { after, before, describe } from 'node:test';
import { setUp, tearDown } from './lib/env.mjs';
import * as binding from './tests/binding.mjs';
import * as codes from './tests/codes.mjs';
import * as dashboard from './tests/dashboard.mjs';
import * as experiences from './tests/experiences.mjs';
import * as compliance from './tests/compliance.mjs';
import * as customers from './tests/customers.mjs';
import * as frame from './tests/frame.mjs';
import * as login from './tests/login.mjs';
import * as marketing from './tests/marketing.mjs';
import * as notifications from './tests/notifications.mjs';
import * as renderer from './tests/renderer.mjs';
import * as routing from './tests/routing.mjs';
import * as shell from './tests/shell.mjs';
import * as sso from './tests/sso.mjs';
import * as trace from './tests/trace.mjs';
import * as antiforgery from './tests/antiforgery.mjs';
import * as admin from './tests/admin.mjs';
import * as adminConfig from './tests/admin_config.mjs';
import * as assistantContent from './tests/assistantContent.mjs';
import * as devportal from './tests/devportal.mjs';
import * as openPlatform from './tests/openPlatform.mjs';

const env = {};

describe('console end to end', { concurrency: 1 }, () => {
  before(async () => {
    Object.assign(env, await setUp());
  });
  after(async () => {
    await tearDown(env);
  });
  frame.register(env);
  login.register(env);
  sso.register(env);
  adminConfig.register(env);
  shell.register(env);
  notifications.register(env);
  codes.register(env);
  dashboard.register(env);
  compliance.register(env);
  binding.register(env);
  marketing.register(env);
  trace.register(env);
  antiforgery.register(env);
  admin.register(env);
  customers.register(env);
  renderer.register(env);
  experiences.register(env);
  assistantContent.register(env);
  routing.register(env);
  devportal.register(env);
  openPlatform.register(env);
});
