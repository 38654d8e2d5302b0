// The framework's result: a value or an error text.
#pragma once

#include <expected>
#include <string>

namespace webview_app {

template <class T>
using Result = std::expected<T, std::string>;

}  // namespace webview_app
