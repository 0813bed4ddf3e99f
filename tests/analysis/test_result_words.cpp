// What cannot be computed is said in words: no result, report, heading, notice, table text or
// figure text of any analysis writes "nan" or "inf" as if it were a number, on data made to leave
// statistics undefined (constant columns, two or three rows, one group, ties everywhere, perfect
// separation and fit, a column of one value, no events), in both interface languages.
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "analysis/parse_dataframe.h"
#include "analysis/posthoc.h"
#include "analysis/regression_analyses.h"
#include "analysis/result_texts.h"
#include "analysis/stat_analysis.h"
#include "core/fileloader.h"
#include "core/i18n.h"
#include "core/language.h"
#include "core/number_format.h"
#include "core/value.h"

namespace tvx {
namespace {

// ---- the data ---------------------------------------------------------------------------------

constexpr int kRows = 12;

// The columns of every fixture, by name, as the cells of a CSV file ("" is a missing cell).
using EdgeCells = std::map<std::string, std::vector<std::string>>;

EdgeCells edge_base_cells() {
  const std::vector<double> y{9.49, 11.02, 8.31, 12.40, 10.05, 7.62, 10.88, 9.13, 12.91, 8.77, 11.56, 10.34};
  const std::vector<double> x{4.1, 5.3, 3.8, 6.2, 5.0, 4.4, 5.9, 4.7, 6.8, 3.5, 5.6, 4.9};
  const std::vector<double> x2{2.2, 3.9, 3.1, 2.6, 4.4, 1.8, 3.3, 2.9, 4.1, 2.4, 3.6, 3.0};
  const char* b = "010110100110";
  const char* m = "uvwwuvvwuuwv";
  const char* r1 = "xyzzyxxzyyxz";
  const char* r2 = "xzzyyxzzyxxy";
  const char* r3 = "yyzzxxxzyyzz";
  const char* q1 = "011010011101";
  const char* q2 = "010011011001";
  const std::vector<int> time{12, 5, 23, 8, 17, 3, 29, 14, 9, 21, 6, 26};
  const char* event = "101101110110";
  EdgeCells c;
  const auto text = [](double v) { return format_number(v, ".2f"); };
  for (int i = 0; i < kRows; ++i) {
    c["s"].push_back(std::to_string(i / 3 + 1));  // 4 subjects with 3 conditions each
    c["h"].push_back("c" + std::to_string(i % 3 + 1));
    c["p"].push_back(std::to_string(i / 2 + 1));  // 6 subjects with 2 conditions each
    c["g"].push_back(i % 2 ? "b" : "a");
    c["y"].push_back(text(y[i]));
    c["x"].push_back(text(x[i]));
    c["x2"].push_back(text(x2[i]));
    c["b"].push_back(std::string(1, b[i]));
    c["m"].push_back(std::string(1, m[i]));
    c["r1"].push_back(std::string(1, r1[i]));
    c["r2"].push_back(std::string(1, r2[i]));
    c["r3"].push_back(std::string(1, r3[i]));
    c["q1"].push_back(std::string(1, q1[i]));
    c["q2"].push_back(std::string(1, q2[i]));
    c["time"].push_back(std::to_string(time[i]));
    c["event"].push_back(std::string(1, event[i]));
  }
  return c;
}

void fill_column(EdgeCells& c, const std::string& column, const std::string& value) { c[column].assign(kRows, value); }

struct EdgeFixture {
  std::string name;
  std::function<void(EdgeCells&)> change;
  int rows = kRows;     // the first rows kept
  int min_results = 5;  // of the analyses above, how many at least succeed on them
};

const std::vector<EdgeFixture>& edge_fixtures() {
  static const std::vector<EdgeFixture> all{
      {"everything_constant",
       [](EdgeCells& c) {
         for (const char* k : {"y", "x", "x2"}) fill_column(c, k, "5");
         for (const char* k : {"r1", "r2", "r3"}) fill_column(c, k, "x");
         fill_column(c, "q1", "1"), fill_column(c, "q2", "1"), fill_column(c, "b", "1"), fill_column(c, "m", "u");
         fill_column(c, "time", "7"), fill_column(c, "event", "1");
       }},
      {"constant_outcome", [](EdgeCells& c) { fill_column(c, "y", "5"); }},
      {"constant_predictor", [](EdgeCells& c) { fill_column(c, "x", "5"); }},
      {"one_group",
       [](EdgeCells& c) { fill_column(c, "g", "a"), fill_column(c, "h", "c1"), fill_column(c, "m", "u"); }},
      {"ties_everywhere",
       [](EdgeCells& c) {
         for (int i = 0; i < kRows; ++i) {
           c["y"][i] = i % 4 < 2 ? "1" : "2";
           c["x"][i] = i % 3 == 0 ? "1" : "2";
           c["x2"][i] = i % 2 ? "3" : "4";
         }
         fill_column(c, "time", "10");
       }},
      {"constant_within_groups",
       [](EdgeCells& c) {
         for (int i = 0; i < kRows; ++i) {
           c["y"][i] = c["g"][i] == "a" ? "1" : "2";
           c["x"][i] = c["h"][i] == "c1" ? "1" : c["h"][i] == "c2" ? "2" : "3";
         }
       }},
      {"perfect_separation",
       [](EdgeCells& c) {
         for (int i = 0; i < kRows; ++i) {
           const double x = std::stod(c["x"][i]);
           c["b"][i] = x > 4.8 ? "1" : "0";
           c["m"][i] = x < 4.5 ? "u" : x < 5.5 ? "v" : "w";
         }
         c["q2"] = c["q1"], c["r2"] = c["r1"], c["r3"] = c["r1"];
       }},
      {"perfect_fit",
       [](EdgeCells& c) {
         for (int i = 0; i < kRows; ++i) {
           const double x = std::stod(c["x"][i]);
           c["y"][i] = format_number(2 * x + 1, ".2f");
           c["x2"][i] = format_number(3 * x, ".2f");
         }
       }},
      {"one_value",
       [](EdgeCells& c) {
         for (const char* k : {"y", "x"})
           for (int i = 1; i < kRows; ++i) c[k][i] = "";
       }},
      {"no_events",
       [](EdgeCells& c) { fill_column(c, "event", "0"), fill_column(c, "b", "0"), c["b"][kRows - 1] = "1"; }},
      {"two_rows", nullptr, 2},
      {"three_rows", nullptr, 3},
      {"four_rows", nullptr, 4},
  };
  return all;
}

void PrintTo(const EdgeFixture& f, std::ostream* os) { *os << f.name; }

std::string edge_csv(const EdgeCells& c, int rows) {
  std::string out;
  for (const auto& [name, cells] : c) out += (out.empty() ? "" : ",") + name;
  out += "\n";
  for (int i = 0; i < rows; ++i) {
    std::string line;
    for (const auto& [name, cells] : c) line += (line.empty() ? "" : ",") + cells[i];
    out += line + "\n";
  }
  return out;
}

// ---- the edge_runs ---------------------------------------------------------------------------------

struct EdgeRun {
  std::string_view test;
  std::string v1, v2 = "", v3 = "", subject = "";  // names; several in a slot that takes a list
};

const std::vector<EdgeRun>& edge_runs() {
  static const std::vector<EdgeRun> all{
      {StatAnalysis::TEST_CHISQUARE, "g", "m"},
      {StatAnalysis::TEST_CHISQUARE, "b", "g"},
      {StatAnalysis::TEST_TTEST, "y", "g"},
      {StatAnalysis::TEST_MANNWHITNEYUTEST, "y", "g"},
      {StatAnalysis::TEST_ANOVA, "y", "h"},
      {StatAnalysis::TEST_KRUSKALWALLIS, "y", "h"},
      {StatAnalysis::TEST_PEARSONCORRELATION, "y", "x"},
      {StatAnalysis::TEST_SPEARMANCORRELATION, "y", "x"},
      {StatAnalysis::TEST_KAPLANMEIER, "time", "event", "g"},
      {StatAnalysis::TEST_KAPLANMEIER, "time", "event"},
      {StatAnalysis::TEST_WILCOXON, "y", "g", "", "p"},
      {StatAnalysis::TEST_PAIREDTTEST, "y", "g", "", "p"},
      {StatAnalysis::TEST_MANOVA, "y", "g,h"},
      {StatAnalysis::TEST_TWOAWAYANOVA, "y", "g", "h"},
      {StatAnalysis::TEST_REPEATEDANOVA, "y", "h", "", "s"},
      {StatAnalysis::TEST_REPEATEDANOVA, "y", "g", "", "p"},
      {StatAnalysis::TEST_ANCOVA, "y", "g", "x"},
      {StatAnalysis::TEST_FRIEDMAN, "y", "h", "", "s"},
      {StatAnalysis::TEST_PARTIALPEARSON, "y", "x", "x2"},
      {StatAnalysis::TEST_PARTIALSPEARMAN, "y", "x", "x2"},
      {StatAnalysis::TEST_SIMPLELINEARREG, "y", "x"},
      {StatAnalysis::TEST_MULTIPLELINEARREG, "y", "x,x2"},
      {StatAnalysis::TEST_MULTIPLELINEARREG, "y", "x,g"},
      {StatAnalysis::TEST_MULTIPLELOGREG, "b", "x,x2"},
      {StatAnalysis::TEST_MULTIPLEMULTINOMREG, "m", "x,x2"},
      {StatAnalysis::TEST_AUTOPREDICTORSELECTION, "b", "x,x2,y"},
      {StatAnalysis::TEST_AUTOPREDICTORSELECTION, "y", "x,x2"},
      {StatAnalysis::TEST_SCHEIRERRAYHARE, "y", "g", "h"},
      {StatAnalysis::TEST_THEILSEN, "y", "x"},
      {StatAnalysis::TEST_ROCCURVE, "y", "b"},
      {StatAnalysis::TEST_SHAPIROWILK, "y"},
      {StatAnalysis::TEST_SHAPIROWILK, "y", "g"},
      {StatAnalysis::TEST_KENDALLW, "s", "y,x,x2"},
      {StatAnalysis::TEST_COHENKAPPA, "r1", "r2"},
      {StatAnalysis::TEST_COHENKAPPA, "q1", "q2"},
      {StatAnalysis::TEST_FLEISSKAPPA, "s", "r1,r2,r3"},
      {StatAnalysis::TEST_PERCENTAGREEMENT, "q1", "q2"},
  };
  return all;
}

// The pairs Quick Statistics is asked about.
const std::vector<std::pair<std::string, std::string>> kEdgeAutoPairs{
    {"y", "g"}, {"y", "h"}, {"y", "x"}, {"g", "m"}, {"b", "g"}, {"b", "x"}, {"g", "y"}, {"time", "event"}};

std::vector<std::string> edge_names(const std::string& list) {
  std::vector<std::string> out;
  std::string::size_type start = 0;
  while (true) {
    const auto comma = list.find(',', start);
    out.push_back(list.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
    if (comma == std::string::npos) return out;
    start = comma + 1;
  }
}

// ---- the texts --------------------------------------------------------------------------------

// Where a text writes "nan" or "inf" as a word of its own ("-nan", "inf)" and "NaN" count; "infinity"
// and "information" do not), the line that does; empty when none does.
std::string number_that_is_not(const std::string& text) {
  const auto letter = [](char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0; };
  std::string low = text;
  for (char& c : low) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  for (const char* word : {"nan", "inf"}) {
    for (auto at = low.find(word); at != std::string::npos; at = low.find(word, at + 1)) {
      if (at > 0 && letter(low[at - 1])) continue;
      if (at + 3 < low.size() && letter(low[at + 3])) continue;
      const auto begin = text.rfind('\n', at);
      const auto end = text.find('\n', at);
      return text.substr(
          begin == std::string::npos ? 0 : begin + 1,
          end == std::string::npos ? std::string::npos : end - (begin == std::string::npos ? 0 : begin + 1));
    }
  }
  return "";
}

// Every text a user reads of a result, with where it stands.
using ShownTexts = std::vector<std::pair<std::string, std::string>>;

void shown_table_texts(ShownTexts& out, const std::string& where, const Table& t) {
  // A table's numbers are numbers (a missing one is written as the tables write it); the texts a
  // table carries are its labels and its text cells.
  for (const std::string& label : t.column_labels()) out.emplace_back(where + " column label", label);
  for (std::size_t i = 0; i < t.rows(); ++i) {
    const Value label = t.row_label(i);
    if (const auto* s = std::get_if<std::string>(&label)) out.emplace_back(where + " row label", *s);
    for (std::size_t j = 0; j < t.cols(); ++j) {
      const Value v = t.cell(i, j);
      if (const auto* s = std::get_if<std::string>(&v)) out.emplace_back(where + " cell", *s);
    }
  }
}

void shown_figure_texts(ShownTexts& out, const FigureJson& doc, const std::string& where) {
  if (doc.is_string()) out.emplace_back(where, doc.get<std::string>());
  else if (doc.is_array())
    for (const auto& x : doc) shown_figure_texts(out, x, where);
  else if (doc.is_object())
    for (const auto& [k, v] : doc.items()) shown_figure_texts(out, v, where + "." + k);
}

ShownTexts shown_texts(const StatAnalysis& a) {
  ShownTexts out{{"result text", a.result_text}};
  if (a.report_text) out.emplace_back("report text", *a.report_text);
  if (a.pairwise_test) out.emplace_back("pairwise heading", *a.pairwise_test);
  if (a.contingency_table) shown_table_texts(out, "contingency table", *a.contingency_table);
  if (a.anova_analysis) shown_table_texts(out, "anova table", *a.anova_analysis);
  if (a.summary_table) shown_table_texts(out, "summary table", *a.summary_table);
  if (a.pairwise_table) {
    if (const auto* t = std::get_if<Table>(&*a.pairwise_table)) shown_table_texts(out, "pairwise table", *t);
    else
      for (const auto& [label, t] : std::get<TableMap>(*a.pairwise_table))
        shown_table_texts(out, "pairwise " + label, t);
  }
  for (const auto* maps : {&a.survival_tables, &a.event_tables})
    if (*maps)
      for (const auto& [label, t] : **maps) shown_table_texts(out, "survival " + label, t);
  if (const auto doc = a.figure_document()) shown_figure_texts(out, *doc, "figure");
  return out;
}

// The texts of a result and of every post-hoc procedure it offers, with its notices.
ShownTexts shown_texts_with_posthocs(StatAnalysis& a) {
  ShownTexts out = shown_texts(a);
  const std::string test = a.test.value_or("");
  for (const auto& g : posthoc::assess(test, a.posthoc_context ? &*a.posthoc_context : nullptr))
    out.emplace_back("post-hoc notice " + g.key, g.reason);
  for (const auto& [key, label] : a.available_posthocs()) {
    std::optional<std::string> control;
    if (const auto choices = a.posthoc_control_choices(); key == "dunnett" && !choices.empty())
      control = choices.front();
    a.recompute_pairwise(key, control);
    for (auto& t : shown_texts(a)) out.emplace_back("post-hoc " + key + ": " + t.first, std::move(t.second));
    out.emplace_back("post-hoc " + key + ": description", a.pairwise_description());
  }
  return out;
}

class ResultWords : public ::testing::TestWithParam<EdgeFixture> {
 protected:
  void SetUp() override {
    EdgeCells c = edge_base_cells();
    if (GetParam().change) GetParam().change(c);
    parsed_ = parse_dataframe(load_csv_bytes(edge_csv(c, GetParam().rows), GetParam().name + ".csv"));
  }
  void TearDown() override { set_language("en"); }

  StatvarPtr var(const std::string& name) const {
    for (const auto& v : parsed_.variables)
      if (v->name == name) {
        v->generate_descriptives();
        return v;
      }
    return nullptr;
  }
  // A slot of the names: a list where there are several, or where the test takes only lists.
  std::optional<Slot> slot(const std::string& names, bool list) const {
    if (names.empty()) return std::nullopt;
    StatvarList vars;
    for (const auto& n : edge_names(names)) {
      StatvarPtr v = var(n);
      if (!v) return std::nullopt;
      vars.push_back(std::move(v));
    }
    if (vars.size() == 1 && !list) return Slot(vars.front());
    return Slot(std::move(vars));
  }

  void expect_words(const std::string& what, const ShownTexts& texts) const {
    for (const auto& [where, text] : texts) {
      const std::string line = number_that_is_not(text);
      EXPECT_TRUE(line.empty()) << GetParam().name << ", " << get_language() << ", " << what << ", " << where << ": "
                                << line;
    }
  }

  ParsedData parsed_;
};

TEST_P(ResultWords, EveryAnalysisSaysInWordsWhatCannotBeComputed) {
  int succeeded = 0;
  for (const char* lang : {"en", "de"}) {
    set_language(lang);
    for (const EdgeRun& r : edge_runs()) {
      const bool v2_list = r.test == StatAnalysis::TEST_KENDALLW || r.test == StatAnalysis::TEST_FLEISSKAPPA ||
                           r.test == StatAnalysis::TEST_MANOVA;
      std::vector<Slot> slots;
      const auto v1 = slot(r.v1, false);
      const auto v2 = slot(r.v2, v2_list);
      const auto v3 = slot(r.v3, false);
      if (!v1 || (!r.v2.empty() && !v2) || (!r.v3.empty() && !v3)) continue;  // a column left out as empty
      slots.push_back(*v1);
      if (v2) slots.push_back(*v2);
      if (v3) slots.push_back(*v3);
      auto a = std::make_shared<StatAnalysis>(std::move(slots));
      a->run_specifc_test(r.test, 500, 0.6, std::nullopt, r.subject.empty() ? nullptr : var(r.subject));
      if (a->success.value_or(false)) ++succeeded;
      expect_words(std::string(r.test) + " (" + r.v1 + "; " + r.v2 + "; " + r.v3 + ")", shown_texts_with_posthocs(*a));
    }
    for (const auto& [first, second] : kEdgeAutoPairs) {
      const auto a = slot(first, false), b = slot(second, false);
      if (!a || !b) continue;
      StatAnalysis analysis(std::vector<Slot>{*a, *b});
      analysis.compile(500, 0.6);
      expect_words("auto " + first + " " + second, shown_texts(analysis));
    }
  }
  // The data leave some statistics undefined, not every analysis unable to run.
  EXPECT_GE(succeeded, 2 * GetParam().min_results);
}

INSTANTIATE_TEST_SUITE_P(EdgeData, ResultWords, ::testing::ValuesIn(edge_fixtures()),
                         [](const ::testing::TestParamInfo<EdgeFixture>& info) { return info.param.name; });

// ---- numbers that would be wrong ----------------------------------------------------------------

// Degenerate data where a number used to print as if it were valid: each case names the words the
// text must hold in its place and the number it must no longer hold.
struct WrongNumberCase {
  const char* fixture;
  EdgeRun run;
  const char* lang;
  const char* expected;  // in the result text or the report
  const char* not_expected;
};

const EdgeFixture& edge_fixture(std::string_view name) {
  for (const EdgeFixture& f : edge_fixtures())
    if (f.name == name) return f;
  static const std::vector<EdgeFixture> more{
      {"one_complete_subject",
       [](EdgeCells& c) {
         // Subjects 2, 3 and 4 each miss a condition.
         for (int i : {4, 8, 9}) c["y"][i] = "";
       }},
      {"line_through_origin",
       [](EdgeCells& c) {
         // y = 2x exactly: the slope stands far from zero, the intercept is rounding noise.
         for (int i = 0; i < kRows; ++i) c["y"][i] = format_number(2 * std::stod(c["x"][i]), ".2f");
       }},
      {"subjects_change_alike",
       [](EdgeCells& c) {
         // Every subject s rises by the same steps over the conditions: y = s / 10 + 0.3 (condition - 1).
         for (int i = 0; i < kRows; ++i) c["y"][i] = format_number((i / 3 + 1) * 0.1 + (i % 3) * 0.3, ".2f");
       }},
  };
  for (const EdgeFixture& f : more)
    if (f.name == name) return f;
  throw std::runtime_error("no fixture " + std::string(name));
}

TEST(ResultWordsWrongNumbers, DegenerateDataSayInWordsWhatHasNoValue) {
  // What R says of the same data (tools/r-reference/degenerate_data.R): summary(lm(y ~ x + x2)) on
  // a constant y warns "essentially perfect fit: summary may be unreliable" and still prints its
  // rounding noise (R-squared 0.54, F 5.25, p 0.031), as this program once did; here no such number
  // is printed. On groups that do not vary within, t.test refuses ("data are essentially
  // constant") and aov gives an F of 1.2e31, p < 2e-16: the program keeps its t of minus infinity
  // with p < 0.001, and the standardised effect (a difference over an sd of 0) is unbounded, found
  // at any size (power 1).
  const WrongNumberCase cases[] = {
      // A constant outcome: no slope p, no F (it printed "F(2, 9) = -4.500" and a slope "p = 0.937").
      {"constant_outcome",
       {StatAnalysis::TEST_SIMPLELINEARREG, "y", "x"},
       "en",
       "P-value for slope: not computable",
       "(weak power)"},
      {"constant_outcome", {StatAnalysis::TEST_SIMPLELINEARREG, "y", "x"}, "en", "Slope: 0.0000", "-0.0000"},
      {"constant_outcome",
       {StatAnalysis::TEST_MULTIPLELINEARREG, "y", "x,x2"},
       "en",
       "F(2, 9) = not computable, p cannot be computed",
       "= -"},
      {"constant_outcome",
       {StatAnalysis::TEST_MULTIPLELINEARREG, "y", "x,x2"},
       "de",
       "Alle Werte von y sind gleich",
       "Teststärke: 0.05"},
      // An exact linear fit: a slope far from zero has an infinite t and p 0, as F (R prints t of
      // 10^15 and p < 2e-16 with its warning), and no sample size is asked for the unbounded effect.
      {"perfect_fit",
       {StatAnalysis::TEST_SIMPLELINEARREG, "y", "x"},
       "en",
       "P-value for slope: 0.0000000000\nInterpretation: Significant\n\nNote: the model fits every value of y "
       "exactly",
       "Recommendation"},
      {"perfect_fit",
       {StatAnalysis::TEST_SIMPLELINEARREG, "y", "x"},
       "de",
       "Interpretation: Signifikant",
       "nicht berechenbar"},
      // On y = 2x the intercept is rounding noise: no t and no p for it, an infinite t for the slope.
      {"line_through_origin",
       {StatAnalysis::TEST_MULTIPLELINEARREG, "y", "x"},
       "en",
       "Intercept: 0.0000, p cannot be computed\n  x: 2.0000, p = 0\n",
       "x: 2.0000, p cannot"},
      // Groups that do not vary within: the effect is unbounded (it printed 0.000 with a weak
      // power, and Kruskal-Wallis "999.9994999854972").
      {"constant_within_groups",
       {StatAnalysis::TEST_TTEST, "y", "g"},
       "en",
       "Effect Size: unbounded (no variation within the groups) (Cohen's d)\nPower: 1.00 (strong power)",
       "weak"},
      {"constant_within_groups",
       {StatAnalysis::TEST_MANNWHITNEYUTEST, "y", "g"},
       "en",
       "unbounded (no variation",
       "weak"},
      {"constant_within_groups",
       {StatAnalysis::TEST_ANOVA, "y", "g"},
       "en",
       "Effect Size: unbounded (no variation within the groups) (Cohen's f)",
       "Recommendation"},
      {"constant_within_groups", {StatAnalysis::TEST_ANOVA, "y", "g"}, "de", "unbegrenzt (keine Streuung", "schwach"},
      {"constant_within_groups",
       {StatAnalysis::TEST_KRUSKALWALLIS, "y", "g"},
       "en",
       "Effect Size: unbounded (no variation within the groups)",
       "999"},
      {"constant_within_groups",
       {StatAnalysis::TEST_ANCOVA, "y", "g", "x"},
       "en",
       "Effect Size: unbounded (no variation within the groups)",
       "weak"},
      {"constant_within_groups",
       {StatAnalysis::TEST_ANCOVA, "y", "g", "x"},
       "en",
       "Homogeneity of Regression Slopes: not computable",
       "Slopes: Yes"},
      {"constant_within_groups",
       {StatAnalysis::TEST_PAIREDTTEST, "y", "g", "", "p"},
       "en",
       "unbounded (the differences do not vary) (Cohen's d)",
       "50.00"},
      // No subset to test: the report lists none (it wrote "test. . Skewness").
      {"constant_outcome", {StatAnalysis::TEST_SHAPIROWILK, "y"}, "en", "Shapiro-Wilk test. Skewness", ". ."},
      // The conditions change every subject alike: no residual (its rounding noise made an F of
      // 10^38 and an effect "50.00"; R's aov gives an F of 7.7e30 here, with p < 2e-16).
      {"subjects_change_alike",
       {StatAnalysis::TEST_REPEATEDANOVA, "y", "h", "", "s"},
       "en",
       "F-statistic: infinity",
       "e+"},
      {"subjects_change_alike",
       {StatAnalysis::TEST_REPEATEDANOVA, "y", "h", "", "s"},
       "en",
       "Effect Size: unbounded (every subject changes alike between the conditions)\nPower: 1.00 (strong power)",
       "50.00"},
      // One subject of four has every one of the three conditions: one subject, in the singular
      // (three conditions make no pairs).
      {"one_complete_subject",
       {StatAnalysis::TEST_FRIEDMAN, "y", "h", "", "s"},
       "en",
       "Paired on 's': 1 complete subject. 3 subject(s) missing a condition were excluded.",
       "pair"},
      {"one_complete_subject",
       {StatAnalysis::TEST_FRIEDMAN, "y", "h", "", "s"},
       "de",
       "Gepaart nach „s“: 1 vollständiger Proband.",
       "Paar"},
      {"subjects_change_alike",
       {StatAnalysis::TEST_REPEATEDANOVA, "y", "h", "", "s"},
       "en",
       "Paired on 's': 4 complete subjects.",
       "pairs"},
      {"subjects_change_alike",
       {StatAnalysis::TEST_REPEATEDANOVA, "y", "h", "", "s"},
       "de",
       "Gepaart nach „s“: 4 vollständige Probanden.",
       "Paare"},
      {"subjects_change_alike",
       {StatAnalysis::TEST_FRIEDMAN, "y", "h"},
       "en",
       "Paired by row order (4 complete subjects)",
       "pairs"},
      // Two conditions pair their subjects, as before.
      {"constant_within_groups",
       {StatAnalysis::TEST_PAIREDTTEST, "y", "g", "", "p"},
       "en",
       "complete pairs",
       "subjects."},
      // Values that never vary have no normality test: no verdict of "not normal" on them.
      {"constant_outcome",
       {StatAnalysis::TEST_SHAPIROWILK, "y"},
       "en",
       "All data: N = 12, not testable (all values equal)",
       "not normal"},
      {"constant_within_groups",
       {StatAnalysis::TEST_SHAPIROWILK, "y", "g"},
       "en",
       "  - a: N = 6, not testable (all values equal)\n  - b: N = 6, not testable (all values equal)",
       "N = 6, not normal"},
  };
  for (const WrongNumberCase& c : cases) {
    const EdgeFixture& f = edge_fixture(c.fixture);
    EdgeCells cells = edge_base_cells();
    if (f.change) f.change(cells);
    const ParsedData parsed = parse_dataframe(load_csv_bytes(edge_csv(cells, f.rows), f.name + ".csv"));
    const auto var = [&](const std::string& name) -> StatvarPtr {
      for (const auto& v : parsed.variables)
        if (v->name == name) {
          v->generate_descriptives();
          return v;
        }
      return nullptr;
    };
    const auto slot = [&](const std::string& names) -> std::optional<Slot> {
      if (names.empty()) return std::nullopt;
      StatvarList vars;
      for (const auto& n : edge_names(names)) vars.push_back(var(n));
      if (vars.size() == 1) return Slot(vars.front());
      return Slot(std::move(vars));
    };
    std::vector<Slot> slots;
    for (const std::string* names : {&c.run.v1, &c.run.v2, &c.run.v3})
      if (auto s = slot(*names)) slots.push_back(*s);
    set_language(c.lang);
    StatAnalysis a(std::move(slots));
    a.run_specifc_test(c.run.test, 500, 0.6, std::nullopt, c.run.subject.empty() ? nullptr : var(c.run.subject));
    set_language("en");
    const std::string what = std::string(c.fixture) + ", " + std::string(c.run.test) + ", " + c.lang;
    ASSERT_TRUE(a.success.value_or(false)) << what << ": " << a.result_text;
    const std::string texts = a.result_text + "\n" + a.report_text.value_or("");
    EXPECT_NE(texts.find(c.expected), std::string::npos) << what << " lacks \"" << c.expected << "\":\n" << texts;
    EXPECT_EQ(texts.find(c.not_expected), std::string::npos) << what << " still holds \"" << c.not_expected << "\":\n"
                                                             << texts;
    EXPECT_EQ(number_that_is_not(texts), "") << what;
  }
}

// ---- the report filler --------------------------------------------------------------------------

class ReportWords : public ::testing::Test {
 protected:
  void TearDown() override { set_language("en"); }
};

TEST_F(ReportWords, PowerThatCannotBeComputedIsOneSentenceInWords) {
  const auto fields = [](double power) {
    return TrArgs{{"v1_name", "x"},
                  {"v2_name", "y"},
                  {"r_value", 0.46},
                  {"p_value_text", "p = 0.694"},
                  {"sig_text", "not statistically significant"},
                  {"power", power},
                  {"power_class", "weak"},
                  {"cov_names", "z"}};
  };
  struct Case {
    const char* lang;
    const char* key;
    const char* expected;
  };
  const Case cases[] = {
      {"en", "report_pearson",
       "A Pearson correlation analysis was conducted to evaluate the relationship between x and y. The analysis "
       "yielded a correlation coefficient of 0.46 with p = 0.694. The result was not statistically significant. The "
       "power could not be computed."},
      {"en", "report_pearson_partial",
       "A partial Pearson correlation analysis was conducted between x and y, controlling for z. The correlation was "
       "0.46 with p = 0.694. The result was not statistically significant. The power could not be computed."},
      {"de", "report_pearson",
       "Eine Pearson-Korrelationsanalyse wurde durchgeführt, um den Zusammenhang zwischen x und y zu untersuchen. Die "
       "Analyse ergab einen Korrelationskoeffizienten von 0.46 mit p = 0.694. Das Ergebnis war not statistically "
       "significant. Die Teststärke ließ sich nicht berechnen."},
  };
  for (const Case& c : cases) {
    set_language(c.lang);
    EXPECT_EQ(report_text(c.key, fields(std::nan(""))), c.expected) << c.lang << " " << c.key;
    // A power that is computed reads as the template writes it, unchanged.
    EXPECT_EQ(report_text(c.key, fields(0.42)), tr(c.key, fields(0.42))) << c.lang << " " << c.key;
  }
}

TEST_F(ReportWords, EveryPowerSentenceGivesWayInBothLanguages) {
  // Every template that states a power, its other fields given finite numbers or words: with the
  // power NaN the text is the text of a computed power with its power sentence, and only that,
  // replaced by the sentence that says the power cannot be computed.
  for (const char* lang : {"en", "de"}) {
    set_language(lang);
    const std::string sentence = tr("report_power_not_computable");
    int templates = 0;
    for (const auto& [key, tmpl] : translations().at(lang)) {
      if (!key.starts_with("report_") || tmpl.find("{power:") == std::string::npos) continue;
      ++templates;
      const auto fields = [&, &tmpl = tmpl](double power) {
        TrArgs out;
        for (const TemplateField& f : template_fields(tmpl)) {
          if (f.name == "power") out.emplace_back(f.name, power);
          else if (f.spec.empty()) out.emplace_back(f.name, "w");
          else out.emplace_back(f.name, 1.5);
        }
        return out;
      };
      const std::string computed = tr(key, fields(0.42));
      const auto at = computed.find("0.42");
      ASSERT_NE(at, std::string::npos) << key;
      // The power sentence begins after the line break or the ". " before the power.
      const auto line = computed.rfind('\n', at), stop = computed.rfind(". ", at);
      std::size_t begin = 0;
      if (line != std::string::npos) begin = line + 1;
      if (stop != std::string::npos) begin = std::max(begin, stop + 2);
      EXPECT_EQ(report_text(key, fields(std::nan(""))), computed.substr(0, begin) + sentence) << lang << " " << key;
      // A computed power reads exactly as the template writes it.
      EXPECT_EQ(report_text(key, fields(0.42)), computed) << lang << " " << key;
    }
    EXPECT_GE(templates, 17) << lang;
  }
}

TEST_F(ReportWords, NumbersThatAreNotOneReadAsWords) {
  // What the table above looks for: the words as a number writes them, not inside other words.
  for (const char* shown : {"Std = nan, CI", "T-statistic: -inf", "p=nan (Holm", "rho = +nan", "NaN", "CI: nan-nan"})
    EXPECT_NE(number_that_is_not(shown), "") << shown;
  for (const char* words : {"infinity", "Information", "nicht berechenbar", "minus unendlich", "Nanjing"})
    EXPECT_EQ(number_that_is_not(words), "") << words;
  for (const auto& [lang, f_words, t_words] :
       {std::tuple{"en", "The test statistic and its p-value could not be computed.", "minus infinity"},
        std::tuple{"de", "Die Teststatistik und ihr p-Wert ließen sich nicht berechnen.", "minus unendlich"}}) {
    set_language(lang);
    // A statistic that cannot be computed takes its p with it, in one sentence.
    const std::string kruskal = report_text("report_kruskal", {{"v1_name", "g"},
                                                               {"v2_name", "y"},
                                                               {"h_stat", std::nan("")},
                                                               {"p_value_text", tr("lbl_p_not_computable")},
                                                               {"power", 0.9},
                                                               {"power_class", "strong"}});
    EXPECT_NE(kruskal.find(f_words), std::string::npos) << kruskal;
    EXPECT_NE(kruskal.find("0.90"), std::string::npos) << kruskal;
    // An infinite statistic is named in words; its p stands.
    const std::string ttest = report_text("report_ttest", {{"v1_name", "g"},
                                                           {"v2_name", "y"},
                                                           {"t_stat", -INFINITY},
                                                           {"p_value_text", "p < 0.001"},
                                                           {"sig_text", "s"},
                                                           {"confidence", 95.0},
                                                           {"ci1_lower", 1.0},
                                                           {"ci1_upper", 1.0},
                                                           {"std1", 0.0},
                                                           {"ci2_lower", 2.0},
                                                           {"ci2_upper", 2.0},
                                                           {"std2", 0.0},
                                                           {"group0", "a"},
                                                           {"group1", "b"},
                                                           {"power", 0.05},
                                                           {"power_class", "weak"}});
    EXPECT_NE(ttest.find(t_words), std::string::npos) << ttest;
    EXPECT_NE(ttest.find("p < 0.001"), std::string::npos) << ttest;
    EXPECT_EQ(number_that_is_not(ttest), "") << ttest;
    EXPECT_EQ(number_text(std::nan(""), ".2f"), tr("value_not_computable"));
    EXPECT_EQ(number_text(0.125, ".2f"), "0.12");
  }
}

TEST(ResultWordsTheilSen, ConstantOutcomeHasNoTauAndNoPInEitherLanguage) {
  // y the same for every x: the slope is 0, and Kendall's tau (with its p) has no value.
  const Column x = Column::floats({1, 2, 3, 4, 5, 6});
  const Column y = Column::floats({4, 4, 4, 4, 4, 4});
  for (const auto& [lang, result_line, report_line] :
       {std::tuple{"en", "Kendall’s τ: not computable, p cannot be computed",
                   "Kendall’s τ and its p-value could not be computed."},
        std::tuple{"de", "Kendalls τ: nicht berechenbar, p nicht berechenbar",
                   "Kendalls τ und sein p-Wert ließen sich nicht berechnen."}}) {
    set_language(lang);
    const AnalysisOutcome o = theil_sen_regression(x, "x", y, "y");
    set_language("en");
    ASSERT_TRUE(o.success()) << o.result_text();
    EXPECT_NE(o.result_text().find(result_line), std::string::npos) << o.result_text();
    ASSERT_NE(o.report_text(), nullptr);
    EXPECT_NE(o.report_text()->find(report_line), std::string::npos) << *o.report_text();
    for (const std::string* text : {&o.result_text(), o.report_text()}) {
      EXPECT_EQ(number_that_is_not(*text), "") << *text;
      // No p stands beside the tau that has none.
      EXPECT_EQ(text->find("p = "), std::string::npos) << *text;
      EXPECT_EQ(text->find("p < "), std::string::npos) << *text;
    }
    // The verdict has no p to rest on.
    const auto& sig = std::get<stats::Significance>(o[OUTCOME_VERDICT]);
    EXPECT_FALSE(sig.p().has_value());
    EXPECT_EQ(sig.value(), 0);
  }
}

}  // namespace
}  // namespace tvx
