/*
 * Checks rule sets, compiles them and picks an outcome for a set of facts. validate lists the
 * shape errors of a whole document; RuleSet::compile repeats the rule checks, then turns each
 * condition into typed operands and swaps its dimension name for an index into one shared list.
 * evaluate looks those dimensions up in the Facts, walks the rules in order and takes the first
 * that holds, with the default outcome as the last resort. Compiling reads JSON fields without
 * testing them again, so check_rules has to pass first. A Decision points into the RuleSet that
 * made it, which must therefore outlive it.
 */
#include "platform_dev/rules.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>

#include "platform_dev/ip_range.h"

namespace platform_dev::rules {
namespace {

// Each negative operator shares a case with its positive twin in compile_cond and holds_positive;
// negated then decides whether the answer is flipped.
enum class Op {
  Eq,
  Ne,
  In,
  NotIn,
  Gt,
  Gte,
  Lt,
  Lte,
  Between,
  Exists,
  NotExists,
  Cidr,
  NotCidr,
  Contains,
  NotContains
};

struct OpName {
  std::string_view name;
  Op op;
};

// Both validation and compiling look operators up here. A new one needs a row, a case in
// compile_cond and in holds_positive, and an entry in negated if it is a negative form.
constexpr std::array<OpName, 15> kOps = {{{"eq", Op::Eq},
                                          {"ne", Op::Ne},
                                          {"in", Op::In},
                                          {"not_in", Op::NotIn},
                                          {"gt", Op::Gt},
                                          {"gte", Op::Gte},
                                          {"lt", Op::Lt},
                                          {"lte", Op::Lte},
                                          {"between", Op::Between},
                                          {"exists", Op::Exists},
                                          {"not_exists", Op::NotExists},
                                          {"cidr", Op::Cidr},
                                          {"not_cidr", Op::NotCidr},
                                          {"contains", Op::Contains},
                                          {"not_contains", Op::NotContains}}};

std::optional<Op> op_of(std::string_view name) {
  for (const auto& o : kOps)
    if (o.name == name) return o.op;
  return std::nullopt;
}

// Operators listed here are evaluated as their positive twin and then inverted, and they hold when
// the fact is absent.
bool negated(Op op) {
  return op == Op::Ne || op == Op::NotIn || op == Op::NotCidr || op == Op::NotContains ||
         op == Op::NotExists;
}

// Purposes with fewer than five kinds pad the array with empty strings, which kind_allowed keeps
// from matching by refusing an empty kind up front.
struct PurposeKinds {
  std::string_view purpose;
  std::array<std::string_view, 5> kinds;
};

constexpr std::array<PurposeKinds, 3> kPurposes = {{
    {"scan_routing", {"experience", "redirect", "campaign", "ai_decide", ""}},
    {"access_gate", {"allow", "deny", "challenge", "", ""}},
    {"redemption", {"catalog_item", "price_override", "deny", "challenge", "allow"}},
}};

// Folds ASCII letters alone and ignores the locale, so the bytes of UTF-8 text such as Chinese
// pass through unchanged.
char lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string lowered(std::string_view s) {
  std::string out(s);
  for (auto& c : out) c = lower(c);
  return out;
}

// Folds just the first argument, which spares a copy of the fact for each comparison. It relies on
// operand_of having lowered the other side.
bool equal_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (lower(a[i]) != b[i]) return false;  // b is lower case already
  return true;
}

// The whole text must be a number once outer spaces are gone: " 12 " gives 12, while "12px" and ""
// give nothing. from_chars also reads "inf" and "nan", which the isfinite test turns away.
std::optional<double> number_of(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  if (text.empty()) return std::nullopt;
  double out = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(out))
    return std::nullopt;
  return out;
}

// Whole numbers are written without a fraction, so 5.0 becomes "5" and can equal the text fact
// "5"; 2.5 stays "2.5". The 1e15 limit keeps the cast well inside long long, and the shortest form
// of any double fits in 32 bytes.
std::string number_text(double n) {
  if (std::floor(n) == n && std::fabs(n) < 1e15) return std::to_string(static_cast<long long>(n));
  char buf[32];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, n);
  return std::string(buf, end);
}

