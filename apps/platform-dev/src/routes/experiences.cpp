// Experiences with their published versions, and the templates they start from.
#include "platform_dev/experiences.h"

#include <algorithm>
#include <array>

#include "platform_dev/app.h"
#include "platform_dev/areas.h"
#include "platform_dev/codes.h"
#include "platform_dev/crypto.h"
#include "platform_dev/demo.h"
#include "platform_dev/json_body.h"

namespace platform_dev {
namespace experiences {

namespace {

// Stores page trees per enterprise as editable drafts and freezes a copy of a draft when it is
// published. Creating and saving run the body through draft_of(), write to experiences and read
// the row back for the reply. publish() filters the draft with without_unknown_modules(), checks
// it with publish_refusal() and adds a row to experience_versions. published() and
// latest_published() read from those rows, so later edits stay out of sight until the next
// publish. Templates become new drafts through from_template(). A module type missing from this
// list is dropped from the published copy.
constexpr std::array<std::string_view, 17> kModuleTypes = {
    "Text",     "Image",    "Video",      "Audio",    "Document",    "Form",
    "Warranty", "Discount", "Shopping",   "Link",     "iFrame",      "CustomHtml",
    "Hub",      "AdSlot",   "AccountHub", "Wishlist", "ReferralPage"};

// The match is exact and case-sensitive: "Text" is known, "text" is not. The is_string() test
// comes before get<std::string>() because nlohmann::json throws when a value of another type is
// read as a string.
bool known_type(const json& node) {
  if (!node.is_object() || !node.contains("type") || !node["type"].is_string()) return false;
  const auto type = node["type"].get<std::string>();
  return std::find(kModuleTypes.begin(), kModuleTypes.end(), type) != kModuleTypes.end();
}

// Rebuilds the list without modules of unknown type, adding to the caller's counter through the
// recursion. A dropped module takes its subtree along and counts once: [Text, Foo{children:
// [Bar]}] yields [Text] and raises removed by 1, not 2. Anything but an array comes back as an
// empty array, with nothing counted.
json known_nodes(const json& nodes, int& removed) {
  json out = json::array();
  if (!nodes.is_array()) return out;
  for (const auto& n : nodes) {
    if (!known_type(n)) {
      ++removed;
      continue;
    }
    json kept = n;
    // Children are filtered after the parent has passed, so a known container stays even when its
    // whole content is dropped. A "children" value that is not a list becomes [] here.
    if (kept.contains("children")) kept["children"] = known_nodes(kept["children"], removed);
    out.push_back(std::move(kept));
  }
  return out;
}

// Takes the first row of a kPublishedSelect query and reads columns by position: id, name,
// version, tree. Three outcomes stay apart: a storage error, no row (an empty optional) and a
// page.
std::expected<std::optional<Published>, sql::Error> one_published(sql::Stmt& s) {
  auto row = s.step();
  if (!row) return std::unexpected(row.error());
  if (!*row) return std::optional<Published>{};
  // With exceptions switched off, text that does not parse gives a discarded value, for which
  // is_object() is false. The page then falls back to an empty node list instead of throwing.
  auto tree = json::parse(s.text(3), nullptr, false);
  return Published{s.text(0), s.text(1), s.int64(2),
                   tree.is_object() ? tree : json{{"nodes", json::array()}}};
}

// The join on e.version picks the snapshot of the current version, and name and tree come from
// that snapshot, not from the draft columns in experiences. The status test leaves out drafts and
// archived experiences. Callers append their own condition or ordering straight after it, so the
// trailing space is needed, and ?1 is taken by the enterprise.
constexpr std::string_view kPublishedSelect =
    "SELECT e.id, v.name, v.version, v.tree FROM experiences e JOIN experience_versions v "
    "ON v.experience_id = e.id AND v.version = e.version "
    "WHERE e.enterprise_id = ?1 AND e.status = 'published' ";

}  // namespace

// Works on a copy, so the caller's tree keeps its unknown modules. The result has a "nodes" array
// whatever the input was; a tree that is not an object gives {"nodes": []} with removed at 0.
Downgraded without_unknown_modules(const json& tree) {
  Downgraded out{tree.is_object() ? tree : json::object(), 0};
  out.tree["nodes"] = known_nodes(
      tree.is_object() && tree.contains("nodes") ? tree["nodes"] : json::array(), out.removed);
  // Variants carry node lists of their own and add to the same removed counter. An entry without
  // "nodes" is left as it is, and other keys of the tree pass through unchanged.
  if (out.tree.contains("variants") && out.tree["variants"].is_array())
    for (auto& v : out.tree["variants"])
      if (v.is_object() && v.contains("nodes")) v["nodes"] = known_nodes(v["nodes"], out.removed);
  return out;
}

// The id must belong to the given enterprise. An id of another enterprise, a draft and an archived
// experience all give an empty optional, not an error.
std::expected<std::optional<Published>, sql::Error> published(sql::Db& db,
                                                              std::string_view enterprise,
                                                              std::string_view experience_id) {
  auto s = db.query(std::string(kPublishedSelect) + "AND e.id = ?2", enterprise, experience_id);
  if (!s) return std::unexpected(s.error());
  return one_published(*s);
}

// Newest means the latest published_at of the current versions. If two pages share the same
// millisecond, the higher rowid wins, which keeps the choice stable between calls.
std::expected<std::optional<Published>, sql::Error> latest_published(sql::Db& db,
                                                                     std::string_view enterprise) {
  auto s = db.query(std::string(kPublishedSelect) +
                        "ORDER BY v.published_at DESC, e.rowid DESC "
                        "LIMIT 1",
                    enterprise);
  if (!s) return std::unexpected(s.error());
  return one_published(*s);
}

std::expected<std::vector<std::string>, sql::Error> allowed_domains(sql::Db& db,
                                                                    std::string_view enterprise) {
  auto s = db.query("SELECT domain FROM redirect_allowlist WHERE enterprise_id = ?1", enterprise);
  if (!s) return std::unexpected(s.error());
  std::vector<std::string> out;
  // step() has three results here: an error, true for a row and false at the end. An error midway
  // discards the domains gathered so far, so a caller does not mistake a partial list for the full
  // one.
  for (;;) {
    auto more = s->step();
    if (!more) return std::unexpected(more.error());
    if (!*more) break;
    out.push_back(s->text(0));
  }
  return out;
}

}  // namespace experiences

namespace {

using experiences::without_unknown_modules;

const std::vector<std::string> kRead = {"quilora:experience:read", "quilora:experience:create",
                                        "quilora:experience:update", "quilora:experience:manage"};
const std::vector<std::string> kCreate = {"quilora:experience:create", "quilora:experience:manage"};
const std::vector<std::string> kUpdate = {"quilora:experience:update", "quilora:experience:manage"};
const std::vector<std::string> kManage = {"quilora:experience:manage"};

// Measured on the compact dump() in tree_of(), so whitespace in the request does not count. 524288
// bytes still pass; one more is refused with 413.
constexpr std::size_t kMaxTreeBytes = 512 * 1024;
// Counts bytes, not characters. With three-byte UTF-8 characters a name of 66 (198 bytes) passes
// and one of 67 (201 bytes) is refused.
constexpr std::size_t kMaxNameBytes = 200;

// experience_of() reads these columns by position, so a change of order here has to be made there
// too. New columns are best added at the end.
constexpr std::string_view kColumns =
    "id, name, status, version, tree, created_at, updated_at, published_at";

// Builds the JSON sent to clients from a row selected with kColumns. The tree is the editable
// draft, which may be ahead of the published snapshot. A stored tree that is not a JSON object
// shows as an empty page.
json experience_of(const sql::Stmt& s) {
  auto tree = json::parse(s.text(4), nullptr, false);
  json out = {{"id", s.text(0)},
              {"name", s.text(1)},
              {"status", s.text(2)},
              {"version", s.int64(3)},
              {"tree", tree.is_object() ? tree : json{{"nodes", json::array()}}},
              {"createdAt", iso8601_utc(s.int64(5))},
              {"updatedAt", iso8601_utc(s.int64(6))}};
  // published_at is null until the first publish, and the key is then left out instead of being
  // sent as null.
  if (!s.is_null(7)) out["publishedAt"] = iso8601_utc(s.int64(7));
  return out;
}

// Both id and enterprise must match, so an id owned by another enterprise looks just like one that
// does not exist.
std::expected<std::optional<json>, sql::Error> find(sql::Db& db, std::string_view enterprise,
                                                    std::string_view id) {
  auto s = db.query(
      "SELECT " + std::string(kColumns) + " FROM experiences WHERE id = ?1 AND enterprise_id = ?2",
      id, enterprise);
  if (!s) return std::unexpected(s.error());
  auto row = s->step();
  if (!row) return std::unexpected(row.error());
  if (!*row) return std::optional<json>{};
  return std::optional<json>{experience_of(*s)};
}

// Turns the results of find() into HTTP terms: a storage error stays a storage failure and a
// missing row becomes 404. Handlers that need the row can pass the error straight on.
std::expected<json, HttpError> existing(sql::Db& db, std::string_view enterprise,
                                        std::string_view id) {
  auto found = find(db, enterprise, id);
  if (!found) return storage_failure(found.error());
  if (!*found) return fail(404, "体验不存在: " + std::string(id));
  return std::move(**found);
}

// A tree is an object whose "nodes" is a list of modules, each an object
// with a text "type"; absent, it is an empty page.
std::expected<json, HttpError> tree_of(const json& body) {
  if (!body.contains("tree") || body["tree"].is_null()) return json{{"nodes", json::array()}};
  const auto& tree = body["tree"];
  if (!tree.is_object()) return fail(400, "字段 tree 必须是对象");
  json out = tree;
  // A missing or null "nodes" is filled in before the checks below, so a stored draft has an array
  // there. Unlike a wrong type, leaving it out is not an error.
  if (!out.contains("nodes") || out["nodes"].is_null()) out["nodes"] = json::array();
  if (!out["nodes"].is_array()) return fail(400, "tree.nodes 必须是数组");
  // Checks the shape of the top-level modules but not whether their type is known. A draft may
  // therefore hold unknown types, which publish() filters out later; children and the contents of
  // variants are not looked at here.
  for (const auto& n : out["nodes"])
    if (!n.is_object() || !n.contains("type") || !n["type"].is_string())
      return fail(400, "tree.nodes 的每个模块都必须是带 type 的对象");
  if (out.contains("variants") && !out["variants"].is_null() && !out["variants"].is_array())
    return fail(400, "tree.variants 必须是数组");
  if (out.dump().size() > kMaxTreeBytes) return fail(413, "体验内容过大");
  return out;
}

// The name as given, trimmed; an empty name is kept empty.
std::expected<std::string, HttpError> name_of(const json& body) {
  auto name = optional_text(body, "name");
  if (!name) return std::unexpected(name.error());
  auto out = trim(name->value_or(""));
  if (out.size() > kMaxNameBytes) return fail(400, "体验名称过长");
  return out;
}

// Reads the row again instead of echoing the input, so the reply carries the stored timestamps,
// status and version. Callers still hold the store guard, which keeps the row they just wrote in
// place.
Result answer(sql::Db& db, std::string_view enterprise, std::string_view id, int status = 200) {
  auto found = existing(db, enterprise, id);
  if (!found) return std::unexpected(found.error());
  return Reply::of(*found, status);
}

// Shared by create() and from_template(). It takes the store lock itself, so callers must not hold
// a guard of their own. The row starts as a draft with version 0, meaning not yet published;
// created_at and updated_at share ?6 and begin equal.
Result insert(Call& c, const std::string& name, const json& tree) {
  auto guard = c.app.store().lock();
  const auto id = crypto::random_id("exp_", 10);
  const auto now = now_ms();
  if (auto r = guard->run(
          "INSERT INTO experiences (id, enterprise_id, name, status, version, tree, created_by, "
          "created_at, updated_at) VALUES (?1, ?2, ?3, 'draft', 0, ?4, ?5, ?6, ?6)",
          id, c.user().enterprise_id, name, tree.dump(), c.user().user_id, now);
      !r)
    return storage_failure(r.error());
  return answer(guard.db(), c.user().enterprise_id, id, 201);
}

// Lists the enterprise's experiences in every status, archived ones included. rowid settles the
// order of rows created in the same millisecond.
Result list(Call& c) {
  auto guard = c.app.store().read();
  return codes::json_rows(guard->query("SELECT " + std::string(kColumns) +
                                           " FROM experiences WHERE enterprise_id = ?1 "
                                           "ORDER BY created_at, rowid",
                                       c.user().enterprise_id),
                          experience_of);
}

// Holds values that have passed name_of() and tree_of(), so create() and save() write them without
// further checks.
struct Draft {
  std::string name;
  json tree;
};

// The body {name, tree} of a create or a save.
std::expected<Draft, HttpError> draft_of(const Request& req) {
  auto body = json_object(req);
  if (!body) return std::unexpected(body.error());
  // The name is checked before the tree, so a body with both wrong reports the name.
  auto name = name_of(*body);
  if (!name) return std::unexpected(name.error());
  auto tree = tree_of(*body);
  if (!tree) return std::unexpected(tree.error());
  return Draft{std::move(*name), std::move(*tree)};
}

Result create(Call& c) {
  auto draft = draft_of(c.req);
  if (!draft) return std::unexpected(draft.error());
  return insert(c, draft->name, draft->tree);
}

Result save(Call& c) {
  auto draft = draft_of(c.req);
  if (!draft) return std::unexpected(draft.error());
  // The lock is taken after the body has been parsed and checked, so a bad request does not hold
  // up the store. From here the status check, the update and the read-back run under one guard.
  auto guard = c.app.store().lock();
  auto& db = guard.db();
  auto found = existing(db, c.user().enterprise_id, c.param("experienceId"));
  if (!found) return std::unexpected(found.error());
  // Archived experiences are closed to edits. A published one may be saved: its status and version
  // stay, and visitors keep getting the old snapshot until publish() runs again.
  if ((*found)["status"] == "archived") return fail(409, "体验已归档,不能再修改");
  // Replaces name and tree together. A body without "name" or "tree" therefore stores an empty
  // name or an empty page; the old values are not merged in.
  if (auto r = db.run("UPDATE experiences SET name = ?3, tree = ?4, updated_at = ?5 "
                      "WHERE id = ?1 AND enterprise_id = ?2",
                      c.param("experienceId"), c.user().enterprise_id, draft->name,
                      draft->tree.dump(), now_ms());
      !r)
    return storage_failure(r.error());
  return answer(db, c.user().enterprise_id, c.param("experienceId"));
}

// What a published page needs and the builder cannot check by itself: every
// form field has a name, and every ad slot names an enabled ad unit of the
// enterprise.
std::optional<std::string> publish_refusal(sql::Db& db, std::string_view enterprise,
                                           const json& nodes) {
  // Expects a list already filtered by known_nodes(), where entries are objects with a text type:
  // value() below throws on anything else. The first problem found ends the walk.
  for (const auto& n : nodes) {
    const auto& props = n.contains("props") && n["props"].is_object() ? n["props"] : json::object();
    const auto type = n.value("type", std::string());
    // A form without a "fields" list passes. Within a list, an entry fails if it is no object or
    // its name is absent, not text or blank after trimming. The message names the module by id, or
    // by type when it has no id.
    if ((type == "Form" || type == "Warranty") && props.contains("fields") &&
        props["fields"].is_array())
      for (const auto& f : props["fields"])
        if (!f.is_object() || !f.contains("name") || !f["name"].is_string() ||
            trim(f["name"].get<std::string>()).empty())
          return "表单字段缺少字段名(模块 " + n.value("id", type) + ")";
    // The lookup runs for an id that is text and not blank. A slot with no unit chosen goes
    // through without a query.
    if (type == "AdSlot" && props.contains("ad_unit_id") && props["ad_unit_id"].is_string() &&
        !trim(props["ad_unit_id"].get<std::string>()).empty()) {
      const auto unit = trim(props["ad_unit_id"].get<std::string>());
      // Searching by enterprise as well makes another enterprise's unit come back as no row, which
      // is reported as not belonging here. A unit that exists but is switched off gets its own
      // message.
      auto s = db.query("SELECT enabled FROM ad_units WHERE id = ?1 AND enterprise_id = ?2", unit,
                        enterprise);
      // "storage" is a marker, not a message for the user: publish() compares against this exact
      // text to answer with a storage failure instead of 422. Change it in both places or not at
      // all.
      if (!s) return "storage";
      auto row = s->step();
      if (!row) return "storage";
      if (!*row) return "广告位不属于本企业: " + unit;
      if (s->int64(0) == 0) return "广告位已停用: " + unit;
    }
    // Containers are checked to full depth, and the first reason found below is handed up
    // unchanged.
    if (n.contains("children") && n["children"].is_array())
      if (auto why = publish_refusal(db, enterprise, n["children"])) return why;
  }
  return std::nullopt;
}

Result publish(Call& c) {
  const auto& id = c.param("experienceId");
  const auto& ent = c.user().enterprise_id;
  auto guard = c.app.store().lock();
  auto& db = guard.db();
  // Begins before the draft is read, so the tree, the version number and both writes belong to one
  // transaction. The early returns below leave without commit(), and so without a new version.
  auto tx = sql::Transaction::begin(db);
  if (!tx) return storage_failure(tx.error());
  auto found = existing(db, ent, id);
  if (!found) return std::unexpected(found.error());
  if ((*found)["status"] == "archived") return fail(409, "体验已归档,不能发布");
  // Filtering comes before the checks, so a module that will be dropped cannot block the publish.
  // The draft row keeps its full tree; the filtered copy goes into the version row.
  auto downgraded = without_unknown_modules((*found)["tree"]);
  // Collects the main page and the pages of its variants, so a faulty form or ad slot in a variant
  // stops the publish as well.
  std::vector<json> lists = {downgraded.tree["nodes"]};
  if (downgraded.tree.contains("variants") && downgraded.tree["variants"].is_array())
    for (const auto& v : downgraded.tree["variants"])
      if (v.is_object() && v.contains("nodes")) lists.push_back(v["nodes"]);
  for (const auto& nodes : lists)
    if (auto why = publish_refusal(db, ent, nodes)) {
      if (*why == "storage") return storage_failure("publish check");
      return fail(422, *why);
    }
  // The first publish goes from 0 to 1, the next to 2. The number is read and written under the
  // same lock, and the primary key (experience_id, version) would refuse a repeat.
  const auto version = (*found)["version"].get<std::int64_t>() + 1;
  const auto now = now_ms();
  if (auto r = db.run("INSERT INTO experience_versions (experience_id, version, name, tree, "
                      "published_by, published_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6)",
                      id, version, (*found)["name"].get<std::string>(), downgraded.tree.dump(),
                      c.user().user_id, now);
      !r)
    return storage_failure(r.error());
  // Moving version forward is what makes the new snapshot current, since kPublishedSelect joins on
  // it. The snapshot and the experience share one timestamp.
  if (auto r = db.run("UPDATE experiences SET status = 'published', version = ?3, "
                      "published_at = ?4, updated_at = ?4 WHERE id = ?1 AND enterprise_id = ?2",
                      id, ent, version, now);
      !r)
    return storage_failure(r.error());
  if (auto r = tx->commit(); !r) return storage_failure(r.error());
  auto after = existing(db, ent, id);
  if (!after) return std::unexpected(after.error());
  // "warnings" is the number of modules dropped, not a list. The experience beside it still shows
  // the unfiltered draft tree.
  return Reply::of({{"experience", *after}, {"warnings", downgraded.removed}});
}

Result archive(Call& c) {
  auto guard = c.app.store().lock();
  auto& db = guard.db();
  auto found = existing(db, c.user().enterprise_id, c.param("experienceId"));
  if (!found) return std::unexpected(found.error());
  // Sets the status and keeps the version rows. That alone takes the page out of published() and
  // latest_published(), which ask for status 'published', and makes save() and publish() answer
  // 409.
  if (auto r = db.run("UPDATE experiences SET status = 'archived', archived_at = ?3, "
                      "updated_at = ?3 WHERE id = ?1 AND enterprise_id = ?2",
                      c.param("experienceId"), c.user().enterprise_id, now_ms());
      !r)
    return storage_failure(r.error());
  return answer(db, c.user().enterprise_id, c.param("experienceId"));
}

// Reads the columns of kTemplateSelect by position. The category may be null, as in the built-in
// English template, and the key is then left out.
json template_of(const sql::Stmt& s) {
  auto tree = json::parse(s.text(4), nullptr, false);
  json out = {{"id", s.text(0)},
              {"name", s.text(1)},
              {"locale", s.text(3)},
              {"tree", tree.is_object() ? tree : json{{"nodes", json::array()}}}};
  if (!s.is_null(2)) out["category"] = s.text(2);
  return out;
}

// The parentheses matter because callers append to this text. Without them, "AND id = ?2" would
// bind to the second half of the OR, and a lookup by id would match the templates that have no
// enterprise, whatever their id.
constexpr std::string_view kTemplateSelect =
    "SELECT id, name, category, locale, tree FROM experience_templates "
    "WHERE (enterprise_id IS NULL OR enterprise_id = ?1) ";

Result list_templates(Call& c) {
  auto guard = c.app.store().read();
  return codes::json_rows(guard->query(std::string(kTemplateSelect) + "ORDER BY position, rowid",
                                       c.user().enterprise_id),
                          template_of);
}

// Each module of a copy gets an id of its own.
void fresh_ids(json& nodes) {
  if (!nodes.is_array()) return;
  for (auto& n : nodes) {
    if (!n.is_object()) continue;
    n["id"] = "n_" + crypto::random_id("", 8);
    if (n.contains("children")) fresh_ids(n["children"]);
  }
}

Result from_template(Call& c) {
  auto body = json_object(c.req);
  if (!body) return std::unexpected(body.error());
  auto template_id = required_text(*body, "templateId");
  if (!template_id) return std::unexpected(template_id.error());
  auto given = optional_trimmed(*body, "name");
  if (!given) return std::unexpected(given.error());
  json tree;
  // The name and tree are copied out so that they outlive the block below. Its read guard and
  // statement end there, before insert() asks for the store lock.
  std::string name;
  {
    auto guard = c.app.store().read();
    auto s = guard->query(std::string(kTemplateSelect) + "AND id = ?2", c.user().enterprise_id,
                          *template_id);
    if (!s) return storage_failure(s.error());
    auto row = s->step();
    if (!row) return storage_failure(row.error());
    if (!*row) return fail(404, "模板不存在: " + *template_id);
    const auto t = template_of(*s);
    tree = t["tree"];
    // Falls back to the template's name when the request gives none. The length check follows the
    // block so that it covers both sources.
    name = given->value_or(t["name"].get<std::string>());
  }
  if (name.size() > kMaxNameBytes) return fail(400, "体验名称过长");
  fresh_ids(tree["nodes"]);
  return insert(c, name, tree);
}

// Creating and saving accept the manage scope beside their own, while publishing and archiving
// list manage alone. Someone who may edit a draft does not thereby get to put it live.
void add_routes(Router& r) {
  r.add({"GET", "/quilora/experiences", Access::Signed, kRead, false, list});
  r.add({"POST", "/quilora/experiences", Access::Signed, kCreate, false, create});
  r.add({"GET", "/quilora/experiences/templates", Access::Signed, kRead, false, list_templates});
  r.add({"POST", "/quilora/experiences/from-template", Access::Signed, kCreate, false,
         from_template});
  r.add({"PUT", "/quilora/experiences/{experienceId}", Access::Signed, kUpdate, false, save});
  r.add({"PUT", "/quilora/experiences/{experienceId}/publish", Access::Signed, kManage, false,
         publish});
  r.add({"PUT", "/quilora/experiences/{experienceId}/archive", Access::Signed, kManage, false,
         archive});
}

// experiences holds the editable state and experience_versions the snapshots, keyed by experience
// and version. published_at and archived_at stay null until the event happens. A template with a
// null enterprise_id is offered to everyone. The CHECK on tree accepts any valid JSON, not just
// objects, which is why the readers test is_object() again.
constexpr std::string_view kTables = R"sql(
CREATE TABLE experiences (
  id TEXT PRIMARY KEY,
  enterprise_id TEXT NOT NULL,
  name TEXT NOT NULL,
  status TEXT NOT NULL CHECK (status IN ('draft', 'published', 'archived')),
  version INTEGER NOT NULL DEFAULT 0,
  tree TEXT NOT NULL CHECK (json_valid(tree)),
  created_by TEXT,
  created_at INTEGER NOT NULL,
  updated_at INTEGER NOT NULL,
  published_at INTEGER,
  archived_at INTEGER
);
CREATE INDEX experiences_by_enterprise ON experiences (enterprise_id, created_at);
CREATE TABLE experience_versions (
  experience_id TEXT NOT NULL REFERENCES experiences (id),
  version INTEGER NOT NULL,
  name TEXT NOT NULL,
  tree TEXT NOT NULL CHECK (json_valid(tree)),
  published_by TEXT,
  published_at INTEGER NOT NULL,
  PRIMARY KEY (experience_id, version)
);
CREATE TABLE experience_templates (
  id TEXT PRIMARY KEY,
  enterprise_id TEXT,
  name TEXT NOT NULL,
  category TEXT,
  locale TEXT NOT NULL,
  position INTEGER NOT NULL DEFAULT 0,
  tree TEXT NOT NULL CHECK (json_valid(tree))
);
)sql";

// Built-in templates, for every enterprise.
constexpr std::array<std::array<const char*, 5>, 4> kTemplates = {{
    {"tpl_verify_warranty", "正品验真 + 保修登记", "售后", "zh-CN",
     R"({"nodes":[{"id":"n_t1","type":"Text","props":{"text":"正品验真 · 感谢购买"}},{"id":"n_t2","type":"Image","props":{"src":"https://images.demo-brand.example/product.jpg","alt":"产品图"}},{"id":"n_t3","type":"Warranty","props":{"fields":[{"name":"email","label":"联系邮箱","type":"email","required":true},{"name":"serial","label":"产品序列号","type":"text","required":true},{"name":"purchase_date","label":"购买日期","type":"date","required":true}],"submitLabel":"登记保修"}},{"id":"n_t4","type":"Document","props":{"src":"https://docs.demo-brand.example/manual.pdf","label":"下载说明书"}}]})"},
    {"tpl_repurchase", "复购优惠页", "复购", "zh-CN",
     R"({"nodes":[{"id":"n_r1","type":"Text","props":{"text":"感谢再次选择我们"}},{"id":"n_r2","type":"Discount","props":{"discountType":"percent","label":"复购专属优惠","rewardLabel":"下单立享 9 折","shopUrl":"https://shop.demo-brand.example/tea","cta":"去使用"}},{"id":"n_r3","type":"Shopping","props":{"url":"https://shop.demo-brand.example/tea","label":"复购立享 9 折"}}]})"},
    {"tpl_member", "会员中心", "会员", "zh-CN",
     R"({"nodes":[{"id":"n_m1","type":"AccountHub","props":{"title":"我的账户"}},{"id":"n_m2","type":"Wishlist","props":{"title":"我的心愿单","shareable":true}},{"id":"n_m3","type":"ReferralPage","props":{"title":"推荐有礼","rewardLabel":"好友下单,双方各得优惠券","shareable":true}}]})"},
    {"tpl_en_product", "Product page (English)", nullptr, "en-US",
     R"({"nodes":[{"id":"n_e1","type":"Text","props":{"text":"Genuine product · thank you"}},{"id":"n_e2","type":"Link","props":{"url":"https://www.demo-brand.example/","label":"Visit the brand"}},{"id":"n_e3","type":"Form","props":{"title":"Get updates","fields":[{"name":"email","label":"Email","type":"email","required":true}],"submitLabel":"Sign up"}}]})"},
}};

// The published demo page that the demo codes' scans show, and a draft.
constexpr std::string_view kDemoPublished =
    R"({"nodes":[{"id":"n_d1","type":"Text","props":{"text":"正品验真 · 感谢购买 2026 春季首发龙井"}},{"id":"n_d2","type":"Image","props":{"src":"https://images.demo-brand.example/longjing.jpg","alt":"产品图"}},{"id":"n_d3","type":"Discount","props":{"discountType":"percent","label":"复购专属优惠","rewardLabel":"下单立享 9 折","shopUrl":"https://shop.demo-brand.example/longjing","cta":"去使用"}},{"id":"n_d4","type":"Warranty","props":{"fields":[{"name":"email","label":"联系邮箱","type":"email","required":true},{"name":"serial","label":"产品序列号","type":"text","required":true}],"submitLabel":"登记保修","success_redirect":"https://www.demo-brand.example/thanks"}},{"id":"n_d5","type":"Hub","props":{"links":[{"label":"官网","url":"https://www.demo-brand.example/"},{"label":"客服","url":"https://help.demo-brand.example/"}]}}]})";
constexpr std::string_view kDemoDraft =
    R"({"nodes":[{"id":"n_g1","type":"Text","props":{"text":"礼盒专享 · 会员福利"}},{"id":"n_g2","type":"AccountHub","props":{"title":"我的账户","sections":["points","tier","orders"]}}]})";

// Fills the tables with the built-in templates and two demo experiences, and stops at the first
// error. Ids are fixed, so a second run on the same tables would fail on the primary key.
std::expected<void, sql::Error> seed(sql::Db& db) {
  int position = 0;
  // enterprise_id is left out and so stays null, which makes these templates visible to all
  // enterprises. position counts 0 to 3 in array order and sets the listing order. A null category
  // pointer must become nullopt, as a std::string cannot be built from it.
  for (const auto& t : kTemplates)
    if (auto r = db.run("INSERT INTO experience_templates (id, name, category, locale, position, "
                        "tree) VALUES (?1, ?2, ?3, ?4, ?5, ?6)",
                        t[0], t[1], t[2] ? std::optional<std::string>(t[2]) : std::nullopt, t[3],
                        position++, t[4]);
        !r)
      return std::unexpected(r.error());
  const std::int64_t now = now_ms();
  // Times are in milliseconds: one day is 86,400,000, so week_ago lies 604,800,000 before now.
  constexpr std::int64_t kDay = 24LL * 3600 * 1000;
  const std::int64_t week_ago = now - 7 * kDay;
  const std::string ent(demo::kEnterpriseId);
  const auto operator_id = demo::user_id("operator");
  auto r = db.run(
      "INSERT INTO experiences (id, enterprise_id, name, status, version, tree, created_by, "
      "created_at, updated_at, published_at) VALUES ('exp_demo_spring', ?1, '春季新品验真页', "
      "'published', 1, ?2, ?3, ?4, ?4, ?4)",
      ent, kDemoPublished, operator_id, week_ago);
  if (!r) return std::unexpected(r.error());
  // The published page needs this second row. Its id and version 1 must match the experience
  // above, or the join in kPublishedSelect finds nothing.
  r = db.run(
      "INSERT INTO experience_versions (experience_id, version, name, tree, published_by, "
      "published_at) VALUES ('exp_demo_spring', 1, '春季新品验真页', ?1, ?2, ?3)",
      kDemoPublished, operator_id, week_ago);
  if (!r) return std::unexpected(r.error());
  // A draft at version 0 with no version row and no published_at, the same state insert() creates.
  r = db.run(
      "INSERT INTO experiences (id, enterprise_id, name, status, version, tree, created_by, "
      "created_at, updated_at) VALUES ('exp_demo_gift', ?1, '礼盒会员页(草稿)', 'draft', 0, ?2, "
      "?3, ?4, ?4)",
      ent, kDemoDraft, operator_id, std::int64_t{now - 2 * kDay});
  if (!r) return std::unexpected(r.error());
  return {};
}

}  // namespace

// Bundles the table script, the routes and the demo data under one name. seed() writes to the
// tables of kTables, so they have to exist before it runs.
Area experiences_area() {
  return {"experiences", {{"experiences-1", std::string(kTables)}}, add_routes, seed};
}

}  // namespace platform_dev
