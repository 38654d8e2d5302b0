#pragma once
// The server is put together from areas. Each area (src/routes/<area>.cpp)
// brings its tables as migrations, its routes, and optionally demo rows that
// are added once per data folder. To add an area, write its file and list it
// in src/areas.cpp.
#include <string>
#include <vector>

#include "platform_dev/router.h"
#include "platform_dev/store.h"

namespace platform_dev {

struct Area {
  std::string name;
  std::vector<Migration> migrations;
  void (*add_routes)(Router&) = nullptr;
  // Runs inside a transaction after the accounts exist; see demo.h for ids.
  std::expected<void, sql::Error> (*seed)(sql::Db&) = nullptr;
};

[[nodiscard]] const std::vector<Area>& areas();

// Names the console's areas that no file here serves yet (see
// Router::add_unbuilt_area); called after every area added its routes.
void add_unbuilt_areas(Router& router);

[[nodiscard]] Area auth_area();
[[nodiscard]] Area identity_area();
[[nodiscard]] Area notifications_area();
[[nodiscard]] Area codes_area();
[[nodiscard]] Area trace_area();
[[nodiscard]] Area inspection_area();
[[nodiscard]] Area domains_area();
[[nodiscard]] Area reports_area();
[[nodiscard]] Area compliance_area();
[[nodiscard]] Area products_area();
[[nodiscard]] Area serialization_area();
[[nodiscard]] Area packaging_area();
[[nodiscard]] Area marketing_area();
[[nodiscard]] Area profiles_area();
[[nodiscard]] Area segments_area();
[[nodiscard]] Area receipts_area();
[[nodiscard]] Area agent_area();
// The scripted language model of the assistant's gateway (not a platform area).
[[nodiscard]] Area dev_model_area();
[[nodiscard]] Area allowlist_area();
[[nodiscard]] Area experiences_area();
// The public scan of a printed code and an experience's hosted link.
[[nodiscard]] Area scan_area();
[[nodiscard]] Area admin_area();
[[nodiscard]] Area routing_area();
[[nodiscard]] Area access_control_area();
[[nodiscard]] Area audit_area();
[[nodiscard]] Area sso_area();
[[nodiscard]] Area dev_idp_area();
[[nodiscard]] Area integrations_area();
[[nodiscard]] Area notification_prefs_area();
[[nodiscard]] Area cloud_area();
[[nodiscard]] Area devportal_area();
[[nodiscard]] Area credentials_area();
[[nodiscard]] Area shops_area();

// Adds an active brand domain to the enterprise's redirect allowlist (as a
// synchronised entry); from the shops area.
[[nodiscard]] std::expected<void, sql::Error> allow_site_domain(sql::Db& db,
                                                                std::string_view enterprise,
                                                                std::string_view domain);

}  // namespace platform_dev
