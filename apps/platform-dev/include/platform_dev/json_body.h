#pragma once
// Reading JSON request bodies with messages that name the faulty field.
#include <optional>
#include <string>

#include "platform_dev/http.h"

namespace platform_dev {

// The body parsed as a JSON object; 400 "请求体不是合法的 JSON 对象" otherwise.
// An empty body reads as an empty object when `empty_ok`; any other body
// must come with "Content-Type: application/json" (415 kNotJsonType).
[[nodiscard]] std::expected<json, HttpError> json_object(const Request& req, bool empty_ok = false);

inline constexpr std::string_view kNotJsonType =
    "请求体必须是 JSON（Content-Type: application/json）";
// The request says its body is JSON ("application/json", parameters aside).
[[nodiscard]] bool json_typed(const Request& req);

// JSON from outside (bodies, token parts), parsed with orvane_base's nesting
// bound: nothing deeper is ever built, as deeper values would overflow the
// stack in the recursive copies and dumps that follow. The error is the
// text of a 400.
[[nodiscard]] std::expected<json, std::string> parse_outside_json(std::string_view text);

// A text field that must be present and non-empty (after trimming when asked).
[[nodiscard]] std::expected<std::string, HttpError> required_text(const json& body,
                                                                  const std::string& key,
                                                                  bool trim = true);
// A text field that may be absent or null; any other type is a 400.
[[nodiscard]] std::expected<std::optional<std::string>, HttpError> optional_text(
    const json& body, const std::string& key);

// Like `optional_text`, trimmed; a blank text counts as absent.
[[nodiscard]] std::expected<std::optional<std::string>, HttpError> optional_trimmed(
    const json& body, const std::string& key);

[[nodiscard]] std::string trim(std::string_view text);

}  // namespace platform_dev
