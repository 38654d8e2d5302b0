#pragma once
// The marketing area's routes and demo rows, one file each: campaigns and
// playbooks, repurchase (round-trip) codes, loyalty (earn actions, rewards
// catalogue, points), gift cards, promoters and their commissions. The
// tables are in src/routes/marketing_area.cpp.
//
// Reading needs "quilora:campaign:read"; changing needs
// "quilora:campaign:manage" (creating and editing campaign drafts also
// "quilora:campaign:create"); approving a campaign needs
// "quilora:campaign:approve" and is refused to the campaign's creator.
#include <cstdint>
#include <string>
#include <vector>

#include "platform_dev/http.h"
#include "platform_dev/router.h"
#include "platform_dev/sqlite.h"

namespace platform_dev::marketing {

inline const std::vector<std::string> kReadScopes = {"quilora:campaign:read"};
inline const std::vector<std::string> kManageScopes = {"quilora:campaign:manage"};
inline const std::vector<std::string> kDraftScopes = {"quilora:campaign:create",
                                                      "quilora:campaign:manage"};
inline const std::vector<std::string> kApproveScopes = {"quilora:campaign:approve"};

// Steps a prepared SELECT to its first row; 404 `missing` when there is none.
[[nodiscard]] std::expected<sql::Stmt, HttpError> first_row(std::expected<sql::Stmt, sql::Error> s,
                                                            std::string_view missing);

// An order the brand's store reports: `code` (the code used), `orderRef`
// and `amount` (a number of units, kept as whole cents; 400 when it is
// missing, negative, zero unless `zero_ok`, or absurdly large).
struct StoreOrder {
  std::string code;
  std::string order_ref;
  std::int64_t cents = 0;
};
[[nodiscard]] std::expected<StoreOrder, HttpError> store_order(const json& body, bool zero_ok);

// A code that reads aloud without confusion: `prefix` and `n` random letters
// and digits (no 0/O, 1/I/L), with a "-" before every `group` of them.
[[nodiscard]] std::string readable_code(std::string_view prefix, std::size_t n,
                                        std::size_t group = 0);

void add_campaign_routes(Router& r);
void add_round_trip_routes(Router& r);
void add_loyalty_routes(Router& r);
void add_gift_card_routes(Router& r);
void add_promoter_routes(Router& r);

// Demo rows for the enterprise "ent-demo"; campaigns draw their
// participations from the demo codes' scans, so they run after the codes.
[[nodiscard]] std::expected<void, sql::Error> seed_playbooks(sql::Db& db);
[[nodiscard]] std::expected<void, sql::Error> seed_campaigns(sql::Db& db);
[[nodiscard]] std::expected<void, sql::Error> seed_round_trip(sql::Db& db);
[[nodiscard]] std::expected<void, sql::Error> seed_loyalty(sql::Db& db);
[[nodiscard]] std::expected<void, sql::Error> seed_promoters(sql::Db& db);

}  // namespace platform_dev::marketing
