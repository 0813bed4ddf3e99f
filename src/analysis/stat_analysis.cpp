// The analysis object: dispatch of the thirty analyses, the automatic choice for a pair of
// variables and the assumption check of a chosen test.
//
// The numbers of a run are the test function's own (`numbers` of its outcome, keys as each test
// states them); this file adds none.
#include "analysis/stat_analysis.h"
#include "analysis/posthoc.h"

#include "analysis/result_texts.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "analysis/agreement_analyses.h"
#include "analysis/ancova_two_way_analyses.h"
#include "analysis/correlation_analyses.h"
#include "analysis/k_group_analyses.h"
#include "analysis/predictor_search.h"
#include "analysis/regression_analyses.h"
#include "analysis/roc_normality_analyses.h"
#include "analysis/scheirer_ray_hare_nway_analyses.h"
#include "analysis/stat_analysis_figure.h"
#include "analysis/survival_analyses.h"
#include "analysis/test_spec.h"
#include "analysis/two_sample_analyses.h"
#include "core/i18n.h"
#include "core/log.h"
#include "figures/plot_types.h"
#include "stats/descriptives.h"
#include "stats/fit_reuse.h"

namespace tvx {

VarSnapshot snapshot_of(const Statvar& v) {
  VarSnapshot s{v.name, v.type, v.data(), std::nullopt};
  if (const auto* d = v.descriptives.find("normal_distribution"))
    if (const auto* b = std::get_if<bool>(d)) s.normal = *b;
  return s;
}

namespace {

using SA = StatAnalysis;

// Python's repr of a list of texts, as the log lines show slots: ['a', 'b'].
std::string list_repr(const std::vector<std::string>& names) {
  std::string out = "[";
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i) out += ", ";
    out += "'" + names[i] + "'";
  }
  return out + "]";
}

// A slot as read at the start of a run.
struct SlotView {
  bool is_list = false;
  std::vector<VarSnapshot> members;
};

SlotView view_of(const Slot& slot) {
  SlotView v;
  if (const auto* one = std::get_if<StatvarPtr>(&slot)) {
    if (!*one) throw std::invalid_argument("a slot holds no variable");
    v.members.push_back(snapshot_of(**one));
  } else {
    v.is_list = true;
    for (const auto& m : std::get<StatvarList>(slot)) {
      if (!m) throw std::invalid_argument("a slot holds no variable");
      v.members.push_back(snapshot_of(*m));
    }
  }
  return v;
}

const Column& column_of(const VarSnapshot& s) {
  if (!s.data) throw std::invalid_argument("variable '" + s.name + "' has no data");
  return *s.data;
}

std::optional<double> n_of(const Statvar& v) {
  const auto* d = v.descriptives.find("N");
  if (!d) return std::nullopt;
  if (const auto* i = std::get_if<std::int64_t>(d)) return static_cast<double>(*i);
  if (const auto* f = std::get_if<double>(d)) return *f;
  return std::nullopt;
}

// An outcome that does not have the length of its test cannot be copied by position.
void check_length(const AnalysisOutcome& o, std::size_t expected, std::string_view test) {
  if (o.size() != expected)
    throw std::logic_error(std::string(test) + " returned " + std::to_string(o.size()) + " items instead of " +
                           std::to_string(expected));
}

SigP sig_of(const OutcomeItem& item) {
  if (const auto* b = std::get_if<bool>(&item)) return *b;
  if (const auto* s = std::get_if<stats::Significance>(&item)) return *s;
  return std::monostate{};
}

std::optional<std::string> text_of(const OutcomeItem& item) {
  if (const auto* s = std::get_if<std::string>(&item)) return *s;
  return std::nullopt;
}

std::optional<Table> table_of(const OutcomeItem& item) {
  if (const auto* t = std::get_if<Table>(&item)) return *t;
  return std::nullopt;
}

std::optional<PairwiseTable> pairwise_of(const OutcomeItem& item) {
  if (const auto* t = std::get_if<Table>(&item)) return PairwiseTable(*t);
  if (const auto* m = std::get_if<TableMap>(&item)) return PairwiseTable(*m);
  return std::nullopt;
}

std::optional<std::variant<std::vector<GroupStat>, std::vector<CellStat>>> groups_of(const OutcomeItem& item) {
  if (const auto* g = std::get_if<std::vector<GroupStat>>(&item)) return *g;
  if (const auto* c = std::get_if<std::vector<CellStat>>(&item)) return *c;
  return std::nullopt;
}

}  // namespace

// ---- explanations ----

const TestExplanation StatAnalysis::TEST_EXPLANATION{};

const char* TestExplanation::key_of(std::string_view name) const {
  const TestSpec* spec = test_spec(name);
  return spec ? spec->explanation_key : nullptr;
}

std::string TestExplanation::operator[](std::string_view name) const {
  const char* key = key_of(name);
  return key ? tr(key) : std::string(name);
}

std::optional<std::string> TestExplanation::get(std::string_view name, std::optional<std::string> fallback) const {
  const char* key = key_of(name);
  if (!key) return fallback;
  return tr(key);
}

bool TestExplanation::contains(std::string_view name) const { return key_of(name) != nullptr; }

std::vector<std::string> TestExplanation::keys() const {
  std::vector<std::string> out;
  for (const TestSpec* spec : test_specs()) out.emplace_back(spec->name);
  return out;
}

// ---- test functions ----

std::shared_ptr<const TestFunctions> TestFunctions::standard() {
  static const auto f = [] {
    auto t = std::make_shared<TestFunctions>();
    t->chi_squared = chi_squared_analysis;
    t->t_test = t_test_analysis_with_ci;
    t->mann_whitney = mann_whitney_analysis;
    t->anova = anova_analysis;
    t->kruskal_wallis = kruskal_wallis_analysis_with_pairwise;
    t->pearson = pearson_correlation;
    t->spearman = spearman_correlation;
    t->paired_t_test = paired_t_test_analysis_with_ci;
    t->wilcoxon = wilcoxon_analysis;
    t->repeated_anova = repeated_measures_anova;
    t->friedman = friedman_test_analysis;
    t->partial_pearson = pearson_partial_correlation;
    t->partial_spearman = spearman_partial_correlation;
    t->simple_linear_regression = tvx::simple_linear_regression;
    t->theil_sen_regression = tvx::theil_sen_regression;
    t->multiple_linear_regression = tvx::multiple_linear_regression_with_types;
    t->multiple_logistic_regression = tvx::multiple_logistic_regression_with_types;
    t->multiple_multinomial_regression = tvx::multiple_multinomial_regression_with_types;
    t->scheirer_ray_hare = scheirer_ray_hare_analysis;
    t->manova = manova_analysis;
    t->ancova = ancova_analysis;
    t->two_way_anova = two_way_anova_analysis;
    t->kaplan_meier = kaplan_meier_analysis;
    t->roc_curve = roc_curve_analysis;
    t->normality = shapiro_wilk_analysis;
    t->kendall_w = kendall_w_analysis;
    t->fleiss_kappa = fleiss_kappa_analysis;
    t->cohen_kappa = cohen_kappa_analysis;
    t->percent_agreement = percent_agreement_analysis;
    t->auto_prediction = find_best_predictors;
    return std::shared_ptr<const TestFunctions>(std::move(t));
  }();
  return f;
}

// ---- construction and names ----

StatAnalysis::StatAnalysis(std::vector<Slot> args) : statvars(std::move(args)), functions_(TestFunctions::standard()) {
  if (statvars.empty()) throw std::invalid_argument("At least one Statvar object is required.");
}

std::vector<std::string> StatAnalysis::slot_names(const std::optional<Slot>& slot) {
  std::vector<std::string> out;
  if (!slot) return out;
  if (const auto* one = std::get_if<StatvarPtr>(&*slot)) {
    if (*one) out.push_back((*one)->name);
    return out;
  }
  for (const auto& m : std::get<StatvarList>(*slot))
    if (m) out.push_back(m->name);
  return out;
}

