// Credentials of the outside services the platform calls for a brand
// (advertising conversions, shops, receipt recognition). Values are sealed
// with the data folder's vault key and never leave the server: a listing
// says only whether a platform is configured, with its non-secret facts.
// Credentials set for the whole platform (imported from the server's
// environment) serve every enterprise that has none of its own; only a
// platform administrator imports or deletes them.
#include <cctype>
#include <cstdlib>

#include "platform_dev/app.h"
#include "platform_dev/areas.h"
#include "platform_dev/crypto.h"
#include "platform_dev/json_body.h"

namespace platform_dev {
namespace {

// Maps a fixed table of platforms and fields onto one sealed JSON object per enterprise and
// platform. Handlers look the platform up in the table, read through effective(), which opens the
// value and falls back to the shared "*" row, and write through store(), which seals the complete
// object again. Saving is therefore a read, merge and write under the store's lock, while listing
// and testing take a read guard. The table also decides which fields are shown, which are required
// and which environment variables an import reads.
const std::vector<std::string> kManage = {"quilora:openplatform:manage"};
constexpr std::string_view kPlatformScope = "*";

struct FieldSpec {
  const char* name;
  const char* label;
  bool secret = false;
  bool sensitive = false;
  // Must be a non-empty string for test() to answer ok and for import_env() to store the platform.
  bool required = false;
};

struct PlatformSpec {
  // Part of the URL, the stored row, the seal's associated data and the environment name, so rows
  // stored under an old key are out of reach once it changes.
  const char* key;
  const char* label;
  std::vector<FieldSpec> fields;
};

// Built once on first use and kept for the life of the program, so pointers from find_platform()
// stay valid.
const std::vector<PlatformSpec>& platforms() {
  static const std::vector<PlatformSpec> all = {
      {"meta",
       "Meta 转化 API",
       {{"pixelId", "Pixel ID", false, false, true},
        {"accessToken", "Access Token", true, false, true},
        {"testEventCode", "Test Event Code"},
        {"ldu", "LDU(受限数据使用)"}}},
      {"tiktok",
       "TikTok Events API",
       {{"pixelCode", "Pixel Code", false, false, true},
        {"accessToken", "Access Token", true, false, true}}},
      {"google",
       "Google Ads 转化",
       {{"customerId", "Customer ID", false, false, true},
        {"developerToken", "Developer Token", true, false, true},
        {"loginCustomerId", "Login Customer ID", false, true, false}}},
      {"shopify",
       "Shopify",
       {{"shopDomain", "店铺域名", false, false, true},
        {"adminToken", "Admin API Token", true, false, true},
        {"webhookSecret", "Webhook Secret", true, false, false}}},
      {"shoplazza",
       "Shoplazza",
       {{"shopDomain", "店铺域名", false, false, true},
        {"accessToken", "Access Token", true, false, true}}},
      {"woo",
       "WooCommerce",
       {{"siteUrl", "站点地址", false, false, true},
        {"consumerKey", "Consumer Key", true, false, true},
        {"consumerSecret", "Consumer Secret", true, false, true}}},
      {"veryfi",
       "Veryfi 小票 OCR",
       {{"clientId", "Client ID", false, false, true},
        {"username", "Username", false, true, true},
        {"apiKey", "API Key", true, false, true}}},
  };
  return all;
}

const PlatformSpec* find_platform(std::string_view key) {
  for (const auto& p : platforms())
    if (key == p.key) return &p;
  return nullptr;
}

// list() returns a value in clear when this is false, so a new field with neither flag set is
// shown.
bool hidden(const FieldSpec& f) {
  return f.secret || f.sensitive;
}

bool platform_admin(const Principal& p) {
  return p.site_admin();
}

// Associated data that ties a sealed value to its row, for example "credentials:*:meta" for the
// shared Meta values. Sealing and opening must build the same string.
std::string aad(std::string_view enterprise, std::string_view platform) {
  return "credentials:" + std::string(enterprise) + ":" + std::string(platform);
}

struct Stored {
  std::string enterprise;  // the brand's id, or "*" for the platform's
  json values;             // field name -> value (opened)
  std::optional<std::int64_t> rotated_at;
};

// The brand's own credentials of the platform, else the platform's.
std::expected<std::optional<Stored>, sql::Error> effective(sql::Db& db, const App& app,
                                                           std::string_view enterprise,
                                                           std::string_view platform,
                                                           bool own_only = false) {
  // The ORDER BY comparison gives 0 for the brand's row and 1 for the shared one, so with both
  // present LIMIT 1 keeps the brand's; the two are not merged field by field. With own_only true,
  // ?3 = 0 fails and the shared row cannot match through that branch.
  auto s = db.query(
      "SELECT enterprise_id, sealed, rotated_at FROM platform_credentials WHERE platform = ?1 "
      "AND (enterprise_id = ?2 OR (?3 = 0 AND enterprise_id = '*')) ORDER BY enterprise_id = "
      "'*' LIMIT 1",
      platform, enterprise, own_only);
  if (!s) return std::unexpected(s.error());
  auto row = s->step();
  if (!row) return std::unexpected(row.error());
  if (!*row) return std::nullopt;
  // Takes the enterprise id from the row, not from the caller: a shared row was sealed under "*"
  // and needs that in its associated data to open.
  Stored out{s->text(0), json::object(), std::nullopt};
  if (!s->is_null(2)) out.rotated_at = s->int64(2);
  // A value that no longer opens (another vault key) reads as not set.
  if (auto plain = crypto::open(app.vault_key, s->blob(1), aad(out.enterprise, platform))) {
    // Parses without exceptions: malformed text gives a discarded value, which is not an object,
    // so values stays {}.
    auto v = json::parse(*plain, nullptr, false);
    if (v.is_object()) out.values = std::move(v);
  }
  return out;
}

// Replaces the row's whole object, so callers pass the complete set of fields, not just the
// changed ones. rotated_at moves to now even when only a non-secret field changed.
std::expected<void, sql::Error> store(sql::Db& db, const App& app, std::string_view enterprise,
                                      std::string_view platform, const json& values,
                                      const std::string& by) {
  const auto sealed = crypto::seal(app.vault_key, values.dump(), aad(enterprise, platform));
  // An empty result means sealing failed; stopping here keeps the present row.
  if (sealed.empty()) return std::unexpected(std::string("cannot seal credentials"));
  auto s = db.query(
      "INSERT INTO platform_credentials (enterprise_id, platform, sealed, rotated_at, updated_by) "
      "VALUES (?1, ?2, ?3, ?4, ?5) ON CONFLICT (enterprise_id, platform) DO UPDATE SET "
      "sealed = excluded.sealed, rotated_at = excluded.rotated_at, updated_by = "
      "excluded.updated_by",
      enterprise, platform, std::nullopt, now_ms(), by);
  if (!s) return std::unexpected(s.error());
  // The query call filled slot 3 with null as a placeholder. The blob must be bound before run(),
  // since the sealed column is NOT NULL.
  s->bind_blob(3, sealed);
  return s->run();
}

// Returns labels for display, in table order. contains() comes first because indexing a const json
// object by an absent key is undefined. Shopify with just shopDomain set gives {"Admin API
// Token"}.
std::vector<std::string> missing_required(const PlatformSpec& p, const json& values) {
  std::vector<std::string> out;
  for (const auto& f : p.fields)
    if (f.required && (!values.contains(f.name) || !values[f.name].is_string() ||
                       values[f.name].get<std::string>().empty()))
      out.emplace_back(f.label);
  return out;
}

Result list(Call& c) {
  auto guard = c.app.store().read();
  json out = json::array();
  for (const auto& p : platforms()) {
    auto stored = effective(guard.db(), c.app, c.user().enterprise_id, p.key);
    if (!stored) return storage_failure(stored.error());
    json fields = json::array();
    for (const auto& f : p.fields)
      fields.push_back({{"name", f.name},
                        {"label", f.label},
                        {"isSecret", f.secret},
                        {"sensitive", f.sensitive},
                        {"required", f.required}});
    // "configured" says that a row exists, not that its values open or are complete; test() looks
    // at the fields.
    json item = {{"platform", p.key},
                 {"label", p.label},
                 {"configured", stored->has_value()},
                 {"fields", fields},
                 {"metadata", json::object()}};
    if (*stored) {
      for (const auto& f : p.fields)
        if (!hidden(f) && (*stored)->values.contains(f.name))
          item["metadata"][f.name] = (*stored)->values[f.name];
      if ((*stored)->enterprise == kPlatformScope) item["metadata"]["_scope"] = "platform";
      if ((*stored)->rotated_at) item["rotatedAt"] = iso8601_utc(*(*stored)->rotated_at);
    }
    out.push_back(item);
  }
  return Reply::of(out);
}

// Merges the sent fields into the brand's own row: fields not named keep their value. With
// {"pixelId":"1"} stored, sending {"accessToken":"t"} leaves both. Changes are made in memory and
// written once at the end, so a rejected field leaves the row untouched.
Result save(Call& c) {
  const auto* p = find_platform(c.param("platform"));
  if (p == nullptr) return fail(404, "未知平台: " + c.param("platform"));
  auto body = json_object(c.req);
  if (!body) return std::unexpected(body.error());
  const auto it = body->find("fields");
  if (it == body->end() || !it->is_object() || it->empty())
    return fail(400, "字段 fields 必须是非空对象");
  // The lock covers both the read and the store; otherwise two saves at once could each write back
  // an object lacking the other's field.
  auto guard = c.app.store().lock();
  // Reads the brand's own row only, so shared values are not copied into it. Once saved, that row
  // hides the shared one entirely and needs the required fields itself.
  auto own = effective(guard.db(), c.app, c.user().enterprise_id, p->key, true);
  if (!own) return storage_failure(own.error());
  json values = *own ? (*own)->values : json::object();
  for (const auto& [name, value] : it->items()) {
    const auto f = std::find_if(p->fields.begin(), p->fields.end(),
                                [&](const FieldSpec& s) { return name == s.name; });
    if (f == p->fields.end()) return fail(400, "未知字段: " + name);
    if (!value.is_string()) return fail(400, "字段 " + name + " 必须是字符串");
    // Trimmed before the checks, so the limit counts the bytes that would be stored.
    auto v = trim(value.get<std::string>());
    if (v.size() > 4096) return fail(400, "字段 " + name + " 过长");
    if (std::string_view(f->name) == "ldu" && v != "true" && v != "false")
      return fail(400, "ldu 只能是 true 或 false");
    if (v.empty())
      values.erase(name);
    else
      values[name] = v;
  }
  if (auto r = store(guard.db(), c.app, c.user().enterprise_id, p->key, values, c.user().user_id);
      !r)
    return storage_failure(r.error());
  return Reply::empty();
}

// Checks the stored fields without calling the outside service, which "required-fields" in the
// reply tells the client. Missing credentials are a normal reply with ok false, not an HTTP error.
Result test(Call& c) {
  const auto* p = find_platform(c.param("platform"));
  if (p == nullptr) return fail(404, "未知平台: " + c.param("platform"));
  auto guard = c.app.store().read();
  auto stored = effective(guard.db(), c.app, c.user().enterprise_id, p->key);
  if (!stored) return storage_failure(stored.error());
  if (!*stored) return Reply::of({{"ok", false}, {"reason", "尚未配置凭证"}});
  const auto missing = missing_required(*p, (*stored)->values);
  if (missing.empty()) return Reply::of({{"ok", true}, {"checked", "required-fields"}});
  std::string reason = "缺少必填字段:";
  for (std::size_t i = 0; i < missing.size(); ++i) reason += (i ? "、" : "") + missing[i];
  return Reply::of({{"ok", false}, {"reason", reason}});
}

// Deletes the brand's own row first and turns to the shared row only if there was none. An
// administrator whose enterprise has its own row needs a second call to delete the shared one.
Result remove(Call& c) {
  const auto* p = find_platform(c.param("platform"));
  if (p == nullptr) return fail(404, "未知平台: " + c.param("platform"));
  auto guard = c.app.store().lock();
  auto r = guard->run("DELETE FROM platform_credentials WHERE enterprise_id = ?1 AND platform = ?2",
                      c.user().enterprise_id, p->key);
  if (!r) return storage_failure(r.error());
  if (*r > 0) return Reply::empty();
  auto shared = guard->query(
      "SELECT 1 FROM platform_credentials WHERE enterprise_id = '*' AND platform = ?1", p->key);
  if (!shared) return storage_failure(shared.error());
  auto row = shared->step();
  if (!row) return storage_failure(row.error());
  if (!*row) return fail(404, "该平台尚未配置凭证");
  if (!platform_admin(c.user())) return fail(403, "平台级凭证只有平台管理员可以删除");
  r = guard->run("DELETE FROM platform_credentials WHERE enterprise_id = '*' AND platform = ?1",
                 p->key);
  if (!r) return storage_failure(r.error());
  return Reply::empty();
}

// "accessToken" -> "ACCESS_TOKEN"
std::string env_name(std::string_view platform, std::string_view field) {
  std::string out = "QUILORA_CRED_";
  for (char ch : platform)
    out.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(ch))));
  out.push_back('_');
  for (char ch : field) {
    if (std::isupper(static_cast<unsigned char>(ch))) out.push_back('_');
    out.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(ch))));
  }
  return out;
}

