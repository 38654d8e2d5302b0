/*
 * Gathers the areas of the program into one list.
 */
#include "platform_dev/areas.h"

namespace platform_dev {

const std::vector<Area>& areas() {
  // Built on the first call and shared by later ones; C++ makes that initialisation thread-safe.
  // The vector keeps the order written here, so moving an entry changes the order in which callers
  // walk the areas.
  static const std::vector<Area> all = {
      auth_area(), identity_area(), notifications_area(), codes_area(), trace_area(),
      inspection_area(), domains_area(), compliance_area(), reports_area(), products_area(),
      serialization_area(), packaging_area(), marketing_area(), profiles_area(), segments_area(),
      receipts_area(), agent_area(), dev_model_area(), allowlist_area(), experiences_area(),
      routing_area(), access_control_area(), scan_area(), admin_area(),
      // enterprise administration
      audit_area(), sso_area(), dev_idp_area(), integrations_area(), notification_prefs_area(),
      cloud_area(),
      // the open platform
      devportal_area(), credentials_area(), shops_area()};
  return all;
}

}  // namespace platform_dev
