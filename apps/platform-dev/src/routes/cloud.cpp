// Cloud credentials (access keys sealed in the store, key ids answered
// masked) and the cloud accounts that use them: balance, spend against a
// budget, health checks and a diagnosis. The checks need no cloud (see
// cloud_checks.h).
#include <algorithm>
#include <cmath>

#include "platform_dev/accounts.h"
#include "platform_dev/admin_config.h"
#include "platform_dev/app.h"
#include "platform_dev/areas.h"
#include "platform_dev/audit.h"
#include "platform_dev/cloud_checks.h"
#include "platform_dev/crypto.h"
#include "platform_dev/demo.h"
#include "platform_dev/json_body.h"

namespace platform_dev {
namespace {

// Appended to every verification message, good or bad, so a reader knows that only format and
// completeness were checked and no cloud was contacted.
constexpr std::string_view kStandIn = "(本地开发服务器只做格式与完整性检查,不连接云厂商)";

// Names what a sealed value belongs to. Seal and open must be given the same string, so the id has
// to be chosen before the secret is sealed, and changing this prefix would put open out of step
// with secrets already stored. The extra fields use the same string with :extra added.
std::string purpose(std::string_view id) {
  return "cloud.credential:" + std::string(id);
}

// A credential as stored: the secret and the extra fields are still sealed here and are opened
// only in check_credential. An empty access_key_id, region or verify_message stands for no value,
// while last_verified_at is empty until the first verification.
struct Credential {
  std::string id, name, provider, access_key_id, sealed_secret, region, status;
  std::optional<std::string> sealed_extra;
  std::optional<std::int64_t> last_verified_at;
  std::string verify_message;
};

// credential_of reads these by position. The order differs from the struct's first glance in the
// schema, where extra comes right after secret; here it is column 7.
constexpr std::string_view kCredColumns =
    "id, name, provider, access_key_id, secret, region, status, extra, last_verified_at, "
    "verify_message";

// Fills the struct by position, so columns 0 to 9 and the struct's members must stay in the same
// order. Most of them are plain text, and a swap would compile without complaint.
Credential credential_of(const sql::Stmt& s) {
  return {s.text(0), s.text(1),          s.text(2),
          s.text(3), s.text(4),          s.text(5),
          s.text(6), s.optional_text(7), s.is_null(8) ? std::nullopt : std::optional(s.int64(8)),
          s.text(9)};
}

// The form used for both replies and audit records. The key id is masked, the secret is left out,
// and the extra fields are reduced to whether they exist, so neither place receives key material
// through it. Empty text is sent as null.
json credential_json(const Credential& c) {
  return {
      {"id", c.id},
      {"name", c.name},
      {"provider", c.provider},
      {"accessKeyId", c.access_key_id.empty() ? json() : json(cloud::mask_key(c.access_key_id))},
      {"region", c.region.empty() ? json() : json(c.region)},
      {"status", c.status},
      {"hasExtraConfig", c.sealed_extra.has_value()},
      {"lastVerifiedAt", c.last_verified_at ? json(iso8601_utc(*c.last_verified_at)) : json()},
      {"verifyMessage", c.verify_message.empty() ? json() : json(c.verify_message)}};
}

// The outer level reports a storage error, the inner one whether the row exists. Filtering by
// enterprise makes another enterprise's credential look the same as a missing one.
Found<Credential> find_credential(sql::Db& db, std::string_view ent, std::string_view id) {
  return admin::first_row<Credential>(
      db.query("SELECT " + std::string(kCredColumns) +
                   " FROM cloud_credentials WHERE enterprise_id = ?1 AND id = ?2",
               ent, id),
      credential_of);
}

// Only reads, so it takes the store's read guard where the changing handlers take the lock. The id
// settles the order of credentials created at the same time.
Result list_credentials(Call& c) {
  auto guard = c.app.store().read();
  json out = json::array();
  auto r = admin::each_row(
      guard->query("SELECT " + std::string(kCredColumns) +
                       " FROM cloud_credentials WHERE enterprise_id = ?1 ORDER BY created_at, id",
                   c.user().enterprise_id),
      [&](const sql::Stmt& s) { out.push_back(credential_json(credential_of(s))); });
  if (!r) return storage_failure(r.error());
  return Reply::of(out);
}

// The filled platform fields, trimmed; none when the body names none.
std::expected<std::optional<json>, HttpError> extra_of(const json& body) {
  // None means nothing to store or change. In an update it keeps the stored fields, whereas a
  // non-empty result replaces the sealed object as a whole, without merging field by field.
  if (!body.contains("extraConfig") || body["extraConfig"].is_null()) return std::optional<json>{};
  if (!body["extraConfig"].is_object()) return fail(400, "字段 extraConfig 必须是对象");
  json out = json::object();
  for (const auto& [k, v] : body["extraConfig"].items()) {
    if (!v.is_string()) return fail(400, "extraConfig." + k + " 必须是文本");
    auto t = trim(v.get<std::string>());
    // Blank fields are dropped, as a form sends them for inputs left empty. A body with region "
    // cn " and a second field "" yields just region "cn"; if every field is blank, the result is
    // none.
    if (!t.empty()) out[k] = t;
  }
  if (out.empty()) return std::optional<json>{};
  return std::optional<json>{out};
}

// Checks the body, seals the secrets, then inserts and audits in one transaction. Sealing comes
// before the lock, so the store is not held meanwhile. The credential starts as pending and has to
// be verified separately.
Result create_credential(Call& c) {
  auto body = json_object(c.req);
  if (!body) return std::unexpected(body.error());
  auto name = required_text(*body, "name");
  if (!name) return std::unexpected(name.error());
  auto provider = required_text(*body, "provider");
  if (!provider) return std::unexpected(provider.error());
  if (std::find(cloud::kProviders.begin(), cloud::kProviders.end(), *provider) ==
      cloud::kProviders.end())
    return fail(400, "未知的云厂商: " + *provider);
  auto key_id = optional_trimmed(*body, "accessKeyId");
  if (!key_id) return std::unexpected(key_id.error());
  auto secret = optional_text(*body, "accessKeySecret");
  if (!secret) return std::unexpected(secret.error());
  auto extra = extra_of(*body);
  if (!extra) return std::unexpected(extra.error());
  const bool google = *provider == "google";
  // What is required depends on the provider: google needs serviceAccountJson in the extra fields
  // and no key pair, rainyun needs only the secret, and the others need both key id and secret.
  if (!google &&
      (secret->value_or("").empty() || (*provider != "rainyun" && key_id->value_or("").empty())))
    return fail(400, "需要 AccessKey ID 与 Secret");
  if (google && (!*extra || !(*extra)->contains("serviceAccountJson")))
    return fail(400, "谷歌云凭证需要 serviceAccountJson");
  const auto id = crypto::random_id("cc_", 8);
  // The secret is sealed even when empty, as it may be for google, because the secret column is
  // NOT NULL and check_credential opens it for every provider.
  auto sealed = c.app.secrets.seal(secret->value_or(""), purpose(id));
  if (!sealed) return fail(500, sealed.error());
  std::optional<std::string> sealed_extra;
  if (*extra) {
    // The extra fields are sealed as one JSON text under a purpose of their own, so they and the
    // secret are opened with different strings.
    auto s = c.app.secrets.seal((*extra)->dump(), purpose(id) + ":extra");
    if (!s) return fail(500, s.error());
    sealed_extra = *s;
  }
  auto guard = c.app.store().lock();
  auto tx = sql::Transaction::begin(guard.db());
  if (!tx) return storage_failure(tx.error());
  // The region is copied out of the extra fields into a plain column, because credential_json
  // shows it and the sealed copy cannot be read without opening it.
  auto r = guard->run(
      "INSERT INTO cloud_credentials (id, enterprise_id, name, provider, access_key_id, secret, "
      "extra, region, status, created_at, updated_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, "
      "'pending', ?9, ?9)",
      id, c.user().enterprise_id, *name, *provider, key_id->value_or(""), *sealed, sealed_extra,
      (*extra && (*extra)->contains("region")) ? (**extra)["region"].get<std::string>() : "",
      now_ms());
  if (!r) return storage_failure(r.error());
  auto stored = find_credential(guard.db(), c.user().enterprise_id, id);
  // A row that cannot be read back right after its insert is treated as a storage failure; the
  // text tells an empty result from a failed query.
  if (!stored || !*stored) return storage_failure(stored ? "row vanished" : stored.error());
  auto e = audit::of_call(c, "cloud-credential.create", "cloud-credential", id);
  e.after = credential_json(**stored);
  // The audit record goes into the same transaction as the change. If it cannot be written, the
  // handler returns before the commit.
  if (auto rec = audit::record(guard.db(), e); !rec) return storage_failure(rec.error());
  if (auto done = tx->commit(); !done) return storage_failure(done.error());
  return Reply::of(credential_json(**stored), 201);
}

// A partial update: fields that yield no value keep what is stored. The provider is not among the
// fields written, so a credential stays with the provider it was created for.
Result update_credential(Call& c) {
  auto body = json_object(c.req);
  if (!body) return std::unexpected(body.error());
  auto name = optional_trimmed(*body, "name");
  if (!name) return std::unexpected(name.error());
  auto key_id = optional_trimmed(*body, "accessKeyId");
  if (!key_id) return std::unexpected(key_id.error());
  auto secret = optional_text(*body, "accessKeySecret");
  if (!secret) return std::unexpected(secret.error());
  auto extra = extra_of(*body);
  if (!extra) return std::unexpected(extra.error());
  const auto& id = c.param("id");
  std::optional<std::string> sealed, sealed_extra;
  // An empty secret means unchanged, not erased. The client never receives the secret, so an edit
  // form can only send it back blank.
  if (*secret && !(*secret)->empty()) {
    auto s = c.app.secrets.seal(**secret, purpose(id));
    if (!s) return fail(500, s.error());
    sealed = *s;
  }
  if (*extra) {
    auto s = c.app.secrets.seal((*extra)->dump(), purpose(id) + ":extra");
    if (!s) return fail(500, s.error());
    sealed_extra = *s;
  }
  auto guard = c.app.store().lock();
  auto tx = sql::Transaction::begin(guard.db());
  if (!tx) return storage_failure(tx.error());
  auto before = find_credential(guard.db(), c.user().enterprise_id, id);
  if (!before) return storage_failure(before.error());
  if (!*before) return fail(404, "云凭证不存在");
  // rainyun credentials work without a key id, so one that is sent is dropped here. This must come
  // before rotated is computed, or the dropped id would set the status back to pending.
  if ((*before)->provider == "rainyun") key_id->reset();
  // New keys are unverified until checked again.
  const bool rotated = *key_id || sealed || sealed_extra;
  // Unset optionals are bound as NULL, and COALESCE then falls back to the column's own value.
  // Parameters ?3 to ?6 therefore mean keep when NULL.
  auto r = guard->run(
      "UPDATE cloud_credentials SET name = COALESCE(?3, name), access_key_id = COALESCE(?4, "
      "access_key_id), secret = COALESCE(?5, secret), extra = COALESCE(?6, extra), status = CASE "
      "WHEN ?7 THEN 'pending' ELSE status END, updated_at = ?8 WHERE enterprise_id = ?1 AND id = "
      "?2",
      c.user().enterprise_id, id, *name, *key_id, sealed, sealed_extra, rotated, now_ms());
  if (!r) return storage_failure(r.error());
  auto after = find_credential(guard.db(), c.user().enterprise_id, id);
  if (!after || !*after) return storage_failure(after ? "row vanished" : after.error());
  auto e = audit::of_call(c, "cloud-credential.update", "cloud-credential", id);
  e.before = credential_json(**before);
  e.after = credential_json(**after);
  // The audit JSON does not show the secret, so a changed secret would leave before and after
  // looking alike; this flag records the fact without the value.
  if (sealed) (*e.after)["accessKeySecretChanged"] = true;
  if (auto rec = audit::record(guard.db(), e); !rec) return storage_failure(rec.error());
  if (auto done = tx->commit(); !done) return storage_failure(done.error());
  return Reply::of(credential_json(**after));
}

// Opens and checks a credential; the problem, or none when it is sound.
std::optional<std::string> check_credential(const App& app, const Credential& cred) {
  // The purposes must be built exactly as they were when sealing. A value that cannot be opened is
  // reported as a problem of the credential, not as a server error, so verification and account
  // checks can store the finding.
  auto secret = app.secrets.open(cred.sealed_secret, purpose(cred.id));
  if (!secret) return "凭证无法解开(加密密钥已更换?)";
  json extra = json::object();
  if (cred.sealed_extra) {
    auto text = app.secrets.open(*cred.sealed_extra, purpose(cred.id) + ":extra");
    if (!text) return "平台字段无法解开(加密密钥已更换?)";
    // Malformed text gives a discarded JSON value instead of an exception, and the verdict is left
    // to credential_problem. Without extra fields it receives an empty object.
    extra = json::parse(*text, nullptr, false);
  }
  return cloud::credential_problem(cred.provider, cred.access_key_id, *secret, extra);
}

// Stores the outcome as well as answering it. An unsound credential is a normal result: the status
// becomes invalid, the transaction commits and the reply carries valid false; error replies are
// kept for a missing row or a failing store.
Result verify_credential(Call& c) {
  auto guard = c.app.store().lock();
  auto tx = sql::Transaction::begin(guard.db());
  if (!tx) return storage_failure(tx.error());
  auto cred = find_credential(guard.db(), c.user().enterprise_id, c.param("id"));
  if (!cred) return storage_failure(cred.error());
  if (!*cred) return fail(404, "云凭证不存在");
  const auto problem = check_credential(c.app, **cred);
  const std::string message =
      problem ? *problem + std::string(kStandIn) : "凭证格式有效" + std::string(kStandIn);
  const std::string status = problem ? "invalid" : "active";
  auto r = guard->run(
      "UPDATE cloud_credentials SET status = ?3, last_verified_at = ?4, verify_message = ?5 WHERE "
      "enterprise_id = ?1 AND id = ?2",
      c.user().enterprise_id, c.param("id"), status, now_ms(), message);
  if (!r) return storage_failure(r.error());
  auto e = audit::of_call(c, "cloud-credential.verify", "cloud-credential", c.param("id"));
  // The status comes from the row read before the UPDATE, so the audit shows the change, for
  // example pending to active.
  e.before = json{{"status", (*cred)->status}};
  e.after = json{{"status", status}, {"message", message}};
  if (auto rec = audit::record(guard.db(), e); !rec) return storage_failure(rec.error());
  if (auto done = tx->commit(); !done) return storage_failure(done.error());
  return Reply::of(json{{"valid", !problem.has_value()}, {"message", message}});
}

Result remove_credential(Call& c) {
  auto guard = c.app.store().lock();
  auto tx = sql::Transaction::begin(guard.db());
  if (!tx) return storage_failure(tx.error());
  auto cred = find_credential(guard.db(), c.user().enterprise_id, c.param("id"));
  if (!cred) return storage_failure(cred.error());
  if (!*cred) return fail(404, "云凭证不存在");
  // Accounts keep their rows and lose the credential.
  auto r = guard->run(
      "UPDATE cloud_accounts SET credential_id = NULL WHERE enterprise_id = ?1 AND credential_id "
      "= ?2",
      c.user().enterprise_id, c.param("id"));
  if (!r) return storage_failure(r.error());
  r = guard->run("DELETE FROM cloud_credentials WHERE enterprise_id = ?1 AND id = ?2",
                 c.user().enterprise_id, c.param("id"));
  if (!r) return storage_failure(r.error());
  auto e = audit::of_call(c, "cloud-credential.delete", "cloud-credential", c.param("id"));
  // Taken from the copy read before the delete, the last point at which the credential could be
  // described.
  e.before = credential_json(**cred);
  if (auto rec = audit::record(guard.db(), e); !rec) return storage_failure(rec.error());
  if (auto done = tx->commit(); !done) return storage_failure(done.error());
  return Reply::empty();
}

// Accounts.

constexpr std::string_view kAccountColumns =
    "a.id, a.name, COALESCE(cc.provider, a.provider), a.credential_id, cc.name, a.balance, "
    "a.balance_currency, a.monthly_spend, a.daily_avg_spend, a.budget_amount, a.region_list, "
    "a.status, a.estimated_days_left, a.last_check_at, a.last_check_error";
// The LEFT JOIN keeps accounts without a credential; an inner join would drop them from the list.
// The enterprise is part of the join condition, so a credential of another enterprise is not
// joined in.
constexpr std::string_view kAccountFrom =
    " FROM cloud_accounts a LEFT JOIN cloud_credentials cc ON cc.id = a.credential_id AND "
    "cc.enterprise_id = a.enterprise_id";

// NULL columns become JSON null and the keys are always present. Diagnose relies on this when it
// tests for null and for numbers. An account that was never checked shows null for its balance and
// spend, not 0.
json account_json(const sql::Stmt& s) {
  const auto real = [&](int col) { return s.is_null(col) ? json() : json(s.real(col)); };
  const auto opt_text = [&](int col) { return s.is_null(col) ? json() : json(s.text(col)); };
  return {{"id", s.text(0)},
          {"name", s.text(1)},
          {"provider", s.text(2)},
          {"credentialId", opt_text(3)},
          {"credentialName", opt_text(4)},
          {"balance", real(5)},
          {"balanceCurrency", opt_text(6)},
          {"monthlySpend", real(7)},
          {"dailyAvgSpend", real(8)},
          {"budgetAmount", real(9)},
          {"regionList", admin::json_column(s, 10, json::array())},
          {"status", s.text(11)},
          {"estimatedDaysLeft", real(12)},
          {"lastCheckAt", s.is_null(13) ? json() : json(iso8601_utc(s.int64(13)))},
          {"lastCheckError", opt_text(14)}};
}

// Returns the same JSON the client gets, and handlers reuse it as the before and after state in
// audit records.
std::expected<std::optional<json>, sql::Error> find_account(sql::Db& db, std::string_view ent,
                                                            std::string_view id) {
  return admin::first_row<json>(
      db.query("SELECT " + std::string(kAccountColumns) + std::string(kAccountFrom) +
                   " WHERE a.enterprise_id = ?1 AND a.id = ?2",
               ent, id),
      account_json);
}

Result list_accounts(Call& c) {
  auto guard = c.app.store().read();
  json out = json::array();
  auto r = admin::each_row(
      guard->query("SELECT " + std::string(kAccountColumns) + std::string(kAccountFrom) +
                       " WHERE a.enterprise_id = ?1 ORDER BY a.created_at, a.id",
                   c.user().enterprise_id),
      [&](const sql::Stmt& s) { out.push_back(account_json(s)); });
  if (!r) return storage_failure(r.error());
  return Reply::of(out);
}

// The fields create and update have in common, after checking. An empty optional means not given.
// budget_given exists because an empty budget alone cannot tell a body that leaves budgetAmount
// out from one that clears it.
struct AccountBody {
  std::optional<std::string> name;
  std::optional<double> budget;
  bool budget_given = false;
  std::optional<std::vector<std::string>> regions;
};

std::expected<AccountBody, HttpError> account_body(const json& body) {
  AccountBody a;
  auto name = optional_trimmed(body, "name");
  if (!name) return std::unexpected(name.error());
  a.name = *name;
  a.budget_given = body.contains("budgetAmount");
  auto budget = admin::optional_number(body, "budgetAmount");
  if (!budget) return std::unexpected(budget.error());
  // The finite test is needed besides the sign test, because infinity and NaN are both not below
  // 0. A budget of exactly 0 is accepted.
  if (*budget && (**budget < 0 || !std::isfinite(**budget)))
    return fail(400, "预算必须是不小于 0 的数字");
  a.budget = *budget;
  // An absent or null list leaves regions empty, which an update reads as keep. An empty list, or
  // one with only blank entries, gives a list without items, which clears the stored regions.
  if (body.contains("regionList") && !body["regionList"].is_null()) {
    if (!body["regionList"].is_array()) return fail(400, "字段 regionList 必须是列表");
    std::vector<std::string> regions;
    for (const auto& r : body["regionList"]) {
      if (!r.is_string()) return fail(400, "regionList 的每一项必须是文本");
      auto t = trim(r.get<std::string>());
      if (!t.empty()) regions.push_back(t);
    }
    a.regions = std::move(regions);
  }
  return a;
}

// An account must be tied to a credential of the same enterprise when it is created. It starts as
// pending, with balance and spend left NULL until the first check.
Result create_account(Call& c) {
  auto body = json_object(c.req);
  if (!body) return std::unexpected(body.error());
  auto a = account_body(*body);
  if (!a) return std::unexpected(a.error());
  if (!a->name) return fail(400, "账号名称不能为空");
  auto cred_id = required_text(*body, "credentialId");
  if (!cred_id) return std::unexpected(cred_id.error());
  const auto id = crypto::random_id("ca_", 8);
  auto guard = c.app.store().lock();
  auto tx = sql::Transaction::begin(guard.db());
  if (!tx) return storage_failure(tx.error());
  auto cred = find_credential(guard.db(), c.user().enterprise_id, *cred_id);
  if (!cred) return storage_failure(cred.error());
  // Answers 400 and not 404, since the missing credential is named in the body while the route
  // itself exists.
  if (!*cred) return fail(400, "云凭证不存在");
  // The credential's provider is copied into the account, which is the value kAccountColumns falls
  // back to once the link is gone. Regions that were not given are stored as an empty JSON list,
  // since region_list is NOT NULL.
  auto r = guard->run(
      "INSERT INTO cloud_accounts (id, enterprise_id, name, provider, credential_id, "
      "budget_amount, "
      "region_list, status, created_at, updated_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, 'pending', "
      "?8, ?8)",
      id, c.user().enterprise_id, *a->name, (*cred)->provider, *cred_id, a->budget,
      json(a->regions.value_or(std::vector<std::string>{})).dump(), now_ms());
  if (!r) return storage_failure(r.error());
  auto stored = find_account(guard.db(), c.user().enterprise_id, id);
  if (!stored || !*stored) return storage_failure(stored ? "row vanished" : stored.error());
  auto e = audit::of_call(c, "cloud-account.create", "cloud-account", id);
  e.after = **stored;
  if (auto rec = audit::record(guard.db(), e); !rec) return storage_failure(rec.error());
  if (auto done = tx->commit(); !done) return storage_failure(done.error());
  return Reply::of(**stored, 201);
}

// Changes name, budget and regions only. The linked credential, the status and the figures from
// the last check stay as they are.
Result update_account(Call& c) {
  auto body = json_object(c.req);
  if (!body) return std::unexpected(body.error());
  auto a = account_body(*body);
  if (!a) return std::unexpected(a.error());
  auto guard = c.app.store().lock();
  auto tx = sql::Transaction::begin(guard.db());
  if (!tx) return storage_failure(tx.error());
  const auto& ent = c.user().enterprise_id;
  auto before = find_account(guard.db(), ent, c.param("id"));
  if (!before) return storage_failure(before.error());
  if (!*before) return fail(404, "云账号不存在");
  // The budget uses CASE instead of COALESCE because NULL is a valid new value for it: with ?4
  // true and ?5 NULL the budget is removed, with ?4 false it is kept. For name and regions NULL
  // means keep.
  auto r = guard->run(
      "UPDATE cloud_accounts SET name = COALESCE(?3, name), budget_amount = CASE WHEN ?4 THEN ?5 "
      "ELSE budget_amount END, region_list = COALESCE(?6, region_list), updated_at = ?7 WHERE "
      "enterprise_id = ?1 AND id = ?2",
      ent, c.param("id"), a->name, a->budget_given, a->budget,
      a->regions ? std::optional(json(*a->regions).dump()) : std::nullopt, now_ms());
  if (!r) return storage_failure(r.error());
  auto after = find_account(guard.db(), ent, c.param("id"));
  if (!after || !*after) return storage_failure(after ? "row vanished" : after.error());
  auto e = audit::of_call(c, "cloud-account.update", "cloud-account", c.param("id"));
  e.before = **before;
  e.after = **after;
  if (auto rec = audit::record(guard.db(), e); !rec) return storage_failure(rec.error());
  if (auto done = tx->commit(); !done) return storage_failure(done.error());
  return Reply::of(**after);
}

// Checks one account in the open transaction; true when it is healthy.
std::expected<bool, HttpError> check_account(App& app, sql::Db& db, std::string_view ent,
                                             std::string_view id) {
  // Does not commit; the caller owns the transaction. An unhealthy account is a normal false with
  // the reason stored in its row, while the error side is left for a failing store or an unknown
  // account. Check_all depends on this to go on after an unhealthy one.
  auto s = db.query(
      "SELECT a.credential_id, COALESCE(cc.provider, a.provider) FROM cloud_accounts a LEFT JOIN "
      "cloud_credentials cc ON cc.id = a.credential_id AND cc.enterprise_id = a.enterprise_id "
      "WHERE a.enterprise_id = ?1 AND a.id = ?2",
      ent, id);
  if (!s) return storage_failure(s.error());
  auto row = s->step();
  if (!row) return storage_failure(row.error());
  if (!*row) return fail(404, "云账号不存在");
  const auto cred_id = s->optional_text(0);
  const auto provider = s->text(1);
  std::optional<std::string> error;
  std::string status = "active";
  // Two statuses describe trouble: error when there is no credential to check, invalid when there
  // is one but it does not pass.
  if (!cred_id) {
    error = "账号未关联云凭证";
    status = "error";
  } else {
    auto cred = find_credential(db, ent, *cred_id);
    if (!cred) return storage_failure(cred.error());
    if (!*cred) {
      error = "账号关联的云凭证已不存在";
      status = "error";
    } else if (auto problem = check_credential(app, **cred)) {
      error = "凭证无效: " + *problem;
      status = "invalid";
    }
  }
  sql::Error failed;
  if (error) {
    // Balance, spend and days left are not touched, so the figures of the last successful check
    // stay visible beside the error.
    auto r = db.run(
        "UPDATE cloud_accounts SET status = ?3, last_check_at = ?4, last_check_error = ?5 WHERE "
        "enterprise_id = ?1 AND id = ?2",
        ent, id, status, now_ms(), *error);
    if (!r) return storage_failure(r.error());
    return false;
  }
  // The figures are derived from the account id and provider alone; the credential is not passed,
  // since its check above is already done.
  const auto b = cloud::billing_of(id, provider);
  // Rounds down to two decimals, so the estimate is not overstated: 212.7 / 43 is 4.9465..., times
  // 100 and floored is 494, which gives 4.94.
  const double days = std::floor(b.balance / b.daily_avg_spend * 100) / 100;
  // Clears last_check_error together with setting active, so a recovered account does not keep
  // showing its old problem.
  auto r = db.run(
      "UPDATE cloud_accounts SET status = 'active', balance = ?3, balance_currency = ?4, "
      "monthly_spend = ?5, daily_avg_spend = ?6, estimated_days_left = ?7, last_check_at = ?8, "
      "last_check_error = NULL WHERE enterprise_id = ?1 AND id = ?2",
      ent, id, b.balance, b.currency, b.monthly_spend, b.daily_avg_spend, days, now_ms());
  if (!r) return storage_failure(r.error());
  return true;
}

// Reads the account before and after the check within one transaction. An unhealthy account still
// answers with its updated row, so the client sees the outcome in status and lastCheckError.
Result check_one(Call& c) {
  auto guard = c.app.store().lock();
  auto tx = sql::Transaction::begin(guard.db());
  if (!tx) return storage_failure(tx.error());
  const auto& ent = c.user().enterprise_id;
  auto before = find_account(guard.db(), ent, c.param("id"));
  if (!before) return storage_failure(before.error());
  if (!*before) return fail(404, "云账号不存在");
  auto ok = check_account(c.app, guard.db(), ent, c.param("id"));
  if (!ok) return std::unexpected(ok.error());
  auto after = find_account(guard.db(), ent, c.param("id"));
  if (!after || !*after) return storage_failure(after ? "row vanished" : after.error());
  auto e = audit::of_call(c, "cloud-account.check", "cloud-account", c.param("id"));
  // Only the status and the error are audited. The balance and spend figures are left out of the
  // record.
  e.before = json{{"status", (**before)["status"]}};
  e.after = json{{"status", (**after)["status"]}, {"lastCheckError", (**after)["lastCheckError"]}};
  if (auto rec = audit::record(guard.db(), e); !rec) return storage_failure(rec.error());
  if (auto done = tx->commit(); !done) return storage_failure(done.error());
  return Reply::of(**after);
}

// Checks every account of the enterprise in a single transaction. Unhealthy accounts are counted
// and the loop goes on, but an error from check_account returns before the commit, ending the
// whole run.
Result check_all(Call& c) {
  auto guard = c.app.store().lock();
  auto tx = sql::Transaction::begin(guard.db());
  if (!tx) return storage_failure(tx.error());
  const auto& ent = c.user().enterprise_id;
  // The ids are collected first, so the listing query is finished before check_account starts to
  // update the same table.
  std::vector<std::string> ids;
  auto r =
      admin::each_row(guard->query("SELECT id FROM cloud_accounts WHERE enterprise_id = ?1", ent),
                      [&](const sql::Stmt& s) { ids.push_back(s.text(0)); });
  if (!r) return storage_failure(r.error());
  int succeeded = 0;
  for (const auto& id : ids) {
    auto ok = check_account(c.app, guard.db(), ent, id);
    if (!ok) return std::unexpected(ok.error());
    succeeded += *ok ? 1 : 0;
  }
  // With three accounts of which one is healthy, this gives checked 3, succeeded 1, failed 2. The
  // size is cast so the subtraction is done in signed int.
  const json summary = {{"checked", ids.size()},
                        {"succeeded", succeeded},
                        {"failed", static_cast<int>(ids.size()) - succeeded}};
  // One record covers the run and names no single account; there are no per-account entries.
  auto e = audit::of_call(c, "cloud-account.check-all", "cloud-account");
  e.after = summary;
  if (auto rec = audit::record(guard.db(), e); !rec) return storage_failure(rec.error());
  if (auto done = tx->commit(); !done) return storage_failure(done.error());
  return Reply::of(summary);
}

// Judges the stored values only and runs no check, so the read guard is enough and the answer is
// as old as lastCheckAt.
Result diagnose(Call& c) {
  auto guard = c.app.store().read();
  auto a = find_account(guard.db(), c.user().enterprise_id, c.param("id"));
  if (!a) return storage_failure(a.error());
  if (!*a) return fail(404, "云账号不存在");
  const auto& acc = **a;
  std::string status = "ok", message = "账号状态正常";
  // The first match wins, so the order carries meaning. A new account is pending, not active, and
  // would be called an error if the never-checked test did not come first. The balance and budget
  // tests are reached only by an active account, whose figures come from a check.
  if (acc["credentialId"].is_null()) {
    status = "error";
    message = "账号未关联云凭证,无法检查余额";
  } else if (acc["lastCheckAt"].is_null()) {
    status = "warning";
    message = "账号尚未检查,请先运行检查";
  } else if (acc["status"] != "active") {
    status = "error";
    message = acc["lastCheckError"].is_string() ? acc["lastCheckError"].get<std::string>()
                                                : "账号状态异常";
  } else if (acc["estimatedDaysLeft"].is_number() && acc["estimatedDaysLeft"].get<double>() < 7) {
    status = "warning";
    message = "余额预计不足 7 天,请尽快充值";
  } else if (acc["budgetAmount"].is_number() && acc["monthlySpend"].is_number() &&
             acc["monthlySpend"].get<double>() > acc["budgetAmount"].get<double>()) {
    status = "warning";
    message = "本月支出已超过预算";
  }
  json out = acc;
  // In this reply status holds the diagnosis, ok, warning or error, and overwrites the account's
  // own status. That one is moved to accountStatus and is read from acc, since out no longer has
  // it.
  out["status"] = status;
  out["accountStatus"] = acc["status"];
  out["message"] = message;
  return Reply::of(out);
}

// The linked credential is left in place, since other accounts may use it. The row is read first
// because the audit record needs its content after the delete.
Result remove_account(Call& c) {
  auto guard = c.app.store().lock();
  auto tx = sql::Transaction::begin(guard.db());
  if (!tx) return storage_failure(tx.error());
  auto before = find_account(guard.db(), c.user().enterprise_id, c.param("id"));
  if (!before) return storage_failure(before.error());
  if (!*before) return fail(404, "云账号不存在");
  auto r = guard->run("DELETE FROM cloud_accounts WHERE enterprise_id = ?1 AND id = ?2",
                      c.user().enterprise_id, c.param("id"));
  if (!r) return storage_failure(r.error());
  auto e = audit::of_call(c, "cloud-account.delete", "cloud-account", c.param("id"));
  e.before = **before;
  if (auto rec = audit::record(guard.db(), e); !rec) return storage_failure(rec.error());
  if (auto done = tx->commit(); !done) return storage_failure(done.error());
  return Reply::empty();
}

std::expected<void, sql::Error> seed(sql::Db& db) {
  // Accounts only: credentials need the sealing key, which seeding has not.
  const std::string ent(demo::kEnterpriseId);
  // A plain row type so that the sample data can be written as a table. A null error stands for no
  // check error and is stored as NULL.
  struct Demo {
    const char* id;
    const char* name;
    const char* provider;
    double balance, monthly, daily, budget, days;
    const char* currency;
    const char* status;
    const char* error;
  };
  // The days column follows the formula in check_account: 8620.4 / 145 is 59.451..., stored as
  // 59.45. All rows are inserted without a credential, so diagnose reports each of them as not
  // linked, even those stored as active, until that is changed.
  const Demo rows[] = {
      {"ca_demo_hz", "杭州生产集群", "aliyun", 8620.4, 4350, 145, 5000, 59.45, "CNY", "active",
       nullptr},
      {"ca_demo_us", "海外站点", "aws", 212.7, 1290, 43, 1500, 4.94, "USD", "active", nullptr},
      {"ca_demo_old", "旧测试账号", "tencent", 0, 0, 0, 0, 0, "CNY", "error", "账号未关联云凭证"},
  };
  for (const auto& d : rows) {
    // The ids are fixed primary keys and this is a plain INSERT, so seeding a store that already
    // has these rows fails. ?13 fills the last check, creation and update times with one value.
    auto r = db.run(
        "INSERT INTO cloud_accounts (id, enterprise_id, name, provider, credential_id, balance, "
        "balance_currency, monthly_spend, daily_avg_spend, budget_amount, region_list, status, "
        "estimated_days_left, last_check_at, last_check_error, created_at, updated_at) VALUES (?1, "
        "?2, ?3, ?4, NULL, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?13, ?13)",
        d.id, ent, d.name, d.provider, d.balance, d.currency, d.monthly, d.daily, d.budget,
        json(std::vector<std::string>{"cn-hangzhou"}).dump(), d.status, d.days, now_ms(),
        d.error ? std::optional<std::string>(d.error) : std::nullopt);
    if (!r) return std::unexpected(r.error());
  }
  return {};
}

void add_routes(Router& r) {
  using admin::kCloudAccountManage;
  using admin::kCredentialManage;
  // Credentials and accounts have separate permissions, so someone may manage accounts without
  // access to the credential routes. Reading is not split from changing within either group.
  r.add({"GET", "/cloud-credentials", Access::Signed, kCredentialManage, false, list_credentials});
  r.add(
      {"POST", "/cloud-credentials", Access::Signed, kCredentialManage, false, create_credential});
  r.add({"PATCH", "/cloud-credentials/{id}", Access::Signed, kCredentialManage, false,
         update_credential});
  r.add({"POST", "/cloud-credentials/{id}/verify", Access::Signed, kCredentialManage, false,
         verify_credential});
  r.add({"DELETE", "/cloud-credentials/{id}", Access::Signed, kCredentialManage, false,
         remove_credential});
  r.add({"GET", "/cloud-accounts", Access::Signed, kCloudAccountManage, false, list_accounts});
  r.add({"POST", "/cloud-accounts", Access::Signed, kCloudAccountManage, false, create_account});
  // The fixed path has one segment after cloud-accounts, while the check of a single account has
  // two, so check-all cannot be taken for an account id there.
  r.add(
      {"POST", "/cloud-accounts/check-all", Access::Signed, kCloudAccountManage, false, check_all});
  r.add({"PATCH", "/cloud-accounts/{id}", Access::Signed, kCloudAccountManage, false,
         update_account});
  r.add({"POST", "/cloud-accounts/{id}/check", Access::Signed, kCloudAccountManage, false,
         check_one});
  r.add({"GET", "/cloud-accounts/{id}/diagnose", Access::Signed, kCloudAccountManage, false,
         diagnose});
  r.add({"DELETE", "/cloud-accounts/{id}", Access::Signed, kCloudAccountManage, false,
         remove_account});
}

}  // namespace

Area cloud_area() {
  // Bundles the area's name, its schema, its routes and its sample data. Rows of both tables go
  // when their enterprise is deleted, through the cascade. credential_id carries no reference,
  // which is why remove_credential clears it by hand. The nullable figures in cloud_accounts stand
  // for not checked yet, and times are whole milliseconds.
  return {"cloud",
          {{"cloud-1", R"sql(
CREATE TABLE cloud_credentials (
  id TEXT PRIMARY KEY,
  enterprise_id TEXT NOT NULL REFERENCES enterprises(id) ON DELETE CASCADE,
  name TEXT NOT NULL,
  provider TEXT NOT NULL,
  access_key_id TEXT NOT NULL DEFAULT '',
  secret TEXT NOT NULL,
  extra TEXT,
  region TEXT NOT NULL DEFAULT '',
  status TEXT NOT NULL DEFAULT 'pending',
  last_verified_at INTEGER,
  verify_message TEXT NOT NULL DEFAULT '',
  created_at INTEGER NOT NULL,
  updated_at INTEGER NOT NULL
);
CREATE TABLE cloud_accounts (
  id TEXT PRIMARY KEY,
  enterprise_id TEXT NOT NULL REFERENCES enterprises(id) ON DELETE CASCADE,
  name TEXT NOT NULL,
  provider TEXT NOT NULL,
  credential_id TEXT,
  balance REAL,
  balance_currency TEXT,
  monthly_spend REAL,
  daily_avg_spend REAL,
  budget_amount REAL,
  region_list TEXT NOT NULL DEFAULT '[]',
  status TEXT NOT NULL DEFAULT 'pending',
  estimated_days_left REAL,
  last_check_at INTEGER,
  last_check_error TEXT,
  created_at INTEGER NOT NULL,
  updated_at INTEGER NOT NULL
);
CREATE INDEX cloud_accounts_by_enterprise ON cloud_accounts (enterprise_id);
)sql"}},
          add_routes,
          seed};
}

}  // namespace platform_dev
