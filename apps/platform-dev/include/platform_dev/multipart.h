#pragma once
// Reading one part of a multipart/form-data body.
#include <optional>
#include <string>
#include <string_view>

namespace platform_dev {

struct FormPart {
  std::string name;
  std::string filename;
  std::string content_type;
  std::string data;
};

// The boundary of a "multipart/form-data; boundary=..." content type.
[[nodiscard]] std::optional<std::string> multipart_boundary(std::string_view content_type);
// The first part called `name`; none when the body is malformed or lacks it.
[[nodiscard]] std::optional<FormPart> find_form_part(std::string_view body,
                                                     std::string_view boundary,
                                                     std::string_view name);

}  // namespace platform_dev
