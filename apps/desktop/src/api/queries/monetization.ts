import { queryOptions } from '@tanstack/react-query';
import { listAdUnits } from '../catalogue/monetization';
import { areaKeys } from './keys';

export const monetizationKeys = areaKeys('monetization');

export const listAdUnitsQuery = () =>
  queryOptions({
    queryKey: monetizationKeys.part('adUnits'),
    queryFn: ({ signal }) => listAdUnits({ signal }),
  });
