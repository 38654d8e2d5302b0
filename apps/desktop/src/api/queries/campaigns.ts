import { queryOptions } from '@tanstack/react-query';
import { listCampaigns, listPlaybooks } from '../catalogue/campaigns';
import { areaKeys } from './keys';

export const campaignsKeys = areaKeys('campaigns');

export const listCampaignsQuery = () =>
  queryOptions({
    queryKey: campaignsKeys.list(),
    queryFn: ({ signal }) => listCampaigns({ signal }),
  });

export const listPlaybooksQuery = () =>
  queryOptions({
    queryKey: campaignsKeys.part('playbooks'),
    queryFn: ({ signal }) => listPlaybooks({ signal }),
  });
