// The content server's path handling on arbitrary request paths, over a
// small table built by the same tool as the app's. Every path is answered
// (the table has "/index.html" to fall back on) by an entry of the table,
// with a content type, and the decoded path is valid UTF-8.
#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "fuzz_support.h"
#include "serve.h"

extern const orvane::embed::ContentTable orvane_fuzz_content;

namespace embed = orvane::embed;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto path = orvane_fuzz::as_text(data, size);
  int debug_lines = 0;
  auto served = embed::serve(orvane_fuzz_content, path, [&](embed::LogLevel level, const std::string&) {
    if (level != embed::LogLevel::Debug) orvane_fuzz::fail("error logged although /index.html exists");
    ++debug_lines;
  });
  if (!served) orvane_fuzz::fail("no answer");
  if (debug_lines > 3) orvane_fuzz::fail("more fallbacks than candidates");
  const auto* entry = embed::find(orvane_fuzz_content, served->key);
  if (entry == nullptr) orvane_fuzz::fail("answered by a key that is not in the table");
  if (served->content_type.empty()) orvane_fuzz::fail("no content type");
  const auto decoded = embed::percent_decode_lossy(path);
  try {
    (void)nlohmann::json(decoded).dump(-1, ' ', false, nlohmann::json::error_handler_t::strict);
  } catch (const nlohmann::json::exception&) {
    orvane_fuzz::fail("decoded path is not valid UTF-8");
  }
  // Each input byte yields at most one replacement character (3 bytes).
  if (decoded.size() > path.size() * 3) orvane_fuzz::fail("decoding grew the path");
  return 0;
}