// A string comes back without its JSON quotes; other values come back as JSON text, so 42 gives
// "42".
std::string text_of(const json& v) {
  return v.is_string() ? v.get<std::string>() : v.dump();
}

// A condition's value in every form a fact may be compared in.
struct Operand {
  std::string text;  // lower case
  // Empty when the value does not read as a number, in which case no numeric fact can equal it.
  std::optional<double> num;
  // Set for JSON booleans and for the texts "true" and "false" in any letter case.
  std::optional<bool> flag;
};

// Needs a value that passed scalar(), since the last branch throws on null, arrays and objects.
// The string "12" yields both text "12" and number 12, so it matches a fact of either type.
Operand operand_of(const json& v) {
  Operand o;
  if (v.is_boolean()) {
    o.flag = v.get<bool>();
    o.text = *o.flag ? "true" : "false";
  } else if (v.is_number()) {
    o.num = v.get<double>();
    o.text = number_text(*o.num);
  } else {
    o.text = lowered(v.get<std::string>());
    o.num = number_of(o.text);
    if (o.text == "true") o.flag = true;
    if (o.text == "false") o.flag = false;
  }
  return o;
}

bool scalar(const json& v) {
  return v.is_boolean() || v.is_number() || v.is_string();
}

// Only the members that the operator uses are filled: values for equality and lists, lo and hi for
// numbers, ranges for CIDR, needles for text search.
struct Cond {
  // Position in RuleSet::Impl::dims, and so also in the table of looked-up facts in evaluate.
  std::size_t dim = 0;
  Op op = Op::Eq;
  std::vector<Operand> values;
  // The four one-sided comparisons keep their single bound in lo, whatever their direction. For
  // between, an empty end is open.
  std::optional<double> lo, hi;
  std::vector<ip::Range> ranges;
  std::vector<std::string> needles;  // lower case
};

struct Split {
  // Weights 1 and 3 are stored as 1 and 4, so the last entry also holds the total.
  double upto = 0;  // cumulative weight
  json outcome;
};

// A rule with splits is a rollout and leaves its own outcome unset; evaluate tells the two forms
// apart by whether splits is empty.
struct Rule {
  std::string id;
  bool any = false;
  std::vector<Cond> conds;
  json outcome;
  std::string salt;
  std::vector<Split> splits;
};

// The type of the fact decides which form is compared. Against the number 7, the fact 7.0 matches
// and so does the text "7", but the text "007" does not, because text facts are compared as text.
bool matches(const Operand& o, const Value& v) {
  if (const auto* s = std::get_if<std::string>(&v)) return equal_ignoring_case(*s, o.text);
  if (const auto* d = std::get_if<double>(&v)) return o.num && *o.num == *d;
  return o.flag && *o.flag == std::get<bool>(v);
}

// Text facts count when they read fully as a number. Booleans have no numeric reading, so they
// fail every ordering comparison.
std::optional<double> numeric(const Value& v) {
  if (const auto* d = std::get_if<double>(&v)) return *d;
  if (const auto* s = std::get_if<std::string>(&v)) return number_of(*s);
  return std::nullopt;
}

