// The company's product library: products, each with a default variant that
// holds its SKUs. The library is shared with the supply-chain console, so a
// deleted product is only marked deleted: the serialised items and codes that
// name its SKUs keep their meaning.
#include <array>
#include <charconv>

#include "platform_dev/app.h"
#include "platform_dev/areas.h"
#include "platform_dev/codes.h"
#include "platform_dev/crypto.h"
#include "platform_dev/demo.h"
#include "platform_dev/json_body.h"
#include "platform_dev/products.h"

namespace platform_dev {
namespace {

// Both text limits count Unicode characters as products::char_count does, not bytes, so a Chinese
// title gets as much room as an English one. kMaxTitle also bounds the SKU name in add_sku, whose
// error message spells out 120 and must change with it.
constexpr std::size_t kMaxTitle = 120;
constexpr std::size_t kMaxSkuCode = 100;
// The error text in list_products spells out this bound as 200, so the two must be changed
// together.
constexpr std::int64_t kMaxPageSize = 200;

// Passes on the error of required_text first and only then measures, so a body without the key
// gets that error and not the length one. The limit is inclusive: a title of exactly 120
// characters is accepted, 121 gives a 400.
std::expected<std::string, HttpError> bounded_text(const json& body, const std::string& key,
                                                   std::size_t max_chars) {
  auto v = required_text(body, key);
  if (!v) return std::unexpected(v.error());
  if (products::char_count(*v) > max_chars)
    return std::unexpected(
        HttpError{400, "字段 " + key + " 过长(最多 " + std::to_string(max_chars) + " 个字符)"});
  return v;
}

// Reads the current row by position, so the indexes 0 to 6 must follow the order of
// kProductColumns. The statement must already stand on a row: get_product steps it first, while
// list_products hands this function to codes::json_rows.
json product_of(const sql::Stmt& s) {
  json out = {{"id", s.text(0)},
              {"title", s.text(1)},
              {"productCode", s.text(2)},
              {"status", s.text(3)},
              {"skuCount", s.int64(4)},
              {"createdAt", iso8601_utc(s.int64(5))},
              {"updatedAt", iso8601_utc(s.int64(6))}};
  return out;
}

// Any query built on this list must alias products as p, because the columns and the counting
// subquery both refer to it. The count comes from a subquery and not a join, so a product without
// SKUs still yields one row, with 0.
constexpr std::string_view kProductColumns =
    "p.id, p.title, p.product_code, p.status, "
    "(SELECT COUNT(*) FROM product_skus k WHERE k.product_id = p.id), p.created_at, p.updated_at";

// Returns the newest live products of the caller's enterprise, up to pageSize, along with the
// total of all live ones. There is no offset: with 80 products and the default of 50, the reply
// holds 50 rows and a total of 80.
Result list_products(Call& c) {
  std::int64_t page_size = 50;
  if (auto v = c.req.query_value("pageSize")) {
    // from_chars stops at the first character it can't use, so the end pointer must be compared as
    // well: "20x" parses as 20 but leaves the x and is refused. An empty value or one too large
    // for 64 bits sets ec, and "-3" parses but fails the lower bound.
    const auto [end, ec] = std::from_chars(v->data(), v->data() + v->size(), page_size);
    if (ec != std::errc{} || end != v->data() + v->size() || page_size < 1 ||
        page_size > kMaxPageSize)
      return fail(400, "pageSize 必须是 1 到 200 之间的整数");
  }
  const auto& enterprise = c.user().enterprise_id;
  // The one guard covers both queries, so the total and the page describe the same state of the
  // table.
  auto guard = c.app.store().lock();
  auto& db = guard.db();
  auto total = db.query(
      "SELECT COUNT(*) FROM products WHERE enterprise_id = ?1 AND deleted_at IS NULL", enterprise);
  if (!total) return storage_failure(total.error());
  // An aggregate without GROUP BY yields exactly one row, even for an empty table, so only the
  // error of step is checked and not whether a row came.
  if (auto r = total->step(); !r) return storage_failure(r.error());
  const auto count = total->int64(0);
  // rowid breaks ties between products created at the same timestamp, which keeps the order stable
  // from one call to the next.
  auto page = codes::json_rows(
      db.query("SELECT " + std::string(kProductColumns) +
                   " FROM products p WHERE p.enterprise_id = ?1 AND p.deleted_at IS NULL "
                   "ORDER BY p.created_at DESC, p.rowid DESC LIMIT ?2",
               enterprise, page_size),
      product_of);
  if (!page) return page;
  // json_rows delivers a finished reply whose body is JSON text. It is parsed again so that data
  // becomes a nested array and not a quoted string.
  return Reply::of({{"data", json::parse(page->body)}, {"total", count}, {"pageSize", page_size}});
}

// The product when it exists and is not deleted.
std::expected<void, HttpError> live_product(sql::Db& db, const std::string& enterprise,
                                            const std::string& id) {
  // The enterprise is part of the condition, so another enterprise's product gives the same 404 as
  // one that does not exist. The caller must keep its lock, and in add_sku its transaction, from
  // this check until the write that relies on it.
  auto s =
      db.query("SELECT 1 FROM products WHERE id = ?1 AND enterprise_id = ?2 AND deleted_at IS NULL",
               id, enterprise);
  if (!s) return storage_failure(s.error());
  auto row = s->step();
  if (!row) return storage_failure(row.error());
  if (!*row) return fail(404, "商品不存在: " + id);
  return {};
}

// Builds the reply from three queries under one lock: the product row, its SKUs and its variants.
// The last two filter by product id alone, so they must stay behind the first, which is what ties
// the id to the caller's enterprise.
Result get_product(Call& c) {
  const auto& id = c.param("productId");
  const auto& enterprise = c.user().enterprise_id;
  auto guard = c.app.store().lock();
  auto& db = guard.db();
  auto s = db.query("SELECT " + std::string(kProductColumns) +
                        " FROM products p WHERE p.id = ?1 AND p.enterprise_id = ?2 AND "
                        "p.deleted_at IS NULL",
                    id, enterprise);
  if (!s) return storage_failure(s.error());
  auto row = s->step();
  if (!row) return storage_failure(row.error());
  if (!*row) return fail(404, "商品不存在: " + id);
  json out = product_of(*s);
  auto skus = codes::json_rows(
      db.query("SELECT k.id, k.sku_code, k.sku_name, k.variant_id FROM product_skus k "
               "WHERE k.product_id = ?1 ORDER BY k.created_at, k.rowid",
               id),
      [](const sql::Stmt& k) {
        json sku = {{"id", k.text(0)}, {"skuCode", k.text(1)}, {"variantId", k.text(3)}};
        // The name is optional in the table. A null leaves skuName out of the object altogether,
        // and list_skus does the same.
        if (!k.is_null(2)) sku["skuName"] = k.text(2);
        return sku;
      });
  if (!skus) return skus;
  out["skus"] = json::parse(skus->body);
  auto variants = codes::json_rows(
      db.query("SELECT id, name, is_default FROM product_variants WHERE product_id = ?1 "
               "ORDER BY created_at, rowid",
               id),
      [](const sql::Stmt& v) {
        return json{{"id", v.text(0)}, {"name", v.text(1)}, {"isDefault", v.int64(2) != 0}};
      });
  if (!variants) return variants;
  out["variants"] = json::parse(variants->body);
  return Reply::of(out);
}

// A flat list of the enterprise's SKUs with their product names. The join drops SKUs of deleted
// products, whose rows are still in product_skus. Products come newest first, as in list_products,
// but the SKUs within a product come oldest first, as in get_product.
Result list_skus(Call& c) {
  auto guard = c.app.store().lock();
  return codes::json_rows(
      guard->query("SELECT k.id, k.sku_code, k.sku_name, p.id, p.title FROM product_skus k "
                   "JOIN products p ON p.id = k.product_id "
                   "WHERE k.enterprise_id = ?1 AND p.deleted_at IS NULL "
                   "ORDER BY p.created_at DESC, p.rowid DESC, k.created_at, k.rowid",
                   c.user().enterprise_id),
      [](const sql::Stmt& k) {
        json sku = {{"id", k.text(0)},
                    {"skuCode", k.text(1)},
                    {"productId", k.text(3)},
                    {"productName", k.text(4)}};
        if (!k.is_null(2)) sku["skuName"] = k.text(2);
        return sku;
      });
}

// The body is checked before the store is locked, so a malformed request never holds up other
// callers.
Result create_product(Call& c) {
  auto body = json_object(c.req);
  if (!body) return std::unexpected(body.error());
  auto title = bounded_text(*body, "title", kMaxTitle);
  if (!title) return std::unexpected(title.error());
  auto guard = c.app.store().lock();
  auto& db = guard.db();
  // insert_product writes a product row and a default variant row. The transaction makes them one
  // unit, so no product is left without its variant when the second insert fails.
  auto tx = sql::Transaction::begin(db);
  if (!tx) return storage_failure(tx.error());
  auto made = products::insert_product(db, c.user().enterprise_id, *title, c.user().user_id);
  if (!made) return storage_failure(made.error());
  if (auto r = tx->commit(); !r) return storage_failure(r.error());
  // The status is not read back: "active" repeats the literal in insert_product's INSERT and must
  // change with it.
  return Reply::of({{"id", made->id},
                    {"title", *title},
                    {"productCode", made->product_code},
                    {"status", "active"},
                    {"defaultVariantId", made->variant_id}},
                   201);
}

// Adds a SKU to the product's default variant. The order of the checks decides the answer: bad
// input gives 400, then an unknown or deleted product 404, then a code already in use 409. The
// checks and the insert share one lock and one transaction.
Result add_sku(Call& c) {
  auto body = json_object(c.req);
  if (!body) return std::unexpected(body.error());
  auto code = bounded_text(*body, "skuCode", kMaxSkuCode);
  if (!code) return std::unexpected(code.error());
  auto name = optional_trimmed(*body, "skuName");
  if (!name) return std::unexpected(name.error());
  // name holds two layers: the outer one carries a parse error, the inner one is empty when no
  // name was given. Hence *name tests for presence and **name is the text.
  if (*name && products::char_count(**name) > kMaxTitle)
    return fail(400, "字段 skuName 过长(最多 120 个字符)");
  const auto& product = c.param("productId");
  const auto& enterprise = c.user().enterprise_id;
  auto guard = c.app.store().lock();
  auto& db = guard.db();
  auto tx = sql::Transaction::begin(db);
  if (!tx) return storage_failure(tx.error());
  if (auto live = live_product(db, enterprise, product); !live)
    return std::unexpected(live.error());
  // The query does not look at deleted_at, so codes of deleted products stay taken. This matches
  // UNIQUE (enterprise_id, sku_code), which would refuse the insert anyway; asking first turns
  // that storage error into a 409 that names the code.
  auto taken = db.query("SELECT 1 FROM product_skus WHERE enterprise_id = ?1 AND sku_code = ?2",
                        enterprise, *code);
  if (!taken) return storage_failure(taken.error());
  auto row = taken->step();
  if (!row) return storage_failure(row.error());
  if (*row) return fail(409, "SKU 编码已存在: " + *code);
  auto sku = products::insert_sku(db, enterprise, product, *code, *name);
  if (!sku) return storage_failure(sku.error());
  if (auto r = tx->commit(); !r) return storage_failure(r.error());
  json out = {
      {"id", sku->id}, {"skuCode", *code}, {"productId", product}, {"variantId", sku->variant_id}};
  if (*name) out["skuName"] = **name;
  return Reply::of(out, 201);
}

Result rename_product(Call& c) {
  auto body = json_object(c.req);
  if (!body) return std::unexpected(body.error());
  auto title = bounded_text(*body, "title", kMaxTitle);
  if (!title) return std::unexpected(title.error());
  auto guard = c.app.store().lock();
  // A single UPDATE both checks and writes, so no separate lookup or transaction is needed. Zero
  // changed rows means the id is unknown, deleted or in another enterprise, and all three give the
  // same 404.
  auto r = guard->run(
      "UPDATE products SET title = ?3, updated_at = ?4 WHERE id = ?1 AND enterprise_id = ?2 AND "
      "deleted_at IS NULL",
      c.param("productId"), c.user().enterprise_id, *title, now_ms());
  if (!r) return storage_failure(r.error());
  if (*r == 0) return fail(404, "商品不存在: " + c.param("productId"));
  return Reply::empty();
}

// Marks the product in one UPDATE and leaves its variants and SKU rows untouched. Because the
// condition asks for a null deleted_at, a second delete answers 404 and the first deletion's time
// and user are kept.
Result delete_product(Call& c) {
  auto guard = c.app.store().lock();
  const auto now = now_ms();
  auto r = guard->run(
      "UPDATE products SET deleted_at = ?3, updated_at = ?3, deleted_by = ?4 WHERE id = ?1 AND "
      "enterprise_id = ?2 AND deleted_at IS NULL",
      c.param("productId"), c.user().enterprise_id, now, c.user().user_id);
  if (!r) return storage_failure(r.error());
  if (*r == 0) return fail(404, "商品不存在: " + c.param("productId"));
  return Reply::empty();
}

// GET routes ask for kRead and the changing ones for kWrite. The path /products/skus also fits the
// pattern /products/{productId}; the literal one is registered first, and that order should be
// kept.
void add_routes(Router& r) {
  using products::kRead;
  using products::kWrite;
  r.add({"GET", "/products", Access::Signed, kRead, false, list_products});
  r.add({"GET", "/products/skus", Access::Signed, kRead, false, list_skus});
  r.add({"GET", "/products/{productId}", Access::Signed, kRead, false, get_product});
  r.add({"POST", "/products", Access::Signed, kWrite, false, create_product});
  r.add({"POST", "/products/{productId}/variants/default/skus", Access::Signed, kWrite, false,
         add_sku});
  r.add({"PATCH", "/products/{productId}", Access::Signed, kWrite, false, rename_product});
  r.add({"DELETE", "/products/{productId}", Access::Signed, kWrite, false, delete_product});
}

// Both UNIQUE constraints on codes hold per enterprise and count deleted products too, so a
// product code or SKU code is not reused after deletion. The partial index product_default_variant
// permits one default variant per product and any number of others; insert_sku relies on it when
// it takes the first row it finds.
constexpr std::string_view kTables = R"sql(
CREATE TABLE products (
  id TEXT PRIMARY KEY,
  enterprise_id TEXT NOT NULL,
  product_code TEXT NOT NULL,
  title TEXT NOT NULL,
  status TEXT NOT NULL DEFAULT 'active',
  created_by TEXT,
  created_at INTEGER NOT NULL,
  updated_at INTEGER NOT NULL,
  deleted_at INTEGER,
  deleted_by TEXT,
  UNIQUE (enterprise_id, product_code)
);
CREATE INDEX products_by_enterprise ON products (enterprise_id, created_at);
CREATE TABLE product_variants (
  id TEXT PRIMARY KEY,
  product_id TEXT NOT NULL REFERENCES products (id),
  name TEXT NOT NULL,
  is_default INTEGER NOT NULL DEFAULT 0,
  created_at INTEGER NOT NULL
);
CREATE UNIQUE INDEX product_default_variant ON product_variants (product_id) WHERE is_default = 1;
CREATE TABLE product_skus (
  id TEXT PRIMARY KEY,
  enterprise_id TEXT NOT NULL,
  product_id TEXT NOT NULL REFERENCES products (id),
  variant_id TEXT NOT NULL REFERENCES product_variants (id),
  sku_code TEXT NOT NULL,
  sku_name TEXT,
  created_at INTEGER NOT NULL,
  UNIQUE (enterprise_id, sku_code)
);
CREATE INDEX product_skus_by_product ON product_skus (product_id, created_at);
)sql";

// Each product has two fixed SKU slots. A slot that is not used must have a null id, which is what
// seed tests before it binds anything.
struct DemoProduct {
  const char* title;
  std::array<std::array<const char*, 3>, 2> skus;  // id, code, name; id null: none
};

// Fills the demo enterprise through insert_product, so demo products get random ids and product
// codes like real ones. It opens no transaction of its own and stops at the first error. The last
// product has no SKUs and so shows the case of a zero skuCount.
std::expected<void, sql::Error> seed(sql::Db& db) {
  static constexpr std::array<DemoProduct, 4> kProducts = {{
      {"明前龙井 · 春茶礼盒",
       {{{"SKU-TEA-001", "LJ-250G", "明前龙井 250g"},
         {"SKU-TEA-002", "LJ-500G", "明前龙井 500g"}}}},
      {"白瓷品茗杯",
       {{{"SKU-CUP-220", "CUP-220", "白瓷品茗杯 220ml"}, {nullptr, nullptr, nullptr}}}},
      {"年货礼盒 2025",
       {{{"GIFT-BOX-2025", "GIFT-2025", "年货礼盒 2025"}, {nullptr, nullptr, nullptr}}}},
      {"桂花乌龙 · 袋泡", {{{nullptr, nullptr, nullptr}, {nullptr, nullptr, nullptr}}}},
  }};
  const std::string ent(demo::kEnterpriseId);
  const auto by = demo::user_id("operator");
  for (const auto& p : kProducts) {
    auto made = products::insert_product(db, ent, p.title, by);
    if (!made) return std::unexpected(made.error());
    for (const auto& [id, code, name] : p.skus) {
      if (id == nullptr) continue;
      // The SKUs are inserted directly because insert_sku draws a random id, while these must keep
      // the fixed ids of the table above. The variant id comes from insert_product, so each SKU
      // still hangs on the default variant.
      auto r = db.run(
          "INSERT INTO product_skus (id, enterprise_id, product_id, variant_id, sku_code, "
          "sku_name, created_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)",
          id, ent, made->id, made->variant_id, code, name, now_ms());
      if (!r) return std::unexpected(r.error());
    }
  }
  return {};
}

}  // namespace

