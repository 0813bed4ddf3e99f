/*
 * Turns the p-values of finished test results into one jointly corrected family. build_rows
 * filters the results down to eligible tests and takes each one's p-value from before any built-in
 * correction. apply_to_rows gathers the ticked rows, passes them to adjust and writes the answers
 * back by position. adjust drops unusable entries, lets stats::p_adjust do the arithmetic and puts
 * the values back in their input slots. The method table and the eligible-test list are fixed
 * after start-up, and lookups by key fall back to a default instead of failing.
 */
#include "analysis/multiplicity.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <map>
#include <stdexcept>

#include "analysis/stat_analysis.h"
#include "analysis/test_spec.h"
#include "core/i18n.h"
#include "core/log.h"
#include "stats/p_adjust.h"

namespace tvx::multiplicity {

namespace {

// The array order is the order available() hands out. adjust looks procedures up by the first
// field, so each key except "none" must also be known to stats::p_adjust_method; the second field
// is not used for that lookup.
constexpr std::array<Correction, 9> kRegistry{{
    {"none", std::nullopt, FAMILY_NONE, "No correction (raw p-values)"},
    {"bonferroni", "bonferroni", FAMILY_FWER, "Bonferroni"},
    {"holm", "holm", FAMILY_FWER, "Holm-Bonferroni"},
    {"sidak", "sidak", FAMILY_FWER, "Šidák"},
    {"holm_sidak", "holm-sidak", FAMILY_FWER, "Holm-Šidák"},
    {"hochberg", "simes-hochberg", FAMILY_FWER, "Hochberg"},
    {"hommel", "hommel", FAMILY_FWER, "Hommel"},
    {"fdr_bh", "fdr_bh", FAMILY_FDR, "Benjamini-Hochberg (FDR)"},
    {"fdr_by", "fdr_by", FAMILY_FDR, "Benjamini-Yekutieli (FDR)"},
}};

// The returned pointer refers to the static table, so it stays valid for the whole run; null means
// the key is not registered.
const Correction* find(std::string_view key) {
  for (const auto& c : kRegistry)
    if (c.key == key) return &c;
  return nullptr;
}

bool usable(const std::optional<double>& p) { return p && !std::isnan(*p) && *p >= 0.0 && *p <= 1.0; }

// Python's %r of a text: the text in single quotes.
std::string quoted(std::string_view s) { return "'" + std::string(s) + "'"; }

}  // namespace

// The tests whose row gives them a place in the tab's list, in that order.
const std::vector<std::string_view> ELIGIBLE_TESTS = [] {
  // This runs during static initialisation, so test_specs() must already be usable before main
  // starts.
  std::vector<const TestSpec*> rows;
  for (const TestSpec* spec : test_specs())
    if (spec->yields_one_p_value()) rows.push_back(spec);
  // std::sort is not stable: two specs with the same correction_row would come out in unspecified
  // order, so the places should be distinct.
  std::sort(rows.begin(), rows.end(),
            [](const TestSpec* a, const TestSpec* b) { return a->correction_row < b->correction_row; });
  std::vector<std::string_view> names;
  for (const TestSpec* spec : rows) names.push_back(spec->name);
  return names;
}();

std::string Correction::label() const {
  const std::string k = "mcorr_" + std::string(key);
  // Getting the lookup key back unchanged is taken to mean that no translation exists.
  std::string t = tr(k);
  return t == k ? std::string(label_en) : t;
}

std::span<const Correction> available() { return kRegistry; }

std::string label_of(std::string_view key) {
  if (const Correction* c = find(key)) return c->label();
  return std::string(key);
}

std::string_view family_of(std::string_view key) {
  if (const Correction* c = find(key)) return c->family;
  return FAMILY_NONE;
}

bool is_registered(std::string_view key) { return find(key) != nullptr; }

bool is_eligible(std::string_view test) {
  return std::find(ELIGIBLE_TESTS.begin(), ELIGIBLE_TESTS.end(), test) != ELIGIBLE_TESTS.end();
}

std::string Row::reason_text() const {
  if (reason && *reason == REASON_NO_P) return tr("mcorr_reason_no_p");
  return {};
}

Adjustment adjust(std::span<const std::optional<double>> p, std::string_view method, double alpha) {
  Adjustment out;
  // Every slot starts as none, so entries skipped below need no further handling and both lists
  // keep the input's length.
  out.adjusted.assign(p.size(), std::nullopt);
  out.rejected.assign(p.size(), std::nullopt);
  // Maps a family position back to its input position. For p = {0.01, none, 0.04}, at is {0, 2}
  // and family is {0.01, 0.04}; Bonferroni with m = 2 gives 0.02 and 0.08, stored in slots 0 and
  // 2, and at alpha 0.05 only slot 0 is rejected.
  std::vector<std::size_t> at;
  std::vector<double> family;
  at.reserve(p.size());
  family.reserve(p.size());
  for (std::size_t i = 0; i < p.size(); ++i) {
    if (!usable(p[i])) continue;
    at.push_back(i);
    family.push_back(*p[i]);
  }
  if (family.empty()) return out;

  std::string_view key = method;
  if (!is_registered(key)) {
    module_log<"multiplicity">()->warn("adjust: unknown method {}; falling back to {}", quoted(method),
                                       quoted(DEFAULT_METHOD));
    key = DEFAULT_METHOD;
  }
  // Handled before the procedure lookup because raw values need no arithmetic. The comparison is
  // strict here: p = 0.05 at alpha 0.05 is not rejected, while an adjusted 0.05 below would be.
  if (key == "none") {
    for (std::size_t k = 0; k < at.size(); ++k) {
      out.adjusted[at[k]] = family[k];
      out.rejected[at[k]] = family[k] < alpha;
    }
    return out;
  }
  try {
    const auto procedure = stats::p_adjust_method(key);
    if (!procedure) throw std::logic_error("no procedure is registered under this key");
    const std::vector<double> adj = stats::p_adjust(family, *procedure);
    if (adj.size() != family.size()) throw std::logic_error("the procedure returned a different count");
    // This check must come before the cap: std::min(1.0, NaN) returns 1.0, which would turn an
    // undefined value into an ordinary non-significant result.
    for (double a : adj)
      if (std::isnan(a)) throw std::domain_error("the procedure gave an undefined value");
    for (std::size_t k = 0; k < at.size(); ++k) {
      const double a = std::min(1.0, adj[k]);
      out.adjusted[at[k]] = a;
      out.rejected[at[k]] = a <= alpha;
    }
  } catch (const std::exception& e) {
    // A failure is logged and not passed on; the caller sees none in every slot, never a partly
    // filled or uncorrected family.
    module_log<"multiplicity">()->error("adjust: '{}' failed on {} p-values: {}", key, family.size(), e.what());
    out.adjusted.assign(p.size(), std::nullopt);
    out.rejected.assign(p.size(), std::nullopt);
  }
  return out;
}

std::string plain_decimal(double x) {
  // Large enough for any finite double in fixed form: the longest need a little over 300
  // characters. to_chars writes no terminator, so the string is built up to r.ptr.
  char buf[400];
  const auto r = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::fixed);
  if (r.ec != std::errc()) return python_repr(x);
  return std::string(buf, r.ptr);
}