// Answers for the positive form of the operator, given a fact that is present. holds deals with
// absent facts and with inversion.
bool holds_positive(const Cond& c, const Value& v) {
  switch (c.op) {
    case Op::Eq:
    case Op::Ne:
    case Op::In:
    case Op::NotIn:
      // Eq and Ne carry one operand. An empty list matches nothing, so "in" with [] fails and
      // "not_in" with [] holds.
      return std::any_of(c.values.begin(), c.values.end(),
                         [&](const Operand& o) { return matches(o, v); });
    case Op::Gt:
    case Op::Gte:
    case Op::Lt:
    case Op::Lte: {
      auto n = numeric(v);
      // A fact without a number fails all four comparisons, so gt and lte can both be false for
      // the same fact.
      if (!n) return false;
      // compile_cond refuses these operators without a numeric bound, so lo is set by the time it
      // is read.
      const double bound = *c.lo;
      return c.op == Op::Gt    ? *n > bound
             : c.op == Op::Gte ? *n >= bound
             : c.op == Op::Lt  ? *n < bound
                               : *n <= bound;
    }
    case Op::Between: {
      auto n = numeric(v);
      // Both ends are included, and a missing end does not limit: [null, 10] accepts -3 and 10 but
      // not 10.5.
      return n && (!c.lo || *n >= *c.lo) && (!c.hi || *n <= *c.hi);
    }
    case Op::Exists:
    case Op::NotExists:
      return true;
    case Op::Cidr:
    case Op::NotCidr: {
      const auto* s = std::get_if<std::string>(&v);
      if (!s) return false;
      auto a = ip::parse_address(*s);
      // Text that does not parse as an address lies in no range, so cidr fails on it and not_cidr
      // holds.
      return a && std::any_of(c.ranges.begin(), c.ranges.end(),
                              [&](const ip::Range& r) { return r.contains(*a); });
    }
    case Op::Contains:
    case Op::NotContains: {
      const auto* s = std::get_if<std::string>(&v);
      if (!s) return false;
      // The needles were lowered when compiled, so the fact is lowered once here and searched for
      // each of them.
      const auto text = lowered(*s);
      return std::any_of(c.needles.begin(), c.needles.end(),
                         [&](const std::string& n) { return text.find(n) != std::string::npos; });
    }
  }
  return false;
}

// An absent fact satisfies the negative operators and fails the others: with no country known,
// country ne "CN" holds and country eq "CN" does not. For not_exists, a present fact gives true
// and is then inverted to false.
bool holds(const Cond& c, const Value* v) {
  if (!v) return negated(c.op);
  const bool positive = holds_positive(c, *v);
  return negated(c.op) ? !positive : positive;
}

// --- shape checks ---------------------------------------------------------

bool has_kind(const json& outcome) {
  // The order of these tests matters: indexing a const object by a missing key is not allowed, and
  // reading a non-string as a string throws.
  return outcome.is_object() && outcome.contains("kind") && outcome["kind"].is_string() &&
         !outcome["kind"].get<std::string>().empty();
}

// A null purpose checks the shape alone and skips the test of allowed kinds, as when compile calls
// or when the purpose itself was invalid.
void check_outcome(const json& outcome, const std::string& path, const std::string* purpose,
                   std::vector<std::string>& errors) {
  if (!has_kind(outcome)) {
    errors.push_back(path + ":outcome 缺 kind");
    return;
  }
  const auto kind = outcome["kind"].get<std::string>();
  if (purpose && !kind_allowed(*purpose, kind))
    errors.push_back(path + ":outcome.kind=" + kind + " 不属于 purpose=" + *purpose +
                     " 的允许子集");
}

// Treats a null value like a missing key, and a non-object like an empty one, so callers can test
// one pointer. The result points into obj.
const json* field(const json& obj, const char* key) {
  if (!obj.is_object()) return nullptr;
  auto it = obj.find(key);
  if (it == obj.end() || it->is_null()) return nullptr;
  return &*it;
}