std::vector<std::string> StatAnalysis::variable_names() const {
  std::vector<std::string> out;
  for (const auto* s : {&v1, &v2, &v3})
    for (auto& n : slot_names(*s)) out.push_back(std::move(n));
  return out;
}

std::vector<std::string> StatAnalysis::input_names() const {
  std::vector<std::string> out;
  const auto add_name = [&](const std::string& name) {
    if (std::find(out.begin(), out.end(), name) == out.end()) out.push_back(name);
  };
  const auto add = [&](const StatvarPtr& v) {
    if (!v) return;
    add_name(v->name);
    for (const std::string& source : v->derived_from) add_name(source);
  };
  const auto add_slot = [&](const Slot& s) {
    if (const auto* one = std::get_if<StatvarPtr>(&s)) add(*one);
    else
      for (const StatvarPtr& v : std::get<StatvarList>(s)) add(v);
  };
  for (const Slot& s : statvars) add_slot(s);
  for (const auto* s : {&v1, &v2, &v3})
    if (*s) add_slot(**s);
  add(subject);
  return out;
}

bool StatAnalysis::mark_data_changed(const std::string& variable) {
  if (std::find(data_changed.begin(), data_changed.end(), variable) != data_changed.end()) return false;
  const auto names = input_names();
  if (std::find(names.begin(), names.end(), variable) == names.end()) return false;
  data_changed.push_back(variable);
  return true;
}

std::string StatAnalysis::data_changed_note() const {
  if (data_changed.empty()) return {};
  return tr("msg_result_data_changed", {{"names", join_texts(data_changed, ", ")}});
}

std::string shown_test_name(std::string_view test) {
  if (test == StatAnalysis::TEST_AUTOPREDICTORSELECTION) return tr("lbl_find_predictor_title");
  return std::string(test);
}

std::string StatAnalysis::data_changed_mark() const {
  if (data_changed.empty()) return {};
  return tr("lbl_result_data_changed", {{"names", join_texts(data_changed, ", ")}});
}

std::vector<std::string> StatAnalysis::variable_types() const {
  std::vector<std::string> out;
  for (const auto* s : {&v1, &v2, &v3}) {
    if (!*s) continue;
    auto add = [&](const StatvarPtr& m) {
      if (m && !m->type.empty()) out.push_back(m->type);
    };
    if (const auto* one = std::get_if<StatvarPtr>(&**s)) add(*one);
    else
      for (const auto& m : std::get<StatvarList>(**s)) add(m);
  }
  return out;
}

std::string StatAnalysis::describe_variables() const {
  const auto first = slot_names(v1);
  if (first.empty()) return "";
  std::string out = join_texts(first, ",");
  std::vector<std::string> rest;
  for (const auto* s : {&v2, &v3}) {
    const auto names = slot_names(*s);
    if (!names.empty()) rest.push_back(join_texts(names, ","));
  }
  if (!rest.empty()) out += " and " + join_texts(rest, ", ");
  return out;
}

// ---- one run ----

// What one run works on: the slots and the subject as read when it started.
struct AnalysisRun {
  std::string test;
  std::vector<SlotView> args;
  std::optional<VarSnapshot> subject;
  Value m = Missing{};
  int width = 0;
  int height = 0;
  // The roles of the run: which snapshots stand in the first and second slot. The automatic
  // choice passes the grouping variable as the second slot's role, as a manual run expects it.
  const VarSnapshot* r1 = nullptr;
  const VarSnapshot* r2 = nullptr;

  const VarSnapshot& one(std::size_t slot) const {
    if (slot >= args.size()) {
      if (slot == 1) throw AnalysisInputError(test + " needs a second variable.");
      throw AnalysisInputError(test + " needs a third variable.");
    }
    if (args[slot].is_list || args[slot].members.size() != 1)
      throw AnalysisInputError(test + " needs a single variable in slot " + std::to_string(slot + 1) + ".");
    return args[slot].members.front();
  }
  const VarSnapshot& role1() const { return r1 ? *r1 : one(0); }
  const VarSnapshot& role2() const { return r2 ? *r2 : one(1); }

  // A slot as a list of columns and names: its list, or its one variable as a list of one.
  struct Members {
    std::vector<const Column*> columns;
    std::vector<std::string> names;
    std::vector<bool> categorical;  // typed categorical: a model takes it as a category, whatever its values
  };
  Members list(std::size_t slot) const {
    if (slot >= args.size())
      throw AnalysisInputError(test + (slot == 1 ? " needs a second variable." : " needs a third variable."));
    Members out;
    for (const auto& m : args[slot].members) {
      out.columns.push_back(&column_of(m));
      out.names.push_back(m.name);
      out.categorical.push_back(m.type == Statvar::TYPE_CATEGORICAL);
    }
    return out;
  }

  const Column* subject_column() const { return subject ? &column_of(*subject) : nullptr; }
  const std::string* subject_name() const { return subject ? &subject->name : nullptr; }
};

