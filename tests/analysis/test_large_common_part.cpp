// Data whose values share a large common part and still vary (epoch milliseconds and microseconds,
// seconds with six decimals, values near 1e12 with three decimals) are analysed as the same data
// without it: the numbers agree with R's on the offset-free values
// (tools/r-reference/large_common_part.R) and no text calls a statistic infinite, the values
// equal or the fit exact. The same table holds data with that common part that are truly
// degenerate, which keep their words. Each run goes through the analysis entry the driver uses.
#include <gtest/gtest.h>

#include <cmath>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "../test_data.h"
#include "analysis/parse_dataframe.h"
#include "analysis/stat_analysis.h"
#include "core/fileloader.h"
#include "core/language.h"

namespace tvx {
namespace {

const nlohmann::json& common_part_reference() { return test_data::reference("large_common_part_reference.json"); }

const nlohmann::json& common_part_case(const std::string& name) {
  for (const auto& c : common_part_reference()["cases"])
    if (c["name"] == name) return c;
  throw std::runtime_error("no reference case " + name);
}

// The CSV text of named columns of cells.
std::string common_part_csv(const std::vector<std::pair<std::string, std::vector<std::string>>>& columns) {
  std::string out;
  for (const auto& [name, cells] : columns) out += (out.empty() ? "" : ",") + name;
  out += "\n";
  for (std::size_t i = 0; i < columns.front().second.size(); ++i) {
    std::string line;
    for (const auto& [name, cells] : columns) line += (line.empty() ? "" : ",") + cells[i];
    out += line + "\n";
  }
  return out;
}

std::string common_part_cells_csv(const nlohmann::json& cells) {
  std::vector<std::pair<std::string, std::vector<std::string>>> columns;
  for (const auto& [name, values] : cells.items()) columns.emplace_back(name, values.get<std::vector<std::string>>());
  return common_part_csv(columns);
}

// The paired epoch milliseconds of the R script, by its formula: before and after stacked in one
// column, paired by row order.
std::string paired_epoch_csv(long long& sum_difference) {
  std::vector<std::string> y, g;
  std::vector<long long> after;
  sum_difference = 0;
  for (long long i = 0; i < 120000; ++i) {
    const long long before = 1760000000000LL + 29 * i;
    const long long d = (3 * i) % 7 - 3 + (i % 90 == 0 ? 1 : 0);
    y.push_back(std::to_string(before));
    g.push_back("before");
    after.push_back(before + d);
    sum_difference += d;
  }
  for (long long a : after) y.push_back(std::to_string(a)), g.push_back("after");
  return common_part_csv({{"y", y}, {"g", g}});
}

// Whole numbers as cells.
std::vector<std::string> whole_cells(const std::vector<long long>& v) {
  std::vector<std::string> out;
  for (long long x : v) out.push_back(std::to_string(x));
  return out;
}

struct CommonPartRun {
  std::string test, v1, v2, subject;
};

struct CommonPartResult {
  bool success = false;
  std::string texts;  // the result text and the report
  Numbers numbers;
};

CommonPartResult run_common_part(const std::string& csv, const CommonPartRun& r, const std::string& lang) {
  const ParsedData parsed = parse_dataframe(load_csv_bytes(csv, "common_part.csv"));
  const auto var = [&](const std::string& name) -> StatvarPtr {
    for (const auto& v : parsed.variables)
      if (v->name == name) {
        v->generate_descriptives();
        return v;
      }
    return nullptr;
  };
  std::vector<Slot> slots{Slot(var(r.v1)), Slot(var(r.v2))};
  set_language(lang);
  StatAnalysis a(std::move(slots));
  a.run_specifc_test(r.test, 500, 0.6, std::nullopt, r.subject.empty() ? nullptr : var(r.subject));
  set_language("en");
  return {a.success.value_or(false), a.result_text + "\n" + a.report_text.value_or(""), a.numbers};
}

class LargeCommonPart : public ::testing::Test {
 protected:
  void TearDown() override { set_language("en"); }
};

// What a text of data that vary must never say: a statistic without bound, values all equal, an
// exact fit, a statistic not computed.
const std::vector<std::string>& degenerate_words_of(const std::string& lang) {
  static const std::vector<std::string> en{"infinity",       "unbounded",          "is the same",        "exactly",
                                           "not computable", "cannot be computed", "could not be tested"};
  static const std::vector<std::string> de{"unendlich",         "unbegrenzt",   "sind gleich",  "exakt",
                                           "nicht berechenbar", "nicht prüfen", "streuen nicht"};
  return lang == "de" ? de : en;
}

TEST_F(LargeCommonPart, DataThatVaryMatchROnTheOffsetFreeValuesInWordsAndNumbers) {
  struct Number {
    const char* ours;    // the analysis' number
    const char* theirs;  // the reference entry
    double tolerance;    // relative
  };
  struct Case {
    const char* name;
    CommonPartRun run;
    std::vector<Number> numbers;
  };
  // t and F to 1e-9, p-values to 1e-7: the program's values on the data with their common part
  // against R's on the same values without it.
  const Case cases[] = {
      {"paired_epoch_ms",
       {"Paired T-Test Analysis", "y", "g", ""},
       {{"statistic", "t", 1e-9}, {"p", "p", 1e-7}, {"df", "df", 0}, {"cohens_d", "d", 1e-9}}},
      {"rm_epoch_ms_clocks",
       {"Repeated Measures ANOVA", "y", "clock", "event"},
       {{"statistic", "f", 1e-9}, {"p", "p", 1e-7}}},
      {"anova_us_groups", {"ANOVA (Analysis of Variance)", "y", "g", ""}, {{"statistic", "f", 1e-9}, {"p", "p", 1e-7}}},
      {"ttest_us_groups", {"T-Test", "y", "g", ""}, {{"statistic", "t", 1e-9}, {"p", "p", 1e-7}, {"df", "df", 1e-9}}},
      {"ttest_seconds_six_decimals",
       {"T-Test", "y", "g", ""},
       {{"statistic", "t", 1e-9}, {"p", "p", 1e-7}, {"df", "df", 1e-9}}},
      {"regression_us_on_hops",
       {"Simple Linear Regression", "arrival_us", "hop", ""},
       {{"slope", "slope", 1e-9},
        {"slope_se", "slope_se", 1e-9},
        {"p", "slope_p", 1e-7},
        {"residual_sd", "sigma", 1e-9},
        {"r_squared", "r_squared", 1e-9}}},
      {"regression_sampler_us",
       {"Simple Linear Regression", "stamp_us", "index", ""},
       {{"slope", "slope", 1e-9}, {"slope_se", "slope_se", 1e-9}, {"residual_sd", "sigma", 1e-9}}},
      {"regression_women_1e12",
       {"Simple Linear Regression", "height", "weight", ""},
       {{"slope", "slope", 1e-9},
        {"slope_se", "slope_se", 1e-9},
        {"p", "slope_p", 1e-7},
        {"residual_sd", "sigma", 1e-9}}},
  };
  for (const Case& c : cases) {
    const nlohmann::json& ref = common_part_case(c.name);
    std::string csv;
    if (ref.contains("cells")) {
      csv = common_part_cells_csv(ref["cells"]);
    } else {
      long long sum_difference = 0;
      csv = paired_epoch_csv(sum_difference);
      ASSERT_EQ(sum_difference, ref["sum_difference"].get<long long>()) << c.name << ": the formula differs from R's";
    }
    for (const std::string lang : {"en", "de"}) {
      const CommonPartResult r = run_common_part(csv, c.run, lang);
      const std::string what = std::string(c.name) + ", " + lang;
      ASSERT_TRUE(r.success) << what << ": " << r.texts;
      for (const std::string& word : degenerate_words_of(lang))
        EXPECT_EQ(r.texts.find(word), std::string::npos) << what << " says \"" << word << "\":\n" << r.texts;
      for (const Number& n : c.numbers) {
        const double* ours = r.numbers.find(n.ours);
        ASSERT_NE(ours, nullptr) << what << ": " << n.ours;
        const double theirs = ref[n.theirs].get<double>();
        EXPECT_LE(std::fabs(*ours - theirs), n.tolerance * std::fabs(theirs))
            << what << ": " << n.ours << " " << *ours << " against R's " << theirs;
      }
    }
  }
}

TEST_F(LargeCommonPart, TrulyDegenerateDataKeepTheirWords) {
  // The same common parts with no spread where the words say there is none.
  const long long us = 1700000000000000LL, ms = 1760000000000LL;
  std::vector<long long> hop, exact_line, constant, groups, alike, shifted;
  std::vector<std::string> group, clock, event, pair_group;
  for (long long i = 0; i < 12; ++i) {
    hop.push_back(i % 6 + 1);
    exact_line.push_back(us + 8 * (i % 6 + 1));  // 8 us per hop, exactly
    constant.push_back(us);
    group.push_back(i % 2 ? "b" : "a");
    groups.push_back(us + (i % 2 ? 10 : 0));  // constant within each group
    // 4 events a day apart, 3 clocks that each add the same delay to every event.
    clock.push_back("c" + std::to_string(i % 3 + 1));
    event.push_back(std::to_string(i / 3 + 1));
    alike.push_back(ms + 86400000LL * (i / 3) + 5 * (i % 3));
  }
  for (long long i = 0; i < 6; ++i) shifted.push_back(ms + 1000 * i), pair_group.push_back("before");
  for (long long i = 0; i < 6; ++i) shifted.push_back(ms + 1000 * i + 3), pair_group.push_back("after");
  struct Case {
    std::string what, csv;
    CommonPartRun run;
    const char* lang;
    const char* expected;
  };
  const std::string line_csv = common_part_csv({{"y", whole_cells(exact_line)}, {"hop", whole_cells(hop)}});
  const std::string flat_csv = common_part_csv({{"y", whole_cells(constant)}, {"hop", whole_cells(hop)}});
  const std::string groups_csv = common_part_csv({{"y", whole_cells(groups)}, {"g", group}});
  const std::string alike_csv = common_part_csv({{"y", whole_cells(alike)}, {"clock", clock}, {"event", event}});
  const std::string shifted_csv = common_part_csv({{"y", whole_cells(shifted)}, {"g", pair_group}});
  const Case cases[] = {
      {"exact line",
       line_csv,
       {"Simple Linear Regression", "y", "hop", ""},
       "en",
       "the model fits every value of y exactly"},
      {"exact line", line_csv, {"Simple Linear Regression", "y", "hop", ""}, "de", "trifft jeden Wert von y exakt"},
      {"constant outcome",
       flat_csv,
       {"Simple Linear Regression", "y", "hop", ""},
       "en",
       "every value of y is the same"},
      {"constant outcome",
       flat_csv,
       {"Simple Linear Regression", "y", "hop", ""},
       "de",
       "Alle Werte von y sind gleich"},
      {"groups constant within",
       groups_csv,
       {"ANOVA (Analysis of Variance)", "y", "g", ""},
       "en",
       "unbounded (no variation within the groups)"},
      {"groups constant within", groups_csv, {"T-Test", "y", "g", ""}, "en", "T-statistic: minus infinity"},
      {"subjects change alike",
       alike_csv,
       {"Repeated Measures ANOVA", "y", "clock", "event"},
       "en",
       "unbounded (every subject changes alike between the conditions)"},
      {"subjects change alike",
       alike_csv,
       {"Repeated Measures ANOVA", "y", "clock", "event"},
       "en",
       "  - Mauchly's test: cannot be computed (every subject changes alike between the conditions, so the changes do "
       "not vary)"},
      {"subjects change alike",
       alike_csv,
       {"Repeated Measures ANOVA", "y", "clock", "event"},
       "en",
       "Sphericity could not be tested, since every subject changes alike between the conditions (the changes do not "
       "vary), so the F test was not corrected."},
      {"subjects change alike",
       alike_csv,
       {"Repeated Measures ANOVA", "y", "clock", "event"},
       "de",
       "  - Mauchly-Test: nicht berechenbar (jeder Proband ändert sich zwischen den Bedingungen gleich, die Änderungen "
       "streuen also nicht)"},
      {"subjects change alike",
       alike_csv,
       {"Repeated Measures ANOVA", "y", "clock", "event"},
       "de",
       "Die Sphärizität ließ sich nicht prüfen, da sich jeder Proband zwischen den Bedingungen gleich ändert (die "
       "Änderungen streuen nicht), daher wurde der F-Test nicht korrigiert."},
      {"differences alike",
       shifted_csv,
       {"Paired T-Test Analysis", "y", "g", ""},
       "en",
       "unbounded (the differences do not vary)"},
  };
  for (const Case& c : cases) {
    const CommonPartResult r = run_common_part(c.csv, c.run, c.lang);
    ASSERT_TRUE(r.success) << c.what << ", " << c.lang << ": " << r.texts;
    EXPECT_NE(r.texts.find(c.expected), std::string::npos)
        << c.what << ", " << c.lang << " lacks \"" << c.expected << "\":\n"
        << r.texts;
  }
}

}  // namespace
}  // namespace tvx