// Collects errors instead of stopping at the first, so an author sees them together. If it adds
// none, compile may read id, match, conditions, dim, op and the rollout fields directly. Condition
// values are not looked at here; that is left to compile_cond.
void check_rules(const json* rules, const std::string* purpose, std::vector<std::string>& errors) {
  if (!rules || !rules->is_array()) {
    errors.push_back("rules 必须是数组");
    return;
  }
  for (std::size_t i = 0; i < rules->size(); ++i) {
    const auto& rule = (*rules)[i];
    const auto p = "rules[" + std::to_string(i) + "]";
    const auto* id = field(rule, "id");
    if (!id || !id->is_string() || id->get<std::string>().empty()) errors.push_back(p + ":缺 id");
    const auto* match = field(rule, "match");
    if (!match || !match->is_string() || (*match != "all" && *match != "any"))
      errors.push_back(p + ":match 必须是 all|any");
    const auto* conds = field(rule, "conditions");
    if (!conds || !conds->is_array()) {
      errors.push_back(p + ":conditions 必须是数组");
    } else {
      for (std::size_t j = 0; j < conds->size(); ++j) {
        const auto& c = (*conds)[j];
        const auto cp = p + ".conditions[" + std::to_string(j) + "]";
        const auto* dim = field(c, "dim");
        if (!dim || !dim->is_string() || dim->get<std::string>().empty())
          errors.push_back(cp + ":缺 dim");
        const auto* op = field(c, "op");
        // The text is needed for the message even when op is not a string: an op of 7 is reported
        // as 7, a missing one as undefined.
        const auto op_text = op ? text_of(*op) : std::string();
        if (!op || !op->is_string() || !known_op(op_text))
          errors.push_back(cp + ":未知 op=" + (op ? op_text : std::string("undefined")));
      }
    }
    const auto* rollout = field(rule, "rollout");
    // When a rule has both, rollout wins and outcome is not checked. compile makes the same
    // choice, and the two must agree.
    if (rollout) {
      const auto* salt = field(*rollout, "salt");
      // A salt need not be text: 42 is accepted here and compile turns it into "42".
      if (!salt || (salt->is_string() && salt->get<std::string>().empty()))
        errors.push_back(p + ".rollout:缺 salt");
      const auto* splits = field(*rollout, "splits");
      if (!splits || !splits->is_array() || splits->empty()) {
        errors.push_back(p + ".rollout:splits 不能为空");
      } else {
        for (std::size_t k = 0; k < splits->size(); ++k) {
          const auto& s = (*splits)[k];
          const auto sp = p + ".rollout.splits[" + std::to_string(k) + "]";
          const auto* w = field(s, "weight");
          // Written as !(w > 0) so that NaN is refused along with zero and negatives. Positive
          // finite weights keep the running totals in compile increasing.
          if (!w || !w->is_number() || !(w->get<double>() > 0) || !std::isfinite(w->get<double>()))
            errors.push_back(sp + ":weight 必须为正数");
          const auto* o = field(s, "outcome");
          // A missing outcome is passed on as null, so it is reported as lacking a kind under this
          // split's path.
          check_outcome(o ? *o : json(), sp, purpose, errors);
        }
      }
    } else if (const auto* o = field(rule, "outcome")) {
      check_outcome(*o, p, purpose, errors);
    } else {
      errors.push_back(p + ":必须有 outcome 或 rollout");
    }
  }
}

// --- compiling ------------------------------------------------------------

std::size_t dim_index(std::vector<std::string>& dims, const std::string& key) {
  auto it = std::find(dims.begin(), dims.end(), key);
  if (it != dims.end()) return static_cast<std::size_t>(it - dims.begin());
  dims.push_back(key);
  return dims.size() - 1;
}

