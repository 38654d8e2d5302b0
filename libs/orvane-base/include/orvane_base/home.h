// The one rule for the user's home directory.
#pragma once

#include <filesystem>
#include <optional>

namespace orvane_base {

// $HOME when set and not empty (an empty HOME counts as unset), else the
// password database's entry for the real user when it names a directory,
// else nothing: each caller then applies its own fallback.
[[nodiscard]] std::optional<std::filesystem::path> home_dir();

}  // namespace orvane_base
