/*
 * Builds nlohmann values from text through a SAX handler that can stop the parse early. Both
 * public parsers go through parse_with and differ only in the value type. The handler checks depth
 * and keys before it passes an event on to nlohmann's own DOM builder; a refusal returns false,
 * which ends the parse, and leaves its reason in error_ for take_error.
 */
#include "orvane_base/json.h"

#include <set>
#include <vector>

namespace orvane_base {
namespace {

// The DOM builder with a depth count and, when asked, one key set per open object.
template <class Json>
class BoundedSax : public nlohmann::detail::json_sax_dom_parser<Json> {
  using Base = nlohmann::detail::json_sax_dom_parser<Json>;

 public:
  BoundedSax(Json& root, const JsonParseOptions& options)
      : Base(root, /*allow_exceptions=*/false), options_(options) {}

  bool start_object(std::size_t elements) {
    if (!enter()) return false;
    // One set per open object, so {"a":{"a":1}} passes while {"a":1,"a":2} is refused.
    if (options_.unique_keys) open_keys_.emplace_back();
    return Base::start_object(elements);
  }
  bool end_object() {
    --depth_;
    if (options_.unique_keys) open_keys_.pop_back();
    return Base::end_object();
  }
  bool start_array(std::size_t elements) {
    if (!enter()) return false;
    return Base::start_array(elements);
  }
  bool end_array() {
    --depth_;
    return Base::end_array();
  }
  bool key(typename Json::string_t& name) {
    if (options_.unique_keys && !open_keys_.back().insert(name).second) {
      error_ = {JsonErrorKind::duplicate_key, "duplicate key `" + name + "`"};
      return false;
    }
    return Base::key(name);
  }
  // Hides the base's version without being virtual, because sax_parse calls the handler through
  // its static type. The message keeps nlohmann's prefix, which json_error_cause can drop.
  template <class Exception>
  bool parse_error(std::size_t /*position*/, const std::string& /*token*/, const Exception& ex) {
    error_ = {JsonErrorKind::syntax, ex.what()};
    return false;
  }

  [[nodiscard]] JsonError take_error() {
    if (error_.message.empty()) error_.message = "invalid JSON";
    return std::move(error_);
  }

 private:
  bool enter() {
    // Counts before comparing: with max_depth 2, [[1]] passes, while the third bracket of [[[1]]]
    // makes 3 and stops the parse before that array is built.
    if (++depth_ <= options_.max_depth) return true;
    error_ = {JsonErrorKind::too_deep,
              "nesting deeper than " + std::to_string(options_.max_depth) + " levels"};
    return false;
  }

  JsonParseOptions options_;
  std::size_t depth_ = 0;
  std::vector<std::set<std::string, std::less<>>> open_keys_;
  JsonError error_;
};

template <class Json>
std::expected<Json, JsonError> parse_with(std::string_view text, const JsonParseOptions& options) {
  Json root;
  BoundedSax<Json> sax(root, options);
  if (!Json::sax_parse(text.begin(), text.end(), &sax)) return std::unexpected(sax.take_error());
  return root;
}

}  // namespace

std::expected<nlohmann::json, JsonError> parse_json(std::string_view text,
                                                    JsonParseOptions options) {
  return parse_with<nlohmann::json>(text, options);
}

std::expected<nlohmann::ordered_json, JsonError> parse_ordered_json(std::string_view text,
                                                                    JsonParseOptions options) {
  return parse_with<nlohmann::ordered_json>(text, options);
}

std::string_view json_error_cause(std::string_view message) {
  if (message.starts_with("[json.exception.")) {
    // The 2 skips the bracket and the space, so "[json.exception.parse_error.101] parse error"
    // becomes "parse error"; with no closing bracket the message stays whole.
    if (auto end = message.find("] "); end != std::string_view::npos)
      message.remove_prefix(end + 2);
  }
  return message;
}

}  // namespace orvane_base
