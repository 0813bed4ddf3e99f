#include "analysis/project_checks.h"

#include <fmt/format.h>
#include <algorithm>
#include <cctype>
#include <cmath>
#include <map>
#include <mutex>

#include "analysis/aligned_groups.h"
#include "analysis/name_cleaner.h"
#include "analysis/plot_type_offer.h"
#include "analysis/posthoc.h"
#include "analysis/project_checks_detail.h"
#include "analysis/project_checks_results.h"
#include "analysis/project_records.h"
#include "analysis/project_state.h"
#include "analysis/result_texts.h"
#include "analysis/stat_analysis_figure.h"
#include "analysis/test_table.h"
#include "core/log_escape.h"
#include "figures/plot_combiner.h"
#include "figures/plot_designer_data.h"
#include "figures/plot_types.h"
#include "stats/comparisons.h"
#include "stats/descriptives.h"
#include "stats/distributions.h"

namespace tvx {

namespace {

using namespace load_checks;

// The last part of a dotted key ("logrank.p" -> "p").
std::string_view key_name(std::string_view key) {
  const std::size_t dot = key.rfind('.');
  return dot == std::string_view::npos ? key : key.substr(dot + 1);
}

bool is_probability_key(std::string_view name) { return name == "p" || name.starts_with("p_") || name == "power"; }

void check_probability(const std::string& where, double x) {
  // Not-a-number stands for a value that could not be worked out.
  if (!std::isnan(x) && !(x >= 0.0 && x <= 1.0)) refuse(where, fmt::format("{} is not a probability", x));
}

// The most values any variable of the result holds (before outliers were removed, too): no count
// of the result can exceed it.
std::size_t most_values(const StatAnalysis& a) {
  std::size_t most = 0;
  const auto add = [&](const StatvarPtr& v) {
    if (!v) return;
    if (v->data()) most = std::max(most, v->data()->size());
    if (v->data_original()) most = std::max(most, v->data_original()->size());
  };
  for (const StatvarPtr& v : referenced_variables(a)) add(v);
  return most;
}

// All values of the result's variables together: a repeated design's rows are the values of its
// several variables.
std::size_t all_values(const StatAnalysis& a) {
  std::size_t all = 0;
  for (const StatvarPtr& v : referenced_variables(a)) {
    std::size_t n = v->data() ? v->data()->size() : 0;
    if (v->data_original()) n = std::max(n, v->data_original()->size());
    all += n;
  }
  return all;
}

void check_count(const std::string& where, double n, std::size_t most);

bool is_df_key(std::string_view name) { return name == "df" || name.starts_with("df_"); }

// Degrees of freedom: not-a-number, none, or at least one (a corrected df, as Welch's or a
// sphericity correction, is a fraction but never below one), and no more than the values can give:
// the rows of all the result's variables together, or for a table of counts (r - 1)(c - 1).
void check_df(const std::string& where, double df, std::size_t most, std::size_t all, const Table* counts) {
  if (std::isnan(df)) return;
  double bound = static_cast<double>(std::max<std::size_t>(all, 1));
  if (counts) {
    const double r = static_cast<double>(counts->rows()), c = static_cast<double>(counts->cols());
    bound = std::max(bound, std::max(r - 1.0, 1.0) * std::max(c - 1.0, 1.0));
  }
  if (!(df == 0.0 || (df >= 1.0 && df <= bound)))
    refuse(where, fmt::format("{} cannot be the degrees of freedom of {} values", df, most));
}

// A table of counts (a contingency table): whole numbers, none below zero, adding up to no more
// than the values.
void check_count_table(const std::string& where, const Table& t, std::size_t most) {
  double total = 0;
  for (const Column& c : t.columns()) {
    for (std::size_t i = 0; i < c.size(); ++i) {
      if (c.is_na(i)) continue;
      const double x = c.kind() == ValueKind::Int     ? static_cast<double>(c.int_data()[i])
                       : c.kind() == ValueKind::Float ? c.float_data()[i]
                                                      : std::nan("");
      if (std::isnan(x)) refuse(where, "a cell is not a count");
      check_count(where, x, most);
      total += x;
    }
  }
  if (total > static_cast<double>(most))
    refuse(where,
           fmt::format("the counts add up to {}, more than the {} values of the result's variables", total, most));
}

void check_count(const std::string& where, double n, std::size_t most) {
  if (std::isnan(n)) return;
  if (!(n >= 0.0) || n != std::floor(n)) refuse(where, fmt::format("the count {} is not a whole number", n));
  if (n > static_cast<double>(most))
    refuse(where, fmt::format("the count {} exceeds the {} values of the result's variables", n, most));
}

std::string describe_descriptive(const DescriptiveValue& v) {
  if (const auto* i = std::get_if<std::int64_t>(&v)) return std::to_string(*i);
  if (const auto* d = std::get_if<double>(&v)) return fmt::format("{}", *d);
  return "(not a number)";
}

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

// The comparisons a test's own Bonferroni option corrected for when it ran; none without it.
std::optional<long long> own_correction(const StatAnalysis& a) {
  if (!a.multiple_test) return std::nullopt;
  return stats::comparison_count(Value(*a.multiple_test));
}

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

// The p-value a statistic gives before a test's own correction: the raw one where it applied
// one.
std::optional<double> uncorrected_p(const StatAnalysis& a) {
  const auto p = number(a, "p");
  if (!own_correction(a)) return p;
  if (const auto* s = std::get_if<stats::Significance>(&a.sig_p))
    if (s->persisted().raw_p) return s->persisted().raw_p;
  return p;
}

// The fields a test's run writes beyond those every result has, by the function that stores its
// outcome; the post-hoc fields only where the test has a post-hoc stage.
enum Field : unsigned {
  kGroups = 1u << 0,
  kCounts = 1u << 1,
  kEffects = 1u << 2,
  kSummary = 1u << 3,
  kPairwise = 1u << 4,
  kForest = 1u << 5,
  kRoc = 1u << 6,
  kNormality = 1u << 7,
  kKendall = 1u << 8,
  kAgreement = 1u << 9,
  kSurvival = 1u << 10,
};

unsigned fields_stored_by(Store store) {
  const std::pair<Store, unsigned> table[] = {
      {store_verdict, 0},
      {store_counts, kCounts},
      {store_group_rows, kGroups},
      {store_rank_pairwise, kPairwise},
      {store_summary, kSummary},
      {store_grouped, kGroups | kPairwise},
      {store_grouped_effects, kGroups | kPairwise | kEffects},
      {store_survival, kSurvival},
      {store_roc, kRoc},
      {store_normality, kSummary | kNormality},
      {store_kendall, kSummary | kKendall},
      {store_cohen, kCounts | kSummary},
      {store_fleiss, kSummary | kAgreement},
      {store_prediction, kSummary | kForest},
      {store_percent, kCounts | kSummary | kAgreement},
  };
  for (const auto& [s, fields] : table)
    if (s == store) return fields;
  return ~0u;  // a store function of its own: nothing is said
}

void check_fields_of_test(const StatAnalysis& a) {
  if (!a.test) return;
  const TestEntry* entry = test_entry(*a.test);
  if (!entry) return;
  const unsigned allowed = fields_stored_by(entry->store);
  const std::pair<bool, std::pair<unsigned, const char*>> present[] = {
      {a.group_statistics.has_value(), {kGroups, "group_statistics"}},
      {a.contingency_table.has_value(), {kCounts, "contingency_table"}},
      {a.anova_analysis.has_value(), {kEffects, "anova_analysis"}},
      {a.summary_table.has_value(), {kSummary, "summary_table"}},
      {a.pairwise_table.has_value(), {kPairwise, "pairwise_table"}},
      {a.pairwise_test.has_value(), {kPairwise, "pairwise_test"}},
      {a.forest_data.has_value(), {kForest, "forest_data"}},
      {a.roc_data.has_value(), {kRoc, "roc_data"}},
      {a.normality_data.has_value(), {kNormality, "normality_data"}},
      {a.kendall_data.has_value(), {kKendall, "kendall_data"}},
      {a.agreement_data.has_value(), {kAgreement, "agreement_data"}},
      {a.kmf_dict.has_value(), {kSurvival, "kmf_dict"}},
      {a.survival_tables.has_value(), {kSurvival, "survival_tables"}},
      {a.event_tables.has_value(), {kSurvival, "event_tables"}},
  };
  for (const auto& [has, field] : present)
    if (has && !(allowed & field.first))
      refuse(std::string("StatAnalysis.") + field.second,
             "a result of the " + escape_for_log(*a.test) + " holds no such field");
  const bool posthoc = a.posthoc_context || a.posthoc_method || a.posthoc_control;
  if (posthoc && !entry->posthoc)
    refuse("StatAnalysis.posthoc_method", "the " + escape_for_log(*a.test) + " has no post-hoc stage");
}

// The procedure behind the pairwise table: one its test offers, and the one its table names.
void check_posthoc(const StatAnalysis& a) {
  if (!a.posthoc_method || a.posthoc_method->empty() || !a.test) return;
  const std::string& key = *a.posthoc_method;
  if (!posthoc::is_offered(*a.test, key))
    refuse("StatAnalysis.posthoc_method",
           "the " + escape_for_log(*a.test) + " offers no post-hoc procedure '" + escape_for_log(key) + "'");
  const auto named_by = [&](const Table& t) -> std::optional<std::string> {
    const auto it = t.attrs().find("posthoc_method");
    if (it == t.attrs().end()) return std::nullopt;
    if (const auto* text = std::get_if<std::string>(&it->second)) return *text;
    return std::nullopt;
  };
  if (!a.pairwise_table) return;
  const auto check_table = [&](const Table& t) {
    const auto named = named_by(t);
    if (named && *named != key)
      refuse("StatAnalysis.posthoc_method", "'" + escape_for_log(key) + "' is not the procedure '" +
                                                escape_for_log(*named) + "' its pairwise table was computed by");
  };
  if (const auto* t = std::get_if<Table>(&*a.pairwise_table)) check_table(*t);
  else
    for (const auto& [label, t] : std::get<TableMap>(*a.pairwise_table)) check_table(t);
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

bool numeric_kind(const Column& c) { return c.kind() == ValueKind::Int || c.kind() == ValueKind::Float; }

}  // namespace

// What the cache of an open keeps (named, as the cache's members are).
namespace read_checks {

// Each group's row as the tests write it, by the text of the group's value: the rows of a grouping
// column with the value at the same row label. None where the columns cannot be aligned.
using GroupRows = std::map<std::string, GroupStat, std::less<>>;

// The rows of each group exactly as the tests work them out (group_stat over the group's values
// in row order): what a row the data do not give is replaced by.
std::optional<GroupRows> exact_group_rows(const Column& groups, const Column& values) {
  CodedValues rows;
  try {
    rows = coded_on_labels(groups, values);
  } catch (const std::exception&) {
    return std::nullopt;
  }
  if (!rows.categories) return std::nullopt;
  std::vector<std::vector<double>> by_code(rows.categories->cats.size());
  for (std::size_t i = 0; i < rows.value.size(); ++i) {
    const std::ptrdiff_t c = rows.categories->code[i];
    if (c < 0 || std::isnan(rows.value[i])) continue;
    by_code[static_cast<std::size_t>(c)].push_back(rows.value[i]);
  }
  GroupRows out;
  for (std::size_t c = 0; c < by_code.size(); ++c) {
    const std::string& text = rows.categories->cats[c].text;
    out.emplace(text, group_stat(text, by_code[c]));
  }
  return out;
}

// The same rows to compare with, in two passes over the aligned values and no copy of them: the
// count and mean, then the sums of deviations (with the rounding residue of the mean, as the
// tests' own sums keep it). Plain sums differ from the tests' compensated ones far below the
// millionth a row is compared to.
std::optional<GroupRows> group_rows_of(const Column& groups, const Column& values) {
  CodedValues rows;
  try {
    rows = coded_on_labels(groups, values);
  } catch (const std::exception&) {
    return std::nullopt;
  }
  if (!rows.categories) return std::nullopt;
  const std::size_t k = rows.categories->cats.size();
  const std::vector<std::ptrdiff_t>& code = rows.categories->code;
  std::vector<double> n(k, 0.0), sum(k, 0.0), sum_d(k, 0.0), sum_d2(k, 0.0);
  for (std::size_t i = 0; i < rows.value.size(); ++i) {
    const double x = rows.value[i];
    if (code[i] < 0 || std::isnan(x)) continue;
    const auto c = static_cast<std::size_t>(code[i]);
    n[c] += 1.0;
    sum[c] += x;
  }
  std::vector<double> mean(k);
  for (std::size_t c = 0; c < k; ++c) mean[c] = n[c] > 0.0 ? sum[c] / n[c] : std::nan("");
  for (std::size_t i = 0; i < rows.value.size(); ++i) {
    const double x = rows.value[i];
    if (code[i] < 0 || std::isnan(x)) continue;
    const auto c = static_cast<std::size_t>(code[i]);
    const double d = x - mean[c];
    sum_d[c] += d;
    sum_d2[c] += d * d;
  }
  GroupRows out;
  for (std::size_t c = 0; c < k; ++c) {
    GroupStat g;
    g.group = rows.categories->cats[c].text;
    g.n = static_cast<std::int64_t>(n[c]);
    g.mean = mean[c] + (n[c] > 0.0 ? sum_d[c] / n[c] : 0.0);
    if (g.n < 2) {
      g.sd = std::nan("");
      g.se = 0.0;
      g.lower = g.upper = g.mean;
    } else {
      g.sd = std::sqrt(std::max(0.0, (sum_d2[c] - sum_d[c] * sum_d[c] / n[c]) / (n[c] - 1.0)));
      g.se = g.sd / std::sqrt(n[c]);
      const double t = stats::t_quantile(0.975, n[c] - 1.0);
      g.lower = g.mean - t * g.se;
      g.upper = g.mean + t * g.se;
    }
    out.emplace(g.group, std::move(g));
  }
  return out;
}

// What a chi-squared test's two columns count: rows holding each pair of values, by their texts.
struct PairCounts {
  std::shared_ptr<const figdata::RowCategories> x, y;
  std::map<std::pair<std::string, std::string>, double> counted;
  double total = 0;
};

std::optional<PairCounts> pair_counts_of(const Column& x, const Column& y) {
  if (x.size() != y.size() || x.row_labels() != y.row_labels()) return std::nullopt;
  PairCounts out{figdata::row_categories(x), figdata::row_categories(y), {}, 0};
  if (!out.x || !out.y) return std::nullopt;
  for (std::size_t i = 0; i < x.size(); ++i) {
    const std::ptrdiff_t a = out.x->code[i], b = out.y->code[i];
    if (a < 0 || b < 0) continue;
    out.counted[{out.x->cats[static_cast<std::size_t>(a)].text, out.y->cats[static_cast<std::size_t>(b)].text}] += 1;
    out.total += 1;
  }
  return out;
}

}  // namespace read_checks

// Worked out once per pairing of columns for all the results of an open: 200 results of ten
// pairings of million-row columns read each pairing once, not 20 times. The lock guards the maps
// only; each entry is worked out once, outside it, by the first thread that asks.
struct ResultReadCache::Impl {
  using GroupRows = read_checks::GroupRows;
  using PairCounts = read_checks::PairCounts;
  using Pair = std::pair<const Column*, const Column*>;
  template <class T>
  struct Entry {
    std::once_flag once;
    std::optional<T> value;
  };
  std::mutex lock;
  // What plan() found the results read: a pairing's counts (true) or its groups' rows (false).
  std::vector<std::pair<bool, Pair>> planned;
  std::vector<std::shared_ptr<const Column>> held;
  std::map<Pair, std::unique_ptr<Entry<GroupRows>>> group_rows;
  std::map<Pair, std::unique_ptr<Entry<PairCounts>>> pair_counts;