Result import_env(Call& c) {
  // The route's permission is not enough here, since the imported values also serve other
  // enterprises.
  if (!platform_admin(c.user())) return fail(403, "只有平台管理员可以从环境导入平台级凭证");
  json imported = json::array();
  auto guard = c.app.store().lock();
  for (const auto& p : platforms()) {
    json values = json::object();
    for (const auto& f : p.fields)
      if (const char* v = std::getenv(env_name(p.key, f.name).c_str()); v && *v)
        values[f.name] = trim(v);
    // A platform with a required variable missing is skipped and its stored row stays as it was;
    // the reply names just the platforms stored.
    if (values.empty() || !missing_required(p, values).empty()) continue;
    // Replaces the shared row completely: an optional field whose variable is no longer set
    // disappears from it.
    if (auto r = store(guard.db(), c.app, kPlatformScope, p.key, values, c.user().user_id); !r)
      return storage_failure(r.error());
    imported.push_back(p.key);
  }
  return Reply::of({{"imported", imported}});
}

void add_routes(Router& r) {
  r.add({"GET", "/quilora/credentials", Access::Signed, kManage, false, list});
  r.add({"POST", "/quilora/credentials/import-env", Access::Signed, kManage, false, import_env});
  r.add({"PUT", "/quilora/credentials/{platform}", Access::Signed, kManage, false, save});
  r.add({"POST", "/quilora/credentials/{platform}/test", Access::Signed, kManage, false, test});
  r.add({"DELETE", "/quilora/credentials/{platform}", Access::Signed, kManage, false, remove});
}

}  // namespace

// store()'s ON CONFLICT clause relies on the composite primary key, which allows one row per
// enterprise and platform, with the shared one under "*".
Area credentials_area() {
  return {"credentials",
          {{"credentials-1", R"sql(
CREATE TABLE platform_credentials (
  enterprise_id TEXT NOT NULL,
  platform TEXT NOT NULL,
  sealed BLOB NOT NULL,
  rotated_at INTEGER,
  updated_by TEXT,
  PRIMARY KEY (enterprise_id, platform)
);
)sql"}},
          add_routes,
          nullptr};
}

}  // namespace platform_dev