namespace {

using TF = TestFunctions;
using PT = PlotTypes;

// ---- the test functions by the roles of their slots ----
// Each adapter reads the run's slots in the roles its tests give them and calls the function of
// TestFunctions it binds with them.

using Call = AnalysisOutcome (*)(const TestFunctions&, const AnalysisRun&);

// The first slot gives the rows of the table, the second its columns.
template <TF::TwoColumn TF::*F>
AnalysisOutcome rows_by_columns(const TF& f, const AnalysisRun& r) {
  const auto& rows = r.role1();
  const auto& columns = r.role2();
  return (f.*F)(column_of(rows), rows.name, column_of(columns), columns.name);
}

// The second slot's variable (the grouping, the predictor, the x of a correlation) before the
// first slot's (the values, the outcome, the y).
template <TF::TwoColumn TF::*F>
AnalysisOutcome second_then_first(const TF& f, const AnalysisRun& r) {
  const auto& first = r.role1();
  const auto& second = r.role2();
  return (f.*F)(column_of(second), second.name, column_of(first), first.name);
}

// The conditions (second slot) and the measurements (first slot), with the comparison count and
// the subjects.
template <TF::Paired TF::*F>
AnalysisOutcome paired_conditions(const TF& f, const AnalysisRun& r) {
  const auto& values = r.role1();
  const auto& conditions = r.role2();
  return (f.*F)(column_of(conditions), conditions.name, column_of(values), values.name, r.m, r.subject_column(),
                r.subject_name());
}

// The conditions (second slot) and the measurements (first slot), with the subjects.
template <TF::Repeated TF::*F>
AnalysisOutcome repeated_conditions(const TF& f, const AnalysisRun& r) {
  const auto& values = r.role1();
  const auto& conditions = r.role2();
  return (f.*F)(column_of(conditions), conditions.name, column_of(values), values.name, r.subject_column(),
                r.subject_name());
}

// A correlation of the second slot's variable with the first's, controlling for the third slot.
template <TF::Partial TF::*F>
AnalysisOutcome controlled(const TF& f, const AnalysisRun& r) {
  const auto& first = r.role1();
  const auto& second = r.role2();
  const auto controls = r.list(2);
  return (f.*F)(column_of(second), second.name, column_of(first), first.name, controls.columns, controls.names);
}

// The outcome (first slot) on the predictors (the second slot).
template <TF::Model TF::*F>
AnalysisOutcome outcome_on_list(const TF& f, const AnalysisRun& r) {
  const auto& outcome = r.one(0);
  const auto predictors = r.list(1);
  return (f.*F)(column_of(outcome), outcome.name, predictors.columns, predictors.names, predictors.categorical);
}

// The factors (the second slot) before the outcome (first slot).
template <TF::FactorList TF::*F>
AnalysisOutcome factor_list_then_outcome(const TF& f, const AnalysisRun& r) {
  const auto& outcome = r.one(0);
  const auto factors = r.list(1);
  return (f.*F)(factors.columns, factors.names, column_of(outcome), outcome.name);
}

// The group (second slot), the outcome (first slot) and the covariate (third slot).
template <TF::ThreeColumn TF::*F>
AnalysisOutcome group_outcome_covariate(const TF& f, const AnalysisRun& r) {
  const auto& outcome = r.one(0);
  const auto& group = r.one(1);
  const auto& covariate = r.one(2);
  return (f.*F)(column_of(group), group.name, column_of(outcome), outcome.name, column_of(covariate), covariate.name);
}

// The first factor (second slot), the second factor (third slot), then the outcome (first slot).
template <TF::ThreeColumn TF::*F>
AnalysisOutcome two_factors_then_outcome(const TF& f, const AnalysisRun& r) {
  const auto& outcome = r.one(0);
  const auto& factor_a = r.one(1);
  const auto& factor_b = r.one(2);
  return (f.*F)(column_of(factor_a), factor_a.name, column_of(factor_b), factor_b.name, column_of(outcome),
                outcome.name);
}

// Times (first slot), events (second) and, when a third slot holds one variable, its groups.
AnalysisOutcome survival_roles(const TF& f, const AnalysisRun& r) {
  const auto& time = r.one(0);
  const auto& event = r.one(1);
  const Column* group = nullptr;
  if (r.args.size() > 2 && !r.args[2].is_list && r.args[2].members.size() == 1)
    group = &column_of(r.args[2].members.front());
  return f.kaplan_meier(column_of(time), column_of(event), group);
}

// The values (first slot), grouped by the second slot's variable when there is one.
AnalysisOutcome values_by_optional_group(const TF& f, const AnalysisRun& r) {
  const auto& values = r.one(0);
  if (r.args.size() < 2) return f.normality(nullptr, nullptr, column_of(values), values.name);
  const auto& group = r.one(1);
  return f.normality(&column_of(group), &group.name, column_of(values), values.name);
}

// The raters (the second slot, a list or one variable) with the first slot's variable as the
// grouping, which the analysis ignores when it is one of the raters.
template <TF::Raters TF::*F>
AnalysisOutcome raters_by_first(const TF& f, const AnalysisRun& r) {
  const auto& group = r.one(0);
  const auto raters = r.list(1);
  return (f.*F)(raters.columns, raters.names, &column_of(group), &group.name);
}

// ---- the outcome copied into the fields, by position ----

using Store = void (*)(StatAnalysis&, const AnalysisOutcome&);

// The success flag, the texts and the numbers behind them: every test's.
void store_texts(StatAnalysis& s, const AnalysisOutcome& o) {
  s.success = o.success();
  s.result_text = o.result_text();
  if (const std::string* r = o.report_text()) s.report_text = *r;
  else s.report_text.reset();
  s.numbers = o.numbers;
}

void store_verdict(StatAnalysis& s, const AnalysisOutcome& o) {
  store_texts(s, o);
  s.sig_p = sig_of(o[OUTCOME_VERDICT]);
}

void store_counts(StatAnalysis& s, const AnalysisOutcome& o) {
  store_verdict(s, o);
  s.contingency_table = table_of(o[CHI_SQUARED_CONTINGENCY]);
}

void store_group_rows(StatAnalysis& s, const AnalysisOutcome& o) {
  store_verdict(s, o);
  s.group_statistics = groups_of(o[T_TEST_GROUP_STATISTICS]);
}

void store_rank_pairwise(StatAnalysis& s, const AnalysisOutcome& o) {
  store_verdict(s, o);
  s.pairwise_table = pairwise_of(o[KRUSKAL_WALLIS_PAIRWISE]);
  s.pairwise_test = text_of(o[KRUSKAL_WALLIS_PAIRWISE_HEADING]);
}

void store_summary(StatAnalysis& s, const AnalysisOutcome& o) {
  store_verdict(s, o);
  s.summary_table = table_of(o[MULTIPLE_REGRESSION_SUMMARY_TABLE]);
}

// The grouped shape of the variance analyses.
void store_grouped(StatAnalysis& s, const AnalysisOutcome& o) {
  store_texts(s, o);
  s.group_statistics = groups_of(o[GROUPED_OUTCOME_STATISTICS]);
  s.sig_p = sig_of(o[GROUPED_OUTCOME_VERDICT]);
  s.pairwise_table = pairwise_of(o[GROUPED_OUTCOME_PAIRWISE]);
  s.pairwise_test = text_of(o[GROUPED_OUTCOME_PAIRWISE_HEADING]);
}

void store_grouped_effects(StatAnalysis& s, const AnalysisOutcome& o) {
  store_grouped(s, o);
  s.anova_analysis = table_of(o[GROUPED_OUTCOME_EFFECTS]);
}

std::optional<nlohmann::json> json_of(const OutcomeItem& item) {
  if (const auto* j = std::get_if<JsonItem>(&item))
    if (*j) return **j;
  return std::nullopt;
}

std::optional<TableMap> table_map_of(const OutcomeItem& item) {
  if (const auto* m = std::get_if<TableMap>(&item)) return *m;
  return std::nullopt;
}

void store_survival(StatAnalysis& s, const AnalysisOutcome& o) {
  store_verdict(s, o);
  s.kmf_dict = json_of(o[KAPLAN_MEIER_ESTIMATES]);
  s.survival_tables = table_map_of(o[KAPLAN_MEIER_SURVIVAL_TABLES]);
  s.event_tables = table_map_of(o[KAPLAN_MEIER_EVENT_TABLES]);
}

void store_roc(StatAnalysis& s, const AnalysisOutcome& o) {
  store_verdict(s, o);
  s.roc_data = json_of(o[ROC_DATA]);
}

// Plot data is kept only on success: a failed run leaves the field as it was.
void store_normality(StatAnalysis& s, const AnalysisOutcome& o) {
  store_verdict(s, o);
  s.summary_table = table_of(o[NORMALITY_SUMMARY_TABLE]);
  if (o.success()) s.normality_data = json_of(o[NORMALITY_DATA]);
}

void store_kendall(StatAnalysis& s, const AnalysisOutcome& o) {
  store_verdict(s, o);
  s.summary_table = table_of(o[KENDALL_W_SUMMARY_TABLE]);
  if (o.success()) s.kendall_data = json_of(o[KENDALL_W_DATA]);
}

void store_cohen(StatAnalysis& s, const AnalysisOutcome& o) {
  store_verdict(s, o);
  s.contingency_table = table_of(o[COHEN_KAPPA_CONTINGENCY]);
  s.summary_table = table_of(o[COHEN_KAPPA_SUMMARY_TABLE]);
}

void store_fleiss(StatAnalysis& s, const AnalysisOutcome& o) {
  store_verdict(s, o);
  s.summary_table = table_of(o[FLEISS_KAPPA_SUMMARY_TABLE]);
  if (o.success()) s.agreement_data = json_of(o[FLEISS_KAPPA_DATA]);
}

// The predictor search gives no verdict; its best candidates are not kept.
void store_prediction(StatAnalysis& s, const AnalysisOutcome& o) {
  store_texts(s, o);
  s.sig_p = std::monostate{};
  s.summary_table = table_of(o[AUTO_PREDICTION_SUMMARY_TABLE]);
  if (o.success()) s.forest_data = json_of(o[AUTO_PREDICTION_FOREST_DATA]);
}

void store_percent(StatAnalysis& s, const AnalysisOutcome& o) {
  store_verdict(s, o);
  s.contingency_table = table_of(o[PERCENT_AGREEMENT_CONTINGENCY]);
  s.summary_table = table_of(o[PERCENT_AGREEMENT_SUMMARY_TABLE]);
  if (o.success()) s.agreement_data = json_of(o[PERCENT_AGREEMENT_DATA]);
}

// ---- post-hoc families: the roles a pairwise table is computed again from ----

struct PosthocFamily {
  const char* name;
  PosthocContext (*roles)(const AnalysisRun&);
};

PosthocContext independent_roles(const AnalysisRun& r) {
  const auto& values = r.role1();
  const auto& groups = r.role2();
  PosthocContext roles;
  roles.columns = {{"values", values.data}, {"groups", groups.data}};
  roles.names = {{"value_name", values.name}, {"group_name", groups.name}};
  return roles;
}

PosthocContext repeated_roles(const AnalysisRun& r) {
  const auto& values = r.role1();
  const auto& conditions = r.role2();
  PosthocContext roles;
  roles.columns = {
      {"conditions", conditions.data}, {"values", values.data}, {"subjects", r.subject ? r.subject->data : nullptr}};
  roles.names = {{"group_name", conditions.name}, {"value_name", values.name}};
  return roles;
}

PosthocContext ancova_roles(const AnalysisRun& r) {
  const auto& outcome = r.one(0);
  const auto& group = r.one(1);
  const auto& covariate = r.one(2);
  PosthocContext roles;
  roles.columns = {{"groups", group.data}, {"dv", outcome.data}, {"covariate", covariate.data}};
  roles.names = {{"group_name", group.name}, {"value_name", outcome.name}};
  return roles;
}

PosthocContext factorial_roles(const AnalysisRun& r) {
  const auto& outcome = r.one(0);
  const auto& factor_a = r.one(1);
  const auto& factor_b = r.one(2);
  PosthocContext roles;
  roles.columns = {{"values", outcome.data}, {"f1", factor_a.data}, {"f2", factor_b.data}};
  roles.names = {{"f1_name", factor_a.name}, {"f2_name", factor_b.name}, {"value_name", outcome.name}};
  return roles;
}

const PosthocFamily kIndependent{"independent", independent_roles};
const PosthocFamily kRepeated{"repeated", repeated_roles};
const PosthocFamily kAncova{"ancova", ancova_roles};
const PosthocFamily kFactorial{"factorial", factorial_roles};

// ---- the dispatch ----

// The figure kinds of the plot editor, shared by the tests whose results draw alike.
constexpr const char* kEditorCounts[] = {PT::STACK_BAR_PERCENT, PT::STACK_BAR_ABSOLUTE, PT::GROUP_BAR_ABSOLUTE,
                                         PT::CHISQ_HEATMAP, PT::CHISQ_MOSAIC};
constexpr const char* kEditorMeans[] = {PT::MEAN_BAR,           PT::MEAN_LINE, PT::MEAN_ERROR_BARS, PT::MEAN_BOX_JITTER,
                                        PT::MEAN_VIOLIN_JITTER, PT::RAINCLOUD, PT::MEAN_SPAGHETTI};
constexpr const char* kEditorAnova[] = {PT::MEAN_BAR,     PT::MEAN_LINE,   PT::MEAN_ERROR_BARS, PT::MULTI_BOX,
                                        PT::MULTI_VIOLIN, PT::MULTI_STRIP, PT::MULTI_ECDF,      PT::RAINCLOUD};
constexpr const char* kEditorRanks[] = {PT::MULTI_BOX,   PT::MULTI_VIOLIN, PT::MULTI_HIST_PLOT, PT::MULTI_DIST_PLOT,
                                        PT::MULTI_STRIP, PT::MULTI_ECDF,   PT::RAINCLOUD};
// The signed-rank test keeps no group means: its kinds show the paired values themselves.
constexpr const char* kEditorPairedRanks[] = {PT::MULTI_BOX,          PT::MULTI_VIOLIN, PT::MEAN_BOX_JITTER,
                                              PT::MEAN_VIOLIN_JITTER, PT::RAINCLOUD,    PT::MEAN_SPAGHETTI};
// Kinds both the plot editor and the settings dialog offer, in the same order.
constexpr const char* kScatterKinds[] = {PT::SCATTER_LINE, PT::SCATTER_MARGINAL, PT::SCATTER_HEXBIN, PT::SCATTER_KDE,
                                         PT::SCATTER_RESIDUAL};
constexpr const char* kTwoFactorKinds[] = {PT::GROUP_BAR_MEANS, PT::TWOANOVA_INTERACTION, PT::TWOANOVA_HEATMAP};
constexpr const char* kAncovaKinds[] = {PT::GROUP_SCATTER, PT::ANCOVA_ADJ_MEANS, PT::ANCOVA_INTERACTION};
constexpr const char* kManovaKinds[] = {PT::MULTI_MEAN_BAR_GROUP, PT::MANOVA_RADAR, PT::MANOVA_PARALLEL,
                                        PT::MANOVA_SPLOM};
constexpr const char* kSurvivalKinds[] = {PT::KAPLAN_MEIER, PT::KAPLAN_MEIER_REVERSE, PT::KM_CUM_HAZARD,
                                          PT::KM_LOG_LOG};
constexpr const char* kRocKinds[] = {PT::ROC_CURVE, PT::ROC_PR_CURVE, PT::ROC_LIFT};
constexpr const char* kLinearModelKinds[] = {PT::MULTI_REG_SCATTER, PT::MLR_COEF_FOREST, PT::MLR_ACTUAL_PRED,
                                             PT::MLR_RESIDUAL};
constexpr const char* kLogisticKinds[] = {PT::MULTI_LOGREG_SCATTER, PT::LOGREG_OR_FOREST, PT::LOGREG_PRED_DIST,
                                          PT::LOGREG_ROC};
constexpr const char* kMultinomialKinds[] = {PT::MULTI_MULTI_LOGREG_SCATTER, PT::MNREG_COEF_HEAT, PT::MNREG_PRED_BAR};
constexpr const char* kPredictorKinds[] = {PT::PREDICTOR_FOREST, PT::PRED_METHOD_HEAT, PT::PRED_IMP_BAR};
constexpr const char* kNormalityKinds[] = {PT::QQ_PLOT, PT::HIST_NORMAL, PT::MULTI_BOX, PT::MULTI_DIST_PLOT};
constexpr const char* kConcordanceKinds[] = {PT::RANK_CONCORD_LINES, PT::AGREEMENT_HEATMAP};
constexpr const char* kFleissKinds[] = {PT::KAPPA_FOREST, PT::AGREEMENT_HEATMAP};
constexpr const char* kPercentKinds[] = {PT::AGREEMENT_BARS, PT::CHISQ_HEATMAP, PT::STACK_BAR_PERCENT,
                                         PT::GROUP_BAR_ABSOLUTE};
// The settings dialog's own lists where they differ from the editor's.
constexpr const char* kSettingsChiSquared[] = {PT::CATEG_BAR,         PT::CATEG_PIE,     PT::STACK_BAR_ABSOLUTE,
                                               PT::STACK_BAR_PERCENT, PT::CHISQ_HEATMAP, PT::CHISQ_MOSAIC};
constexpr const char* kSettingsTTest[] = {PT::DESC_BOX,  PT::MEAN_BAR,        PT::MEAN_ERROR_BARS,
                                          PT::MEAN_LINE, PT::MEAN_BOX_JITTER, PT::MEAN_VIOLIN_JITTER,
                                          PT::RAINCLOUD, PT::MEAN_SPAGHETTI};
constexpr const char* kSettingsPaired[] = {PT::MEAN_LINE,       PT::MEAN_ERROR_BARS,    PT::DESC_BOX,
                                           PT::MEAN_BOX_JITTER, PT::MEAN_VIOLIN_JITTER, PT::RAINCLOUD,
                                           PT::MEAN_SPAGHETTI};
constexpr const char* kSettingsWilcoxon[] = {PT::MEAN_LINE,       PT::DESC_BOX,           PT::MEAN_ERROR_BARS,
                                             PT::MEAN_BOX_JITTER, PT::MEAN_VIOLIN_JITTER, PT::RAINCLOUD};
constexpr const char* kSettingsMannWhitney[] = {PT::DESC_BOX,    PT::MULTI_VIOLIN, PT::MEAN_BAR, PT::MEAN_ERROR_BARS,
                                                PT::MULTI_STRIP, PT::MULTI_ECDF,   PT::RAINCLOUD};
constexpr const char* kSettingsAnova[] = {PT::MULTI_BOX,   PT::MULTI_VIOLIN, PT::MEAN_BAR, PT::MEAN_ERROR_BARS,
                                          PT::MULTI_STRIP, PT::MULTI_ECDF,   PT::RAINCLOUD};
constexpr const char* kSettingsRepeated[] = {PT::MEAN_LINE,       PT::MEAN_ERROR_BARS,    PT::MULTI_BOX,
                                             PT::MEAN_BOX_JITTER, PT::MEAN_VIOLIN_JITTER, PT::RAINCLOUD,
                                             PT::MEAN_SPAGHETTI};
constexpr const char* kSettingsKruskal[] = {PT::MULTI_BOX, PT::MULTI_VIOLIN, PT::MULTI_STRIP, PT::MULTI_ECDF,
                                            PT::RAINCLOUD};
constexpr const char* kSettingsFriedman[] = {PT::MEAN_LINE, PT::MULTI_BOX, PT::MULTI_STRIP, PT::MULTI_ECDF,
                                             PT::RAINCLOUD};
constexpr const char* kSettingsCohen[] = {PT::CHISQ_HEATMAP, PT::CHISQ_MOSAIC, PT::STACK_BAR_PERCENT,
                                          PT::STACK_BAR_ABSOLUTE, PT::GROUP_BAR_ABSOLUTE};

struct TestEntry {
  TestSpec spec;
  Call call;           // the slots in their roles, and the function it binds
  std::size_t length;  // of the outcome
  Store store;
  bool grouped_figure = false;             // drawn with the run's value and grouping sides
  const PosthocFamily* posthoc = nullptr;  // none: the result has no pairwise table to compute again
  const char* third_slot = nullptr;        // the refusal of a run without a third slot; none: no third slot
  const char* no_figure_note = nullptr;    // logged with the result text when a failed run draws nothing
  bool optional_third = false;             // reads a third slot when one is given
  // What the assumption check says when a continuous variable is not normal: a warning of its
  // own (a translation key), or the test to run instead.
  const char* normality_warning = nullptr;
  const char* normal_alternative = nullptr;
};

// One row per analysis, in the declaration order of the test names.
constexpr TestEntry kTests[] = {
    {.spec = {.name = SA::TEST_CHISQUARE,
              .explanation_key = "explain_chi_squared",
              .default_figure = PT::STACK_BAR_PERCENT,
              .editor_kinds = kEditorCounts,
              .settings_row = 1,
              .settings_label = "Chi-square",
              .settings_kinds = kSettingsChiSquared,
              .nonparametric = true,
              .correction_row = 1},
     .call = rows_by_columns<&TF::chi_squared>,
     .length = CHI_SQUARED_OUTCOME_LENGTH,
     .store = store_counts},
    {.spec = {.name = SA::TEST_TTEST,
              .explanation_key = "explain_ttest",
              .default_figure = PT::MEAN_BAR,
              .editor_kinds = kEditorMeans,
              .settings_row = 2,
              .settings_label = "T-test",
              .settings_kinds = kSettingsTTest,
              .correction_row = 2},
     .call = second_then_first<&TF::t_test>,
     .length = T_TEST_OUTCOME_LENGTH,
     .store = store_group_rows,
     .grouped_figure = true,
     .no_figure_note = "T-test figure generation skipped",
     .normal_alternative = "Mann-Whitney U"},
    {.spec = {.name = SA::TEST_MANNWHITNEYUTEST,
              .explanation_key = "explain_mann_whitney",
              .default_figure = PT::MULTI_BOX,
              .editor_kinds = kEditorRanks,
              .settings_row = 5,
              .settings_label = "Mann-Whitney U",
              .settings_kinds = kSettingsMannWhitney,
              .nonparametric = true,
              .correction_row = 3},
     .call = second_then_first<&TF::mann_whitney>,
     .length = MANN_WHITNEY_OUTCOME_LENGTH,
     .store = store_verdict,
     .grouped_figure = true},
    {.spec = {.name = SA::TEST_ANOVA,
              .explanation_key = "explain_anova",
              .default_figure = PT::MEAN_BAR,
              .editor_kinds = kEditorAnova,
              .settings_row = 6,
              .settings_label = "ANOVA",
              .settings_kinds = kSettingsAnova},
     .call = second_then_first<&TF::anova>,
     .length = ANOVA_OUTCOME_LENGTH,
     .store = store_grouped,
     .grouped_figure = true,
     .posthoc = &kIndependent,
     .normal_alternative = "Kruskal-Wallis"},
    {.spec = {.name = SA::TEST_KRUSKALWALLIS,
              .explanation_key = "explain_kruskal",
              .default_figure = PT::MULTI_BOX,
              .editor_kinds = kEditorRanks,
              .settings_row = 10,
              .settings_label = "Kruskal-Wallis",
              .settings_kinds = kSettingsKruskal,
              .nonparametric = true},
     .call = second_then_first<&TF::kruskal_wallis>,
     .length = KRUSKAL_WALLIS_OUTCOME_LENGTH,
     .store = store_rank_pairwise,
     .grouped_figure = true,
     .posthoc = &kIndependent},
    {.spec = {.name = SA::TEST_PEARSONCORRELATION,
              .explanation_key = "explain_pearson",
              .default_figure = PT::SCATTER_LINE,
              .editor_kinds = kScatterKinds,
              .settings_row = 12,
              .settings_label = "Pearson correlation",
              .settings_kinds = kScatterKinds,
              .correction_row = 6},
     .call = second_then_first<&TF::pearson>,
     .length = CORRELATION_OUTCOME_LENGTH,
     .store = store_verdict,
     .normal_alternative = "Spearman"},
    {.spec = {.name = SA::TEST_SPEARMANCORRELATION,
              .explanation_key = "explain_spearman",
              .default_figure = PT::SCATTER_LINE,
              .editor_kinds = kScatterKinds,
              .settings_row = 13,
              .settings_label = "Spearman correlation",
              .settings_kinds = kScatterKinds,
              .nonparametric = true,
              .correction_row = 7},
     .call = second_then_first<&TF::spearman>,
     .length = CORRELATION_OUTCOME_LENGTH,
     .store = store_verdict},
    {.spec = {.name = SA::TEST_KAPLANMEIER,
              .explanation_key = "explain_kaplan_meier",
              .default_figure = PT::KAPLAN_MEIER,
              .editor_kinds = kSurvivalKinds,
              .settings_row = 16,
              .settings_label = "Kaplan-Meier",
              .settings_kinds = kSurvivalKinds,
              .nonparametric = true},
     .call = survival_roles,
     .length = KAPLAN_MEIER_OUTCOME_LENGTH,
     .store = store_survival,
     .optional_third = true},
    {.spec = {.name = SA::TEST_WILCOXON,
              .explanation_key = "explain_wilcoxon",
              .default_figure = PT::MULTI_BOX,
              .editor_kinds = kEditorPairedRanks,
              .settings_row = 4,
              .settings_label = "Wilcoxon",
              .settings_kinds = kSettingsWilcoxon,
              .nonparametric = true,
              .correction_row = 4},
     .call = paired_conditions<&TF::wilcoxon>,
     .length = WILCOXON_OUTCOME_LENGTH,
     .store = store_verdict,
     .grouped_figure = true},
    {.spec = {.name = SA::TEST_PAIREDTTEST,
              .explanation_key = "explain_paired_ttest",
              .default_figure = PT::MEAN_LINE,
              .editor_kinds = kEditorMeans,
              .settings_row = 3,
              .settings_label = "Paired t-test",
              .settings_kinds = kSettingsPaired,
              .correction_row = 5},
     .call = paired_conditions<&TF::paired_t_test>,
     .length = PAIRED_T_TEST_OUTCOME_LENGTH,
     .store = store_group_rows,
     .grouped_figure = true,
     .normal_alternative = "Wilcoxon signed-rank"},
    {.spec = {.name = SA::TEST_MANOVA,
              .explanation_key = "explain_manova",
              .default_figure = PT::MULTI_MEAN_BAR_GROUP,
              .editor_kinds = kManovaKinds,
              .settings_row = 22,
              .settings_label = "MANOVA",
              .settings_kinds = kManovaKinds},
     .call = factor_list_then_outcome<&TF::manova>,
     .length = MANOVA_OUTCOME_LENGTH,
     .store = store_grouped_effects,
     .normality_warning = "assumption_manova_warning"},
    {.spec = {.name = SA::TEST_TWOAWAYANOVA,
              .explanation_key = "explain_two_way_anova",
              .default_figure = PT::GROUP_BAR_MEANS,
              .editor_kinds = kTwoFactorKinds,
              .settings_row = 7,
              .settings_label = "Two-way ANOVA",
              .settings_kinds = kTwoFactorKinds},
     .call = two_factors_then_outcome<&TF::two_way_anova>,
     .length = TWO_WAY_ANOVA_OUTCOME_LENGTH,
     .store = store_grouped_effects,
     .posthoc = &kFactorial,
     .third_slot = "Two-Way ANOVA requires a third variable (second factor).",
     .normal_alternative = "Scheirer-Ray-Hare"},
    {.spec = {.name = SA::TEST_REPEATEDANOVA,
              .explanation_key = "explain_repeated_anova",
              .default_figure = PT::MEAN_LINE,
              .editor_kinds = kEditorMeans,
              .settings_row = 8,
              .settings_label = "Repeated-measures ANOVA",
              .settings_kinds = kSettingsRepeated},
     .call = repeated_conditions<&TF::repeated_anova>,
     .length = REPEATED_ANOVA_OUTCOME_LENGTH,
     .store = store_grouped,
     .grouped_figure = true,
     .posthoc = &kRepeated,
     .normal_alternative = "Friedman"},
    {.spec = {.name = SA::TEST_ANCOVA,
              .explanation_key = "explain_ancova",
              .default_figure = PT::GROUP_SCATTER,
              .editor_kinds = kAncovaKinds,
              .settings_row = 9,
              .settings_label = "ANCOVA",
              .settings_kinds = kAncovaKinds},
     .call = group_outcome_covariate<&TF::ancova>,
     .length = ANCOVA_OUTCOME_LENGTH,
     .store = store_grouped_effects,
     .posthoc = &kAncova,
     .third_slot = "ANCOVA requires a third variable (covariate).",
     .normality_warning = "assumption_ancova_warning"},
    {.spec = {.name = SA::TEST_FRIEDMAN,
              .explanation_key = "explain_friedman",
              .default_figure = PT::MULTI_BOX,
              .editor_kinds = kEditorRanks,
              .settings_row = 11,
              .settings_label = "Friedman",
              .settings_kinds = kSettingsFriedman,
              .nonparametric = true},
     .call = repeated_conditions<&TF::friedman>,
     .length = FRIEDMAN_OUTCOME_LENGTH,
     .store = store_grouped,
     .grouped_figure = true,
     .posthoc = &kRepeated},
    {.spec = {.name = SA::TEST_PARTIALPEARSON,
              .explanation_key = "explain_partial_pearson",
              .default_figure = PT::SCATTER_LINE,
              .editor_kinds = kScatterKinds,
              .settings_row = 14,
              .settings_label = "Partial Pearson",
              .settings_kinds = kScatterKinds,
              .correction_row = 8},
     .call = controlled<&TF::partial_pearson>,
     .length = CORRELATION_OUTCOME_LENGTH,
     .store = store_verdict,
     .third_slot = "Partial Pearson correlation requires a third variable (control variable).",
     .normal_alternative = "Partial Spearman"},
    {.spec = {.name = SA::TEST_PARTIALSPEARMAN,
              .explanation_key = "explain_partial_spearman",
              .default_figure = PT::SCATTER_LINE,
              .editor_kinds = kScatterKinds,
              .settings_row = 15,
              .settings_label = "Partial Spearman",
              .settings_kinds = kScatterKinds,
              .nonparametric = true,
              .correction_row = 9},
     .call = controlled<&TF::partial_spearman>,
     .length = CORRELATION_OUTCOME_LENGTH,
     .store = store_verdict,
     .third_slot = "Partial Spearman correlation requires a third variable (control variable)."},
    {.spec = {.name = SA::TEST_SIMPLELINEARREG,
              .explanation_key = "explain_simple_linear_reg",
              .default_figure = PT::SCATTER_LINE,
              .editor_kinds = kScatterKinds,
              .settings_row = 17,
              .settings_label = "Simple linear regression",
              .settings_kinds = kScatterKinds,
              .correction_row = 10},
     .call = second_then_first<&TF::simple_linear_regression>,
     .length = SIMPLE_LINEAR_REGRESSION_OUTCOME_LENGTH,
     .store = store_verdict,
     .normal_alternative = "Theil-Sen Regression"},
    {.spec = {.name = SA::TEST_MULTIPLELINEARREG,
              .explanation_key = "explain_multiple_linear_reg",
              .default_figure = PT::MULTI_REG_SCATTER,
              .editor_kinds = kLinearModelKinds,
              .settings_row = 18,
              .settings_label = "Multiple linear regression",
              .settings_kinds = kLinearModelKinds},
     .call = outcome_on_list<&TF::multiple_linear_regression>,
     .length = MULTIPLE_LINEAR_REGRESSION_OUTCOME_LENGTH,
     .store = store_verdict,
     .normality_warning = "assumption_multilinereg_warning"},
    {.spec = {.name = SA::TEST_MULTIPLELOGREG,
              .explanation_key = "explain_multiple_logreg",
              .default_figure = PT::MULTI_LOGREG_SCATTER,
              .editor_kinds = kLogisticKinds,
              .settings_row = 19,
              .settings_label = "Multiple logistic regression",
              .settings_kinds = kLogisticKinds,
              .nonparametric = true},
     .call = outcome_on_list<&TF::multiple_logistic_regression>,
     .length = MULTIPLE_LOGISTIC_REGRESSION_OUTCOME_LENGTH,
     .store = store_summary},
    {.spec = {.name = SA::TEST_MULTIPLEMULTINOMREG,
              .explanation_key = "explain_multinomial_logreg",
              .default_figure = PT::MULTI_MULTI_LOGREG_SCATTER,
              .editor_kinds = kMultinomialKinds,
              .settings_row = 20,
              .settings_label = "Multinomial logistic regression",
              .settings_kinds = kMultinomialKinds,
              .nonparametric = true},
     .call = outcome_on_list<&TF::multiple_multinomial_regression>,
     .length = MULTIPLE_MULTINOMIAL_REGRESSION_OUTCOME_LENGTH,
     .store = store_summary},
    {.spec = {.name = SA::TEST_AUTOPREDICTORSELECTION,
              .explanation_key = "explain_autoprediction",
              .default_figure = PT::PREDICTOR_FOREST,
              .editor_kinds = kPredictorKinds,
              .settings_row = 21,
              .settings_label = "Auto predictor selection",
              .settings_kinds = kPredictorKinds,
              .variable_test_window = false},
     .call = outcome_on_list<&TF::auto_prediction>,
     .length = AUTO_PREDICTION_OUTCOME_LENGTH,
     .store = store_prediction},
    {.spec = {.name = SA::TEST_SCHEIRERRAYHARE,
              .explanation_key = "explain_scheirer_ray_hare",
              .default_figure = PT::GROUP_BAR_MEANS,
              .editor_kinds = kTwoFactorKinds,
              .settings_row = 23,
              .settings_label = "Scheirer-Ray-Hare",
              .settings_kinds = kTwoFactorKinds,
              .nonparametric = true},
     .call = two_factors_then_outcome<&TF::scheirer_ray_hare>,
     .length = SCHEIRER_RAY_HARE_OUTCOME_LENGTH,
     .store = store_grouped,
     .posthoc = &kFactorial,
     .third_slot = "Scheirer-Ray-Hare requires a third variable (second factor)."},
    {.spec = {.name = SA::TEST_THEILSEN,
              .explanation_key = "explain_theil_sen",
              .default_figure = PT::SCATTER_LINE,
              .editor_kinds = kScatterKinds,
              .settings_row = 24,
              .settings_label = "Theil-Sen regression",
              .settings_kinds = kScatterKinds,
              .nonparametric = true,
              .correction_row = 11},
     .call = second_then_first<&TF::theil_sen_regression>,
     .length = THEIL_SEN_OUTCOME_LENGTH,
     .store = store_verdict},
    {.spec = {.name = SA::TEST_ROCCURVE,
              .explanation_key = "explain_roc_curve",
              .default_figure = PT::ROC_CURVE,
              .editor_kinds = kRocKinds,
              .settings_row = 25,
              .settings_label = "ROC curve",
              .settings_kinds = kRocKinds,
              .nonparametric = true},
     .call = rows_by_columns<&TF::roc_curve>,
     .length = ROC_OUTCOME_LENGTH,
     .store = store_roc},
    {.spec = {.name = SA::TEST_SHAPIROWILK,
              .explanation_key = "explain_shapiro_wilk",
              .default_figure = PT::QQ_PLOT,
              .editor_kinds = kNormalityKinds,
              .settings_row = 26,
              .settings_label = "Normality (Shapiro-Wilk)",
              .settings_kinds = kNormalityKinds,
              .nonparametric = true},
     .call = values_by_optional_group,
     .length = NORMALITY_OUTCOME_LENGTH,
     .store = store_normality},
    {.spec = {.name = SA::TEST_KENDALLW,
              .explanation_key = "explain_kendall_w",
              .default_figure = PT::RANK_CONCORD_LINES,
              .editor_kinds = kConcordanceKinds,
              .settings_row = 27,
              .settings_label = "Kendall's W",
              .settings_kinds = kConcordanceKinds,
              .nonparametric = true},
     .call = raters_by_first<&TF::kendall_w>,
     .length = KENDALL_W_OUTCOME_LENGTH,
     .store = store_kendall},
    {.spec = {.name = SA::TEST_COHENKAPPA,
              .explanation_key = "explain_cohen_kappa",
              .default_figure = PT::CHISQ_HEATMAP,
              .editor_kinds = kEditorCounts,
              .settings_row = 28,
              .settings_label = "Cohen's kappa",
              .settings_kinds = kSettingsCohen,
              .nonparametric = true},
     .call = rows_by_columns<&TF::cohen_kappa>,
     .length = COHEN_KAPPA_OUTCOME_LENGTH,
     .store = store_cohen},
    {.spec = {.name = SA::TEST_FLEISSKAPPA,
              .explanation_key = "explain_fleiss_kappa",
              .default_figure = PT::KAPPA_FOREST,
              .editor_kinds = kFleissKinds,
              .settings_row = 29,
              .settings_label = "Fleiss' kappa",
              .settings_kinds = kFleissKinds,
              .nonparametric = true},
     .call = raters_by_first<&TF::fleiss_kappa>,
     .length = FLEISS_KAPPA_OUTCOME_LENGTH,
     .store = store_fleiss},
    {.spec = {.name = SA::TEST_PERCENTAGREEMENT,
              .explanation_key = "explain_percent_agreement",
              .default_figure = PT::AGREEMENT_BARS,
              .editor_kinds = kPercentKinds,
              .settings_row = 30,
              .settings_label = "Percent agreement",
              .settings_kinds = kPercentKinds,
              .nonparametric = true},
     .call = rows_by_columns<&TF::percent_agreement>,
     .length = PERCENT_AGREEMENT_OUTCOME_LENGTH,
     .store = store_percent},
};

const TestEntry* entry_of(std::string_view test) {
  for (const auto& e : kTests)
    if (e.spec.name == test) return &e;
  return nullptr;
}

}  // namespace