std::string describe(std::string_view method, long long m, double alpha) {
  const std::string a = plain_decimal(alpha);
  // An empty family gets the no-correction sentence whichever method was chosen.
  if (method == "none" || m <= 0) return tr("mcorr_desc_none", {{"alpha", a}});
  return tr("mcorr_desc", {{"method", label_of(method)}, {"m", m}, {"alpha", a}});
}

std::optional<double> raw_p_of(const StatAnalysis& result) {
  const auto* sig = std::get_if<stats::Significance>(&result.sig_p);
  if (!sig) return std::nullopt;
  // The raw value takes precedence so that a p-value the test already corrected is not corrected a
  // second time.
  if (sig->raw_p()) return sig->raw_p();
  return sig->p();
}

std::vector<Row> build_rows(const std::vector<std::shared_ptr<StatAnalysis>>* results, std::string_view source) {
  std::vector<Row> rows;
  if (!results) return rows;
  // Counts how often each source, test and variables combination has occurred, so that repeated
  // results still get distinct keys.
  std::map<std::string, int, std::less<>> seen;
  for (const auto& result : *results) {
    if (!result) continue;
    const std::string test = result->test.value_or("");
    if (!is_eligible(test)) continue;
    Row row;
    row.stat = result;
    row.test = test;
    // A result whose variables cannot be named still gets a row, with that part of its key left
    // empty.
    try {
      row.variables = result->describe_variables();
    } catch (const std::exception& e) {
      module_log<"multiplicity">()->warn("build_rows: the variables of a '{}' result could not be named: {}", test,
                                         e.what());
      row.variables.clear();
    }
    row.source = std::string(source);
    row.p = raw_p_of(*result);
    // The row is kept but carries a reason, which makes selectable() false and keeps it out of the
    // family even if it is ticked.
    if (!usable(row.p)) {
      row.p.reset();
      row.reason = std::string(REASON_NO_P);
    }
    if (const auto* sig = std::get_if<stats::Significance>(&result->sig_p)) row.was_corrected = sig->was_corrected();
    const std::string base = row.source + "|" + row.test + "|" + row.variables;
    // The post-increment numbers duplicates from 0: two identical results end in "#0" and "#1".
    // The number follows the order of the results, so reordering or removing duplicates can shift
    // which one owns a key.
    const int occurrence = seen[base]++;
    row.key = base + "#" + std::to_string(occurrence);
    rows.push_back(std::move(row));
  }
  return rows;
}

