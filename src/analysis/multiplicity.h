#pragma once
// Correction of several separate results for multiple comparisons, as one family the user
// declares by ticking results: the registry of the nine procedures, the adjustment itself, the
// candidate rows built from the results of the two statistics tabs, and the methods sentence.
// Keeps no state and touches no widgets; results are read, never changed.
//
// (The pairwise comparisons inside one omnibus test are corrected by its post-hoc procedure.)
#include <array>
#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tvx {
class StatAnalysis;
}

namespace tvx::multiplicity {

// The error rate a procedure controls.
inline constexpr std::string_view FAMILY_NONE = "none";
inline constexpr std::string_view FAMILY_FWER = "fwer";
inline constexpr std::string_view FAMILY_FDR = "fdr";

inline constexpr std::string_view DEFAULT_METHOD = "holm";
inline constexpr double DEFAULT_ALPHA = 0.05;

// A row whose result carries no usable p-value.
inline constexpr std::string_view REASON_NO_P = "no_p";

// One procedure.
struct Correction {
  std::string_view key;                       // stored in the tab state
  std::optional<std::string_view> sm_method;  // the procedure's conventional name; none: no correction
  std::string_view family;                    // FAMILY_NONE, FAMILY_FWER or FAMILY_FDR
  std::string_view label_en;
  // The translation of "mcorr_" + key when there is one, else label_en.
  std::string label() const;
};

// The nine procedures in offer order: none, bonferroni, holm, sidak, holm_sidak, hochberg,
// hommel, fdr_bh, fdr_by.
std::span<const Correction> available();
// The translated label; an unregistered key gives the key itself.
std::string label_of(std::string_view key);
// The family of a key; an unregistered key gives FAMILY_NONE.
std::string_view family_of(std::string_view key);
bool is_registered(std::string_view key);

// The tests with one primary p-value, in the order the empty tab lists them (their rows' places).
extern const std::vector<std::string_view> ELIGIBLE_TESTS;
bool is_eligible(std::string_view test);

// One candidate result.
struct Row {
  std::string key;  // "{source}|{test}|{variables}#{occurrence}"
  std::shared_ptr<StatAnalysis> stat;
  std::string test;
  std::string variables;
  std::optional<double> p;  // the p-value to correct from
  std::string source;
  std::optional<std::string> reason;  // REASON_NO_P when the result has no usable p-value
  bool was_corrected = false;         // the test applied its own Bonferroni option when it ran
  std::optional<double> adjusted;     // after the last apply_to_rows
  std::optional<bool> rejected;
  bool selected = false;

  bool selectable() const { return !reason && p.has_value(); }
  // The translated reason ("no stored p-value — re-run this test to include it"), else empty.
  std::string reason_text() const;
};

struct Adjustment {
  std::vector<std::optional<double>> adjusted;
  std::vector<std::optional<bool>> rejected;
};

// Adjusts the usable entries (a number in [0, 1], not NaN) as one family of their count m;
// the others come back none in both lists. Results are in input order. `none` rejects on
// p < alpha, every procedure on adjusted p <= alpha (its standard decision). An unregistered
// method logs a warning and uses Holm; a procedure that fails logs the error and gives all none.
Adjustment adjust(std::span<const std::optional<double>> p, std::string_view method = DEFAULT_METHOD,
                  double alpha = DEFAULT_ALPHA);

// The methods sentence for a family of m comparisons (translated).
std::string describe(std::string_view method, long long m, double alpha = DEFAULT_ALPHA);

// The p-value before any correction the test applied itself: the verdict's raw p, else its p;
// none for a plain true/false verdict or none at all.
std::optional<double> raw_p_of(const StatAnalysis& result);

// The rows of the eligible results, in order (none: no rows); `source` begins every key.
std::vector<Row> build_rows(const std::vector<std::shared_ptr<StatAnalysis>>* results, std::string_view source = {});
inline std::vector<Row> build_rows(const std::vector<std::shared_ptr<StatAnalysis>>& results,
                                   std::string_view source = {}) {
  return build_rows(&results, source);
}

// Clears adjusted and rejected on every row, then corrects the selected, selectable rows as one
// family. Returns the family size (0 for none).
std::size_t apply_to_rows(std::vector<Row>& rows, std::string_view method = DEFAULT_METHOD,
                          double alpha = DEFAULT_ALPHA);

// The registry's problems as texts; empty when it is consistent. The second form checks the
// given tables instead (for tests of the check itself).
std::vector<std::string> verify_registry();
std::vector<std::string> verify_registry(std::span<const Correction> registry,
                                         std::span<const std::string_view> eligible, std::string_view default_method);

// A level in its shortest plain decimal form that reads back as the same value: 0.05 gives
// "0.05", 0.00001 gives "0.00001" (no exponent).
std::string plain_decimal(double x);

}  // namespace tvx::multiplicity
