/*
 * Decides which tests a selection of variables is offered and how each button looks. The selection
 * is reduced to counts per type, each row of a fixed rule table is asked whether those counts fit,
 * and the tests that pass are graded by the engine's assumption check, whose grade then picks
 * style and mark. Offering depends on the counts alone; the variables themselves are looked at
 * again only for grading. The type-ahead search is independent of this and is the one part that
 * keeps state between calls.
 */
#include "workspace/variable_test_offer.h"

#include <algorithm>

#include "core/i18n.h"
#include "core/utf8.h"

namespace tvx::gui {

namespace {

using SA = StatAnalysis;

// How many variables of each type a selection holds.
struct TypeCounts {
  int continuous = 0, categorical = 0, binary = 0, datetime = 0;
  int all = 0;  // every selected variable, whatever its type
  // Each variable raises at most one type counter, so the sum never counts one twice.
  int grouping() const { return categorical + binary; }
};

// When the window offers a test, one row per test in the order its buttons stand.
struct OfferRule {
  std::string_view test;
  // A plain function pointer keeps the table constexpr, so a lambda used in a row must not capture
  // anything.
  bool (*fits)(const TypeCounts&);
};

bool two_groupings(const TypeCounts& s) { return s.grouping() >= 2; }
bool two_continuous(const TypeCounts& s) { return s.continuous >= 2; }
bool three_continuous(const TypeCounts& s) { return s.continuous >= 3; }
// A binary variable does not satisfy this rule: one binary and one continuous variable are offered
// the t-test but not ANOVA.
bool categories_and_values(const TypeCounts& s) { return s.categorical >= 1 && s.continuous >= 1; }
// The two factors may be of either grouping type, so one categorical, one binary and one
// continuous variable are enough.
bool values_and_two_factors(const TypeCounts& s) { return s.continuous >= 1 && s.grouping() >= 2; }
bool binary_and_values(const TypeCounts& s) { return s.binary >= 1 && s.continuous >= 1; }
// Accepts two layouts: one value column with a binary variable beside it, or two value columns.
bool paired_values(const TypeCounts& s) { return binary_and_values(s) || two_continuous(s); }
bool repeated_values(const TypeCounts& s) { return categories_and_values(s) || two_continuous(s); }

// Row order is the order of the offered tests, and a test must have one row only or it would be
// offered twice. One binary and one continuous variable pass nine rows: multiple logistic and
// multiple linear regression, ROC curve, t-test, Mann-Whitney, Kaplan-Meier, Wilcoxon, paired
// t-test and Shapiro-Wilk.
constexpr OfferRule kOfferRules[] = {
    {SA::TEST_CHISQUARE, two_groupings},
    {SA::TEST_PEARSONCORRELATION, two_continuous},
    {SA::TEST_SPEARMANCORRELATION, two_continuous},
    {SA::TEST_SIMPLELINEARREG, two_continuous},
    {SA::TEST_THEILSEN, two_continuous},
    {SA::TEST_PARTIALPEARSON, three_continuous},
    {SA::TEST_PARTIALSPEARMAN, three_continuous},
    {SA::TEST_ANOVA, categories_and_values},
    {SA::TEST_KRUSKALWALLIS, categories_and_values},
    {SA::TEST_MANOVA, values_and_two_factors},
    {SA::TEST_TWOAWAYANOVA, values_and_two_factors},
    {SA::TEST_SCHEIRERRAYHARE, values_and_two_factors},
    {SA::TEST_ANCOVA, [](const TypeCounts& s) { return s.grouping() >= 1 && s.continuous >= 2; }},
    {SA::TEST_MULTIPLELOGREG, [](const TypeCounts& s) { return s.binary >= 1 && s.all >= 2; }},
    {SA::TEST_MULTIPLELINEARREG, [](const TypeCounts& s) { return s.continuous >= 1 && s.all >= 2; }},
    {SA::TEST_MULTIPLEMULTINOMREG, [](const TypeCounts& s) { return s.categorical >= 1 && s.all >= 2; }},
    {SA::TEST_ROCCURVE, binary_and_values},
    {SA::TEST_TTEST, binary_and_values},
    {SA::TEST_MANNWHITNEYUTEST, binary_and_values},
    {SA::TEST_KAPLANMEIER, [](const TypeCounts& s) { return s.datetime >= 3 || binary_and_values(s); }},
    {SA::TEST_WILCOXON, paired_values},
    {SA::TEST_PAIREDTTEST, paired_values},
    {SA::TEST_REPEATEDANOVA, repeated_values},
    {SA::TEST_FRIEDMAN, repeated_values},
    {SA::TEST_SHAPIROWILK, [](const TypeCounts& s) { return s.continuous >= 1; }},
    {SA::TEST_COHENKAPPA, two_groupings},
    {SA::TEST_PERCENTAGREEMENT, two_groupings},
    {SA::TEST_FLEISSKAPPA, [](const TypeCounts& s) { return s.grouping() >= 3; }},
    {SA::TEST_KENDALLW, three_continuous},
};

TypeCounts count_types(const VarList& selected) {
  TypeCounts s;
  // Taken from the size of the list, so it also includes entries that raise no type counter below.
  // A binary and a datetime variable give all = 2, which is enough for the rule of multiple
  // logistic regression.
  s.all = static_cast<int>(selected.size());
  for (const auto& v : selected) {
    if (!v) continue;
    if (v->type == Statvar::TYPE_CONTINUOUS) ++s.continuous;
    else if (v->type == Statvar::TYPE_CATEGORICAL) ++s.categorical;
    else if (v->type == Statvar::TYPE_BINARY) ++s.binary;
    else if (v->type == Statvar::TYPE_DATETIME) ++s.datetime;
  }
  return s;
}

}  // namespace

// std::string compares its bytes as unsigned values, so names starting with a non-ASCII letter
// come after the ASCII ones: "Z", "a", "é".
void sort_by_code_point(std::vector<std::string>& names) { std::sort(names.begin(), names.end()); }

std::vector<std::string> listed_names(const VarList& variables) {
  std::vector<std::string> out;
  for (const auto& v : variables)
    if (v && v->type != Statvar::TYPE_LABEL) out.push_back(v->name);
  sort_by_code_point(out);
  return out;
}

// The order of `names` and repeats in it have no effect, because the loop runs over the variables.
// Variables that share a listed name are all returned.
VarList selection_in_table_order(const VarList& variables, const std::vector<std::string>& names) {
  VarList out;
  for (const auto& v : variables)
    if (v && std::find(names.begin(), names.end(), v->name) != names.end()) out.push_back(v);
  return out;
}

std::vector<std::string> offered_tests(const VarList& selected) {
  std::vector<std::string> out;
  if (selected.empty()) return out;
  const TypeCounts counts = count_types(selected);
  for (const OfferRule& rule : kOfferRules)
    if (rule.fits(counts)) out.emplace_back(rule.test);
  return out;
}

bool has_offer_rule(std::string_view test) {
  return std::any_of(std::begin(kOfferRules), std::end(kOfferRules),
                     [&](const OfferRule& rule) { return rule.test == test; });
}

// An unknown grade gets an empty mark, which makes OfferedTest::text() return the bare test name.
std::pair<std::string, std::string> grade_style(std::string_view grade) {
  if (grade == "green") return {"test_green.TButton", "\u2713"};
  if (grade == "yellow") return {"test_yellow.TButton", "\u26a0"};
  if (grade == "red") return {"test_red.TButton", "\u2717"};
  return {"nav_not_selected.TButton", ""};
}

OfferedTest offer_button(std::string_view test, const VarList& selected) {
  OfferedTest b;
  b.test = std::string(test);
  // The engine's check is not called without variables; the button gets a fixed green grade
  // instead.
  if (selected.empty()) {
    b.grade = "green";
    b.reason = tr("assumption_met");
  } else {
    std::tie(b.grade, b.reason) = StatAnalysis::check_test_assumptions(test, selected);
  }
  // Has to follow the branch above, since the style is derived from the grade set there.
  std::tie(b.style, b.mark) = grade_style(b.grade);
  return b;
}

std::vector<OfferedTest> offer(const VarList& selected) {
  std::vector<OfferedTest> out;
  for (const auto& t : offered_tests(selected)) out.push_back(offer_button(t, selected));
  return out;
}

// Searches from a start position to the end and then wraps to the items before it. With items
// "Age", "apex", "BMI", a first "a" selects 0, a second starts at 1 and selects 1, and a third
// starts at 2, finds nothing there and wraps to 0.
std::optional<std::size_t> TypeAhead::key(int list, const std::string& character, const std::vector<std::string>& items,
                                          std::optional<std::size_t> selected) {
  std::size_t start = 0;
  // The character is compared as typed, before lower-casing, so "A" after "a" counts as a new key
  // and restarts at the top. Both fields are updated together, so a change of list restarts the
  // search too.
  if (last_list_ != list || key_search_ != character) {
    last_list_ = list;
    key_search_ = character;
  } else if (selected) {
    start = *selected + 1;
  }
  const std::string prefix = utf8::to_lower(character);
  // rfind with position 0 can match only at the beginning, which makes this a starts-with test.
  const auto matches = [&](std::size_t i) { return utf8::to_lower(items[i]).rfind(prefix, 0) == 0; };
  const std::size_t n = items.size();
  for (std::size_t i = start; i < n; ++i)
    if (matches(i)) return i;
  // The selected item is the last one tried, so a sole match is returned again. The min keeps the
  // index in range when `selected` lies beyond the end of a list that has become shorter.
  for (std::size_t i = 0; i < std::min(start, n); ++i)
    if (matches(i)) return i;
  return std::nullopt;
}

}  // namespace tvx::gui
