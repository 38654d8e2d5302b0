// The signed-in user, the avatar, and the release train of the update check.
#include "platform_dev/accounts.h"
#include "platform_dev/app.h"
#include "platform_dev/areas.h"
#include "platform_dev/crypto.h"
#include "platform_dev/json_body.h"
#include "platform_dev/multipart.h"

namespace platform_dev {
namespace {

// Serves the signed-in user's profile, takes a new avatar as a link or an upload, hands out stored
// avatar bytes, and reads or replaces the release train of a channel. Handlers check the request
// first, then take a store guard and answer JSON, or raw bytes for an image. Both avatar paths end
// in users.avatar_url, which the profile reads back; an upload also keeps its bytes in avatars
// under the id in that URL. Train writes go through one shared helper, used by the seed and the
// PUT handler, and reads share another. The area descriptor at the end ties tables, routes and
// seed data together.
constexpr std::size_t kAvatarMaxBytes = 2 * 1024 * 1024;

// Combines two sources: the names, email, avatar and platformAdmin come from the freshly read
// users row, while company, organization, roles and scopes come from the authenticated caller.
// Editing the row therefore shows up here without touching the caller's roles.
Result me(Call& c) {
  const auto& who = c.user();
  auto guard = c.app.store().read();
  auto user = find_user(guard.db(), who.user_id);
  // The lookup has two layers: the outer one carries a storage error, the inner one is empty when
  // no row matches. Test them in this order, before the double dereference below.
  if (!user) return storage_failure(user.error());
  if (!*user) return fail(404, "用户不存在");
  const auto& u = **user;
  return Reply::of({
      {"id", u.id},
      {"username", u.username},
      {"displayName", u.display_name},
      {"email", u.email},
      {"avatarUrl", u.avatar_url ? json(*u.avatar_url) : json(nullptr)},
      {"companyName", who.company},
      {"organizationId", who.enterprise_id},
      {"roles", who.roles},
      {"scopes", who.scopes},
      {"platformAdmin", u.platform_admin},
  });
}

bool plain_http_url(std::string_view url) {
  if (url.size() > 2048) return false;
  if (!url.starts_with("https://") && !url.starts_with("http://")) return false;
  const auto host_start = url.find("//") + 2;
  if (host_start >= url.size() || url[host_start] == '/') return false;
  // The unsigned type matters: with a signed char, bytes from 0x80 up would be negative, pass the
  // <= 0x20 test and make UTF-8 URLs fail. Spaces, control characters, quotes, angle brackets and
  // backslashes are refused.
  for (unsigned char ch : url)
    if (ch <= 0x20 || ch == 0x7f || ch == '"' || ch == '<' || ch == '>' || ch == '\\') return false;
  return true;
}

Result save_avatar_url(Call& c, const std::string& url) {
  auto guard = c.app.store().lock();
  if (auto r = guard->run("UPDATE users SET avatar_url = ?1 WHERE id = ?2", url, c.user().user_id);
      !r)
    return storage_failure(r.error());
  return Reply::of({{"avatarUrl", url}});
}

Result avatar_preset(Call& c) {
  auto body = json_object(c.req);
  if (!body) return std::unexpected(body.error());
  auto url = required_text(*body, "presetUrl");
  if (!url) return std::unexpected(url.error());
  if (!plain_http_url(*url)) return fail(400, "presetUrl 必须是 http(s) 图片地址");
  return save_avatar_url(c, *url);
}

// Judges the leading bytes, not the content type or file name the client declared. The result is
// stored and later sent as the image's type, so a new format needs its signature here.
std::optional<std::string> image_type(std::string_view data) {
  if (data.starts_with("\x89PNG\r\n\x1a\n")) return "image/png";
  if (data.starts_with("\xFF\xD8\xFF")) return "image/jpeg";
  return std::nullopt;
}

Result avatar_upload(Call& c) {
  // A missing header becomes an empty string, so it takes the same 400 path as a header without a
  // boundary.
  const auto boundary = multipart_boundary(c.req.header("content-type").value_or(""));
  if (!boundary) return fail(400, "请以 multipart/form-data 上传头像");
  auto part = find_form_part(c.req.body, *boundary, "file");
  if (!part) return fail(400, "缺少字段 file");
  if (part->data.empty()) return fail(400, "头像文件为空");
  // The limit is inclusive: 2097152 bytes pass, 2097153 get a 413.
  if (part->data.size() > kAvatarMaxBytes) return fail(413, "头像不能超过 2MB");
  const auto type = image_type(part->data);
  if (!type) return fail(415, "头像必须是 PNG 或 JPEG 图片");
  const auto id = crypto::random_id("av_", 16);
  const auto url = c.app.origin + std::string(kApiPrefix) + "/avatars/" + id;
  auto guard = c.app.store().lock();
  auto& db = guard.db();
  // The delete, the insert and the users update belong together: committed apart, a failure
  // between them could leave avatar_url pointing at a deleted image. Deleting first leaves the
  // user with one stored upload, under a new id and so a new URL.
  auto tx = sql::Transaction::begin(db);
  if (!tx) return storage_failure(tx.error());
  const auto& user = c.user().user_id;
  if (auto r = db.run("DELETE FROM avatars WHERE user_id = ?1", user); !r)
    return storage_failure(r.error());
  // Parameter 4 starts as a null placeholder because the bytes are bound separately as a blob
  // below. The column is NOT NULL, so that bind has to happen before run().
  auto insert = db.query(
      "INSERT INTO avatars (id, user_id, content_type, bytes, created_at) VALUES (?1, ?2, ?3, ?4, "
      "?5)",
      id, user, *type, std::nullopt, now_ms());
  if (!insert) return storage_failure(insert.error());
  insert->bind_blob(4, part->data);
  if (auto r = insert->run(); !r) return storage_failure(r.error());
  if (auto r = db.run("UPDATE users SET avatar_url = ?1 WHERE id = ?2", url, user); !r)
    return storage_failure(r.error());
  if (auto r = tx->commit(); !r) return storage_failure(r.error());
  return Reply::of({{"avatarUrl", url}});
}

// Public: an <img> cannot send a bearer token. The id is unguessable.
Result avatar_image(Call& c) {
  auto guard = c.app.store().read();
  auto stmt = guard->query("SELECT content_type, bytes FROM avatars WHERE id = ?1", c.param("id"));
  if (!stmt) return storage_failure(stmt.error());
  auto row = stmt->step();
  if (!row) return storage_failure(row.error());
  if (!*row) return fail(404, "头像不存在");
  // Result columns count from 0, unlike the SQL parameters, which count from 1: blob(1) is bytes
  // and text(0) is content_type.
  auto reply = Reply::bytes(stmt->blob(1), stmt->text(0));
  // A browser may reuse the image for a day (86400 seconds). A new upload gets a new id, so a
  // cached old picture does not hide it.
  reply.header("Cache-Control", "private, max-age=86400");
  return reply;
}

// Returns JSON null for an unknown channel, which callers must tell apart from a known channel
// whose components array is empty. Errors travel separately in the expected.
std::expected<json, sql::Error> release_train(sql::Db& db, const std::string& channel) {
  auto train = db.query("SELECT train FROM release_trains WHERE channel = ?1", channel);
  if (!train) return std::unexpected(train.error());
  auto found = train->step();
  if (!found) return std::unexpected(found.error());
  if (!*found) return json(nullptr);
  json out = {{"train", train->text(0)}, {"channel", channel}, {"components", json::array()}};
  auto rows = db.query(
      "SELECT component, component_type, version, min_version, enforcement FROM "
      "release_components WHERE channel = ?1 ORDER BY position",
      channel);
  if (!rows) return std::unexpected(rows.error());
  for (;;) {
    auto more = rows->step();
    if (!more) return std::unexpected(more.error());
    if (!*more) break;
    json item = {{"component", rows->text(0)},
                 {"componentType", rows->text(1)},
                 {"version", rows->text(2)},
                 {"enforcement", rows->text(4)}};
    // minVersion is left out of the item, not sent as null, when the column is NULL.
    if (!rows->is_null(3)) item["minVersion"] = rows->text(3);
    out["components"].push_back(std::move(item));
  }
  return out;
}

Result current_train(Call& c) {
  const auto channel = c.req.query_value("channel").value_or("stable");
  auto guard = c.app.store().read();
  // An empty ?channel= is treated like an absent one and reads "stable".
  auto train = release_train(guard.db(), channel.empty() ? "stable" : channel);
  if (!train) return storage_failure(train.error());
  if (train->is_null()) return fail(404, "未知的发布通道: " + channel);
  return Reply::of(*train);
}

// Replaces the whole component list of a channel, so a component missing from the input
// disappears. It opens no transaction itself; a caller that needs the steps to be atomic has to
// wrap it, as put_train does.
std::expected<void, sql::Error> write_train(sql::Db& db, const std::string& channel,
                                            const std::string& train, const json& components) {
  // The train row comes first because release_components refers to it by channel. The upsert
  // changes an existing row in place, so the cascade on delete is not involved.
  if (auto r = db.run("INSERT INTO release_trains (channel, train) VALUES (?1, ?2) ON CONFLICT "
                      "(channel) DO UPDATE SET train = excluded.train",
                      channel, train);
      !r)
    return std::unexpected(r.error());
  if (auto r = db.run("DELETE FROM release_components WHERE channel = ?1", channel); !r)
    return std::unexpected(r.error());
  int position = 0;
  for (const auto& item : components) {
    std::optional<std::string> min_version;
    // item is const, and operator[] on a const object needs an existing key, so contains must be
    // tested first. A value that is not a string is stored as NULL.
    if (item.contains("minVersion") && item["minVersion"].is_string())
      min_version = item["minVersion"].get<std::string>();
    if (auto r =
            db.run("INSERT INTO release_components (channel, component, component_type, version, "
                   "min_version, enforcement, position) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)",
                   channel, item.value("component", ""), item.value("componentType", ""),
                   item.value("version", ""), min_version, item.value("enforcement", "optional"),
                   position++);
        !r)
      return std::unexpected(r.error());
  }
  return {};
}

// For tests and demos: replace a channel's release train.
Result put_train(Call& c) {
  auto body = json_object(c.req);
  if (!body) return std::unexpected(body.error());
  auto train = required_text(*body, "train");
  if (!train) return std::unexpected(train.error());
  if (!body->contains("components") || !(*body)["components"].is_array())
    return fail(400, "缺少字段 components");
  // The whole list is checked before the store is locked, so a bad third item is refused without
  // the first two having been written.
  for (const auto& item : (*body)["components"]) {
    if (!item.is_object()) return fail(400, "components 的每一项必须是对象");
    for (const char* key : {"component", "componentType", "version"})
      if (auto r = required_text(item, key); !r) return std::unexpected(r.error());
  }
  auto guard = c.app.store().lock();
  auto tx = sql::Transaction::begin(guard.db());
  if (!tx) return storage_failure(tx.error());
  if (auto r = write_train(guard.db(), c.param("channel"), *train, (*body)["components"]); !r)
    return storage_failure(r.error());
  if (auto r = tx->commit(); !r) return storage_failure(r.error());
  // Reads the train back under the same lock, so the reply shows what was stored, including the
  // default enforcement "optional" for items that gave none.
  auto out = release_train(guard.db(), c.param("channel"));
  if (!out) return storage_failure(out.error());
  return Reply::of(*out);
}

std::expected<void, sql::Error> seed(sql::Db& db) {
  if (auto r = write_train(db, "stable", "2026.12-stable", json::parse(R"([
        {"component": "quilora", "componentType": "desktop", "version": "0.1.0",
         "minVersion": "0.1.0", "enforcement": "optional"},
        {"component": "platform", "componentType": "service", "version": "2026.12.0",
         "enforcement": "optional"}])"));
      !r)
    return r;
  return write_train(db, "beta", "2026.12-beta", json::parse(R"([
        {"component": "quilora", "componentType": "desktop", "version": "0.2.0-beta.1",
         "minVersion": "0.1.0", "enforcement": "recommended"}])"));
}

void add_routes(Router& r) {
  r.add(quick({"GET", "/users/me", Access::Signed, {}, false, me}));
  r.add({"POST", "/users/me/avatar/preset", Access::Signed, {}, false, avatar_preset});
  r.add({"POST", "/users/me/avatar", Access::Signed, {}, false, avatar_upload});
  r.add({"GET", "/avatars/{id}", Access::Public, {}, false, avatar_image});
  r.add({"GET", "/platform/release-train/current", Access::Signed, {}, false, current_train});
  // Replacing a train names the platform:admin scope, unlike the read route above. The placeholder
  // names in these paths must match the strings passed to c.param().
  r.add({"PUT",
         "/dev/release-train/{channel}",
         Access::Signed,
         {"platform:admin"},
         false,
         put_train});
}

}  // namespace

// Deleting a user removes the avatar through the cascade, and deleting a train removes its
// components. position holds the array index from write_train, which keeps the order of the list
// on reading.
Area identity_area() {
  return {
      "identity",
      {{"identity-1", R"sql(
CREATE TABLE avatars (
  id TEXT PRIMARY KEY,
  user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  content_type TEXT NOT NULL,
  bytes BLOB NOT NULL,
  created_at INTEGER NOT NULL
);
CREATE TABLE release_trains (channel TEXT PRIMARY KEY, train TEXT NOT NULL);
CREATE TABLE release_components (
  channel TEXT NOT NULL REFERENCES release_trains(channel) ON DELETE CASCADE,
  component TEXT NOT NULL,
  component_type TEXT NOT NULL,
  version TEXT NOT NULL,
  min_version TEXT,
  enforcement TEXT NOT NULL,
  position INTEGER NOT NULL
);
)sql"}},
      add_routes,
      seed,
  };
}

}  // namespace platform_dev