// Returns an error text on failure and nothing on success, so a filled optional is the bad case.
// Expects dim and op to have passed check_rules.
std::optional<std::string> compile_cond(const json& c, Cond& out, std::vector<std::string>& dims) {
  out.dim = dim_index(dims, c["dim"].get<std::string>());
  out.op = *op_of(c["op"].get<std::string>());
  const json* v = field(c, "value");
  // Reads one string or a non-empty list of at most kMaxListValues. With need_text set, list
  // entries must be strings, as CIDR needs; without it, a number such as 2024 is taken as the text
  // "2024". A lone number outside a list is refused either way.
  auto texts = [&](bool need_text) -> std::optional<std::vector<std::string>> {
    std::vector<std::string> list;
    if (v && v->is_string()) {
      list.push_back(v->get<std::string>());
    } else if (v && v->is_array() && !v->empty() && v->size() <= kMaxListValues) {
      for (const auto& e : *v) {
        if (!e.is_string() && (need_text || !scalar(e))) return std::nullopt;
        list.push_back(text_of(e));
      }
    } else {
      return std::nullopt;
    }
    return list;
  };
  switch (out.op) {
    case Op::Eq:
    case Op::Ne:
      if (!v || !scalar(*v)) return "value 必须是单个取值";
      // The limit counts bytes, so a Chinese character usually uses up three of them.
      if (v->is_string() && v->get<std::string>().size() > kMaxTextBytes) return "value 过长";
      out.values.push_back(operand_of(*v));
      return std::nullopt;
    case Op::In:
    case Op::NotIn:
      // Unlike the lists read through texts, an empty array is accepted here.
      if (!v || !v->is_array() || v->size() > kMaxListValues) return "value 必须是数组";
      for (const auto& e : *v) {
        if (!scalar(e)) return "value 必须是取值数组";
        out.values.push_back(operand_of(e));
      }
      return std::nullopt;
    case Op::Gt:
    case Op::Gte:
    case Op::Lt:
    case Op::Lte:
      // A numeric string is accepted too: "18" and 18 give the same bound.
      if (v && v->is_number())
        out.lo = v->get<double>();
      else if (v && v->is_string())
        out.lo = number_of(v->get<std::string>());
      if (!out.lo) return "value 必须是数字";
      return std::nullopt;
    case Op::Between: {
      if (!v || !v->is_array() || v->size() != 2) return "between 需要 [最小, 最大]";
      for (std::size_t i = 0; i < 2; ++i) {
        const auto& b = (*v)[i];
        // A null end stays open. Numeric strings are refused for between, unlike for the one-sided
        // comparisons.
        if (b.is_null()) continue;
        if (!b.is_number() || !std::isfinite(b.get<double>())) return "between 需要 [最小, 最大]";
        (i == 0 ? out.lo : out.hi) = b.get<double>();
      }
      return std::nullopt;
    }
    case Op::Exists:
    case Op::NotExists:
      return std::nullopt;
    case Op::Cidr:
    case Op::NotCidr: {
      auto list = texts(true);
      if (!list) return "value 必须是 CIDR 文本或数组";
      for (const auto& t : *list) {
        auto r = ip::parse_range(t);
        // One bad entry rejects the whole condition, and the message quotes that entry.
        if (!r) return "非法 CIDR=" + t;
        out.ranges.push_back(*r);
      }
      return std::nullopt;
    }
    case Op::Contains:
    case Op::NotContains: {
      auto list = texts(false);
      if (!list) return "value 必须是关键词或关键词数组";
      // An empty keyword would be found in every text, so it is dropped; ["", "vip"] keeps just
      // "vip".
      for (const auto& t : *list)
        if (!t.empty()) out.needles.push_back(lowered(t));
      // A list that held nothing but empty keywords ends up here and is an error, not a condition
      // that can never match.
      if (out.needles.empty()) return "value 必须是关键词或关键词数组";
      return std::nullopt;
    }
  }
  return std::nullopt;
}

}  // namespace

// Rule order is priority order. Each Cond::dim indexes dims, so entries there must not be removed
// or reordered after compiling.
struct RuleSet::Impl {
  std::vector<std::string> dims;
  std::vector<Rule> rules;
  json fallback;
};

bool known_purpose(std::string_view purpose) {
  return std::any_of(kPurposes.begin(), kPurposes.end(),
                     [&](const PurposeKinds& p) { return p.purpose == purpose; });
}

bool kind_allowed(std::string_view purpose, std::string_view kind) {
  // Without this test an empty kind would match the padding in kPurposes.
  if (kind.empty()) return false;
  for (const auto& p : kPurposes)
    if (p.purpose == purpose)
      return std::find(p.kinds.begin(), p.kinds.end(), kind) != p.kinds.end();
  return false;
}

bool known_op(std::string_view op) {
  return op_of(op).has_value();
}

// An unknown purpose does not end the check: the rest is still examined for shape, just without
// the test of allowed kinds. An empty result does not promise that compile succeeds, since
// condition values and size limits are tested there.
std::vector<std::string> validate(const json& ruleset) {
  std::vector<std::string> errors;
  if (!ruleset.is_object()) return {"ruleset 必须是对象"};
  const auto* purpose_value = field(ruleset, "purpose");
  std::optional<std::string> purpose;
  if (purpose_value && purpose_value->is_string() &&
      known_purpose(purpose_value->get<std::string>()))
    purpose = purpose_value->get<std::string>();
  else
    errors.push_back("非法 purpose:" +
                     (purpose_value ? text_of(*purpose_value) : std::string("undefined")));
  const auto* fallback = field(ruleset, "default");
  if (!fallback || !has_kind(*fallback)) errors.push_back("default 兜底动作必填(《22》§4)");
  if (fallback) check_outcome(*fallback, "default", purpose ? &*purpose : nullptr, errors);
  check_rules(field(ruleset, "rules"), purpose ? &*purpose : nullptr, errors);
  return errors;
}

