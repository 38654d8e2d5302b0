// Packaging: container codes at the levels box, case and pallet, and the
// links that put codes and smaller containers into them. A child sits in at
// most one container (the links table is keyed by the child), and a child
// must be of a lower level than its container, which also rules out cycles.
// Product codes count as single units.
#include <array>
#include <unordered_set>

#include "platform_dev/app.h"
#include "platform_dev/areas.h"
#include "platform_dev/codes.h"
#include "platform_dev/crypto.h"
#include "platform_dev/demo.h"
#include "platform_dev/json_body.h"
#include "platform_dev/products.h"

namespace platform_dev {
namespace {

const std::vector<std::string> kWrite = {"quilora:code:create", "quilora:code:manage"};

// Applies to the list as sent, before blanks and repeats are dropped.
constexpr std::size_t kMaxChildren = 5000;
// Levels nest at most four deep; the walk up stops well after that.
constexpr int kMaxDepth = 16;

// key is what requests and the database use, label is what messages show, and rank decides what
// fits into what.
struct Level {
  std::string_view key, label;
  int rank;
};
// The unit entry must stay first, because node_of takes it by position for product codes. The
// other keys must agree with the CHECK on package_containers.level in kTables.
constexpr std::array<Level, 4> kLevels = {{
    {"unit", "单件", 0},
    {"box", "盒", 1},
    {"case", "箱", 2},
    {"pallet", "托盘", 3},
}};

// The pointer leads into the constant table, so it stays valid for the whole run and nobody frees
// it. An unknown key gives nullptr.
const Level* level_of(std::string_view key) {
  for (const auto& l : kLevels)
    if (l.key == key) return &l;
  return nullptr;
}

// For messages only. A token of 12 bytes is shown whole; one of 13 is cut to its first 10 bytes
// and an ellipsis.
std::string short_token(std::string_view t) {
  return t.size() > 12 ? std::string(t.substr(0, 10)) + "…" : std::string(t);
}

// What a token names in the enterprise: a container, a product code, or
// nothing.
struct Node {
  // level is null only for None as long as the stored level is one of kLevels, which the table's
  // CHECK ensures. Callers must rule out None before they use it.
  enum Kind { None, Code, Container } kind = None;
  std::string status;            // of a code
  const Level* level = nullptr;  // of a container; units for codes
};

std::expected<Node, sql::Error> node_of(sql::Db& db, const std::string& enterprise,
                                        const std::string& token) {
  // Containers are looked up before product codes, and both only within the given enterprise, so
  // another enterprise's token comes back as None.
  auto s = db.query("SELECT level FROM package_containers WHERE token = ?1 AND enterprise_id = ?2",
                    token, enterprise);
  if (!s) return std::unexpected(s.error());
  auto row = s->step();
  if (!row) return std::unexpected(row.error());
  if (*row) return Node{Node::Container, {}, level_of(s->text(0))};
  auto code = codes::find(db, enterprise, token);
  if (!code) return std::unexpected(code.error());
  if (*code) return Node{Node::Code, (*code)->status, &kLevels[0]};
  return Node{};
}

Result create_container(Call& c) {
  auto body = json_object(c.req);
  if (!body) return std::unexpected(body.error());
  auto key = required_text(*body, "level");
  if (!key) return std::unexpected(key.error());
  const auto* level = level_of(*key);
  // Rank 0 is the unit level, which stands for product codes and cannot be created as a container.
  if (level == nullptr || level->rank == 0) return fail(400, "level 只能是 box、case 或 pallet");
  auto guard = c.app.store().lock();
  auto& db = guard.db();
  // Container codes share the product codes' token space, so a scan never
  // has two meanings.
  for (int attempt = 0; attempt < 4; ++attempt) {
    // Each attempt draws new random bytes. A token that already names a product code of this
    // enterprise is thrown away and the next attempt starts.
    const auto bits = crypto::random_bytes(10);
    if (bits.size() != 10) return storage_failure("no random bytes");
    const auto token = codes::token_from_bits(bits);
    auto clash = codes::find(db, c.user().enterprise_id, token);
    if (!clash) return storage_failure(clash.error());
    if (*clash) continue;
    // The token is unique over the containers of all enterprises. OR IGNORE turns such a clash
    // into 0 rows instead of an error, so the loop can try again; 1 row means that the container
    // exists.
    auto r = db.run(
        "INSERT OR IGNORE INTO package_containers (token, enterprise_id, level, created_by, "
        "created_at) VALUES (?1, ?2, ?3, ?4, ?5)",
        token, c.user().enterprise_id, level->key, c.user().user_id, now_ms());
    if (!r) return storage_failure(r.error());
    if (*r == 1) return Reply::of({{"token", token}, {"level", level->key}}, 201);
  }
  // Reached only when all four attempts ended in a clash.
  return storage_failure("container tokens kept clashing");
}

// Problems with a single child are collected in skipped while the rest are linked. Problems with
// the request, the container or the storage end the whole call with an error.
Result link_batch(Call& c) {
  auto body = json_object(c.req);
  if (!body) return std::unexpected(body.error());
  auto parent = required_text(*body, "parentToken");
  if (!parent) return std::unexpected(parent.error());
  auto given_level = optional_trimmed(*body, "level");
  if (!given_level) return std::unexpected(given_level.error());
  const auto list = body->find("childTokens");
  if (list == body->end() || !list->is_array()) return fail(400, "字段 childTokens 必须是数组");
  if (list->size() > kMaxChildren)
    return fail(413, "一次最多装入 " + std::to_string(kMaxChildren) + " 个子码");
  std::vector<std::string> children;
  for (const auto& t : *list) {
    if (!t.is_string()) return fail(400, "childTokens 的每一项必须是字符串");
    // Trimmed here so that the later checks for blanks, repeats and the container itself compare
    // clean text.
    children.push_back(trim(t.get<std::string>()));
  }

  const auto& enterprise = c.user().enterprise_id;
  auto guard = c.app.store().lock();
  auto& db = guard.db();
  // The checks and inserts for the whole batch share one transaction, and commit comes only after
  // the last child, so a storage error on the way returns before anything is committed.
  auto tx = sql::Transaction::begin(db);
  if (!tx) return storage_failure(tx.error());
  auto container = node_of(db, enterprise, *parent);
  if (!container) return storage_failure(container.error());
  if (container->kind == Node::None) return fail(404, "容器码不存在: " + *parent);
  if (container->kind != Node::Container) return fail(409, *parent + " 不是容器码,不能装入子码");
  // level is optional and only states what the caller expects to be packing into. If it is not a
  // known level, asked is null and the message names just the real level.
  if (*given_level && **given_level != container->level->key) {
    const auto* asked = level_of(**given_level);
    return fail(409, "容器 " + short_token(*parent) + " 是" + std::string(container->level->label) +
                         "码" + (asked ? ",不是" + std::string(asked->label) + "码" : ""));
  }

  // Both statements are prepared once and reset for each child, which saves parsing the SQL again
  // for up to 5000 children.
  auto holder = db.prepare(
      "SELECT parent_token FROM package_links WHERE enterprise_id = ?1 AND child_token = ?2");
  auto insert = db.prepare(
      "INSERT INTO package_links (enterprise_id, child_token, parent_token, linked_by, linked_at) "
      "VALUES (?1, ?2, ?3, ?4, ?5)");
  if (!holder) return storage_failure(holder.error());
  if (!insert) return storage_failure(insert.error());
  std::int64_t linked = 0;
  json skipped = json::array();
  const auto skip = [&](const std::string& token, std::string reason) {
    skipped.push_back({{"token", token}, {"reason", std::move(reason)}});
  };
  std::unordered_set<std::string> seen;
  const auto now = now_ms();
  for (const auto& child : children) {
    // Blanks and repeats are dropped without a trace: for "A", "A" and "", where A can be linked,
    // linked is 1 and skipped is empty.
    if (child.empty() || !seen.insert(child).second) continue;
    // The rank check below would refuse this too, as the ranks are equal, but with a less fitting
    // reason.
    if (child == *parent) {
      skip(child, "不能装自己");
      continue;
    }
    auto node = node_of(db, enterprise, child);
    if (!node) return storage_failure(node.error());
    if (node->kind == Node::None) {
      skip(child, "码不存在");
      continue;
    }
    // Only product codes have a status; for containers it is empty.
    if (node->kind == Node::Code && node->status == "void") {
      skip(child, "码已作废");
      continue;
    }
    // The child's rank must be strictly lower. A box (1) fits into a case (2), a case into a case
    // does not. Levels may be left out, so a unit (0) can go straight onto a pallet (3).
    if (node->level->rank >= container->level->rank) {
      skip(child, "不能把" + std::string(node->level->label) + "装进" +
                      std::string(container->level->label));
      continue;
    }
    // The holder is looked up before the insert because a child that already has a link would
    // break the primary key, and a failed insert ends the whole batch instead of skipping one
    // child.
    holder->reset().bind(1, enterprise).bind(2, child);
    auto held = holder->step();
    if (!held) return storage_failure(held.error());
    if (*held) {
      // Linking again into the same container is a repeat, not a conflict.
      if (holder->text(0) == *parent) {
        // Counted as linked, so sending the same batch twice reports the same number both times.
        ++linked;
      } else {
        skip(child, "已装在 " + short_token(holder->text(0)) + " 中,请先拆箱");
      }
      continue;
    }
    insert->reset()
        .bind(1, enterprise)
        .bind(2, child)
        .bind(3, *parent)
        .bind(4, c.user().user_id)
        .bind(5, now);
    if (auto r = insert->run(); !r) return storage_failure(r.error());
    ++linked;
  }
  if (auto r = tx->commit(); !r) return storage_failure(r.error());
  return Reply::of({{"linked", linked}, {"skipped", std::move(skipped)}});
}

Result unlink(Call& c) {
  auto body = json_object(c.req);
  if (!body) return std::unexpected(body.error());
  auto parent = required_text(*body, "parentToken");
  if (!parent) return std::unexpected(parent.error());
  auto child = required_text(*body, "childToken");
  if (!child) return std::unexpected(child.error());
  auto guard = c.app.store().lock();
  // The parent is part of the condition, so naming the wrong container removes nothing and gives
  // 404. Only this one link goes; whatever is packed inside the child stays linked to it.
  auto r = guard->run(
      "DELETE FROM package_links WHERE enterprise_id = ?1 AND child_token = ?2 AND "
      "parent_token = ?3",
      c.user().enterprise_id, *child, *parent);
  if (!r) return storage_failure(r.error());
  if (*r == 0) return fail(404, short_token(*child) + " 不在 " + short_token(*parent) + " 中");
  return Reply::empty();
}

// 404 unless the token names a code or a container of the enterprise.
std::expected<void, HttpError> known(sql::Db& db, const std::string& enterprise,
                                     const std::string& token) {
  auto node = node_of(db, enterprise, token);
  if (!node) return storage_failure(node.error());
  if (node->kind == Node::None) return codes::not_found(token);
  return {};
}

// Climbs from the token through package_links. For a unit in a case on a pallet, the case comes
// out at depth 1 and the pallet at depth 2. As a child has one parent at most, the result is a
// single chain, cut off after kMaxDepth rows. A token that is in no container gives an empty list,
// while an unknown one gives 404.
Result ancestors(Call& c) {
  const auto& token = c.param("token");
  const auto& enterprise = c.user().enterprise_id;
  auto guard = c.app.store().lock();
  if (auto k = known(guard.db(), enterprise, token); !k) return std::unexpected(k.error());
  // Nearest container first.
  return codes::json_rows(guard->query("WITH RECURSIVE up(token, depth) AS ("
                                       "  SELECT parent_token, 1 FROM package_links "
                                       "  WHERE enterprise_id = ?1 AND child_token = ?2 "
                                       "  UNION ALL "
                                       "  SELECT l.parent_token, up.depth + 1 FROM package_links l "
                                       "  JOIN up ON l.child_token = up.token "
                                       "  WHERE l.enterprise_id = ?1 AND up.depth < ?3) "
                                       "SELECT token FROM up ORDER BY depth",
                                       enterprise, token, kMaxDepth),
                          [](const sql::Stmt& s) { return s.text(0); });
}

// Lists direct children only, not what those contain. link_batch gives its whole batch one
// linked_at, so rowid is what keeps the children of a batch in the order they were linked.
Result children(Call& c) {
  const auto& token = c.param("token");
  const auto& enterprise = c.user().enterprise_id;
  auto guard = c.app.store().lock();
  if (auto k = known(guard.db(), enterprise, token); !k) return std::unexpected(k.error());
  return codes::json_rows(
      guard->query("SELECT child_token FROM package_links WHERE enterprise_id = ?1 AND "
                   "parent_token = ?2 ORDER BY linked_at, rowid",
                   enterprise, token),
      [](const sql::Stmt& s) { return s.text(0); });
}

void add_routes(Router& r) {
  r.add({"POST", "/quilora/packages/container", Access::Signed, kWrite, false, create_container});
  r.add({"POST", "/quilora/packages/link-batch", Access::Signed, kWrite, false, link_batch});
  r.add({"POST", "/quilora/packages/unlink", Access::Signed, kWrite, false, unlink});
  r.add({"GET", "/quilora/packages/{token}/ancestors", Access::Signed, products::kRead, false,
         ancestors});
  r.add({"GET", "/quilora/packages/{token}/children", Access::Signed, products::kRead, false,
         children});
}

// Link tokens have no foreign key, since a child can be either a product code or a container;
// link_batch checks that they exist before it inserts. The index serves children, which searches
// by parent and sorts by time.
constexpr std::string_view kTables = R"sql(
CREATE TABLE package_containers (
  id INTEGER PRIMARY KEY,
  token TEXT NOT NULL UNIQUE,
  enterprise_id TEXT NOT NULL,
  level TEXT NOT NULL CHECK (level IN ('box', 'case', 'pallet')),
  created_by TEXT,
  created_at INTEGER NOT NULL
);
CREATE TABLE package_links (
  enterprise_id TEXT NOT NULL,
  child_token TEXT NOT NULL,
  parent_token TEXT NOT NULL,
  linked_by TEXT,
  linked_at INTEGER NOT NULL,
  PRIMARY KEY (enterprise_id, child_token)
);
CREATE INDEX package_links_by_parent ON package_links (enterprise_id, parent_token, linked_at);
)sql";

// One pallet holding two cases of three bound tea items each.
std::expected<void, sql::Error> seed(sql::Db& db) {
  const std::string ent(demo::kEnterpriseId);
  // Reads serial_items and codes, so the demo tea items must be in place before this seed runs.
  // Sorting by serial makes the choice of six the same each time.
  auto items = db.query(
      "SELECT c.token FROM serial_items i JOIN codes c ON c.id = i.code_id "
      "WHERE i.enterprise_id = ?1 AND i.sku_id = 'SKU-TEA-001' ORDER BY i.serial LIMIT 6",
      ent);
  if (!items) return std::unexpected(items.error());
  std::vector<std::string> units;
  for (;;) {
    auto more = items->step();
    if (!more) return std::unexpected(more.error());
    if (!*more) break;
    units.push_back(items->text(0));
  }
  // The packing below uses exactly six units, so fewer is an error and not a half-filled pallet.
  if (units.size() != 6) return std::unexpected(std::string("demo packing needs six items"));
  const auto now = now_ms();
  const auto by = demo::user_id("operator");
  // Has no retry as in create_container: a clash with another container breaks the UNIQUE rule and
  // fails the seed.
  const auto container = [&](std::string_view level) -> std::expected<std::string, sql::Error> {
    const auto token = codes::token_from_bits(crypto::random_bytes(10));
    auto r = db.run(
        "INSERT INTO package_containers (token, enterprise_id, level, created_by, created_at) "
        "VALUES (?1, ?2, ?3, ?4, ?5)",
        token, ent, level, by, now);
    if (!r) return std::unexpected(r.error());
    return token;
  };
  // Inserts directly, without the checks of link_batch, so the calls below must themselves respect
  // the levels and link each child once.
  const auto link = [&](const std::string& child, const std::string& parent) {
    return db.run(
        "INSERT INTO package_links (enterprise_id, child_token, parent_token, linked_by, "
        "linked_at) VALUES (?1, ?2, ?3, ?4, ?5)",
        ent, child, parent, by, now);
  };
  // Created first because the links of both cases need its token.
  auto pallet = container("pallet");
  if (!pallet) return std::unexpected(pallet.error());
  for (std::size_t k = 0; k < 2; ++k) {
    auto box = container("case");
    if (!box) return std::unexpected(box.error());
    if (auto r = link(*box, *pallet); !r) return std::unexpected(r.error());
    // k * 3 + i gives the first case units 0 to 2 and the second case units 3 to 5.
    for (std::size_t i = 0; i < 3; ++i)
      if (auto r = link(units[k * 3 + i], *box); !r) return std::unexpected(r.error());
  }
  return {};
}

}  // namespace

Area packaging_area() {
  return {"packaging", {{"packaging-1", std::string(kTables)}}, add_routes, seed};
}

}  // namespace platform_dev