const std::vector<const TestSpec*>& test_specs() {
  static const std::vector<const TestSpec*> specs = [] {
    std::vector<const TestSpec*> out;
    for (const auto& e : kTests) out.push_back(&e.spec);
    return out;
  }();
  return specs;
}

const TestSpec* test_spec(std::string_view name) {
  const TestEntry* e = entry_of(name);
  return e ? &e->spec : nullptr;
}

std::optional<std::string_view> default_figure_kind(std::string_view test) {
  if (const TestEntry* e = entry_of(test)) return std::string_view(e->spec.default_figure);
  return std::nullopt;
}

void StatAnalysis::record_posthoc(const std::string& family, PosthocContext roles) {
  roles.family = family;
  // A run of this result starts its pairwise state afresh.
  posthoc_method.reset();
  posthoc_control.reset();
  if (pairwise_table) {
    if (const auto* map = std::get_if<TableMap>(&*pairwise_table)) {
      std::vector<std::string> keys;
      for (const auto& [label, table] : *map) keys.push_back(label);
      roles.table_keys = std::move(keys);
    }
  }
  posthoc_context = std::move(roles);
  // Only a run that made a table has a procedure behind it; a result without one shows none,
  // also when the user prefers another procedure.
  if (!pairwise_table) return;
  if (!posthoc_method) {
    if (const auto* t = std::get_if<Table>(&*pairwise_table)) {
      const auto it = t->attrs().find("posthoc_method");
      if (it != t->attrs().end())
        if (const auto* key = std::get_if<std::string>(&it->second)) posthoc_method = *key;
    }
  }
  if (!posthoc_method && test) posthoc_method = posthoc::default_key(*test);
  apply_preferred_posthoc();
}

