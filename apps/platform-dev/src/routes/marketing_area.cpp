// The marketing area: its tables, its routes and its demo rows.
#include "platform_dev/areas.h"
#include "platform_dev/marketing_routes.h"

namespace platform_dev {
namespace {

// Money is kept in whole cents. A campaign's inventory is the pair total and
// used; the CHECK is the last guard against handing out more than it holds.
constexpr std::string_view kTables = R"sql(
CREATE TABLE campaigns (
  id TEXT PRIMARY KEY,
  enterprise_id TEXT NOT NULL,
  name TEXT NOT NULL,
  type TEXT NOT NULL,
  reward TEXT NOT NULL,
  rules TEXT,
  status TEXT NOT NULL,
  needs_approval INTEGER NOT NULL DEFAULT 0,
  inventory_total INTEGER,
  inventory_used INTEGER NOT NULL DEFAULT 0,
  playbook_id TEXT,
  created_by TEXT NOT NULL,
  created_at INTEGER NOT NULL,
  updated_at INTEGER NOT NULL,
  submitted_at INTEGER,
  approved_by TEXT,
  approved_at INTEGER,
  activated_at INTEGER,
  ended_at INTEGER,
  CHECK (inventory_total IS NULL OR inventory_used <= inventory_total)
);
CREATE INDEX campaigns_by_enterprise ON campaigns (enterprise_id, created_at);
CREATE TABLE campaign_redemptions (
  id TEXT PRIMARY KEY,
  campaign_id TEXT NOT NULL REFERENCES campaigns (id) ON DELETE CASCADE,
  enterprise_id TEXT NOT NULL,
  profile_id TEXT,
  code TEXT,
  person TEXT NOT NULL,
  country TEXT,
  status TEXT NOT NULL,
  prize TEXT,
  ts INTEGER NOT NULL
);
CREATE INDEX campaign_redemptions_by_campaign ON campaign_redemptions (campaign_id, ts);
CREATE INDEX campaign_redemptions_by_person ON campaign_redemptions (campaign_id, person, ts);
CREATE TABLE campaign_playbooks (
  id TEXT PRIMARY KEY,
  name TEXT NOT NULL,
  description TEXT NOT NULL,
  category TEXT NOT NULL,
  params TEXT NOT NULL,
  recipe TEXT NOT NULL,
  position INTEGER NOT NULL
);
CREATE TABLE marketing_store_links (
  enterprise_id TEXT PRIMARY KEY,
  shop_domain TEXT NOT NULL,
  connected_at INTEGER NOT NULL
);
CREATE TABLE round_trip_codes (
  id TEXT PRIMARY KEY,
  enterprise_id TEXT NOT NULL,
  code TEXT NOT NULL UNIQUE,
  value TEXT NOT NULL,
  profile_id TEXT,
  status TEXT NOT NULL,
  pushed_to_store INTEGER NOT NULL DEFAULT 0,
  order_ref TEXT,
  redeemed_cents INTEGER,
  issued_by TEXT,
  issued_at INTEGER NOT NULL,
  expires_at INTEGER,
  redeemed_at INTEGER,
  voided_by TEXT,
  voided_at INTEGER
);
CREATE INDEX round_trip_by_enterprise ON round_trip_codes (enterprise_id, issued_at);
CREATE TABLE loyalty_earn_actions (
  id TEXT NOT NULL UNIQUE,
  enterprise_id TEXT NOT NULL,
  action TEXT NOT NULL,
  points INTEGER NOT NULL,
  enabled INTEGER NOT NULL DEFAULT 1,
  created_at INTEGER NOT NULL,
  updated_at INTEGER NOT NULL,
  PRIMARY KEY (enterprise_id, action)
);
CREATE TABLE loyalty_rewards (
  id TEXT PRIMARY KEY,
  enterprise_id TEXT NOT NULL,
  name TEXT NOT NULL,
  type TEXT NOT NULL,
  cost_points INTEGER NOT NULL CHECK (cost_points >= 1),
  enabled INTEGER NOT NULL DEFAULT 1,
  created_at INTEGER NOT NULL
);
CREATE INDEX loyalty_rewards_by_enterprise ON loyalty_rewards (enterprise_id, created_at);
CREATE TABLE loyalty_points (
  seq INTEGER PRIMARY KEY AUTOINCREMENT,
  enterprise_id TEXT NOT NULL,
  profile_id TEXT NOT NULL,
  delta INTEGER NOT NULL,
  reason TEXT NOT NULL,
  ts INTEGER NOT NULL
);
CREATE INDEX loyalty_points_by_enterprise ON loyalty_points (enterprise_id, ts);
CREATE TABLE loyalty_redemptions (
  id TEXT PRIMARY KEY,
  enterprise_id TEXT NOT NULL,
  reward_id TEXT,
  reward_name TEXT NOT NULL,
  profile_id TEXT NOT NULL,
  cost_points INTEGER NOT NULL,
  status TEXT NOT NULL,
  ts INTEGER NOT NULL
);
CREATE INDEX loyalty_redemptions_by_enterprise ON loyalty_redemptions (enterprise_id, ts);
CREATE TABLE gift_cards (
  code TEXT PRIMARY KEY,
  enterprise_id TEXT NOT NULL,
  balance INTEGER NOT NULL CHECK (balance >= 0),
  initial_balance INTEGER NOT NULL,
  currency TEXT,
  owner_profile TEXT,
  status TEXT NOT NULL,
  batch_id TEXT,
  issued_by TEXT,
  issued_at INTEGER NOT NULL,
  delivered_at INTEGER,
  voided_by TEXT,
  voided_at INTEGER
);
CREATE INDEX gift_cards_by_enterprise ON gift_cards (enterprise_id, status);
CREATE TABLE promoters (
  id TEXT PRIMARY KEY,
  enterprise_id TEXT NOT NULL,
  name TEXT NOT NULL,
  status TEXT NOT NULL,
  created_at INTEGER NOT NULL
);
CREATE TABLE promoter_codes (
  code TEXT PRIMARY KEY,
  enterprise_id TEXT NOT NULL,
  promoter_id TEXT NOT NULL,
  issued_at INTEGER NOT NULL
);
CREATE INDEX promoter_codes_by_promoter ON promoter_codes (promoter_id);
CREATE TABLE promoter_commissions (
  id TEXT PRIMARY KEY,
  enterprise_id TEXT NOT NULL,
  promoter_id TEXT NOT NULL,
  promoter_name TEXT NOT NULL,
  code TEXT,
  order_ref TEXT NOT NULL,
  order_cents INTEGER NOT NULL,
  amount_cents INTEGER NOT NULL,
  status TEXT NOT NULL,
  created_at INTEGER NOT NULL,
  decided_by TEXT,
  decided_at INTEGER,
  UNIQUE (enterprise_id, order_ref)
);
CREATE INDEX promoter_commissions_by_promoter ON promoter_commissions (promoter_id, status);
)sql";

// Gathers the route groups of the area on one router. A new group needs a call here, or its
// handlers are never reached through this area.
void add_routes(Router& r) {
  marketing::add_campaign_routes(r);
  marketing::add_round_trip_routes(r);
  // These handlers depend on the tables above: the upsert in put_action names (enterprise_id,
  // action) as its conflict target, which must remain a primary or unique key of
  // loyalty_earn_actions.
  marketing::add_loyalty_routes(r);
  // Gift cards have routes and a table but no step of their own in seed below.
  marketing::add_gift_card_routes(r);
  marketing::add_promoter_routes(r);
}

// Fills in the demo rows step by step and returns the first error as it is. Nothing here undoes
// the steps already run, so a caller that wants all or nothing has to wrap this in a transaction.
std::expected<void, sql::Error> seed(sql::Db& db) {
  // The list deduces one function pointer type, so every step must have the same signature. They
  // run from left to right: if the third fails, playbooks and campaigns have been through and
  // loyalty and promoters are not tried. The schema does not force playbooks to come first, since
  // campaigns.playbook_id declares no foreign key.
  for (auto step : {marketing::seed_playbooks, marketing::seed_campaigns,
                    marketing::seed_round_trip, marketing::seed_loyalty, marketing::seed_promoters})
    if (auto r = step(db); !r) return r;
  return {};
}

}  // namespace

// Hands over the schema, the routes and the demo rows. Some rules live in the schema alone and
// reach a handler as a storage error: a campaign with a total of 5 cannot go to 6 used, while a
// NULL total sets no bound; a gift card's balance cannot drop below 0; and an enterprise can have
// one commission per order_ref.
Area marketing_area() {
  // The four parts are the area's name, its schema scripts as pairs of name and SQL, the route
  // function and the seed function. The script is a single string in which each table comes before
  // its indexes, because SQLite can index only a table that exists.
  return {"marketing", {{"marketing-1", std::string(kTables)}}, add_routes, seed};
}

}  // namespace platform_dev