  template <class T, class Make>
  const std::optional<T>& get(std::map<Pair, std::unique_ptr<Entry<T>>>& map, const Pair& key, const Make& make) {
    Entry<T>* entry = nullptr;
    {
      const std::lock_guard<std::mutex> hold(lock);
      auto& slot = map[key];
      if (!slot) slot = std::make_unique<Entry<T>>();
      entry = slot.get();
    }
    std::call_once(entry->once, [&] { entry->value = make(); });
    return entry->value;
  }
  const std::optional<GroupRows>& rows_of(const Column& groups, const Column& values) {
    return get(group_rows, {&groups, &values}, [&] { return read_checks::group_rows_of(groups, values); });
  }
  const std::optional<PairCounts>& counts_of(const Column& x, const Column& y) {
    return get(pair_counts, {&x, &y}, [&] { return read_checks::pair_counts_of(x, y); });
  }
};

ResultReadCache::ResultReadCache() : impl_(std::make_unique<Impl>()) {}
ResultReadCache::~ResultReadCache() = default;

namespace {

// Each pairing of a grouping variable of the result (one not typed continuous) with a numeric
// variable of it: the grouping column, then the column of values.
std::vector<std::pair<const Column*, const Column*>> grouped_pairs(const StatAnalysis& a) {
  std::vector<std::pair<const Column*, const Column*>> out;
  const std::vector<StatvarPtr> vars = referenced_variables(a);
  for (const StatvarPtr& g : vars) {
    if (!g->data() || g->type == Statvar::TYPE_CONTINUOUS) continue;
    for (const StatvarPtr& v : vars)
      if (v != g && v->data() && numeric_kind(*v->data())) out.emplace_back(g->data().get(), v->data().get());
  }
  return out;
}

bool same_row(const GroupStat& a, const GroupStat& b, double rel) {
  return a.n == b.n && same_number(a.mean, b.mean, rel) && same_number(a.sd, b.sd, rel) &&
         same_number(a.se, b.se, rel) && same_number(a.lower, b.lower, rel) && same_number(a.upper, b.upper, rel);
}

std::string describe_row(const GroupStat& r) {
  return fmt::format("n {}, mean {}, sd {}, se {}, interval [{}, {}]", r.n, short_number(r.mean), short_number(r.sd),
                     short_number(r.se), short_number(r.lower), short_number(r.upper));
}

// The copies of a group's row kept in the numbers under "groups.{label}.", by field.
const std::pair<const char*, double GroupStat::*> kRowCopies[] = {{"mean", &GroupStat::mean},
                                                                  {"sd", &GroupStat::sd},
                                                                  {"se", &GroupStat::se},
                                                                  {"ci_lower", &GroupStat::lower},
                                                                  {"ci_upper", &GroupStat::upper}};

std::string row_copy_prefix(const GroupStat& row) { return "groups." + numbers_key_part(row.group) + "."; }

// Whether the result's groups are the rows of one grouping variable as they stand, independent of
// each other (a paired or repeated design takes its rows by subject), so that the variables give
// each group's row.
bool groups_from_data(const StatAnalysis& a) {
  if (!a.group_statistics || !a.data_changed.empty()) return false;
  const TestEntry* entry = a.test ? test_entry(*a.test) : nullptr;
  return entry && !a.subject &&
         (*a.test == StatAnalysis::TEST_TTEST ||
          (entry->posthoc && std::string_view(entry->posthoc->name) == posthoc::FAMILY_INDEPENDENT));
}

// A group's row, and its copy in the numbers, against its variables: some numeric variable of the
// result, taken over the rows where another of its variables holds the group's label, gives the
// row as the tests write it. A row (or copy) none gives is taken from the first that holds the
// label, and said. Nothing is done where no variable holds the label (a group named by a
// variable, a derived grouping).
void take_groups_from_data(StatAnalysis& a, ResultReadCache::Impl& cache, std::vector<std::string>& warnings) {
  if (!groups_from_data(a)) return;
  auto* rows = std::get_if<std::vector<GroupStat>>(&*a.group_statistics);
  if (!rows) return;
  const auto pairs = grouped_pairs(a);
  std::vector<std::pair<const read_checks::GroupRows*, std::size_t>> all;  // the rows and their pairing
  for (std::size_t i = 0; i < pairs.size(); ++i)
    if (const auto& given = cache.rows_of(*pairs[i].first, *pairs[i].second)) all.emplace_back(&*given, i);
  for (GroupStat& row : *rows) {
    const std::string prefix = row_copy_prefix(row);
    const auto as_kept = [&](const GroupStat& given) {
      if (!same_row(row, given, kWorkedOut)) return false;
      if (const auto n = number(a, prefix + "n"); n && *n != static_cast<double>(given.n)) return false;
      for (const auto& [name, field] : kRowCopies)
        if (const auto y = number(a, prefix + name); y && !same_number(*y, given.*field, kWorkedOut)) return false;
      return true;
    };
    std::optional<std::size_t> nearest;
    bool kept = false;
    for (const auto& [values, pair] : all) {
      const auto it = values->find(row.group);
      if (it == values->end()) continue;
      if (as_kept(it->second)) {
        kept = true;
        break;
      }
      if (!nearest) nearest = pair;
    }
    if (kept || !nearest) continue;
    // What the tests would write for the group, worked out as they work it out.
    const auto exact = read_checks::exact_group_rows(*pairs[*nearest].first, *pairs[*nearest].second);
    if (!exact || !exact->count(row.group)) continue;
    const GroupStat& given = exact->find(row.group)->second;
    warnings.push_back(fmt::format(
        "StatAnalysis.group_statistics[{}]: the file's row of the group ({}) is not the {} its variables give; the "
        "group's numbers are taken from its variables",
        escape_for_log(row.group), describe_row(row), describe_row(given)));
    const std::string label = row.group;
    row = given;
    row.group = label;
    if (number(a, prefix + "n")) a.numbers.set(prefix + "n", static_cast<double>(row.n));
    for (const auto& [name, field] : kRowCopies)
      if (number(a, prefix + name)) a.numbers.set(prefix + name, row.*field);
  }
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

double cell_count(const Column& column, std::size_t i) {
  return column.kind() == ValueKind::Int     ? static_cast<double>(column.int_data()[i])
         : column.kind() == ValueKind::Float ? column.float_data()[i]
                                             : std::nan("");
}

// A chi-squared test's table of counts against its two variables: in one orientation or the
// other, each cell is the number of rows holding its row's and its column's values. A table they
// do not give is replaced by the one they give, and said. Nothing is done where the table's
// labels are not the variables' values (the data changed since, or another way of writing them).
// The two columns a chi-squared test's table of counts is checked against.
std::optional<std::pair<const Column*, const Column*>> counted_pair(const StatAnalysis& a) {
  if (a.test != StatAnalysis::TEST_CHISQUARE || !a.contingency_table || !a.data_changed.empty()) return std::nullopt;
  const std::vector<StatvarPtr> vars = referenced_variables(a);
  if (vars.size() != 2 || !vars[0]->data() || !vars[1]->data()) return std::nullopt;
  return std::pair{vars[0]->data().get(), vars[1]->data().get()};
}

void take_contingency_from_data(StatAnalysis& a, ResultReadCache::Impl& cache, std::vector<std::string>& warnings) {
  const auto pair = counted_pair(a);
  if (!pair) return;
  const auto& counts = cache.counts_of(*pair->first, *pair->second);
  if (!counts) return;
  const Table& t = *a.contingency_table;
  if (!t.row_labels() || t.row_labels()->size() != t.rows()) return;
  const auto has = [](const figdata::RowCategories& c, const std::string& text) {
    return std::any_of(c.cats.begin(), c.cats.end(), [&](const auto& k) { return k.text == text; });
  };
  for (const bool swapped : {false, true}) {
    const figdata::RowCategories& rows = swapped ? *counts->y : *counts->x;
    const figdata::RowCategories& cols = swapped ? *counts->x : *counts->y;
    bool labelled = true;
    for (std::size_t i = 0; i < t.rows() && labelled; ++i)
      labelled = has(rows, value_to_text(t.row_labels()->value(i)));
    for (const std::string& c : t.column_labels()) labelled = labelled && has(cols, c);
    if (!labelled) continue;
    const auto expected = [&](std::size_t i, std::size_t j) {
      const std::string row = value_to_text(t.row_labels()->value(i)), col = t.column_labels()[j];
      const auto it = counts->counted.find(swapped ? std::pair{col, row} : std::pair{row, col});
      return it == counts->counted.end() ? 0.0 : it->second;
    };
    std::optional<std::string> fault;
    double table_total = 0;
    for (std::size_t j = 0; j < t.cols() && !fault; ++j) {
      const Column& column = t.column(j);
      for (std::size_t i = 0; i < t.rows() && !fault; ++i) {
        if (column.is_na(i)) continue;
        const double cell = cell_count(column, i);
        if (cell != expected(i, j))
          fault = fmt::format("the cell ({}, {}) holds {}, where the variables' values give {}",
                              escape_for_log(value_to_text(t.row_labels()->value(i))),
                              escape_for_log(t.column_labels()[j]), short_number(cell), short_number(expected(i, j)));
        table_total += cell;
      }
    }
    if (!fault && table_total != counts->total)
      fault = fmt::format("the counts add up to {}, where the variables give {} rows", short_number(table_total),
                          short_number(counts->total));
    if (!fault) return;
    warnings.push_back("StatAnalysis.contingency_table: " + *fault + "; the table is counted again from the variables");
    Table counted = t;
    for (std::size_t j = 0; j < t.cols(); ++j) {
      std::vector<std::int64_t> cells(t.rows());
      for (std::size_t i = 0; i < t.rows(); ++i) cells[i] = static_cast<std::int64_t>(expected(i, j));
      Column c = Column::ints(std::move(cells));
      c.set_row_labels(t.column(j).row_labels());
      c.set_name(t.column(j).name());
      counted.column(j) = std::move(c);
    }
    a.contingency_table = std::move(counted);
    return;
  }
}

// The variables of a successful result are named in its texts: a reference moved to another
// variable leaves texts about the old one.
// The tests whose texts name every variable of their slots (a survival or agreement text names
// its measure, not its event or rater columns, and is not read here).
constexpr std::string_view kTestsNamingTheirVariables[] = {
    StatAnalysis::TEST_TTEST,          StatAnalysis::TEST_MANNWHITNEYUTEST,    StatAnalysis::TEST_ANOVA,
    StatAnalysis::TEST_KRUSKALWALLIS,  StatAnalysis::TEST_PEARSONCORRELATION,  StatAnalysis::TEST_SPEARMANCORRELATION,
    StatAnalysis::TEST_CHISQUARE,      StatAnalysis::TEST_SIMPLELINEARREG,     StatAnalysis::TEST_MULTIPLELINEARREG,
    StatAnalysis::TEST_MULTIPLELOGREG, StatAnalysis::TEST_MULTIPLEMULTINOMREG, StatAnalysis::TEST_THEILSEN,
    StatAnalysis::TEST_PARTIALPEARSON, StatAnalysis::TEST_PARTIALSPEARMAN,     StatAnalysis::TEST_SHAPIROWILK,
    StatAnalysis::TEST_ANCOVA,         StatAnalysis::TEST_TWOAWAYANOVA,        StatAnalysis::TEST_SCHEIRERRAYHARE,
};

void check_texts_name_variables(const StatAnalysis& a) {
  if (!a.success || !*a.success || !a.test) return;
  if (std::find(std::begin(kTestsNamingTheirVariables), std::end(kTestsNamingTheirVariables), *a.test) ==
      std::end(kTestsNamingTheirVariables))
    return;
  const std::string texts = a.result_text + "\n" + a.report_text.value_or("");
  for (const auto* slot : {&a.v1, &a.v2, &a.v3}) {
    for (const std::string& name : StatAnalysis::slot_names(*slot)) {
      if (name.empty() || texts.find(name) != std::string::npos) continue;
      refuse("StatAnalysis.statvars", "the result's texts do not name its variable '" + escape_for_log(name) + "'");
    }
  }
}

// The figure kind is one a result of the test can be drawn in.
void check_kind_of_test(const StatAnalysis& a) {
  if (!a.test || !a.fig_type) return;
  if (!test_draws_kind(*a.test, *a.fig_type))
    refuse("StatAnalysis.fig_type",
           "no result of the " + escape_for_log(*a.test) + " is drawn as '" + escape_for_log(*a.fig_type) + "'");
}

// The variables whose data changed since: variables the result was computed on.
void check_data_changed(const StatAnalysis& a) {
  if (a.data_changed.empty()) return;
  const std::vector<std::string> inputs = a.input_names();
  for (const std::string& name : a.data_changed)
    if (std::find(inputs.begin(), inputs.end(), name) == inputs.end())
      refuse("StatAnalysis.data_changed", "the result was not computed on a variable '" + escape_for_log(name) + "'");
}

// The name a column's header is given as a variable: the header itself, or cleaned, with the
// number that tells it from an earlier one of the same name.
bool names_column(const std::string& name, const std::string& header) {
  if (name == header) return true;
  const std::string base = NameCleaner::base_name(header);
  if (name == base) return true;
  if (!name.starts_with(base + "_") || name.size() == base.size() + 1) return false;
  return std::all_of(name.begin() + static_cast<std::ptrdiff_t>(base.size() + 1), name.end(),
                     [](char c) { return c >= '0' && c <= '9'; });
}

// --- A variable's stored descriptives against its column -----------------------------------------

std::optional<double> descriptive_number(const DescriptiveValue* v) {
  if (!v) return std::nullopt;
  if (const auto* d = std::get_if<double>(v)) return *d;
  if (const auto* i = std::get_if<std::int64_t>(v)) return static_cast<double>(*i);
  return std::nullopt;
}

// One value as it was worked out: of the same kind and the same, a not-a-number the same as
// itself (a category that is one stays one).
bool same_value(const Value& a, const Value& b) {
  if (a.index() != b.index()) return false;
  if (const auto* x = std::get_if<double>(&a)) {
    const double y = std::get<double>(b);
    return (std::isnan(*x) && std::isnan(y)) || *x == y;
  }
  return a == b;
}

bool same_values(const std::vector<Value>& a, const std::vector<Value>& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), same_value);
}

std::string quoted_texts(const std::vector<std::string>& texts) {
  constexpr std::size_t kShown = 3;
  std::string out;
  for (std::size_t i = 0; i < texts.size() && i < kShown; ++i)
    out += (i ? ", '" : "'") + escape_for_log(texts[i].substr(0, 40)) + "'";
  if (texts.size() > kShown) out += fmt::format(" and {} more", texts.size() - kShown);
  return out;
}

// The stored categories against those the column gives. The program writes them in two forms: the
// distinct values in order of first appearance (as described), or their texts sorted as texts
// (once the variable's label table has been built). Nothing is said of either; of any other list,
// what it lacks or holds beyond the column's, or that its order is neither.
std::optional<std::string> categories_fault(const std::vector<Value>& stored, const std::vector<Value>& described) {
  if (same_values(stored, described)) return std::nullopt;
  std::vector<std::string> texts;
  for (const Value& v : described) texts.push_back(value_to_text(v));
  std::sort(texts.begin(), texts.end());
  std::vector<Value> sorted(texts.begin(), texts.end());
  if (same_values(stored, sorted)) return std::nullopt;
  std::vector<std::string> held;
  for (const Value& v : stored) held.push_back(value_to_text(v));
  std::sort(held.begin(), held.end());
  std::vector<std::string> lacking, beyond;
  std::set_difference(texts.begin(), texts.end(), held.begin(), held.end(), std::back_inserter(lacking));
  std::set_difference(held.begin(), held.end(), texts.begin(), texts.end(), std::back_inserter(beyond));
  std::string what;
  if (!lacking.empty()) what = "lack " + quoted_texts(lacking) + ", which its values hold";
  if (!beyond.empty())
    what += (what.empty() ? "hold " : " and hold ") + quoted_texts(beyond) + ", which its values do not";
  if (what.empty()) what = "are its values' in an order the program does not write";
  return fmt::format("the stored {} categories {}", stored.size(), what);
}

// A stored descriptive as a reader names it.
std::string describe_stored(const std::string& key, const DescriptiveValue& v) {
  if (const auto* t = std::get_if<std::string>(&v)) return "'" + escape_for_log(t->substr(0, 40)) + "'";
  if (std::holds_alternative<bool>(v)) return std::get<bool>(v) ? "yes" : "no";
  if (std::holds_alternative<Date>(v) || std::holds_alternative<DateTime>(v))
    return value_to_text(std::holds_alternative<Date>(v) ? Value(std::get<Date>(v)) : Value(std::get<DateTime>(v)));
  if (std::holds_alternative<std::vector<Value>>(v)) return key;
  return describe_descriptive(v);
}

// A variable's descriptives as the Data Summary describes its column, but for the verdict on
// normality (which the description decides rather than computes, and which is not compared). The
// location and spread of a continuous one are worked out without sorting its values: the check of
// a million-row column costs a selection, not a description. Texts and whole numbers are told
// apart alike by their categories and by the frequency table (by their bytes, by their number).
std::optional<Descriptives> described_again(const Statvar& v, std::size_t n) {
  if (v.type == Statvar::TYPE_CONTINUOUS && n > 0) {
    const stats::ContinuousDescriptives s = stats::continuous_location(*v.data());
    Descriptives d;
    d.set("N", static_cast<std::int64_t>(s.N));
    d.set("missing", static_cast<std::int64_t>(s.missing));
    for (const auto& [key, x] :
         {std::pair{"mean", s.mean}, std::pair{"STD", s.STD}, std::pair{"median", s.median}, std::pair{"q25", s.q25},
          std::pair{"q75", s.q75}, std::pair{"IQR", s.IQR}, std::pair{"min", s.min}, std::pair{"max", s.max}})
      d.set(key, x);
    return d;
  }
  // A categorical column of texts or whole numbers is counted by the categories its results group
  // by (kept with the column): one walk over its cells for the variable and all of them.
  const ValueKind kind = v.data()->kind();
  if (v.type == Statvar::TYPE_CATEGORICAL && (kind == ValueKind::Text || kind == ValueKind::Int) && n > 0) {
    std::vector<stats::CategoryCount> counted;
    for (const figdata::Category& c : figdata::row_categories(*v.data())->cats) counted.push_back({c.value, c.count});
    return categorical_descriptive_set(stats::categorical_descriptives(*v.data(), std::move(counted)));
  }
  Statvar fresh;
  fresh.name = v.name;
  fresh.type = v.type;
  fresh.set_data(v.data());
  try {
    fresh.set_normality_override(false);
  } catch (const std::exception&) {
    return std::nullopt;
  }
  return fresh.descriptives();
}

// The first stored descriptive that the column does not give, said for a reader; none when every
// one is what the column gives.
std::optional<std::string> descriptives_fault(const Statvar& v) {
  if (!v.data() || v.descriptives().empty() || v.type.empty()) return std::nullopt;
  const std::size_t n = stats::cell_counts(*v.data()).N;
  if (const DescriptiveValue* stored = v.descriptives().find("N")) {
    const std::int64_t* whole = std::get_if<std::int64_t>(stored);
    if (!whole || *whole != static_cast<std::int64_t>(n))
      return fmt::format("Statvar.descriptives.N: the stored count {} is not the {} values of the column",
                         describe_stored("N", *stored), n);
  }
  const std::optional<Descriptives> described = described_again(v, n);
  if (!described) return std::nullopt;
  for (const auto& [key, stored] : v.descriptives()) {
    if (key == "normal_distribution" || key == "removed") continue;
    // Dates without a value are dropped from the column once they are counted.
    if (key == "missing" && v.type == Statvar::TYPE_DATETIME) continue;
    const std::string where = "Statvar.descriptives." + escape_for_log(key) + ": ";
    const DescriptiveValue* again = described->find(key);
    if (!again) return where + "a variable of the type '" + escape_for_log(v.type) + "' has no such descriptive";
    const auto* stored_list = std::get_if<std::vector<Value>>(&stored);
    const auto* again_list = std::get_if<std::vector<Value>>(again);
    if (stored_list && again_list) {
      if (auto fault = categories_fault(*stored_list, *again_list)) return where + *fault;
      continue;
    }
    const auto x = descriptive_number(&stored), y = descriptive_number(again);
    const bool same = x && y ? same_number(*x, *y, kSameValue) : stored == *again;
    if (!same)
      return where + fmt::format("the stored {} is not the {} its values give", describe_stored(key, stored),
                                 describe_stored(key, *again));
  }
  return std::nullopt;
}

}  // namespace

std::vector<std::string> check_read_result(StatAnalysis& a, ResultReadCache& cache) {
  std::vector<std::string> warnings;
  // Names are shown escaped: a damaged one may hold control characters.
  if (a.test && !default_figure_kind(*a.test))
    refuse("StatAnalysis.test", "unknown test '" + escape_for_log(*a.test) + "'");
  if (a.fig_type && !is_plot_type(*a.fig_type))
    refuse("StatAnalysis.fig_type", "unknown figure kind '" + escape_for_log(*a.fig_type) + "'");
  // What the variables give is taken from them before anything is judged by it.
  take_groups_from_data(a, cache.impl(), warnings);
  // Group rows taken again from the data are no longer those the pairwise table was made from.
  const bool rows_as_written = warnings.empty();
  take_contingency_from_data(a, cache.impl(), warnings);
  const std::size_t most = most_values(a);
  const std::size_t all = all_values(a);
  for (const auto& [key, x] : a.numbers) {
    const std::string_view name = key_name(key);
    if (is_probability_key(name)) check_probability("StatAnalysis.numbers." + key, x);
    if (name == "n") check_count("StatAnalysis.numbers." + key, x, most);
    if (is_df_key(name))
      check_df("StatAnalysis.numbers." + key, x, most, all, a.contingency_table ? &*a.contingency_table : nullptr);
  }
  if (a.contingency_table) check_count_table("StatAnalysis.contingency_table", *a.contingency_table, most);
  // A procedure the program does not have would be offered, run and reported under its name.
  if (a.posthoc_method && !a.posthoc_method->empty() && !posthoc::get(*a.posthoc_method))
    refuse("StatAnalysis.posthoc_method", "unknown post-hoc procedure '" + escape_for_log(*a.posthoc_method) + "'");
  if (a.posthoc_context) {
    const std::string& f = a.posthoc_context->family;
    if (f != posthoc::FAMILY_INDEPENDENT && f != posthoc::FAMILY_REPEATED && f != posthoc::FAMILY_ANCOVA &&
        f != posthoc::FAMILY_FACTORIAL)
      refuse("StatAnalysis.posthoc_context.family", "unknown post-hoc family '" + escape_for_log(f) + "'");
  }
  if (a.group_statistics) {
    std::visit(
        [&](const auto& rows) {
          for (const auto& row : rows) check_count("StatAnalysis.group_statistics.n", static_cast<double>(row.n), most);
        },
        *a.group_statistics);
  }
  check_kind_of_test(a);
  check_fields_of_test(a);
  check_posthoc(a);
  check_groups(a);
  check_number_names(a);
  check_anova_numbers(a);
  check_p_values(a);
  check_verdict(a);
  check_data_changed(a);
  check_texts_name_variables(a);
  check_result_agreement(a, rows_as_written);
  return warnings;
}

std::size_t ResultReadCache::plan(const std::vector<std::shared_ptr<StatAnalysis>>& results) {
  for (const auto& a : results) {
    // The columns stay while they are worked out, whatever their variables are given meanwhile
    // (a variable described again may drop the missing cells of its dates).
    for (const StatvarPtr& v : referenced_variables(*a))
      if (v->data()) impl_->held.push_back(v->data());
    if (groups_from_data(*a))
      for (const auto& p : grouped_pairs(*a)) impl_->planned.emplace_back(false, p);
    if (const auto p = counted_pair(*a)) impl_->planned.emplace_back(true, *p);
  }
  std::sort(impl_->planned.begin(), impl_->planned.end());
  impl_->planned.erase(std::unique(impl_->planned.begin(), impl_->planned.end()), impl_->planned.end());
  return impl_->planned.size();
}

void ResultReadCache::work_out(std::size_t part) {
  const auto& [counted, pair] = impl_->planned.at(part);
  if (counted) impl_->counts_of(*pair.first, *pair.second);
  else impl_->rows_of(*pair.first, *pair.second);
}

void check_read_significance(const stats::Significance::Persisted& p) {
  if (p.p) check_probability("Significance.p", *p.p);
  if (p.raw_p) check_probability("Significance.raw_p", *p.raw_p);
  if (!(p.alpha > 0.0 && p.alpha < 1.0))
    refuse("Significance.alpha", fmt::format("{} is not a significance level", p.alpha));
}

std::optional<std::string> check_read_variable(Statvar& v) {
  if (v.fig_type() && !is_plot_type(*v.fig_type()))
    refuse("Statvar.fig_type", "unknown figure kind '" + escape_for_log(*v.fig_type()) + "'");
  // The name is kept twice: by a variable of the table and by its column, which keeps the header
  // as read (a derived variable names its column after what it was made from).
  if (v.derived_from().empty())
    for (const auto& [field, column] : {std::pair{"data", v.data()}, std::pair{"_data_original", v.data_original()}})
      if (column && !column->name().empty() && !names_column(v.name, column->name()))
        refuse("Statvar.name", "'" + escape_for_log(v.name) + "' is not the name '" + escape_for_log(column->name()) +
                                   "' of its column (" + field + ")");
  // The counts and descriptives the Data Summary and the driver show are worked out from the
  // column: where they are not what it gives, the column's stand (its verdict on normality
  // decided again unless it was decided by hand).
  const auto fault = descriptives_fault(v);
  if (!fault) return std::nullopt;
  v.set_normality_override(v.normality_override());
  return *fault + "; the variable's descriptives are taken from its values";
}

}  // namespace tvx