std::size_t apply_to_rows(std::vector<Row>& rows, std::string_view method, double alpha) {
  // Clearing comes first, and on all rows, because changing the family changes m and so makes
  // earlier adjusted values stale, including those of rows no longer ticked.
  for (auto& r : rows) {
    r.adjusted.reset();
    r.rejected.reset();
  }
  // Points into rows, so the vector must not grow or be reordered until the results are written
  // back. members and p are filled together, which makes index k mean the same row in both.
  std::vector<Row*> members;
  std::vector<std::optional<double>> p;
  for (auto& r : rows)
    if (r.selected && r.selectable()) {
      members.push_back(&r);
      p.push_back(r.p);
    }
  if (members.empty()) return 0;
  const Adjustment a = adjust(p, method, alpha);
  for (std::size_t k = 0; k < members.size(); ++k) {
    members[k]->adjusted = a.adjusted[k];
    members[k]->rejected = a.rejected[k];
  }
  // This counts the rows submitted, even when the procedure failed and left their adjusted values
  // none.
  return members.size();
}

std::vector<std::string> verify_registry(std::span<const Correction> registry,
                                         std::span<const std::string_view> eligible, std::string_view default_method) {
  std::vector<std::string> problems;
  for (std::string_view name : eligible)
    if (!test_spec(name)) problems.push_back("unknown test name in ELIGIBLE_TESTS: " + quoted(name));
  for (const auto& c : registry)
    if (c.family != FAMILY_NONE && c.family != FAMILY_FWER && c.family != FAMILY_FDR)
      problems.push_back(std::string(c.key) + ": unknown error-rate family " + quoted(c.family));
  // adjust falls back to the default method for unknown keys, so the default itself has to be in
  // the table.
  const bool known =
      std::any_of(registry.begin(), registry.end(), [&](const Correction& c) { return c.key == default_method; });
  if (!known) problems.push_back("DEFAULT_METHOD " + quoted(default_method) + " is not a registered method");
  return problems;
}

std::vector<std::string> verify_registry() { return verify_registry(kRegistry, ELIGIBLE_TESTS, DEFAULT_METHOD); }

}  // namespace tvx::multiplicity