namespace products {

// These lists are declared in the header, so a change here reaches other code that uses them as
// well as the routes above.
const std::vector<std::string> kRead = {"quilora:code:read", "quilora:code:create",
                                        "quilora:code:manage", "quilora:binding:read"};
const std::vector<std::string> kWrite = {"quilora:code:manage", "quilora:binding:create"};

// Counts the bytes that start a character. In UTF-8 each continuation byte has the form 10xxxxxx,
// which the mask 0xC0 reduces to 0x80, so those are skipped: "白瓷" is 6 bytes and counts as 2. The
// input is not validated, and a combining mark counts as a character of its own.
std::size_t char_count(std::string_view utf8) {
  std::size_t n = 0;
  for (unsigned char c : utf8)
    if ((c & 0xC0) != 0x80) ++n;
  return n;
}

// Writes the product and its default variant with one shared timestamp. It starts no transaction,
// so a caller that needs both rows or neither must hold one, as create_product does. The product
// goes first because the variant row references it.
std::expected<NewProduct, sql::Error> insert_product(sql::Db& db, const std::string& enterprise,
                                                     const std::string& title,
                                                     const std::string& created_by) {
  const auto now = now_ms();
  NewProduct p{crypto::random_id("prd_", 8), {}, crypto::random_id("var_", 8)};
  // Product codes are short enough to read out; a clash is drawn again.
  for (int attempt = 0;; ++attempt) {
    std::string code = "P-";
    for (unsigned char b : crypto::random_bytes(6))
      code.push_back("0123456789ABCDEFGHJKLMNPQRSTUVWXYZ"[b % 34]);
    auto taken = db.query("SELECT 1 FROM products WHERE enterprise_id = ?1 AND product_code = ?2",
                          enterprise, code);
    if (!taken) return std::unexpected(taken.error());
    auto row = taken->step();
    if (!row) return std::unexpected(row.error());
    // A free code ends the loop at once. After six clashes the seventh draw is taken whatever the
    // lookup said, so the loop is bounded; if that one is taken too, the UNIQUE constraint fails
    // the INSERT and the caller gets an error, not a duplicate.
    if (!*row || attempt > 5) {
      p.product_code = std::move(code);
      break;
    }
  }
  if (auto r = db.run(
          "INSERT INTO products (id, enterprise_id, product_code, title, status, created_by, "
          "created_at, updated_at) VALUES (?1, ?2, ?3, ?4, 'active', ?5, ?6, ?6)",
          p.id, enterprise, p.product_code, title, created_by, now);
      !r)
    return std::unexpected(r.error());
  if (auto r = db.run("INSERT INTO product_variants (id, product_id, name, is_default, created_at) "
                      "VALUES (?1, ?2, 'default', 1, ?3)",
                      p.variant_id, p.id, now);
      !r)
    return std::unexpected(r.error());
  return p;
}

// Attaches a SKU to the product's default variant, creating that variant if there is none. It does
// not check that the product is live or the code free; add_sku does both beforehand. As it may
// write two rows, it should run inside the caller's transaction.
std::expected<NewSku, sql::Error> insert_sku(sql::Db& db, const std::string& enterprise,
                                             const std::string& product_id,
                                             const std::string& sku_code,
                                             const std::optional<std::string>& sku_name) {
  auto v = db.query("SELECT id FROM product_variants WHERE product_id = ?1 AND is_default = 1",
                    product_id);
  if (!v) return std::unexpected(v.error());
  auto row = v->step();
  if (!row) return std::unexpected(row.error());
  NewSku sku{crypto::random_id("sku_", 8), {}};
  const auto now = now_ms();
  if (*row) {
    sku.variant_id = v->text(0);
  } else {
    // Products made by the supply-chain console may come without one.
    sku.variant_id = crypto::random_id("var_", 8);
    if (auto r =
            db.run("INSERT INTO product_variants (id, product_id, name, is_default, created_at) "
                   "VALUES (?1, ?2, 'default', 1, ?3)",
                   sku.variant_id, product_id, now);
        !r)
      return std::unexpected(r.error());
  }
  // The variant must exist by now, since variant_id references product_variants. An empty sku_name
  // is the case the readers test with is_null.
  if (auto r =
          db.run("INSERT INTO product_skus (id, enterprise_id, product_id, variant_id, sku_code, "
                 "sku_name, created_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)",
                 sku.id, enterprise, product_id, sku.variant_id, sku_code, sku_name, now);
      !r)
    return std::unexpected(r.error());
  return sku;
}

// Tells three outcomes apart: an error when the query fails, an empty optional when the SKU is
// unknown, in another enterprise or under a deleted product, and otherwise the SKU code. Callers
// must therefore test both layers before they use the text.
std::expected<std::optional<std::string>, sql::Error> live_sku(sql::Db& db,
                                                               std::string_view enterprise,
                                                               std::string_view sku_id) {
  auto s = db.query(
      "SELECT k.sku_code FROM product_skus k JOIN products p ON p.id = k.product_id "
      "WHERE k.id = ?1 AND k.enterprise_id = ?2 AND p.deleted_at IS NULL",
      sku_id, enterprise);
  if (!s) return std::unexpected(s.error());
  auto row = s->step();
  if (!row) return std::unexpected(row.error());
  if (!*row) return std::optional<std::string>{};
  return std::optional<std::string>{s->text(0)};
}

}  // namespace products

// Bundles what this area contributes: its name, the schema step "products-1", the route
// registration and the demo data.
Area products_area() {
  return {"products", {{"products-1", std::string(kTables)}}, add_routes, seed};
}

}  // namespace platform_dev
