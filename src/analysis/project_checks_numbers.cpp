// The numbers of a read result against each other: p-values against their statistics, an ANOVA
// table against its sums, the names the numbers are kept under, the verdict beside them, a group's row against itself.
#include "analysis/project_checks_detail.h"

#include <fmt/format.h>
#include <algorithm>
#include <cctype>
#include <cmath>
#include <map>

#include "core/log_escape.h"
#include "stats/comparisons.h"

namespace tvx {

namespace {

using namespace load_checks;

// --- What a result says twice, or what follows from what it says ---------------------------------

std::optional<double> uncorrected_p(const StatAnalysis& a);

// A p-value against the one its statistic and degrees of freedom give; nothing is said where any
// of them could not be worked out.
void check_p_of(const StatAnalysis& a, const std::string& p_key, Tail tail, const std::string& stat_key,
                const std::string& df1_key = {}, const std::string& df2_key = {}) {
  const auto p = p_key == "p" ? uncorrected_p(a) : number(a, p_key);
  const auto stat = number(a, stat_key);
  const auto df1 = df1_key.empty() ? std::optional<double>(1.0) : number(a, df1_key);
  const auto df2 = df2_key.empty() ? std::optional<double>(1.0) : number(a, df2_key);
  if (!p || !stat || !df1 || !df2) return;
  if (std::isnan(*p) || !std::isfinite(*stat) || !std::isfinite(*df1) || !std::isfinite(*df2)) return;
  if (*df1 <= 0.0 || *df2 <= 0.0) return;
  if (tail == Tail::chi_squared || tail == Tail::f) {
    if (*stat < 0.0) refuse("StatAnalysis.numbers." + stat_key, fmt::format("{} cannot be below zero", *stat));
  }
  const double expected = p_of(tail, *stat, *df1, *df2);
  if (std::isnan(expected)) return;
  if (!same_number(*p, expected, kSameP) && std::fabs(*p - expected) > 1e-12) {
    std::string from = stat_key + " = " + short_number(*stat);
    if (!df1_key.empty()) from += ", " + df1_key + " = " + short_number(*df1);
    if (!df2_key.empty()) from += ", " + df2_key + " = " + short_number(*df2);
    refuse("StatAnalysis.numbers." + p_key,
           fmt::format("{} is not the p-value of {} ({})", short_number(*p), from, short_number(expected)));
  }
}

}  // namespace

namespace load_checks {

// Where the p-values of a result follow from its statistics. Keys that name their statistic's
// distribution hold for every test that writes them; "statistic" is read by the test's own.
void check_p_values(const StatAnalysis& a) {
  const std::string test = a.test.value_or("");
  // A successful run of these tests keeps the numbers its p-value follows from.
  const std::pair<std::string_view, std::vector<const char*>> kept[] = {
      {StatAnalysis::TEST_TTEST, {"statistic", "df", "p"}},
      {StatAnalysis::TEST_PAIREDTTEST, {"statistic", "df", "p"}},
      {StatAnalysis::TEST_CHISQUARE, {"statistic", "df", "p"}},
      {StatAnalysis::TEST_KRUSKALWALLIS, {"statistic", "df", "p"}},
      {StatAnalysis::TEST_ANOVA, {"statistic", "df_between", "df_within", "p"}},
      {StatAnalysis::TEST_MANNWHITNEYUTEST, {"statistic", "z", "p", "exact"}},
      {StatAnalysis::TEST_PEARSONCORRELATION, {"t", "df", "p", "r", "n"}},
      {StatAnalysis::TEST_SPEARMANCORRELATION, {"t", "df", "p", "r", "n"}},
  };
  if (a.success && *a.success && std::get_if<stats::Significance>(&a.sig_p))
    for (const auto& [name, keys] : kept)
      if (test == name)
        for (const char* key : keys)
          if (!number(a, key)) refuse("StatAnalysis.numbers", fmt::format("the numbers lack '{}'", key));
  if (test == StatAnalysis::TEST_MANNWHITNEYUTEST && number(a, "exact") == 0.0)
    check_p_of(a, "p", Tail::z_two_sided, "z");
  if (test == StatAnalysis::TEST_TTEST || test == StatAnalysis::TEST_PAIREDTTEST)
    check_p_of(a, "p", Tail::t_two_sided, "statistic", "df");
  if (test == StatAnalysis::TEST_CHISQUARE || test == StatAnalysis::TEST_KRUSKALWALLIS)
    check_p_of(a, "p", Tail::chi_squared, "statistic", "df");
  if (test == StatAnalysis::TEST_ANOVA) check_p_of(a, "p", Tail::f, "statistic", "df_between", "df_within");
  check_p_of(a, "p", Tail::t_two_sided, "t", "df");
  check_p_of(a, "lr_p", Tail::chi_squared, "lr_statistic", "df_model");
  check_p_of(a, "f_p", Tail::f, "f", "df_model", "df_resid");
  if (test == StatAnalysis::TEST_SIMPLELINEARREG) check_p_of(a, "p", Tail::f, "f", "df_model", "df_resid");
  if (test == StatAnalysis::TEST_ANCOVA) check_p_of(a, "p", Tail::f, "f", "df_num", "df_resid");
  for (const char* part : {"a", "b", "ab"})
    check_p_of(a, std::string("p_") + part, Tail::chi_squared, std::string("h_") + part, std::string("df_") + part);
  // The coefficients of a model: t on the residual degrees of freedom, or z.
  for (const auto& [key, x] : a.numbers) {
    if (!key.starts_with("coefficients.")) continue;
    const std::string prefix = key.substr(0, key.size() - key_name(key).size());
    if (key_name(key) == "t") check_p_of(a, prefix + "p", Tail::t_two_sided, key, "df_resid");
    if (key_name(key) == "z") check_p_of(a, prefix + "p", Tail::z_two_sided, key);
  }
}

// An ANOVA table kept in the numbers ("anova_table.{row}.{ss,df,ms,f,p}"): each row's mean square
// is its sum over its degrees of freedom, its F its mean square over the residual one, its p the F
// tail; the flat copies of its values agree with it.
void check_anova_numbers(const StatAnalysis& a) {
  const std::string head = "anova_table.";
  std::vector<std::string> rows;
  for (const auto& [key, x] : a.numbers) {
    if (!key.starts_with(head)) continue;
    const std::string rest = key.substr(head.size());
    const std::size_t dot = rest.rfind('.');
    if (dot == std::string::npos) continue;
    const std::string row = rest.substr(0, dot);
    if (std::find(rows.begin(), rows.end(), row) == rows.end()) rows.push_back(row);
  }
  if (rows.empty()) return;
  // A row holds sums, degrees of freedom and mean squares, and an effect's row its F and p too;
  // besides its rows the table keeps only its R² and residual SD.
  const char* const kFields[] = {"ss", "df", "ms", "f", "p"};
  for (const auto& [key, x] : a.numbers) {
    if (!key.starts_with(head)) continue;
    const std::string rest = key.substr(head.size());
    const std::size_t dot = rest.rfind('.');
    const std::string field = dot == std::string::npos ? rest : rest.substr(dot + 1);
    const bool known = dot == std::string::npos
                           ? (rest == "r_squared" || rest == "residual_sd")
                           : std::find(std::begin(kFields), std::end(kFields), field) != std::end(kFields);
    if (!known) refuse("StatAnalysis.numbers", "'" + escape_for_log(key) + "' is not a number of an ANOVA table");
  }
  for (const std::string& row : rows) {
    if (!number(a, head + row + ".f")) continue;
    for (const char* f : {"ss", "df", "ms", "p"})
      if (!number(a, head + row + "." + f))
        refuse("StatAnalysis.numbers." + head + row, std::string("the row has an F but no '") + f + "'");
  }
  rows.erase(std::remove(rows.begin(), rows.end(), std::string("r_squared")), rows.end());
  std::string residual;
  for (const char* r : {"within", "Residual", "error"})
    if (std::find(rows.begin(), rows.end(), r) != rows.end()) residual = r;
  const auto at = [&](const std::string& row, const char* what) { return number(a, head + row + "." + what); };
  for (const std::string& row : rows) {
    const std::string where = "StatAnalysis.numbers." + head + row;
    const auto ss = at(row, "ss"), df = at(row, "df"), ms = at(row, "ms");
    if (ss && *ss < 0.0) refuse(where + ".ss", fmt::format("the sum of squares {} is below zero", *ss));
    if (ss && df && ms && *df > 0.0 && std::isfinite(*ss))
      check_same(where + ".ms", *ms, *ss / *df, "ss / df =", kWorkedOut);
    if (residual.empty() || row == residual) continue;
    const auto f = at(row, "f"), ms_res = at(residual, "ms"), df_res = at(residual, "df");
    if (f && ms && ms_res && *ms_res > 0.0 && std::isfinite(*ms))
      check_same(where + ".f", *f, *ms / *ms_res, "ms / ms of " + residual + " =", kWorkedOut);
    if (df && df_res)
      check_p_of(a, head + row + ".p", Tail::f, head + row + ".f", head + row + ".df", head + residual + ".df");
  }
  // The one-way table's flat copies.
  const std::pair<const char*, const char*> copies[] = {{"df_between", "anova_table.between.df"},
                                                        {"df_within", "anova_table.within.df"},
                                                        {"df_resid", "anova_table.Residual.df"}};
  for (const auto& [flat, full] : copies) {
    const auto x = number(a, flat), y = number(a, full);
    if (x && y) check_same(std::string("StatAnalysis.numbers.") + flat, *x, *y, full, kSameValue);
    // A one-way table keeps both copies.
    if (x && !y && a.test == StatAnalysis::TEST_ANOVA)
      refuse(std::string("StatAnalysis.numbers.") + flat, std::string("the ANOVA table lacks its copy '") + full + "'");
  }
  // A repeated design's sphericity corrections: the same F on corrected degrees of freedom, and
  // the p that stands is the corrected one where the correction was applied.
  for (const char* c : {"greenhouse_geisser", "huynh_feldt"}) {
    const std::string k = std::string("sphericity.") + c + ".";
    check_p_of(a, k + "p", Tail::f, "anova_table.condition.f", k + "df_num", k + "df_den");
  }
  if (const auto corrected = number(a, "sphericity.corrected"); corrected && number(a, "anova_table.condition.p")) {
    const std::string standing =
        *corrected == 1.0 ? "sphericity.greenhouse_geisser.p" : std::string("anova_table.condition.p");
    const auto x = number(a, "p"), y = number(a, standing);
    if (x && y) check_same("StatAnalysis.numbers.p", *x, *y, standing, kSameValue);
  }
  if (a.test == StatAnalysis::TEST_ANOVA) {
    for (const auto& [flat, full] :
         {std::pair{"statistic", "anova_table.between.f"}, std::pair{"p", "anova_table.between.p"}}) {
      const auto x = number(a, flat), y = number(a, full);
      if (x && y) check_same(std::string("StatAnalysis.numbers.") + flat, *x, *y, full, kSameValue);
    }
  }
}

}  // namespace load_checks

namespace {

// The comparisons a test's own Bonferroni option corrected for when it ran; none without it.
std::optional<long long> own_correction(const StatAnalysis& a) {
  if (!a.multiple_test) return std::nullopt;
  return stats::comparison_count(Value(*a.multiple_test));
}

}  // namespace

namespace load_checks {

// The names the numbers are kept under: a run names them by what they are ("p", "df_within",
// "anova_table.within.df"); only the parts after the first may carry a label of the data.
void check_number_names(const StatAnalysis& a) {
  const auto word = [](std::string_view part) {
    return !part.empty() && std::isalpha(static_cast<unsigned char>(part.front())) &&
           std::all_of(part.begin(), part.end(),
                       [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; });
  };
  for (const auto& [key, x] : a.numbers) {
    const std::string_view first = std::string_view(key).substr(0, key.find('.'));
    if (!word(first)) refuse("StatAnalysis.numbers", "'" + escape_for_log(key) + "' is not the name of a number");
  }
  // The copies of the group rows: one set of fields per row, under the row's own label.
  if (!a.group_statistics) return;
  const auto* rows = std::get_if<std::vector<GroupStat>>(&*a.group_statistics);
  if (!rows) return;
  std::map<std::string, std::vector<std::string>> fields;
  for (const GroupStat& row : *rows) {
    std::string label = row.group;
    std::replace(label.begin(), label.end(), '.', '_');
    fields[label];
  }
  bool copied = false;
  for (const auto& [key, x] : a.numbers) {
    if (!key.starts_with("groups.")) continue;
    const std::string rest = key.substr(7);
    const std::size_t dot = rest.rfind('.');
    const auto it = dot == std::string::npos ? fields.end() : fields.find(rest.substr(0, dot));
    if (it == fields.end())
      refuse("StatAnalysis.numbers", "'" + escape_for_log(key) + "' names no group of the result's rows");
    it->second.push_back(rest.substr(dot + 1));
    copied = true;
  }
  if (!copied) return;
  for (auto& [label, names] : fields) std::sort(names.begin(), names.end());
  const auto& model = fields.begin()->second;
  for (const auto& [label, names] : fields)
    if (names != model)
      refuse("StatAnalysis.numbers",
             "the numbers of the group '" + escape_for_log(label) + "' are not those of the other groups");
}

// The verdict stored beside the numbers: its p-value is its raw one (or, where the test applied
// its own Bonferroni option, the raw one times the comparisons, at most 1), and the numbers keep
// the same p-value.
void check_verdict(const StatAnalysis& a) {
  const auto* s = std::get_if<stats::Significance>(&a.sig_p);
  if (!s) return;
  const auto persisted = s->persisted();
  const bool both = persisted.p && persisted.raw_p && !std::isnan(*persisted.p) && !std::isnan(*persisted.raw_p);
  if (both) {
    if (const auto m = own_correction(a))
      check_same("StatAnalysis.sig_p.p", *persisted.p, stats::bonferroni(*persisted.raw_p, static_cast<double>(*m)),
                 fmt::format("the raw p-value corrected for {} comparisons", *m), kWorkedOut);
    else check_same("StatAnalysis.sig_p.raw_p", *persisted.raw_p, *persisted.p, "sig_p.p", kSameValue);
  }
  const auto p = number(a, "p");
  if (p && !std::isnan(*p) && persisted.p && !std::isnan(*persisted.p))
    check_same("StatAnalysis.numbers.p", *p, *persisted.p, "sig_p.p", kSameValue);
  // The verdict is the p-value judged at the level.
  if (persisted.p && !std::isnan(*persisted.p) && persisted.verdict != (*persisted.p < persisted.alpha))
    refuse("StatAnalysis.sig_p.verdict", fmt::format("{} is not the verdict of p = {} at the level {}",
                                                     persisted.verdict ? "significant" : "not significant",
                                                     short_number(*persisted.p), short_number(persisted.alpha)));
}

}  // namespace load_checks

namespace {

// The p-value a statistic gives before a test's own correction: the raw one where it applied
// one.
std::optional<double> uncorrected_p(const StatAnalysis& a) {
  const auto p = number(a, "p");
  if (!own_correction(a)) return p;
  if (const auto* s = std::get_if<stats::Significance>(&a.sig_p))
    if (s->persisted().raw_p) return s->persisted().raw_p;
  return p;
}

// A row of a group's numbers: a count, a mean within its interval and spreads not below zero.
template <class Row>
void check_group_row(const std::string& where, const Row& row) {
  for (const auto& [name, x] : {std::pair{"sd", row.sd}, std::pair{"se", row.se}})
    if (!std::isnan(x) && !(x >= 0.0)) refuse(where + "." + name, fmt::format("the spread {} is below zero", x));
  if (!std::isnan(row.lower) && !std::isnan(row.upper) && !std::isnan(row.mean) &&
      !(row.lower <= row.mean && row.mean <= row.upper))
    refuse(where, fmt::format("the mean {} lies outside its interval [{}, {}]", short_number(row.mean),
                              short_number(row.lower), short_number(row.upper)));
}

// A row of a group's numbers as they follow from each other: the standard error from the SD and
// the count, the interval of the mean from the standard error at 95 %.
void check_group_row_follows(const std::string& where, const GroupStat& row) {
  if (row.n < 2 || !std::isfinite(row.sd) || !std::isfinite(row.mean)) return;
  const double n = static_cast<double>(row.n);
  const double se = row.sd / std::sqrt(n);
  check_same(where + ".se", row.se, se, "sd / sqrt(n) =", kWorkedOut);
  const double t = stats::t_quantile(0.975, n - 1.0);
  check_same(where + ".lower", row.lower, row.mean - t * se, "mean - t * se =", kWorkedOut);
  check_same(where + ".upper", row.upper, row.mean + t * se, "mean + t * se =", kWorkedOut);
}

}  // namespace

namespace load_checks {

void check_groups(const StatAnalysis& a) {
  if (!a.group_statistics) return;
  if (const auto* rows = std::get_if<std::vector<GroupStat>>(&*a.group_statistics)) {
    for (const GroupStat& row : *rows) {
      const std::string where = "StatAnalysis.group_statistics[" + escape_for_log(row.group) + "]";
      check_group_row(where, row);
      // The same numbers kept again under "groups.{label}".
      const std::string prefix = row_copy_prefix(row);
      if (const auto y = number(a, prefix + "n"))
        check_same(where + ".n", static_cast<double>(row.n), *y, "numbers." + prefix + "n", kSameValue);
      for (const auto& [name, field] : kRowCopies)
        if (const auto y = number(a, prefix + name))
          check_same(where + "." +
                         (std::string(name) == "ci_lower"   ? "lower"
                          : std::string(name) == "ci_upper" ? "upper"
                                                            : name),
                     row.*field, *y, "numbers." + prefix + name, kSameValue);
      check_group_row_follows(where, row);
    }
  } else {
    for (const CellStat& row : std::get<std::vector<CellStat>>(*a.group_statistics))
      check_group_row("StatAnalysis.group_statistics[" + escape_for_log(value_to_text(row.first)) + ", " +
                          escape_for_log(value_to_text(row.second)) + "]",
                      row);
  }
}

}  // namespace load_checks

}  // namespace tvx
