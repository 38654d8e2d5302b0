/*
 * Turns JSON segment rules into checked structures, back into JSON, and into an SQL condition over
 * a profiles row aliased p. Input goes through parse, which refuses unknown parts and mistyped or
 * oversized values, so compile builds SQL without checking again. Builder keeps tags, values and
 * JSON paths out of the SQL text by making them numbered parameters, and bind later attaches them
 * in the same order. The conditions rely on SQLite's JSON functions and on a profile_tags table.
 */
#include "platform_dev/segment_rules.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace platform_dev::segments {
namespace {

struct OpInfo {
  Op op;
  std::string_view name;
  std::string_view label;
};

// Ties an operator to its name in stored rules and its label in error messages. info assumes that
// a row is found, so a new Op needs a row here too.
constexpr std::array<OpInfo, 9> kOps = {{
    {Op::Eq, "eq", "等于"},
    {Op::Ne, "ne", "不等于"},
    {Op::Gt, "gt", "大于"},
    {Op::Gte, "gte", "大于等于"},
    {Op::Lt, "lt", "小于"},
    {Op::Lte, "lte", "小于等于"},
    {Op::In, "in", "属于(多值)"},
    {Op::Contains, "contains", "数组包含"},
    {Op::Exists, "exists", "字段存在"},
}};

const OpInfo& info(Op op) {
  return *std::find_if(kOps.begin(), kOps.end(), [&](const OpInfo& i) { return i.op == op; });
}

std::string trimmed(std::string_view text) {
  constexpr std::string_view ws = " \t\r\n";
  const auto start = text.find_first_not_of(ws);
  if (start == std::string_view::npos) return {};
  const auto end = text.find_last_not_of(ws);
  return std::string(text.substr(start, end - start + 1));
}

// A missing or null key counts as an empty list. Entries are trimmed, blank ones dropped and
// repeats kept once in first-seen order, so "vip", " vip " and "" leave one tag; the limit on
// their number applies after that.
std::expected<std::vector<std::string>, std::string> tag_list(const json& tags,
                                                              std::string_view key) {
  std::vector<std::string> out;
  const auto it = tags.find(key);
  if (it == tags.end() || it->is_null()) return out;
  const auto refuse = "标签条件 " + std::string(key) + " 必须是文本列表";
  if (!it->is_array()) return std::unexpected(refuse);
  for (const auto& entry : *it) {
    if (!entry.is_string()) return std::unexpected(refuse);
    auto tag = trimmed(entry.get<std::string>());
    if (tag.empty()) continue;
    if (tag.size() > kMaxTextBytes) return std::unexpected("标签过长: " + tag.substr(0, 40));
    if (std::find(out.begin(), out.end(), tag) == out.end()) out.push_back(std::move(tag));
  }
  if (out.size() > kMaxTagsPerList)
    return std::unexpected("标签条件 " + std::string(key) + " 最多 " +
                           std::to_string(kMaxTagsPerList) + " 个标签");
  return out;
}

// Keys of a dotted path; none holds a character that means something inside
// a JSON path, so the path reads the same to every reader.
std::expected<std::vector<std::string>, std::string> path_keys(const std::string& path) {
  const auto refuse = std::unexpected("字段路径不合法: " + path);
  if (path.size() > kMaxTextBytes) return refuse;
  std::vector<std::string> keys;
  std::string key;
  // Runs one step past the last character, so that the final key is closed by the same branch as a
  // dot. lastBasket.total gives two keys, while an empty path, a..b and a trailing dot reach that
  // branch with an empty key and are refused.
  for (std::size_t i = 0; i <= path.size(); ++i) {
    if (i == path.size() || path[i] == '.') {
      if (key.empty()) return refuse;
      keys.push_back(std::move(key));
      key.clear();
      continue;
    }
    // Bytes from 0x80 up pass, so UTF-8 keys are accepted; the unsigned cast keeps them from
    // comparing as negative and falling under 0x20.
    const auto c = static_cast<unsigned char>(path[i]);
    if (c < 0x20 || c == 0x7f || c == ' ' || c == '"' || c == '\\' || c == '[' || c == ']' ||
        c == '$' || c == '*')
      return refuse;
    key.push_back(path[i]);
  }
  return keys;
}

bool scalar(const json& v) {
  return v.is_string() || v.is_number() || v.is_boolean();
}

std::expected<void, std::string> check_scalar(const json& v, const std::string& what) {
  if (!scalar(v)) return std::unexpected(what + "的值必须是文本、数字或布尔值");
  if (v.is_string() && v.get_ref<const std::string&>().size() > kMaxTextBytes)
    return std::unexpected(what + "的值过长");
  // Written out as JSON text, a non-finite number would turn into null.
  if (v.is_number_float() && !std::isfinite(v.get<double>()))
    return std::unexpected(what + "的值不是有限的数字");
  return {};
}

std::expected<json, std::string> checked_list(const json& v, const std::string& what) {
  const json list = v.is_array() ? v : json::array({v});
  // With an empty list the SQL for Contains would hold for any array.
  if (list.empty()) return std::unexpected(what + "需要至少一个值");
  if (list.size() > kMaxTagsPerList)
    return std::unexpected(what + "最多 " + std::to_string(kMaxTagsPerList) + " 个值");
  for (const auto& item : list)
    if (auto r = check_scalar(item, what); !r) return std::unexpected(r.error());
  return list;
}

std::expected<Condition, std::string> condition(const json& c) {
  if (!c.is_object()) return std::unexpected(std::string("属性条件必须是对象"));
  const auto path_it = c.find("path");
  if (path_it == c.end() || !path_it->is_string() || trimmed(path_it->get<std::string>()).empty())
    return std::unexpected(std::string("属性条件缺少字段路径"));
  const auto path = trimmed(path_it->get<std::string>());
  auto keys = path_keys(path);
  if (!keys) return std::unexpected(keys.error());

  const auto op_it = c.find("op");
  if (op_it == c.end() || !op_it->is_string())
    return std::unexpected("属性条件「" + path + "」缺少运算符");
  const auto name = op_it->get<std::string>();
  const auto found =
      std::find_if(kOps.begin(), kOps.end(), [&](const OpInfo& i) { return i.name == name; });
  if (found == kOps.end()) return std::unexpected("不支持的运算符: " + name);

  Condition out{std::move(*keys), found->op, json()};
  // Exists takes no value; one that was sent is dropped, not refused.
  if (out.op == Op::Exists) return out;
  const auto what = "属性条件「" + path + "」的「" + std::string(found->label) + "」";
  const auto value_it = c.find("value");
  if (value_it == c.end() || value_it->is_null()) return std::unexpected(what + "需要值");
  const json& value = *value_it;
  switch (out.op) {
    case Op::Gt:
    case Op::Gte:
    case Op::Lt:
    case Op::Lte:
      if (!value.is_number()) return std::unexpected(what + "需要数字值");
      if (auto r = check_scalar(value, what); !r) return std::unexpected(r.error());
      out.value = value;
      break;
    case Op::In:
      if (!value.is_array()) return std::unexpected(what + "需要值列表");
      [[fallthrough]];
    case Op::Contains: {
      // Kept as given; a single value is a list of one when evaluated.
      if (auto list = checked_list(value, what); !list) return std::unexpected(list.error());
      out.value = value;
      break;
    }
    default:
      if (auto r = check_scalar(value, what); !r) return std::unexpected(r.error());
      out.value = value;
  }
  return out;
}

// Quoting makes a key such as 0 a member name and not an array index. The keys lastBasket and
// total become $."lastBasket"."total"; path_keys has already refused the quotes and backslashes
// that would disturb this.
std::string json_path(const std::vector<std::string>& keys) {
  std::string out = "$";
  for (const auto& k : keys) out += ".\"" + k + "\"";
  return out;
}

// is_number_integer is also true for unsigned values, hence the two tests. Integers stay exact up
// to 9223372036854775807; a larger one does not fit std::int64_t and goes as a double.
Param number_param(const json& v) {
  if (v.is_number_integer() && !v.is_number_unsigned()) return v.get<std::int64_t>();
  if (v.is_number_unsigned() &&
      v.get<std::uint64_t>() <=
          static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
    return static_cast<std::int64_t>(v.get<std::uint64_t>());
  return v.get<double>();
}

class Builder {
 public:
  explicit Builder(int first) : next_(first) {}

  // Stores the value and returns its placeholder. The number rises by one per call, so with first
  // = 3 the value in params[i] belongs to ?(3 + i). As placeholders are numbered, a caller may
  // repeat one in the SQL although it is bound once.
  std::string add(Param p) {
    params.push_back(std::move(p));
    return "?" + std::to_string(next_++);
  }
  std::string list(const std::vector<std::string>& items) {
    std::string out;
    for (const auto& item : items) {
      if (!out.empty()) out += ", ";
      out += add(item);
    }
    return out;
  }

  std::vector<Param> params;

 private:
  int next_;
};

constexpr std::string_view kNumeric = "('integer', 'real')";

// Two JSON values of one kind: numbers compare across integer and real.
std::string same_kind(std::string_view a, std::string_view b) {
  return "(" + std::string(a) + " = " + std::string(b) + " OR (" + std::string(a) + " IN " +
         std::string(kNumeric) + " AND " + std::string(b) + " IN " + std::string(kNumeric) + "))";
}

// Checks the JSON type as well as the value, because SQLite extracts true as 1, which would
// otherwise equal the number 1. A missing field has the type NULL, which makes the whole
// expression NULL, not false.
std::string equal(Builder& b, const std::string& path, const json& value) {
  const auto type = "json_type(p.attrs, " + path + ")";
  if (value.is_boolean())
    return type + " = " + b.add(std::string(value.get<bool>() ? "true" : "false"));
  if (value.is_string())
    return "(" + type + " = 'text' AND json_extract(p.attrs, " + path +
           ") = " + b.add(value.get<std::string>()) + ")";
  return "(" + type + " IN " + std::string(kNumeric) + " AND json_extract(p.attrs, " + path +
         ") = " + b.add(number_param(value)) + ")";
}

std::string listed(const json& value) {
  return (value.is_array() ? value : json::array({value})).dump();
}

std::string condition_sql(Builder& b, const Condition& c) {
  const auto path = b.add(json_path(c.path));
  const auto type = "json_type(p.attrs, " + path + ")";
  const auto extract = "json_extract(p.attrs, " + path + ")";
  switch (c.op) {
    case Op::Exists:
      return type + " IS NOT NULL";
    case Op::Eq:
      return equal(b, path, c.value);
    case Op::Ne:
      // COALESCE turns the NULL of a missing field into 0, so profiles without the field count as
      // not equal.
      return "NOT COALESCE(" + equal(b, path, c.value) + ", 0)";
    case Op::Gt:
    case Op::Gte:
    case Op::Lt:
    case Op::Lte: {
      static constexpr std::array<std::string_view, 4> kSymbols = {">", ">=", "<", "<="};
      // Needs Gt, Gte, Lt and Lte to stay adjacent and in this order in Op: Lte is three past Gt
      // and picks <=.
      const auto symbol = kSymbols[static_cast<int>(c.op) - static_cast<int>(Op::Gt)];
      return "(" + type + " IN " + std::string(kNumeric) + " AND " + extract + " " +
             std::string(symbol) + " " + b.add(number_param(c.value)) + ")";
    }
    case Op::In:
      // json_each unpacks one bound JSON text into rows, so the SQL stays the same for any number
      // of values. A missing field leaves the comparison NULL and no row is selected.
      return "EXISTS (SELECT 1 FROM json_each(" + b.add(listed(c.value)) + ") w WHERE " +
             same_kind("w.type", type) + " AND w.atom = " + extract + ")";
    case Op::Contains:
      // The double negation reads: no wanted value lacks a match in the array. If tea and coffee
      // are wanted and the array holds tea alone, coffee has no match and the profile fails; order
      // and extra elements do not matter.
      return "(" + type + " = 'array' AND NOT EXISTS (SELECT 1 FROM json_each(" +
             b.add(listed(c.value)) + ") w WHERE NOT EXISTS (SELECT 1 FROM json_each(p.attrs, " +
             path + ") e WHERE " + same_kind("e.type", "w.type") + " AND e.atom = w.atom)))";
  }
  return "0";
}

constexpr std::string_view kTagOf =
    "SELECT 1 FROM profile_tags t WHERE t.profile_id = p.id AND t.tag ";

}  // namespace

// Null gives empty rules, which compile turns into the condition 1, so they select all rows that
// the surrounding query allows.
std::expected<Rules, std::string> parse(const json& tree) {
  Rules out;
  if (tree.is_null()) return out;
  if (!tree.is_object()) return std::unexpected(std::string("分群规则必须是对象"));
  // A misspelled part such as attr is refused; ignoring it would silently widen the segment.
  for (const auto& [key, _] : tree.items())
    if (key != "tags" && key != "attrs") return std::unexpected("分群规则含未知部分: " + key);
  if (const auto tags = tree.find("tags"); tags != tree.end() && !tags->is_null()) {
    if (!tags->is_object()) return std::unexpected(std::string("标签条件必须是对象"));
    for (const auto& [key, _] : tags->items())
      if (key != "all" && key != "any" && key != "none")
        return std::unexpected("标签条件含未知部分: " + key);
    for (auto [key, list] : {std::pair{"all", &out.all}, {"any", &out.any}, {"none", &out.none}}) {
      auto tags_of = tag_list(*tags, key);
      if (!tags_of) return std::unexpected(tags_of.error());
      *list = std::move(*tags_of);
    }
  }
  if (const auto attrs = tree.find("attrs"); attrs != tree.end() && !attrs->is_null()) {
    if (!attrs->is_array()) return std::unexpected(std::string("属性条件必须是列表"));
    if (attrs->size() > kMaxConditions)
      return std::unexpected("属性条件最多 " + std::to_string(kMaxConditions) + " 条");
    for (const auto& c : *attrs) {
      auto parsed = condition(c);
      if (!parsed) return std::unexpected(parsed.error());
      out.attrs.push_back(std::move(*parsed));
    }
  }
  return out;
}

// Writes the form that parse accepts and leaves out empty parts, so empty rules give {}. Joining
// keys with dots can be reversed because path_keys splits at dots and leaves none inside a key.
json to_json(const Rules& rules) {
  json out = json::object();
  json tags = json::object();
  if (!rules.all.empty()) tags["all"] = rules.all;
  if (!rules.any.empty()) tags["any"] = rules.any;
  if (!rules.none.empty()) tags["none"] = rules.none;
  if (!tags.empty()) out["tags"] = tags;
  if (!rules.attrs.empty()) {
    json attrs = json::array();
    for (const auto& c : rules.attrs) {
      std::string path;
      for (const auto& k : c.path) path += (path.empty() ? "" : ".") + k;
      json entry = {{"path", path}, {"op", info(c.op).name}};
      if (c.op != Op::Exists) entry["value"] = c.value;
      attrs.push_back(std::move(entry));
    }
    out["attrs"] = std::move(attrs);
  }
  return out;
}

// With first_index 3, all = [vip] and any = [R5, R4] give (EXISTS (... = ?3)) AND (EXISTS (... IN
// (?4, ?5))). The brackets keep an OR or NOT inside a part from mixing with the AND between parts.
Predicate compile(const Rules& rules, int first_index) {
  Builder b(first_index);
  std::vector<std::string> parts;
  for (const auto& tag : rules.all)
    parts.push_back("EXISTS (" + std::string(kTagOf) + "= " + b.add(tag) + ")");
  if (!rules.any.empty())
    parts.push_back("EXISTS (" + std::string(kTagOf) + "IN (" + b.list(rules.any) + "))");
  if (!rules.none.empty())
    parts.push_back("NOT EXISTS (" + std::string(kTagOf) + "IN (" + b.list(rules.none) + "))");
  for (const auto& c : rules.attrs) parts.push_back(condition_sql(b, c));
  Predicate out;
  if (parts.empty()) {
    out.sql = "1";
  } else {
    for (const auto& part : parts) out.sql += (out.sql.empty() ? "(" : " AND (") + part + ")";
  }
  out.params = std::move(b.params);
  return out;
}

// first_index must be the one given to compile, or values land on the wrong placeholders. visit
// picks the bind call for the type that the parameter holds.
void bind(sql::Stmt& stmt, const Predicate& predicate, int first_index) {
  int index = first_index;
  for (const auto& p : predicate.params)
    std::visit([&](const auto& v) { stmt.bind(index++, v); }, p);
}

}  // namespace platform_dev::segments