bool StatAnalysis::run_inner(std::string_view test_name, double width, double aspect_ratio, bool& known) {
  AnalysisRun run;
  run.test = std::string(test_name);
  for (const auto& s : statvars) run.args.push_back(view_of(s));
  if (subject) run.subject = snapshot_of(*subject);
  if (multiple_test) run.m = *multiple_test;
  run.width = static_cast<int>(width);
  run.height = static_cast<int>(width * aspect_ratio);

  v1 = statvars[0];
  if (statvars.size() > 1) v2 = statvars[1];
  else v2.reset();

  const std::string v1_name = join_texts(slot_names(v1), ",");
  const std::string v2_text = v2 ? list_repr(slot_names(v2)) : std::string("None");
  module_log<"statanalysis">()->info("StatAnalysis.run_specific_test: test='{}' v1='{}' v2={}", test_name, v1_name,
                                     v2_text);

  known = TEST_EXPLANATION.contains(test_name);
  if (!known) return false;
  try {
    // Third-slot tests refuse to run with two slots before anything else happens. A third slot
    // that the run reads is recorded also where the test can do without it (the groups of a
    // survival analysis), so the title, the report and a search name every variable used.
    if (const TestEntry* entry = entry_of(test_name); entry && (entry->third_slot || entry->optional_third)) {
      if (entry->third_slot && statvars.size() < 3) throw AnalysisInputError(entry->third_slot);
      if (statvars.size() > 2) v3 = statvars[2];
    }
    return execute(run);
  } catch (const std::exception& e) {
    module_log<"statanalysis">()->error("StatAnalysis.run_specific_test: test='{}' v1='{}' v2={} failed: {}", test_name,
                                        v1_name, v2_text, e.what());
    result_text = std::string("Analysis failed: ") + e.what();
    return false;
  }
}

