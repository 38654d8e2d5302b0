/*
 * Seeds the demo enterprises, accounts and per-area data at start, and settles which password
 * those accounts share. prepare holds the store's lock while it looks for the operator user, whose
 * row stands for the whole account set: missing means seed everything, present means keep or
 * replace the password. accounts() is the single table behind seeding and password changes, and
 * hashes are matched to it by index. scan_token picks a code of the demo enterprise.
 */
#include "platform_dev/demo.h"

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <thread>

#include "platform_dev/accounts.h"
#include "platform_dev/areas.h"
#include "platform_dev/crypto.h"
#include "platform_dev/files.h"
#include "platform_dev/json_body.h"
#include "platform_dev/password.h"

namespace platform_dev::demo {
namespace {

constexpr std::string_view kPasswordFile = "demo-password";

struct Account {
  std::string_view name;
  std::string_view display_name;
  std::vector<std::string> roles;
  std::vector<std::string> scopes;
  bool platform_admin = false;
};

// Built anew on each call. seed_accounts and prepare pair entry i with hash i, so the order must
// be the same each time. The admin entry has the platform scopes but not the
// enterprise_admin_scopes() that the operator gets.
std::vector<Account> accounts() {
  auto operator_scopes = product_scopes();
  operator_scopes.push_back("launcher:quilora:read");
  for (const auto& s : enterprise_admin_scopes()) operator_scopes.push_back(s);
  auto viewer_scopes = read_scopes();
  viewer_scopes.push_back("launcher:quilora:read");
  viewer_scopes.push_back("shared:audit:read");
  auto admin_scopes = product_scopes();
  for (auto s : {"launcher:quilora:read", "platform:admin", "platform:quilora:manage",
                 "platform:openclaw:admin"})
    admin_scopes.emplace_back(s);
  return {
      {"operator", "运营 · Operator", {"owner"}, operator_scopes},
      {"viewer", "观察员 · Viewer", {"viewer"}, viewer_scopes},
      // Signs in, but may not use this product.
      {"outsider", "外部成员 · Outsider", {"member"}, {"shared:team:read"}},
      {"admin", "平台管理员 · Admin", {"platform_admin"}, admin_scopes, true},
  };
}

// Maps each random byte to one of 31 characters by remainder; i, l, o, 0 and 1 are left out, as
// they are easily misread. Byte 100 gives 100 % 31 = 7, the letter h.
std::string generate_password() {
  static constexpr std::string_view alphabet = "abcdefghjkmnpqrstuvwxyz23456789";
  std::string out;
  for (unsigned char c : crypto::random_bytes(14)) out.push_back(alphabet[c % alphabet.size()]);
  return out;
}

// Each hash costs tens of milliseconds; four in parallel keep the start fast.
std::vector<std::string> hash_all(const std::string& pw, std::size_t n) {
  // Sized up front so that each worker writes its own slot, with no lock and no reallocation under
  // it. The inner block ends before the return because the jthread destructors join there;
  // returning sooner could hand out unfinished hashes.
  std::vector<std::string> out(n);
  {
    std::vector<std::jthread> workers;
    for (std::size_t i = 0; i < n; ++i)
      workers.emplace_back([&out, &pw, i] {
        pthread_setname_np(pthread_self(), "pdev-hash");
        out[i] = password::hash(pw);
      });
  }
  return out;
}

std::string json_list(const std::vector<std::string>& v) {
  return json(v).dump();
}

std::expected<void, sql::Error> insert_enterprise(sql::Db& db, std::string_view id,
                                                  std::string_view company, std::string_view name,
                                                  bool sso, std::optional<std::string> provider) {
  auto r = db.run(
      "INSERT INTO enterprises (id, company, name, sso_enforced, sso_provider, created_at) "
      "VALUES (?1, ?2, ?3, ?4, ?5, ?6)",
      id, company, name, sso, provider, now_ms());
  if (!r) return std::unexpected(r.error());
  return {};
}

// hashes must hold one entry per account, in accounts() order. Enterprises go in first because the
// later rows carry their ids, and the commit is reached only when every insert succeeded.
std::expected<void, sql::Error> seed_accounts(sql::Db& db, const std::vector<std::string>& hashes) {
  auto tx = sql::Transaction::begin(db);
  if (!tx) return std::unexpected(tx.error());
  if (auto r = insert_enterprise(db, kEnterpriseId, kCompany, "演示企业", false, std::nullopt); !r)
    return r;
  if (auto r =
          insert_enterprise(db, kLabsEnterpriseId, kLabsCompany, "演示实验室", false, std::nullopt);
      !r)
    return r;
  if (auto r = insert_enterprise(db, kSsoEnterpriseId, kSsoCompany, "单点登录演示企业", true,
                                 std::string("feishu"));
      !r)
    return r;
  const auto list = accounts();
  for (std::size_t i = 0; i < list.size(); ++i) {
    const auto& a = list[i];
    const auto id = user_id(a.name);
    auto r = db.run(
        "INSERT INTO users (id, enterprise_id, username, display_name, email, password_hash, "
        "platform_admin, created_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)",
        id, kEnterpriseId, a.name, a.display_name, std::string(a.name) + "@demo.example", hashes[i],
        a.platform_admin, now_ms());
    if (!r) return std::unexpected(r.error());
    r = db.run(
        "INSERT INTO memberships (user_id, enterprise_id, roles, scopes) VALUES (?1, ?2, ?3, ?4)",
        id, kEnterpriseId, json_list(a.roles), json_list(a.scopes));
    if (!r) return std::unexpected(r.error());
  }
  // The operator also joins the labs enterprise, there only as a viewer, so one demo account
  // belongs to two enterprises with different rights.
  auto labs_scopes = read_scopes();
  labs_scopes.push_back("launcher:quilora:read");
  if (auto r = db.run(
          "INSERT INTO memberships (user_id, enterprise_id, roles, scopes) VALUES (?1, ?2, ?3, ?4)",
          user_id("operator"), kLabsEnterpriseId, json_list({"viewer"}), json_list(labs_scopes));
      !r)
    return std::unexpected(r.error());
  return tx->commit();
}

std::expected<void, sql::Error> seed_areas(sql::Db& db) {
  // Areas without a seed function are skipped. prepare calls this on each start, not just the
  // first, with the area's name as the run_once key.
  for (const auto& area : areas()) {
    if (area.seed == nullptr) continue;
    if (auto r = run_once(db, "demo_seeded", area.name, [&] { return area.seed(db); }); !r)
      return r;
  }
  return {};
}

}  // namespace

// prepare finds an already seeded database through the id usr-demo-operator, so a change to this
// prefix would make it seed again.
std::string user_id(std::string_view account) {
  return "usr-demo-" + std::string(account);
}

const std::vector<std::string>& product_scopes() {
  static const std::vector<std::string> all = {
      "quilora:code:create",
      "quilora:code:manage",
      "quilora:code:act",
      "quilora:code:read",
      "quilora:binding:create",
      "quilora:binding:update",
      "quilora:binding:read",
      "quilora:experience:create",
      "quilora:experience:update",
      "quilora:experience:manage",
      "quilora:experience:read",
      "quilora:campaign:create",
      "quilora:campaign:manage",
      "quilora:campaign:approve",
      "quilora:campaign:read",
      "quilora:receipt:read",
      "quilora:receipt:approve",
      "quilora:profile:read",
      "quilora:profile:manage",
      "quilora:profile:act",
      "quilora:activation:manage",
      "quilora:activation:read",
      "quilora:adapter:configure",
      "quilora:agent:act",
      "quilora:agent:approve",
      "quilora:domain:manage",
      "quilora:openplatform:manage",
      "quilora:routing:create",
      "quilora:routing:manage",
      "quilora:routing:configure",
      "quilora:routing:read",
      "quilora:accesscontrol:create",
      "quilora:accesscontrol:manage",
      "quilora:accesscontrol:configure",
      "quilora:accesscontrol:read",
  };
  return all;
}

const std::vector<std::string>& enterprise_admin_scopes() {
  static const std::vector<std::string> all = {
      "shared:settings:manage",   "shared:integrations:read",    "shared:integrations:manage",
      "shared:credential:manage", "shared:cloud-account:manage", "shared:audit:read",
      "shared:audit:export"};
  return all;
}

// Picks by suffix, so a new product scope ending in :read reaches newly seeded viewers by itself.
// The present list yields nine, from quilora:code:read to quilora:accesscontrol:read.
std::vector<std::string> read_scopes() {
  std::vector<std::string> out;
  for (const auto& s : product_scopes())
    if (s.ends_with(":read")) out.push_back(s);
  return out;
}

std::expected<StartInfo, std::string> prepare(Store& store, const std::string& data_dir,
                                              const std::optional<std::string>& given) {
  const auto file = (std::filesystem::path(data_dir) / kPasswordFile).string();
  StartInfo info;
  info.password_given = given.has_value();
  auto guard = store.lock();
  auto& db = guard.db();
  auto existing = find_user(db, user_id("operator"));
  if (!existing) return std::unexpected(existing.error());
  if (!*existing) {
    info.created = true;
    info.password = given ? *given : generate_password();
    if (auto r = seed_accounts(db, hash_all(info.password, accounts().size())); !r)
      return std::unexpected(r.error());
    // A generated password is kept (0600, in the data folder only) so later
    // starts can print it again; a given one is never written anywhere.
    if (!given) {
      if (auto r = files::write_private(file, info.password + "\n"); !r)
        return std::unexpected(r.error());
    }
  } else if (given) {
    info.password = *given;
    // Only the operator's hash is checked, since all accounts are given the same password. A match
    // skips the costly rehash and leaves the rows alone.
    if (!password::verify(*given, (*existing)->password_hash)) {
      // Hashing comes before the transaction, which then covers only the quick updates.
      const auto hashes = hash_all(*given, accounts().size());
      auto tx = sql::Transaction::begin(db);
      if (!tx) return std::unexpected(tx.error());
      const auto list = accounts();
      for (std::size_t i = 0; i < list.size(); ++i)
        if (auto r = db.run("UPDATE users SET password_hash = ?1 WHERE id = ?2", hashes[i],
                            user_id(list[i].name));
            !r)
          return std::unexpected(r.error());
      if (auto r = tx->commit(); !r) return std::unexpected(r.error());
      std::error_code ec;
      // The stored password is out of date after the change. A missing file is normal here, so ec
      // is ignored.
      std::filesystem::remove(file, ec);
    }
  } else if (auto stored = files::read_text(file)) {
    // The file ends in a newline that is not part of the password. Without a readable file
    // info.password keeps its default.
    info.password = trim(*stored);
  }
  if (auto r = seed_areas(db); !r) return std::unexpected(r.error());
  return info;
}

// status = 'assigned' evaluates to 1 or 0, so descending order puts assigned codes before active
// ones, then the lowest batch and sequence wins. No match and a failed query both give an empty
// string.
std::string scan_token(Store& store) {
  auto guard = store.read();
  auto s = guard->query(
      "SELECT token FROM codes WHERE enterprise_id = ?1 AND status IN ('assigned', 'active') "
      "ORDER BY status = 'assigned' DESC, batch_no, seq LIMIT 1",
      kEnterpriseId);
  if (!s) return {};
  auto row = s->step();
  if (!row || !*row) return {};
  return s->text(0);
}

}  // namespace platform_dev::demo
