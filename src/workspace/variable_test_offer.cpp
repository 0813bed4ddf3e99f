#include "workspace/variable_test_offer.h"

#include <algorithm>

#include "core/i18n.h"
#include "core/utf8.h"

namespace tvx::gui {

namespace {
using SA = StatAnalysis;
}

void sort_by_code_point(std::vector<std::string>& names) { std::sort(names.begin(), names.end()); }

std::vector<std::string> listed_names(const VarList& variables) {
  std::vector<std::string> out;
  for (const auto& v : variables)
    if (v && v->type != Statvar::TYPE_LABEL) out.push_back(v->name);
  sort_by_code_point(out);
  return out;
}

VarList selection_in_table_order(const VarList& variables, const std::vector<std::string>& names) {
  VarList out;
  for (const auto& v : variables)
    if (v && std::find(names.begin(), names.end(), v->name) != names.end()) out.push_back(v);
  return out;
}

std::vector<std::string> offered_tests(const VarList& selected) {
  int c = 0, k = 0, b = 0, d = 0;
  const int n = static_cast<int>(selected.size());
  for (const auto& v : selected) {
    if (!v) continue;
    if (v->type == Statvar::TYPE_CONTINUOUS) ++c;
    else if (v->type == Statvar::TYPE_CATEGORICAL) ++k;
    else if (v->type == Statvar::TYPE_BINARY) ++b;
    else if (v->type == Statvar::TYPE_DATETIME) ++d;
  }
  std::vector<std::string> out;
  if (n == 0) return out;
  const auto add = [&](std::initializer_list<std::string_view> tests) {
    for (std::string_view t : tests)
      if (std::find(out.begin(), out.end(), t) == out.end()) out.emplace_back(t);
  };
  if (k + b >= 2) add({SA::TEST_CHISQUARE});
  if (c >= 2)
    add({SA::TEST_PEARSONCORRELATION, SA::TEST_SPEARMANCORRELATION, SA::TEST_SIMPLELINEARREG, SA::TEST_THEILSEN});
  if (c >= 3) add({SA::TEST_PARTIALPEARSON, SA::TEST_PARTIALSPEARMAN});
  if (k >= 1 && c >= 1) add({SA::TEST_ANOVA, SA::TEST_KRUSKALWALLIS});
  if (c >= 1 && k + b >= 2) add({SA::TEST_MANOVA, SA::TEST_TWOAWAYANOVA, SA::TEST_SCHEIRERRAYHARE});
  if (k + b >= 1 && c >= 2) add({SA::TEST_ANCOVA});
  if (b >= 1 && n >= 2) add({SA::TEST_MULTIPLELOGREG});
  if (c >= 1 && n >= 2) add({SA::TEST_MULTIPLELINEARREG});
  if (k >= 1 && n >= 2) add({SA::TEST_MULTIPLEMULTINOMREG});
  if (b >= 1 && c >= 1) add({SA::TEST_ROCCURVE, SA::TEST_TTEST, SA::TEST_MANNWHITNEYUTEST});
  if (d >= 3 || (b >= 1 && c >= 1)) add({SA::TEST_KAPLANMEIER});
  if ((b >= 1 && c >= 1) || c >= 2) add({SA::TEST_WILCOXON, SA::TEST_PAIREDTTEST});
  if ((k >= 1 && c >= 1) || c >= 2) add({SA::TEST_REPEATEDANOVA, SA::TEST_FRIEDMAN});
  if (c >= 1) add({SA::TEST_SHAPIROWILK});
  if (k + b >= 2) add({SA::TEST_COHENKAPPA, SA::TEST_PERCENTAGREEMENT});
  if (k + b >= 3) add({SA::TEST_FLEISSKAPPA});
  if (c >= 3) add({SA::TEST_KENDALLW});
  return out;
}

std::pair<std::string, std::string> grade_style(std::string_view grade) {
  if (grade == "green") return {"test_green.TButton", "\u2713"};
  if (grade == "yellow") return {"test_yellow.TButton", "\u26a0"};
  if (grade == "red") return {"test_red.TButton", "\u2717"};
  return {"nav_not_selected.TButton", ""};
}

OfferedTest offer_button(std::string_view test, const VarList& selected) {
  OfferedTest b;
  b.test = std::string(test);
  if (selected.empty()) {
    b.grade = "green";
    b.reason = tr("assumption_met");
  } else {
    std::tie(b.grade, b.reason) = StatAnalysis::check_test_assumptions(test, selected);
  }
  std::tie(b.style, b.mark) = grade_style(b.grade);
  return b;
}

std::vector<OfferedTest> offer(const VarList& selected) {
  std::vector<OfferedTest> out;
  for (const auto& t : offered_tests(selected)) out.push_back(offer_button(t, selected));
  return out;
}

std::optional<std::size_t> TypeAhead::key(int list, const std::string& character,
                                          const std::vector<std::string>& items, std::optional<std::size_t> selected) {
  std::size_t start = 0;
  if (last_list_ != list || key_search_ != character) {
    last_list_ = list;
    key_search_ = character;
  } else if (selected) {
    start = *selected + 1;
  }
  const std::string prefix = utf8::to_lower(character);
  const auto matches = [&](std::size_t i) { return utf8::to_lower(items[i]).rfind(prefix, 0) == 0; };
  const std::size_t n = items.size();
  for (std::size_t i = start; i < n; ++i)
    if (matches(i)) return i;
  for (std::size_t i = 0; i < std::min(start, n); ++i)
    if (matches(i)) return i;
  return std::nullopt;
}

}  // namespace tvx::gui
