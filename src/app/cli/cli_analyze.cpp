// torvenix-cli analyze FILE --test NAME --v1 A [--v2 B] [--v3 C] [--subject S] [--multiple-test M]
// [--width W] runs one named analysis; torvenix-cli auto FILE A B lets the program choose the test
// for a pair. Both print the analysis's fields as JSON, with the full-precision numbers behind the
// texts under "numbers".
#include <nlohmann/json.hpp>

#include "analysis/stat_analysis.h"
#include "app/cli/cli.h"
#include "app/cli/cli_load.h"
#include "app/cli/cli_result.h"
#include "core/number_format.h"

namespace tvx::cli {
namespace {

constexpr double kAspectRatio = 0.6;

int width_of(const Args& a) {
  const std::string* w = a.option("width");
  if (!w) return 800;
  try {
    std::size_t used = 0;
    const int v = std::stoi(*w, &used);
    if (used == w->size() && v > 0) return v;
  } catch (const std::exception&) {
  }
  throw UsageError("--width needs a positive whole number");
}

std::vector<std::string> split_names(const std::string& s) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (true) {
    const std::size_t comma = s.find(',', start);
    out.push_back(s.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  return out;
}

// The slot a name list gives: a list where the test's slot holds one, else a single variable.
Slot slot_of(const ParsedData& parsed, const std::string& option, const std::string& value, bool list) {
  const auto names = split_names(value);
  if (!list && names.size() != 1)
    throw UsageError(option.empty() ? std::string("auto takes one variable name per argument")
                                    : "--" + option + " takes one variable for this test");
  StatvarList vars;
  for (const auto& n : names) {
    vars.push_back(find_variable(parsed, n));
    vars.back()->generate_descriptives();
  }
  if (!list) return vars.front();
  return vars;
}

bool v2_holds_list(std::string_view t) {
  using SA = StatAnalysis;
  for (std::string_view l : {SA::TEST_MANOVA, SA::TEST_MULTIPLELINEARREG, SA::TEST_MULTIPLELOGREG,
                             SA::TEST_MULTIPLEMULTINOMREG, SA::TEST_AUTOPREDICTORSELECTION})
    if (t == l) return true;
  return false;
}

bool v3_holds_list(std::string_view t) {
  return t == StatAnalysis::TEST_PARTIALPEARSON || t == StatAnalysis::TEST_PARTIALSPEARMAN;
}

// Kendall's W and Fleiss' kappa take one rater or a list of raters in the second slot.
bool v2_may_hold_list(std::string_view t) {
  return t == StatAnalysis::TEST_KENDALLW || t == StatAnalysis::TEST_FLEISSKAPPA;
}

const CliRegistration analyze_reg{{
    "analyze",
    "analyze FILE --test NAME --v1 A [--v2 B] [--v3 C] [--subject S] [--multiple-test M] [--width W]",
    "runs one named analysis on variables of a data file (comma-separated names where a slot holds a list) and "
    "prints its result fields and numbers",
    [](const std::vector<std::string>& argv) -> nlohmann::json {
      const Args a = parse_args(argv, {"test", "v1", "v2", "v3", "subject", "multiple-test", "width"});
      if (a.positional.size() != 1) throw UsageError("analyze takes one FILE");
      const std::string* test = a.option("test");
      if (!test) throw UsageError("analyze needs --test NAME");
      if (!StatAnalysis::TEST_EXPLANATION.contains(*test)) {
        std::string names;
        for (const auto& n : StatAnalysis::TEST_EXPLANATION.keys()) names += (names.empty() ? "" : "; ") + n;
        throw UsageError("unknown test '" + *test + "'; tests: " + names);
      }
      const std::string* v1 = a.option("v1");
      if (!v1) throw UsageError("analyze needs --v1 NAME");
      const int width = width_of(a);
      std::optional<std::int64_t> m;
      if (const std::string* s = a.option("multiple-test")) {
        try {
          std::size_t used = 0;
          m = std::stoll(*s, &used);
          if (used != s->size() || *m < 1) throw std::invalid_argument("count");
        } catch (const std::exception&) {
          throw UsageError("--multiple-test needs a whole number of at least 1");
        }
      }
      const LoadedFile file = load_variables(a.positional[0]);
      const ParsedData& parsed = file.parsed;
      std::vector<Slot> slots;
      slots.push_back(slot_of(parsed, "v1", *v1, false));
      const std::string* v2 = a.option("v2");
      const std::string* v3 = a.option("v3");
      if (v3 && !v2) throw UsageError("--v3 needs --v2");
      if (v2) {
        const bool list = v2_holds_list(*test) || (v2_may_hold_list(*test) && v2->find(',') != std::string::npos);
        slots.push_back(slot_of(parsed, "v2", *v2, list));
      }
      if (v3) slots.push_back(slot_of(parsed, "v3", *v3, v3_holds_list(*test)));
      StatvarPtr subject;
      if (const std::string* s = a.option("subject")) {
        subject = find_variable(parsed, *s);
        subject->generate_descriptives();
      }
      StatAnalysis analysis(std::move(slots));
      analysis.run_specifc_test(*test, width, kAspectRatio, m, subject);
      return analysis_json(analysis);
    },
}};

const CliRegistration auto_reg{{
    "auto",
    "auto FILE A B [--width W]",
    "lets the program choose and run the test for two variables of a data file, as Quick Statistics does, and "
    "prints the result fields and numbers",
    [](const std::vector<std::string>& argv) -> nlohmann::json {
      const Args a = parse_args(argv, {"width"});
      if (a.positional.size() != 3) throw UsageError("auto takes FILE and two variable names");
      const int width = width_of(a);
      const LoadedFile file = load_variables(a.positional[0]);
      std::vector<Slot> slots;
      for (std::size_t i = 1; i < 3; ++i) slots.push_back(slot_of(file.parsed, "", a.positional[i], false));
      StatAnalysis analysis(std::move(slots));
      analysis.compile(width, kAspectRatio);
      return analysis_json(analysis);
    },
}};

}  // namespace
}  // namespace tvx::cli