bool StatAnalysis::execute(AnalysisRun& run) {
  const std::string& t = run.test;
  const TestEntry* entry = entry_of(t);
  // A known name always has its row (its explanation is read from it); a caller passing another
  // still gets a failed run with a message rather than a silent none.
  if (!entry) throw AnalysisInputError(t + " is not available yet.");

  const AnalysisOutcome o = entry->call(*functions_, run);
  check_length(o, entry->length, t);
  entry->store(*this, o);
  // The post-hoc record reads the test name (for the user's preferred procedure), so a test with
  // a family names itself first.
  if (entry->posthoc) test = t;
  if (o.success()) {
    if (entry->posthoc) record_posthoc(entry->posthoc->name, entry->posthoc->roles(run));
    // The default figure, drawn by the one dispatch by kind from what the run read; the group
    // tests pass the run's own value and grouping sides.
    ResultFigureData d = result_figure_fields(*this);
    d.test = t;
    const auto slot = [&](std::size_t i) {
      return ResultFigureData::SlotData{run.args[i].is_list, run.args[i].members};
    };
    d.v1 = slot(0);
    if (run.args.size() > 1) d.v2 = slot(1);
    if (v3 && run.args.size() > 2) d.v3 = slot(2);
    if (entry->grouped_figure) d.roles = ResultFigureData::Roles{run.role2(), run.role1()};
    // The user's preferred kind, when it suits the result, is drawn instead of the default.
    const std::string_view kind = entry->spec.default_figure;
    if (!apply_preferred_plot(test.value_or(t), kind, run.width, run.height))
      draw_result_figure(*this, d, kind, run.width, run.height, functions_->figure);
  } else if (entry->no_figure_note) {
    module_log<"statanalysis">()->info("{}: {}", entry->no_figure_note, result_text);
  }
  if (!test) test = t;
  return success.value_or(false);
}

