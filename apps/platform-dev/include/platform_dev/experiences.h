#pragma once
// Experiences (scan landing pages), their published versions, templates, and
// the redirect allowlist they may lead to; shared by the experience routes
// and the public scan. The functions expect a connection of the store
// (reading or writing) held by the caller.
//
// An experience is a draft until published. Publishing stores its tree as a
// new version (unknown module types taken out) and raises `version`; saving
// afterwards changes only the draft, so scans keep showing the last
// published version until the next publish. Archiving is final: the
// experience no longer renders for any scan.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform_dev/http.h"
#include "platform_dev/sqlite.h"

namespace platform_dev::experiences {

struct Published {
  std::string id;
  std::string name;
  std::int64_t version = 0;
  json tree;
};

// The published version of the enterprise's experience; none when it does
// not exist, was never published or is archived.
[[nodiscard]] std::expected<std::optional<Published>, sql::Error> published(
    sql::Db& db, std::string_view enterprise, std::string_view experience_id);

// The enterprise's most recently published experience that is not archived.
[[nodiscard]] std::expected<std::optional<Published>, sql::Error> latest_published(
    sql::Db& db, std::string_view enterprise);

// The domains on the enterprise's redirect allowlist.
[[nodiscard]] std::expected<std::vector<std::string>, sql::Error> allowed_domains(
    sql::Db& db, std::string_view enterprise);

// The tree without modules of unknown types (in the lists, the variants'
// lists and nested children), and how many were taken out.
struct Downgraded {
  json tree;
  int removed = 0;
};
[[nodiscard]] Downgraded without_unknown_modules(const json& tree);

}  // namespace platform_dev::experiences
