// What a held scope or pattern covers, and which scopes only a platform
// administrator may grant.
#include <gtest/gtest.h>

#include "platform_dev/access.h"

namespace platform_dev::access {
namespace {

TEST(AccessRules, PatternsCoverWhatStartsWithThem) {
  struct Case {
    const char* held;
    const char* wanted;
    bool covered;
  };
  for (const auto& c : std::vector<Case>{
           {"quilora:code:read", "quilora:code:read", true},
           {"quilora:code:read", "quilora:code:create", false},
           {"quilora:*", "quilora:code:read", true},
           {"quilora:code:*", "quilora:code:read", true},
           {"quilora:code:*", "quilora:codes:read", false},
           {"quilora:*:read", "quilora:campaign:read", true},
           {"quilora:*:read", "quilora:campaign:manage", false},
           {"quilora:*:read", "quilora:read", false},
           {"quilora:*:read", "quilora:a:b:read", false},
           {"quilora:*", "quiloraX:code:read", false},
       })
    EXPECT_EQ(covers(c.held, c.wanted), c.covered) << c.held << " / " << c.wanted;
}

TEST(AccessRules, PlatformOperatorsScopesAndWellFormedNames) {
  EXPECT_TRUE(is_platform_only("platform:admin"));
  EXPECT_TRUE(is_platform_only("platform:*"));
  EXPECT_TRUE(is_platform_only("platform:tenant:read"));
  EXPECT_FALSE(is_platform_only("platform:openclaw:admin"));
  EXPECT_FALSE(is_platform_only("shared:team:manage"));
  for (auto ok : {"shared:team:read", "platform:admin", "ads:*", "shared:cloud-account:manage"})
    EXPECT_TRUE(well_formed(ok)) << ok;
  for (auto bad : {"", "a", "a::b", ":a:b", "a:b:", "A:b:c", "a:b:c:d", "a b:c", "a:b/c"})
    EXPECT_FALSE(well_formed(bad)) << bad;
}

}  // namespace
}  // namespace platform_dev::access
