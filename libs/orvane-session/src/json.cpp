#include "orvane_session/json.h"

#include <set>

namespace orvane_session {
namespace {

// The DOM builder plus one key set per open object.
template <class Json>
class StrictSax : public nlohmann::detail::json_sax_dom_parser<Json> {
  using Base = nlohmann::detail::json_sax_dom_parser<Json>;

 public:
  explicit StrictSax(Json& root) : Base(root, /*allow_exceptions=*/false) {}

  bool start_object(std::size_t elements) {
    open_keys_.emplace_back();
    return Base::start_object(elements);
  }
  bool end_object() {
    open_keys_.pop_back();
    return Base::end_object();
  }
  bool key(typename Json::string_t& name) {
    if (!open_keys_.back().insert(name).second) {
      error_ = "duplicate key `" + name + "`";
      return false;
    }
    return Base::key(name);
  }
  template <class Exception>
  bool parse_error(std::size_t /*position*/, const std::string& /*token*/, const Exception& ex) {
    error_ = ex.what();
    return false;
  }

  [[nodiscard]] const std::string& error() const { return error_; }

 private:
  std::vector<std::set<std::string, std::less<>>> open_keys_;
  std::string error_;
};

template <class Json>
std::expected<Json, std::string> parse_with(std::string_view text) {
  Json root;
  StrictSax<Json> sax(root);
  const bool ok = Json::sax_parse(text.begin(), text.end(), &sax);
  if (!ok) {
    return std::unexpected(sax.error().empty() ? std::string("invalid JSON") : sax.error());
  }
  return root;
}

}  // namespace

std::expected<nlohmann::ordered_json, std::string> parse_strict(std::string_view text) {
  return parse_with<nlohmann::ordered_json>(text);
}

std::expected<nlohmann::json, std::string> parse_strict_unordered(std::string_view text) {
  return parse_with<nlohmann::json>(text);
}

std::string dump_pretty(const nlohmann::ordered_json& value) {
  return value.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

std::string dump_compact(const nlohmann::ordered_json& value) {
  return value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace orvane_session