// Replaces the value of a known key in place, so keys stay unique and find has a single answer.
void Facts::set(std::string key, Value value) {
  for (auto& [k, v] : items_)
    if (k == key) {
      v = std::move(value);
      return;
    }
  items_.emplace_back(std::move(key), std::move(value));
}

// The pointer leads into the stored items, so a later set may change the value behind it or leave
// it dangling.
const Value* Facts::find(std::string_view key) const {
  for (const auto& [k, v] : items_)
    if (k == key) return &v;
  return nullptr;
}

// Nulls, arrays and objects are left out, so rules see those dimensions as absent. Numbers of any
// JSON type become double.
Facts Facts::from_json(const json& dims) {
  Facts out;
  if (!dims.is_object()) return out;
  for (const auto& [key, v] : dims.items()) {
    if (v.is_boolean())
      out.set(key, v.get<bool>());
    else if (v.is_number())
      out.set(key, v.get<double>());
    else if (v.is_string())
      out.set(key, v.get<std::string>());
  }
  return out;
}

json Facts::to_json() const {
  json out = json::object();
  for (const auto& [k, v] : items_) {
    if (const auto* b = std::get_if<bool>(&v))
      out[k] = *b;
    else if (const auto* d = std::get_if<double>(&v)) {
      // Whole numbers go out as integers, so 3.0 is written as 3. Below 9e15, which is under 2^53,
      // a double holds every integer exactly and the cast fits.
      if (std::floor(*d) == *d && std::fabs(*d) < 9e15)
        out[k] = static_cast<std::int64_t>(*d);
      else
        out[k] = *d;
    } else
      out[k] = std::get<std::string>(v);
  }
  return out;
}

