// The rule evaluator deciding 100 000 visitors against a rule set of 50
// rules (three conditions each: a country, a visit-count range and a
// language list, most visitors falling through to the default), against the
// same decisions hand-written over plain structs: the least work any
// evaluator of these rules can do.
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "figure.h"
#include "platform_dev/rules.h"

namespace {

using platform_dev::rules::Facts;
using platform_dev::rules::RuleSet;
using json = nlohmann::json;
using Clock = std::chrono::steady_clock;

// Builds the same rules twice, as JSON compiled by RuleSet and as PlainRule structs, and the same
// visitors twice, as Facts and as PlainVisitor. Each run times the evaluator over all visitors and
// then the hand-written loop, noting for each visitor the index of the rule that was hit, or -1.
// The two lists must agree before a figure is printed, so a fast but wrong decision cannot pass as
// a good result.
constexpr int kVisitors = 100'000;
constexpr int kRules = 50;
constexpr int kRuns = 7;
constexpr double kBudgetRatio = 4;

const std::array<const char*, 9> kCountries = {"US", "CA", "MX", "GB", "DE",
                                               "FR", "JP", "AU", "CN"};
const std::array<const char*, 8> kLangs = {"en", "zh", "es", "de", "fr", "ja", "pt", "it"};

// A visitor matches when the country is equal, the visits lie from lo to hi with both ends
// included, and the language is either of the two.
struct PlainRule {
  std::string country;
  double lo, hi;
  std::array<std::string, 2> langs;
};

struct PlainVisitor {
  std::string country, lang;
  double visits;
};

// Sorts its own copy, so the caller's list keeps its order. Seven runs give index 3, the true
// middle; an even count would give the upper of the two middle values. The list must not be empty.
double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Lower-case languages match case aside, as the evaluator's texts do.
bool same_text(const std::string& a, const std::string& b) {
  // The sizes are compared first because std::equal reads as many characters from b as a has.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           // tolower is undefined for negative values other than EOF, and the bytes of non-ASCII
           // text can be negative as plain char, hence the casts.
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

}  // namespace

int main() {
  std::mt19937 rng(22);
  std::vector<PlainRule> plain;
  json rules = json::array();
  for (int i = 0; i < kRules; ++i) {
    // Countries and languages repeat in cycles while the range slides up by one. Rule 0 is US, 5
    // to 8 visits, en or de; rule 9 is US again, 14 to 17 visits, zh or fr. Rules for one country
    // are nine apart and span four counts, so their ranges never overlap and a visitor can match
    // one rule at most.
    PlainRule r{kCountries[i % kCountries.size()],
                static_cast<double>(5 + i),
                static_cast<double>(8 + i),
                {kLangs[i % kLangs.size()], kLangs[(i + 3) % kLangs.size()]}};
    // The id must stay "r" followed by the index, since the timed loop turns it back into a
    // number.
    rules.push_back({{"id", "r" + std::to_string(i)},
                     {"match", "all"},
                     {"conditions",
                      {{{"dim", "geo.country"}, {"op", "eq"}, {"value", r.country}},
                       {{"dim", "visitor.visitCount"}, {"op", "between"}, {"value", {r.lo, r.hi}}},
                       {{"dim", "lang"}, {"op", "in"}, {"value", {r.langs[0], r.langs[1]}}}}},
                     {"outcome", {{"kind", "experience"}, {"ref", "exp" + std::to_string(i)}}}});
    // Moved only now, after the JSON has copied the strings out of it.
    plain.push_back(std::move(r));
  }
  auto set = RuleSet::compile(rules, {{"kind", "experience"}, {"ref", "default"}});
  if (!set) return std::fprintf(stderr, "compile: %s\n", set.error().c_str()), 1;

  std::vector<Facts> facts;
  std::vector<PlainVisitor> visitors;
  std::vector<std::string> keys;
  for (int i = 0; i < kVisitors; ++i) {
    // Visits run from 0 to 79 while the rules cover 5 to 57, so some visitors fall outside every
    // range whatever their country and language.
    PlainVisitor v{kCountries[rng() % kCountries.size()], kLangs[rng() % kLangs.size()],
                   static_cast<double>(rng() % 80)};
    Facts f;
    f.set("geo.country", v.country);
    f.set("lang", v.lang);
    f.set("visitor.visitCount", v.visits);
    // No rule reads the device facts or the first-scan flag; they are extra facts that the
    // evaluator carries along for each visitor.
    f.set("device.os", std::string(i % 2 ? "ios" : "android"));
    f.set("device.type", std::string("mobile"));
    f.set("visitor.firstScan", i % 3 == 0);
    facts.push_back(std::move(f));
    visitors.push_back(std::move(v));
    keys.push_back("v" + std::to_string(i));
  }

  std::vector<double> ours, baseline;
  std::vector<int> our_rule(kVisitors), plain_rule(kVisitors);
  for (int run = 0; run < kRuns; ++run) {
    auto start = Clock::now();
    for (int i = 0; i < kVisitors; ++i) {
      const auto d = set->evaluate(facts[i], keys[i]);
      // "r17" becomes 17, and a decision without a rule becomes -1, the same marks that the
      // hand-written loop leaves.
      our_rule[i] = d.rule_id ? std::stoi(d.rule_id->substr(1)) : -1;
    }
    ours.push_back(ms_since(start));

    start = Clock::now();
    for (int i = 0; i < kVisitors; ++i) {
      const auto& v = visitors[i];
      int hit = -1;
      // Stops at the first hit, so an earlier rule wins over a later one.
      for (int r = 0; r < kRules && hit < 0; ++r) {
        const auto& p = plain[r];
        if (same_text(v.country, p.country) && v.visits >= p.lo && v.visits <= p.hi &&
            (same_text(v.lang, p.langs[0]) || same_text(v.lang, p.langs[1])))
          hit = r;
      }
      plain_rule[i] = hit;
    }
    baseline.push_back(ms_since(start));
  }
  // Both lists are overwritten in each run, so this compares the last one. It also makes use of
  // the plain loop's results, which keeps the compiler from dropping that loop as dead code.
  if (our_rule != plain_rule) {
    std::fprintf(stderr, "the evaluator and the hand-written rules disagree\n");
    return 1;
  }
  const auto matched =
      std::count_if(our_rule.begin(), our_rule.end(), [](int r) { return r >= 0; });
  std::printf("rules: %d visitors against %d rules, %lld matched a rule\n", kVisitors, kRules,
              static_cast<long long>(matched));
  orvane_bench::print_figure("rules: evaluate 100 000 visitors against 50 rules", median(ours),
                             median(baseline), "ms", kBudgetRatio);
  return 0;
}
