// A read result against what its test writes: the fields its run stores, the post-hoc procedure
// it offers, the figure kinds it is drawn in, the variables its texts name and were computed on.
#include "analysis/project_checks_detail.h"

#include <algorithm>

#include "analysis/plot_type_offer.h"
#include "analysis/posthoc.h"
#include "analysis/test_table.h"
#include "core/log_escape.h"

namespace tvx {

namespace {

using namespace load_checks;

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

}  // namespace

namespace load_checks {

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

}  // namespace load_checks

namespace {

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

}  // namespace

namespace load_checks {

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

}  // namespace load_checks

}  // namespace tvx