RuleSet::RuleSet(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
RuleSet::RuleSet(RuleSet&&) noexcept = default;
// The Impl stays where it is on the heap when a RuleSet moves, so Decision pointers taken from the
// source remain valid. Those taken from the target of an assignment do not.
RuleSet& RuleSet::operator=(RuleSet&&) noexcept = default;
// Defined in this file because unique_ptr needs the complete Impl to destroy it.
RuleSet::~RuleSet() = default;

// All messages are joined with ";" into one error text. No purpose is passed in, so kinds are
// checked for presence but not against a purpose.
std::expected<RuleSet, std::string> RuleSet::compile(const json& rules,
                                                     const json& default_outcome) {
  std::vector<std::string> errors;
  if (!has_kind(default_outcome)) errors.push_back("default 兜底动作必填(《22》§4)");
  check_rules(&rules, nullptr, errors);
  if (errors.empty() && rules.size() > kMaxRules)
    errors.push_back("规则数不能超过 " + std::to_string(kMaxRules) + " 条");
  auto impl = std::make_unique<Impl>();
  impl->fallback = default_outcome;
  // The loop does not start if the shape checks found anything, as the reads below would fail on
  // such input. It also ends after the first rule with a value or size error.
  for (std::size_t i = 0; errors.empty() && i < rules.size(); ++i) {
    const auto& r = rules[i];
    const auto p = "rules[" + std::to_string(i) + "]";
    Rule rule;
    rule.id = r["id"].get<std::string>();
    rule.any = r["match"] == "any";
    if (r["conditions"].size() > kMaxConditions)
      errors.push_back(p + ":条件不能超过 " + std::to_string(kMaxConditions) + " 个");
    for (std::size_t j = 0; j < r["conditions"].size() && errors.empty(); ++j) {
      Cond c;
      if (auto e = compile_cond(r["conditions"][j], c, impl->dims))
        errors.push_back(p + ".conditions[" + std::to_string(j) + "]:" + *e);
      rule.conds.push_back(std::move(c));
    }
    if (const auto* rollout = field(r, "rollout")) {
      rule.salt = text_of((*rollout)["salt"]);
      double total = 0;
      for (const auto& s : (*rollout)["splits"]) {
        // Weights need not add up to 100: 20, 30 and 50 become 20, 50 and 100, and 1 and 1 would
        // split evenly.
        total += s["weight"].get<double>();
        rule.splits.push_back({total, s["outcome"]});
      }
    } else {
      rule.outcome = r["outcome"];
    }
    impl->rules.push_back(std::move(rule));
  }
  if (!errors.empty()) {
    std::string text;
    for (const auto& e : errors) text += (text.empty() ? "" : ";") + e;
    return std::unexpected(text);
  }
  return RuleSet(std::move(impl));
}

// The first rule that holds decides, even if later ones would too. The bucket key matters only for
// rollouts, where the same key and salt lead to the same split on each visit.
Decision RuleSet::evaluate(const Facts& facts, std::string_view bucket_key) const {
  // Each dimension is looked up once per visitor, not once per condition.
  constexpr std::size_t kInline = 48;
  // Up to 48 dimensions fit on the stack, which avoids an allocation per evaluation; larger sets
  // use the vector. Entries stay null where a fact is absent.
  std::array<const Value*, kInline> inline_values{};
  std::vector<const Value*> more;
  const Value** values = inline_values.data();
  if (impl_->dims.size() > kInline) {
    more.resize(impl_->dims.size());
    values = more.data();
  }
  for (std::size_t i = 0; i < impl_->dims.size(); ++i) values[i] = facts.find(impl_->dims[i]);

  for (const auto& rule : impl_->rules) {
    // A rule without conditions holds for everyone, with "any" as well as "all", so it hides the
    // rules after it.
    bool held = rule.conds.empty();
    if (!held) {
      // "all" starts as true until a condition fails, and "any" starts as false until one holds;
      // either way the loop stops once the result is settled.
      held = !rule.any;
      for (const auto& c : rule.conds) {
        const bool h = holds(c, values[c.dim]);
        if (rule.any && h) {
          held = true;
          break;
        }
        if (!rule.any && !h) {
          held = false;
          break;
        }
      }
    }
    if (!held) continue;
    if (rule.splits.empty()) return {&rule.outcome, &rule.id};
    // The salt keeps rollouts apart: with different salts, one visitor can land in the first split
    // of one rule and the second of another. Changing a salt reshuffles that rule's visitors.
    const auto key = std::string(rule.salt) + ":" + std::string(bucket_key);
    // The low bits: FNV-1a spreads a change of the key's last character there.
    const double point =
        static_cast<double>(fnv1a(key) % 10000) / 10000.0 * rule.splits.back().upto;
    // With weights 1 and 3 the totals are 1 and 4. A remainder of 2499 gives 0.9996 and takes the
    // first split; 2500 gives exactly 1.0 and takes the second, so a quarter of the remainders go
    // to the first.
    for (const auto& s : rule.splits)
      if (point < s.upto) return {&s.outcome, &rule.id};
    // The point should lie below the last total; this return covers rounding and gives the
    // function a result on each path.
    return {&rule.splits.back().outcome, &rule.id};
  }
  // The null rule id tells callers that the default was used.
  return {&impl_->fallback, nullptr};
}

json decision_json(const Decision& d) {
  json out = {{"outcome", d.outcome ? *d.outcome : json::object()}};
  if (d.rule_id) out["matchedRuleId"] = *d.rule_id;
  return out;
}

// 32-bit FNV-1a, which relies on unsigned multiplication wrapping modulo 2^32. evaluate derives
// rollout buckets from it, so a change here would move visitors between splits.
std::uint32_t fnv1a(std::string_view text) {
  std::uint32_t h = 2166136261u;
  // The unsigned type matters: a byte above 127 in a signed char would be sign-extended and alter
  // the upper bits of the hash.
  for (unsigned char c : text) {
    h ^= c;
    h *= 16777619u;
  }
  return h;
}

}  // namespace platform_dev::rules
