#pragma once
// The company product library, shared by the product routes and by the areas
// that name SKUs (serialised items). All functions expect the store lock to
// be held by the caller.
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform_dev/sqlite.h"

namespace platform_dev::products {

// Who may read the library and who may change it.
extern const std::vector<std::string> kRead;
extern const std::vector<std::string> kWrite;

// Characters (code points) of valid UTF-8 text.
[[nodiscard]] std::size_t char_count(std::string_view utf8);

struct NewProduct {
  std::string id;
  std::string product_code;
  std::string variant_id;  // the default variant
};
// A product with its default variant and a fresh product code.
[[nodiscard]] std::expected<NewProduct, sql::Error> insert_product(sql::Db& db,
                                                                   const std::string& enterprise,
                                                                   const std::string& title,
                                                                   const std::string& created_by);

struct NewSku {
  std::string id;
  std::string variant_id;
};
// A SKU of the product's default variant (made when missing). The caller
// checks that the product is live and the code free.
[[nodiscard]] std::expected<NewSku, sql::Error> insert_sku(
    sql::Db& db, const std::string& enterprise, const std::string& product_id,
    const std::string& sku_code, const std::optional<std::string>& sku_name);

// The SKU's code when the SKU is the enterprise's and its product not deleted.
[[nodiscard]] std::expected<std::optional<std::string>, sql::Error> live_sku(
    sql::Db& db, std::string_view enterprise, std::string_view sku_id);

}  // namespace platform_dev::products
