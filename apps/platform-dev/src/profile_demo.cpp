// Demo profiles: a few hundred consumers of the demo enterprise who scanned
// its codes, registered warranties, left e-mail, phone or WeChat identities,
// and a handful of merges (one already split again), so the profile and
// segment pages show every part populated.
#include <array>
#include <random>

#include "platform_dev/crypto.h"
#include "platform_dev/demo.h"
#include "platform_dev/profiles.h"

namespace platform_dev::profiles {
namespace {

constexpr std::int64_t kDay = 24LL * 3600 * 1000;
constexpr int kProfiles = 320;
constexpr int kMerges = 10;

constexpr std::array<const char*, 16> kNames = {"li.na",    "wang.fang", "zhang.wei", "liu.yang",
                                                "chen.jie", "yang.min",  "zhao.lei",  "huang.li",
                                                "zhou.tao", "wu.xia",    "xu.ming",   "sun.yu",
                                                "ma.chao",  "zhu.lin",   "hu.jing",   "guo.qiang"};
constexpr std::array<const char*, 5> kDomains = {"example.com", "example.cn", "mail.example.org",
                                                 "qq.example.com", "bounce.invalid"};
constexpr std::array<const char*, 6> kCities = {"上海", "北京", "杭州", "深圳", "成都", "广州"};
constexpr std::array<const char*, 5> kFavourites = {"茶饮", "礼盒", "茶具", "冷泡", "花茶"};
constexpr std::array<const char*, 3> kRisk = {"multi_account", "receipt_fraud_suspect", "proxy_ip"};
constexpr std::array<const char*, 3> kIntentKinds = {"wishlist", "recently_viewed", "saved_cart"};
constexpr std::array<const char*, 5> kSkus = {"SKU-TEA-001", "SKU-TEA-002", "SKU-CUP-220",
                                              "GIFT-BOX-2025", "SKU-COLD-012"};

// Loads every active code of the demo enterprise, in id order so that the same table gives the
// same list to draw from. An empty list is a normal result.
std::expected<std::vector<std::string>, sql::Error> scanned_tokens(sql::Db& db) {
  auto q =
      db.query("SELECT token FROM codes WHERE enterprise_id = ?1 AND status = 'active' ORDER BY id",
               demo::kEnterpriseId);
  if (!q) return std::unexpected(q.error());
  std::vector<std::string> out;
  for (;;) {
    auto more = q->step();
    if (!more) return std::unexpected(more.error());
    if (!*more) return out;
    out.push_back(q->text(0));
  }
}

// About one result in twelve is a failed check that carries only a status and a time, with no
// score or checks.
json quality(std::mt19937& rng, bool bad_email, std::int64_t ts) {
  if (rng() % 12 == 0) return {{"status", "error"}, {"checkedAt", iso8601_utc(ts)}};
  const bool phone_ok = rng() % 6 != 0;
  json checks = {{"email", {{"deliverable", !bad_email}}}, {"phone", {{"exists", phone_ok}}}};
  if (rng() % 3 == 0) checks["whatsapp"] = {{"registered", rng() % 2 == 0}};
  // Two good contacts score 90 to 100, one bad contact 50 to 60, and two bad ones 10 to 20.
  const int score = (bad_email ? 10 : 50) + (phone_ok ? 40 : 0) + static_cast<int>(rng() % 11);
  return {{"status", "ok"},
          {"qualityScore", std::min(score, 100)},
          {"checks", checks},
          {"invalidContact", bad_email || !phone_ok},
          {"checkedAt", iso8601_utc(ts)}};
}

}  // namespace

// Writes profiles first and merges afterwards, stopping at the first database error. No
// transaction is opened here, so rows written before an error stay unless the caller has one
// around the call.
std::expected<void, sql::Error> seed_demo(sql::Db& db) {
  const std::string ent(demo::kEnterpriseId);
  const auto now = now_ms();
  // The fixed seed repeats the same draws on each run. Adding or removing a draw shifts the values
  // that follow. Profile ids and WeChat values come from crypto::random_id and do not depend on
  // this seed.
  std::mt19937 rng(1220);
  auto tokens = scanned_tokens(db);
  if (!tokens) return std::unexpected(tokens.error());

  std::vector<std::string> ids;
  for (int n = 0; n < kProfiles; ++n) {
    // Between 5 and 174 days ago. The lower bound keeps later steps in the past, since identities
    // and registrations are dated up to two days after this.
    const auto first = now - static_cast<std::int64_t>(5 + rng() % 170) * kDay;
    const auto& name = kNames[n % kNames.size()];
    // The n / 16 term moves the domain on by one more for each full pass over the names: the first
    // name gets domain 0 at n = 0 and domain 2 at n = 16.
    const auto* domain = kDomains[(n / kNames.size() + n) % kDomains.size()];
    const bool bad_email = std::string_view(domain).ends_with(".invalid");
    // Shapes 0 and 2 to 4 get e-mail and phone, 1 e-mail only, 5 all three kinds, 6 and 7 phone
    // and WeChat, 8 WeChat only, and 9 none.
    const int shape = n % 10;  // which identities this consumer left
    json attrs = {{"city", kCities[rng() % kCities.size()]},
                  {"orders", static_cast<int>(rng() % 14)},
                  {"lastBasket",
                   {{"itemCount", static_cast<int>(1 + rng() % 6)},
                    {"total", static_cast<int>(20 + rng() % 900)}}}};
    json favourites = json::array();
    for (const auto* f : kFavourites)
      if (rng() % 3 == 0) favourites.push_back(f);
    attrs["favourites"] = favourites;
    // Shape 9 has no consent key at all, which differs from a stored false.
    if (shape != 9) attrs["consent"] = {{"ad_signals", rng() % 7 != 0}};
    if (rng() % 11 == 0) attrs["riskTags"] = json::array({kRisk[rng() % kRisk.size()]});
    if (shape < 6 && rng() % 3 == 0)
      attrs["dataQuality"] =
          quality(rng, bad_email, now - static_cast<std::int64_t>(rng() % 20) * kDay);

    auto id = create(db, ent, attrs, first);
    if (!id) return std::unexpected(id.error());
    std::vector<Identity> keys;
    // Names repeat every 16 profiles, so this number is what keeps the e-mail addresses distinct.
    const auto suffix = std::to_string(1000 + n);
    if (shape < 6) keys.push_back({"email", std::string(name) + "." + suffix + "@" + domain});
    // n * 7919 stays below the modulus for these profiles, so each gets its own number, and adding
    // 10000000 keeps it at eight digits. For n = 2 that is 10015838.
    if (shape < 8 && shape != 1)
      keys.push_back({"phone", "+86139" + std::to_string(10000000 + n * 7919 % 89999999)});
    if (shape >= 5 && shape < 9) keys.push_back({"wechat", "wx_o" + crypto::random_id("", 6)});
    // The first identity counts as left by a scan on the first day; each further one comes a day
    // later from a registration.
    for (std::size_t k = 0; k < keys.size(); ++k)
      if (auto r = add_identity(db, ent, *id, keys[k], k == 0 ? "scan" : "registration",
                                first + static_cast<std::int64_t>(k) * kDay);
          !r)
        return r;

    const int scans = static_cast<int>(rng() % 6);
    // With no active codes the scans are skipped and the rest is still seeded.
    for (int s = 0; s < scans && !tokens->empty(); ++s) {
      // Picks a whole number of days after the first sighting, today included: a profile first
      // seen 5 days ago draws 0 to 5.
      const auto ts =
          first +
          static_cast<std::int64_t>(rng() % static_cast<unsigned>((now - first) / kDay + 1)) * kDay;
      if (auto r = add_event(db, ent, *id, "scan", (*tokens)[rng() % tokens->size()], std::nullopt,
                             std::min(ts, now));
          !r)
        return r;
    }
    if (rng() % 4 == 0)
      if (auto r = add_event(db, ent, *id, "registration", "WR-" + std::to_string(20260000 + n),
                             std::nullopt, first + kDay);
          !r)
        return r;

    // Tags as the nightly RFM job and the marketers left them.
    const int r5 = 1 + static_cast<int>(rng() % 5), f5 = 1 + static_cast<int>(rng() % 5),
              m5 = 1 + static_cast<int>(rng() % 5);
    // These grades are random and not worked out from the events above, so a later refresh_rfm on
    // the profile replaces them with computed ones.
    for (const auto& tag :
         {"R" + std::to_string(r5), "F" + std::to_string(f5), "M" + std::to_string(m5)})
      if (auto t = add_tag(db, *id, tag, "rfm", first); !t) return std::unexpected(t.error());
    std::vector<std::string> extra;
    if (m5 >= 4 && rng() % 2 == 0) extra.push_back("vip");
    if (r5 <= 2 && rng() % 2 == 0) extra.push_back("at_risk");
    // Unlike "R5", this tag survives refresh_rfm, because rfm_letter_tag accepts nothing but
    // digits after the first letter.
    if (rng() % 8 == 0) extra.push_back("rfm:champion");
    if (rng() % 6 == 0) extra.push_back("新品尝鲜");
    for (const auto& tag : extra)
      if (auto t = add_tag(db, *id, tag, "manual", first); !t) return std::unexpected(t.error());

    if (rng() % 5 == 0)
      if (auto r = db.run(
              "INSERT INTO profile_intents (profile_id, kind, value, ts) VALUES (?1, ?2, ?3, ?4)",
              *id, std::string(kIntentKinds[rng() % kIntentKinds.size()]),
              std::string(kSkus[rng() % kSkus.size()]),
              now - static_cast<std::int64_t>(rng() % 9) * kDay);
          !r)
        return std::unexpected(r.error());
    // Position in ids equals n, which the merge loop below relies on.
    ids.push_back(std::move(*id));
  }

  // Matches found by the identity resolver: the later profile of each pair
  // went into the earlier one. The last pair was split again by staff.
  const auto resolver = std::string("identity-resolver");
  // Masters are profiles 0, 2, up to 18, and children are 319, 316, down to 292. The two ranges
  // must not meet when the counts change, or a merged child could be picked as a master.
  for (int m = 0; m < kMerges; ++m) {
    const auto& master = ids[static_cast<std::size_t>(m * 2)];
    const auto& child = ids[static_cast<std::size_t>(kProfiles - 1 - m * 3)];
    if (auto r = merge(db, ent, child, master, "identity_match", resolver,
                       now - static_cast<std::int64_t>(30 - m) * kDay);
        !r)
      return r;
    // Has to follow the merge of the same pair, because split() does nothing for a profile that is
    // not merged.
    if (m == kMerges - 1)
      if (auto r = split(db, ent, child, demo::user_id("operator"), now - 3 * kDay); !r) return r;
  }
  return {};
}

}  // namespace platform_dev::profiles
