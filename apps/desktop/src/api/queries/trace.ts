import { areaKeys } from './keys';

export const traceKeys = areaKeys('trace');
