/*
 * Reads the boundary out of a Content-Type value and looks up one named part in a multipart body
 * held in memory. The lookup walks from delimiter to delimiter, parses the headers of each part
 * and copies out the data of the first part whose name matches. Malformed input and a missing part
 * both come back as nullopt.
 */
#include "platform_dev/multipart.h"

#include <algorithm>
#include <cctype>

namespace platform_dev {
namespace {

// Works byte by byte and keeps the length, so a position found in the lowered copy is also valid
// in the original.
std::string lower(std::string_view s) {
  std::string out(s);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

// The value of `key=` in a header's parameters, unquoted.
std::optional<std::string> parameter(std::string_view header, std::string_view key) {
  // The search runs on the lowered copy but the value is cut from the original, so its case
  // survives. The key must be passed in lower case.
  const auto low = lower(header);
  std::size_t pos = 0;
  while ((pos = low.find(std::string(key) + "=", pos)) != std::string::npos) {
    // Without this check, a search for "name" would also hit the tail of "filename=".
    const bool at_start = pos == 0 || low[pos - 1] == ';' || low[pos - 1] == ' ';
    pos += key.size() + 1;
    if (!at_start) continue;
    if (pos < header.size() && header[pos] == '"') {
      const auto end = header.find('"', pos + 1);
      if (end == std::string_view::npos) return std::nullopt;
      return std::string(header.substr(pos + 1, end - pos - 1));
    }
    const auto end = header.find(';', pos);
    auto value = header.substr(pos, end == std::string_view::npos ? end : end - pos);
    while (!value.empty() && value.back() == ' ') value.remove_suffix(1);
    return std::string(value);
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> multipart_boundary(std::string_view content_type) {
  if (!lower(content_type).starts_with("multipart/form-data")) return std::nullopt;
  auto b = parameter(content_type, "boundary");
  // An empty boundary would shrink the delimiter to a bare "--", which ordinary data can contain.
  if (!b || b->empty() || b->size() > 200) return std::nullopt;
  return b;
}

std::optional<FormPart> find_form_part(std::string_view body, std::string_view boundary,
                                       std::string_view name) {
  const std::string delimiter = "--" + std::string(boundary);
  auto pos = body.find(delimiter);
  while (pos != std::string_view::npos) {
    pos += delimiter.size();
    if (body.substr(pos, 2) == "--") return std::nullopt;  // closing delimiter
    if (body.substr(pos, 2) != "\r\n") return std::nullopt;
    pos += 2;
    const auto head_end = body.find("\r\n\r\n", pos);
    if (head_end == std::string_view::npos) return std::nullopt;
    // The CRLF before a delimiter belongs to the delimiter, not to the data. Searching from
    // head_end + 4 lets an empty part match at once, with length 0.
    const auto next = body.find("\r\n" + delimiter, head_end + 4);
    if (next == std::string_view::npos) return std::nullopt;
    FormPart part;
    auto headers = body.substr(pos, head_end - pos);
    while (!headers.empty()) {
      const auto eol = headers.find("\r\n");
      // The last header has no CRLF left, since head_end cuts before it. There eol is npos and
      // substr takes the whole rest.
      const auto line = headers.substr(0, eol);
      headers = eol == std::string_view::npos ? std::string_view{} : headers.substr(eol + 2);
      const auto colon = line.find(':');
      if (colon == std::string_view::npos) continue;
      const auto key = lower(line.substr(0, colon));
      auto value = line.substr(colon + 1);
      while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
      if (key == "content-disposition") {
        part.name = parameter(value, "name").value_or("");
        part.filename = parameter(value, "filename").value_or("");
      } else if (key == "content-type") {
        part.content_type = std::string(value);
      }
    }
    if (part.name == name) {
      part.data = std::string(body.substr(head_end + 4, next - head_end - 4));
      return part;
    }
    // Skips the CRLF so that pos sits on the delimiter itself, as the top of the loop expects.
    pos = next + 2;
  }
  return std::nullopt;
}

}  // namespace platform_dev