std::optional<bool> StatAnalysis::run_specifc_test(std::string_view test_name, double width, double aspect_ratio,
                                                   std::optional<std::int64_t> m, StatvarPtr subj) {
  multiple_test = m;
  subject = std::move(subj);
  // The result and its figures fit their model once between them.
  const stats::FitReuseScope reuse;
  bool known = false;
  const bool ok = run_inner(test_name, width, aspect_ratio, known);
  if (!known) return std::nullopt;
  return ok;
}

// ---- automatic choice ----

StatAnalysis::Choice StatAnalysis::choose_test(const VarSnapshot& a, const VarSnapshot& b) {
  const std::string_view cont = Statvar::TYPE_CONTINUOUS, bin = Statvar::TYPE_BINARY, cat = Statvar::TYPE_CATEGORICAL;
  const auto is_group = [&](const VarSnapshot& v) { return v.type == cat || v.type == bin; };
  const auto normal = [](const VarSnapshot& v) { return v.normal.value_or(false); };
  const auto single_valued = [](const VarSnapshot& v) { return !v.data || stats::distinct_count(*v.data, 2) < 2; };
  if (is_group(a) && is_group(b))
    return {std::string(TEST_CHISQUARE), true,
            "StatAnalysis.compile: selected Chi-Squared (categ/binary vs categ/binary)"};
  if (a.type == bin && b.type == cont) {
    if (single_valued(a))
      return {"", true, "StatAnalysis.compile: v1='" + a.name + "' has only 1 unique value \u2014 skipping"};
    if (normal(b))
      return {std::string(TEST_TTEST), true, "StatAnalysis.compile: selected T-Test (binary vs continuous, normal)"};
    return {std::string(TEST_MANNWHITNEYUTEST), true,
            "StatAnalysis.compile: selected Mann-Whitney U (binary vs continuous, non-normal)"};
  }
  if (a.type == cont && b.type == bin) {
    if (single_valued(b))
      return {"", false, "StatAnalysis.compile: v2='" + b.name + "' has only 1 unique value \u2014 skipping"};
    if (normal(a))
      return {std::string(TEST_TTEST), false, "StatAnalysis.compile: selected T-Test (continuous vs binary, normal)"};
    return {std::string(TEST_MANNWHITNEYUTEST), false,
            "StatAnalysis.compile: selected Mann-Whitney U (continuous vs binary, non-normal)"};
  }
  if (a.type == cat && b.type == cont) {
    if (normal(b))
      return {std::string(TEST_ANOVA), true,
              "StatAnalysis.compile: selected ANOVA (categorical vs continuous, normal)"};
    return {std::string(TEST_KRUSKALWALLIS), true,
            "StatAnalysis.compile: selected Kruskal-Wallis (categorical vs continuous, non-normal)"};
  }
  if (a.type == cont && b.type == cat) {
    if (normal(a))
      return {std::string(TEST_ANOVA), false,
              "StatAnalysis.compile: selected ANOVA (continuous vs categorical, normal)"};
    return {std::string(TEST_KRUSKALWALLIS), false,
            "StatAnalysis.compile: selected Kruskal-Wallis (continuous vs categorical, non-normal)"};
  }
  if (a.type == cont && b.type == cont) {
    if (normal(a) && normal(b))
      return {std::string(TEST_PEARSONCORRELATION), true,
              "StatAnalysis.compile: selected Pearson Correlation (both continuous, both normal)"};
    return {std::string(TEST_SPEARMANCORRELATION), true,
            "StatAnalysis.compile: selected Spearman Correlation (both continuous, non-normal)"};
  }
  return {
      "", true,
      "StatAnalysis.compile: no test matched for v1.type='" + a.type + "' v2.type='" + b.type + "' \u2014 skipping"};
}

