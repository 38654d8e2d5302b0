// Areas the console calls that this server has no routes for yet. Their
// GETs answer an empty list, so pages (and the dashboard's onboarding strip)
// show their empty state instead of logging 404s; each prefix goes quiet by
// itself once its area registers a route below it.
#include "platform_dev/areas.h"

namespace platform_dev {
namespace {

constexpr std::string_view kUnbuilt[] = {
    "/quilora/apps",
    "/quilora/audit-panel",
    "/quilora/campaigns",
    "/quilora/credentials",
    "/quilora/devportal",
    "/quilora/gift-card",
    "/quilora/integrations",
    "/quilora/loyalty",
    "/quilora/promoters",
    "/quilora/publishable-keys",
    "/quilora/risk",
    "/quilora/round-trip",
};

}  // namespace

void add_unbuilt_areas(Router& router) {
  for (auto prefix : kUnbuilt) router.add_unbuilt_area(prefix);
}

}  // namespace platform_dev