namespace tvx {

namespace {

// What is wrong with one source of a combined figure, or nothing; `kept` tells whether the
// figure can stand all the same.
struct SourceFault {
  std::string what;
  bool kept = false;
};

std::optional<SourceFault> source_fault(const pcomb::SourceFigure& src, const std::vector<std::string>& names) {
  // A source record without its texts takes the record's defaults: there is nothing to compare.
  if (src.key.empty()) return std::nullopt;
  const std::size_t bar = src.key.find('|');
  const std::string source = bar == std::string::npos ? std::string() : src.key.substr(0, bar);
  // A rebuild finds a source's figure again by its key: a key that names another tab, test or
  // variables than the source would draw another figure under its label.
  if (source != pcomb::SOURCE_DESC && source != pcomb::SOURCE_QSTAT && source != pcomb::SOURCE_CSTAT)
    return SourceFault{"its key '" + escape_for_log(src.key) + "' names no tab"};
  // The key repeats the source's test and variables, then counts its occurrence.
  const std::string identity = source + "|" + src.test + "|" + src.variables + "#";
  const std::string_view rest = std::string_view(src.key).substr(std::min(identity.size(), src.key.size()));
  if (!src.key.starts_with(identity) || rest.empty() ||
      !std::all_of(rest.begin(), rest.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return SourceFault{"its key '" + escape_for_log(src.key) + "' does not name its test and variables"};
  // A figure outlives its sources (a result removed since, the variables of another data file):
  // it stands as drawn, and a rebuild keeps such a source as it is.
  const std::string kept = "; a rebuild keeps that source as it is";
  if (source != pcomb::SOURCE_DESC && !default_figure_kind(src.test))
    return SourceFault{"it names a test '" + escape_for_log(src.test) + "' the program does not have" + kept, true};
  if (!src.plot_type.empty() && !is_plot_type(src.plot_type))
    return SourceFault{
        "it names a figure kind '" + escape_for_log(src.plot_type) + "' the program does not have" + kept, true};
  if (source == pcomb::SOURCE_DESC && std::find(names.begin(), names.end(), src.variables) == names.end())
    return SourceFault{"it names a variable '" + escape_for_log(src.variables) + "' the project does not hold" + kept,
                       true};
  return std::nullopt;
}

}  // namespace

std::vector<std::string> check_read_project(ProjectState& s) {
  std::vector<std::string> warnings;
  std::vector<std::string> names;
  for (const auto* list : {&s.variables, &s.desc_vars})
    for (const StatvarPtr& v : *list)
      if (v) names.push_back(v->name);
  CombinedPlots kept;
  for (std::size_t i = 0; i < s.combined_plots.size(); ++i) {
    const auto& plot = s.combined_plots[i];
    const std::string name = fmt::format("combined_plots[{}] ('{}')", i,
                                         escape_for_log(plot->title().empty() ? plot->mode_label() : plot->title()));
    bool set_aside = false;
    for (std::size_t j = 0; j < plot->sources().size() && !set_aside; ++j) {
      const auto fault = source_fault(plot->sources()[j], names);
      if (!fault) continue;
      const std::string where = fmt::format("source {} ('{}')", j, escape_for_log(plot->sources()[j].label));
      if (fault->kept) {
        warnings.push_back(fmt::format("{}: {}: {}", name, where, fault->what));
      } else {
        warnings.push_back(fmt::format("{} was set aside: {}: {}", name, where, fault->what));
        set_aside = true;
      }
    }
    if (!set_aside) kept.push_back(plot);
  }
  s.combined_plots = std::move(kept);
  for (const auto& [list, results] : {std::pair{"qstats", &s.qstats}, std::pair{"cstats", &s.cstats}})
    for (std::size_t i = 0; i < results->size(); ++i)
      for (const std::string& w : mend_derived_numbers(*(*results)[i]))
        warnings.push_back(fmt::format("{}[{}]: {}", list, i, w));
  return warnings;
}

}  // namespace tvx