bool StatAnalysis::compile_inner(int width, double aspect_ratio) {
  v1 = statvars[0];
  if (statvars.size() < 2) {
    module_log<"statanalysis">()->warn("StatAnalysis.compile: only one variable ('{}') \u2014 nothing to compare",
                                       join_texts(slot_names(v1), ","));
    v2.reset();
    result_text = "Auto-selection needs two variables to compare.";
    return false;
  }
  v2 = statvars[1];
  std::string v1_name, v2_name;
  try {
    v1_name = join_texts(slot_names(v1), ",");
    v2_name = join_texts(slot_names(v2), ",");
    AnalysisRun run;
    for (std::size_t i = 0; i < 2; ++i) run.args.push_back(view_of(statvars[i]));
    const VarSnapshot& a = run.one(0);
    const VarSnapshot& b = run.one(1);
    module_log<"statanalysis">()->info("StatAnalysis.compile: v1='{}' (type={}) v2='{}' (type={})", a.name, a.type,
                                       b.name, b.type);
    run.width = width;
    run.height = static_cast<int>(width * aspect_ratio);
    const Choice choice = choose_test(a, b);
    if (choice.test.empty()) {
      module_log<"statanalysis">()->warn("{}", choice.log_line);
      return false;
    }
    module_log<"statanalysis">()->info("{}", choice.log_line);
    run.test = choice.test;
    // A manual run takes the grouping (or second) variable in the second slot's role; the
    // chi-squared test and the correlations keep the slots as they are.
    const bool group_test =
        run.test != TEST_CHISQUARE && run.test != TEST_PEARSONCORRELATION && run.test != TEST_SPEARMANCORRELATION;
    if (group_test && choice.grouping_first) {
      run.r1 = &b;
      run.r2 = &a;
    } else {
      run.r1 = &a;
      run.r2 = &b;
    }
    return execute(run);
  } catch (const std::exception& e) {
    module_log<"statanalysis">()->error("StatAnalysis.compile: unexpected error for v1='{}' v2='{}': {}", v1_name,
                                        v2_name, e.what());
    result_text = "An unknown error occurred.";
    return false;
  }
}

bool StatAnalysis::compile(int width, double aspect_ratio) {
  const stats::FitReuseScope reuse;
  return compile_inner(width, aspect_ratio);
}

// ---- assumption check ----

std::pair<std::string, std::string> StatAnalysis::check_test_assumptions(std::string_view t,
                                                                         const StatvarList& variables) {
  double smallest = 0;
  bool first = true;
  for (const auto& v : variables) {
    const double n = v ? n_of(*v).value_or(0.0) : 0.0;
    smallest = first ? n : std::min(smallest, n);
    first = false;
  }
  if (smallest < 10) {
    const double whole = std::floor(smallest);
    const TrArg n = whole == smallest ? TrArg("n", static_cast<long long>(whole)) : TrArg("n", smallest);
    return {"red", tr("assumption_very_small_sample", {n})};
  }
  const TestEntry* entry = entry_of(t);
  if (entry && entry->spec.nonparametric) return {"green", tr("assumption_nonparametric")};

  std::vector<std::string> not_normal;
  for (const auto& v : variables) {
    if (!v || v->type != Statvar::TYPE_CONTINUOUS) continue;
    const auto* d = v->descriptives.find("normal_distribution");
    const bool* normal = d ? std::get_if<bool>(d) : nullptr;
    if (normal && !*normal) not_normal.push_back(v->name);
  }
  const std::string names = join_texts(not_normal, ", ");

  if (entry && entry->normality_warning) {
    if (not_normal.empty()) return {"green", tr("assumption_normality_met")};
    return {"yellow", tr("assumption_normality_not_met_prefix", {{"names", names}}) + tr(entry->normality_warning)};
  }
  if (entry && entry->normal_alternative) {
    if (not_normal.empty()) return {"green", tr("assumption_normality_met")};
    return {"yellow", tr("assumption_normality_not_met_alt", {{"names", names}, {"alt", entry->normal_alternative}})};
  }
  return {"green", tr("assumption_met")};
}

}  // namespace tvx
