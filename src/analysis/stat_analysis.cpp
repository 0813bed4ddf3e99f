// The analysis object: dispatch of the thirty analyses, the automatic choice for a pair of
// variables and the assumption check of a chosen test.
//
// The numbers of a run are the test function's own (`numbers` of its outcome, keys as each test
// states them); this file adds none.
#include "analysis/stat_analysis.h"

#include "analysis/result_texts.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <unordered_set>

#include "analysis/correlation_analyses.h"
#include "analysis/scheirer_ray_hare_nway_analyses.h"
#include "analysis/ancova_two_way_analyses.h"
#include "analysis/k_group_analyses.h"
#include "analysis/regression_analyses.h"
#include "analysis/two_sample_analyses.h"
#include "core/i18n.h"
#include "core/log.h"
#include "analysis/stat_analysis_figure.h"
#include "figures/plot_types.h"

namespace tvx {

VarSnapshot snapshot_of(const Statvar& v) {
  VarSnapshot s{v.name, v.type, v.data(), std::nullopt};
  if (const auto* d = v.descriptives.find("normal_distribution"))
    if (const auto* b = std::get_if<bool>(d)) s.normal = *b;
  return s;
}

namespace {

using SA = StatAnalysis;

std::shared_ptr<spdlog::logger> logger() {
  static const auto l = get_logger("statanalysis");
  return l;
}

struct NameKey {
  std::string_view name;
  const char* key;
};

// Declaration order of the thirty tests with their explanation keys.
constexpr NameKey kExplanationKeys[] = {
    {SA::TEST_CHISQUARE, "explain_chi_squared"},
    {SA::TEST_TTEST, "explain_ttest"},
    {SA::TEST_MANNWHITNEYUTEST, "explain_mann_whitney"},
    {SA::TEST_ANOVA, "explain_anova"},
    {SA::TEST_KRUSKALWALLIS, "explain_kruskal"},
    {SA::TEST_PEARSONCORRELATION, "explain_pearson"},
    {SA::TEST_SPEARMANCORRELATION, "explain_spearman"},
    {SA::TEST_KAPLANMEIER, "explain_kaplan_meier"},
    {SA::TEST_WILCOXON, "explain_wilcoxon"},
    {SA::TEST_PAIREDTTEST, "explain_paired_ttest"},
    {SA::TEST_MANOVA, "explain_manova"},
    {SA::TEST_TWOAWAYANOVA, "explain_two_way_anova"},
    {SA::TEST_REPEATEDANOVA, "explain_repeated_anova"},
    {SA::TEST_ANCOVA, "explain_ancova"},
    {SA::TEST_FRIEDMAN, "explain_friedman"},
    {SA::TEST_PARTIALPEARSON, "explain_partial_pearson"},
    {SA::TEST_PARTIALSPEARMAN, "explain_partial_spearman"},
    {SA::TEST_SIMPLELINEARREG, "explain_simple_linear_reg"},
    {SA::TEST_MULTIPLELINEARREG, "explain_multiple_linear_reg"},
    {SA::TEST_MULTIPLELOGREG, "explain_multiple_logreg"},
    {SA::TEST_MULTIPLEMULTINOMREG, "explain_multinomial_logreg"},
    {SA::TEST_AUTOPREDICTORSELECTION, "explain_autoprediction"},
    {SA::TEST_SCHEIRERRAYHARE, "explain_scheirer_ray_hare"},
    {SA::TEST_THEILSEN, "explain_theil_sen"},
    {SA::TEST_ROCCURVE, "explain_roc_curve"},
    {SA::TEST_SHAPIROWILK, "explain_shapiro_wilk"},
    {SA::TEST_KENDALLW, "explain_kendall_w"},
    {SA::TEST_COHENKAPPA, "explain_cohen_kappa"},
    {SA::TEST_FLEISSKAPPA, "explain_fleiss_kappa"},
    {SA::TEST_PERCENTAGREEMENT, "explain_percent_agreement"},
};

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

std::size_t distinct_values(const Column& c, std::size_t stop_at) {
  std::unordered_set<std::string> seen;
  for (std::size_t i = 0; i < c.size() && seen.size() < stop_at; ++i) {
    if (c.is_na(i)) continue;
    const Value v = c.value(i);
    seen.insert(std::to_string(v.index()) + ":" + value_to_text(v));
  }
  return seen.size();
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

bool is_one_of(std::string_view test, std::initializer_list<std::string_view> names) {
  return std::find(names.begin(), names.end(), test) != names.end();
}

}  // namespace

// ---- explanations ----

const TestExplanation StatAnalysis::TEST_EXPLANATION{};

const char* TestExplanation::key_of(std::string_view name) const {
  for (const auto& nk : kExplanationKeys)
    if (nk.name == name) return nk.key;
  return nullptr;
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
  for (const auto& nk : kExplanationKeys) out.emplace_back(nk.name);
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
    t->multiple_linear_regression = tvx::multiple_linear_regression;
    t->multiple_logistic_regression = tvx::multiple_logistic_regression;
    t->multiple_multinomial_regression = tvx::multiple_multinomial_regression;
    t->scheirer_ray_hare = scheirer_ray_hare_analysis;
    t->manova = manova_analysis;
    t->ancova = ancova_analysis;
    t->two_way_anova = two_way_anova_analysis;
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

std::vector<std::string> StatAnalysis::variable_types() const {
  std::vector<std::string> out;
  for (const auto* s : {&v1, &v2, &v3}) {
    if (!*s) continue;
    auto add = [&](const StatvarPtr& m) {
      if (m && !m->type.empty()) out.push_back(m->type);
    };
    if (const auto* one = std::get_if<StatvarPtr>(&**s))
      add(*one);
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
struct StatAnalysis::Run {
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
};

void StatAnalysis::store_common(const AnalysisOutcome& o) {
  success = o.success();
  result_text = o.result_text();
  if (const std::string* r = o.report_text())
    report_text = *r;
  else
    report_text.reset();
  numbers = o.numbers;
}

void StatAnalysis::store_grouped(const AnalysisOutcome& o) {
  store_common(o);
  group_statistics = groups_of(o[3]);
  sig_p = sig_of(o[4]);
  pairwise_table = pairwise_of(o[5]);
  pairwise_test = text_of(o[6]);
}

void StatAnalysis::record_posthoc(const std::string& family, PosthocContext roles) {
  roles.family = family;
  if (pairwise_table) {
    if (const auto* map = std::get_if<TableMap>(&*pairwise_table)) {
      std::vector<std::string> keys;
      for (const auto& [label, table] : *map) keys.push_back(label);
      roles.table_keys = std::move(keys);
    }
  }
  posthoc_context = std::move(roles);
  if (!posthoc_method && pairwise_table) {
    if (const auto* t = std::get_if<Table>(&*pairwise_table)) {
      const auto it = t->attrs().find("posthoc_method");
      if (it != t->attrs().end())
        if (const auto* key = std::get_if<std::string>(&it->second)) posthoc_method = *key;
    }
  }
  // The registry of procedures (default key per test, the user's preferred procedure and the
  // recomputation) plugs in here; until it exists the run's own table and tag stand.
}

bool StatAnalysis::run_inner(std::string_view test_name, int width, double aspect_ratio, bool& known) {
  Run run;
  run.test = std::string(test_name);
  for (const auto& s : statvars) run.args.push_back(view_of(s));
  if (subject) run.subject = snapshot_of(*subject);
  if (multiple_test) run.m = *multiple_test;
  run.width = width;
  run.height = static_cast<int>(width * aspect_ratio);

  v1 = statvars[0];
  if (statvars.size() > 1)
    v2 = statvars[1];
  else
    v2.reset();

  const std::string v1_name = join_texts(slot_names(v1), ",");
  const std::string v2_text = v2 ? list_repr(slot_names(v2)) : std::string("None");
  logger()->info("StatAnalysis.run_specific_test: test='{}' v1='{}' v2={}", test_name, v1_name, v2_text);

  known = TEST_EXPLANATION.contains(test_name);
  if (!known) return false;
  try {
    // Third-slot tests refuse to run with two slots before anything else happens.
    struct ThirdSlot {
      std::string_view test;
      const char* message;
    };
    static constexpr ThirdSlot kThird[] = {
        {TEST_ANCOVA, "ANCOVA requires a third variable (covariate)."},
        {TEST_TWOAWAYANOVA, "Two-Way ANOVA requires a third variable (second factor)."},
        {TEST_SCHEIRERRAYHARE, "Scheirer-Ray-Hare requires a third variable (second factor)."},
        {TEST_PARTIALPEARSON, "Partial Pearson correlation requires a third variable (control variable)."},
        {TEST_PARTIALSPEARMAN, "Partial Spearman correlation requires a third variable (control variable)."},
    };
    for (const auto& t : kThird) {
      if (t.test != test_name) continue;
      if (statvars.size() < 3) throw AnalysisInputError(t.message);
      v3 = statvars[2];
    }
    return execute(run);
  } catch (const std::exception& e) {
    logger()->error("StatAnalysis.run_specific_test: test='{}' v1='{}' v2={} failed: {}", test_name, v1_name, v2_text,
                    e.what());
    result_text = std::string("Analysis failed: ") + e.what();
    return false;
  }
}

bool StatAnalysis::execute(Run& run) {
  const std::string& t = run.test;
  const TestFunctions& f = *functions_;
  const int w = run.width, h = run.height;

  // The default figure of the test, drawn by the one dispatch by kind from what the run read;
  // the group tests pass the run's own value and grouping sides.
  const auto draw_default = [&](const char* kind, bool grouped) {
    ResultFigureData d = result_figure_fields(*this);
    const auto slot = [&](std::size_t i) { return ResultFigureData::SlotData{run.args[i].is_list, run.args[i].members}; };
    d.v1 = slot(0);
    if (run.args.size() > 1) d.v2 = slot(1);
    if (v3 && run.args.size() > 2) d.v3 = slot(2);
    if (grouped) d.roles = ResultFigureData::Roles{run.role2(), run.role1()};
    FigurePair p = generate_result_plot(d, kind, w, h);
    figure = std::move(p.figure);
    fig_type = std::move(p.kind);
  };
  const auto subject_column = [&]() -> const Column* { return run.subject ? &column_of(*run.subject) : nullptr; };
  const auto subject_name = [&]() -> const std::string* { return run.subject ? &run.subject->name : nullptr; };

  if (t == TEST_CHISQUARE) {
    const auto& a = run.role1();
    const auto& b = run.role2();
    const AnalysisOutcome o = f.chi_squared(column_of(a), a.name, column_of(b), b.name);
    check_length(o, CHI_SQUARED_OUTCOME_LENGTH, t);
    store_common(o);
    sig_p = sig_of(o[3]);
    contingency_table = table_of(o[4]);
    if (o.success()) {
      draw_default(PlotTypes::STACK_BAR_PERCENT, false);
    }
  } else if (t == TEST_TTEST || t == TEST_PAIREDTTEST) {
    const auto& values = run.role1();
    const auto& group = run.role2();
    const bool paired = t == TEST_PAIREDTTEST;
    const AnalysisOutcome o =
        paired ? f.paired_t_test(column_of(group), group.name, column_of(values), values.name, run.m, subject_column(),
                                 subject_name())
               : f.t_test(column_of(group), group.name, column_of(values), values.name);
    check_length(o, paired ? PAIRED_T_TEST_OUTCOME_LENGTH : T_TEST_OUTCOME_LENGTH, t);
    store_common(o);
    sig_p = sig_of(o[3]);
    group_statistics = groups_of(o[4]);
    if (o.success()) {
      draw_default(paired ? PlotTypes::MEAN_LINE : PlotTypes::MEAN_BAR, true);
    } else if (!paired) {
      logger()->info("T-test figure generation skipped: {}", result_text);
    }
  } else if (t == TEST_MANNWHITNEYUTEST || t == TEST_WILCOXON) {
    const auto& values = run.role1();
    const auto& group = run.role2();
    const bool paired = t == TEST_WILCOXON;
    const AnalysisOutcome o =
        paired ? f.wilcoxon(column_of(group), group.name, column_of(values), values.name, run.m, subject_column(),
                            subject_name())
               : f.mann_whitney(column_of(group), group.name, column_of(values), values.name);
    check_length(o, paired ? WILCOXON_OUTCOME_LENGTH : MANN_WHITNEY_OUTCOME_LENGTH, t);
    store_common(o);
    sig_p = sig_of(o[3]);
    if (o.success()) draw_default(PlotTypes::MULTI_BOX, true);
  } else if (t == TEST_ANOVA || t == TEST_REPEATEDANOVA || t == TEST_FRIEDMAN) {
    const auto& values = run.role1();
    const auto& group = run.role2();
    AnalysisOutcome o = t == TEST_ANOVA ? f.anova(column_of(group), group.name, column_of(values), values.name)
                        : t == TEST_REPEATEDANOVA
                            ? f.repeated_anova(column_of(group), group.name, column_of(values), values.name,
                                               subject_column(), subject_name())
                            : f.friedman(column_of(group), group.name, column_of(values), values.name,
                                         subject_column(), subject_name());
    check_length(o, t == TEST_ANOVA ? ANOVA_OUTCOME_LENGTH
                    : t == TEST_REPEATEDANOVA ? REPEATED_ANOVA_OUTCOME_LENGTH
                                              : FRIEDMAN_OUTCOME_LENGTH,
                 t);
    store_grouped(o);
    test = t;
    if (o.success()) {
      PosthocContext roles;
      if (t == TEST_ANOVA) {
        roles.columns = {{"values", values.data}, {"groups", group.data}};
        roles.names = {{"value_name", values.name}, {"group_name", group.name}};
        record_posthoc("independent", std::move(roles));
      } else {
        roles.columns = {{"conditions", group.data},
                         {"values", values.data},
                         {"subjects", run.subject ? run.subject->data : nullptr}};
        roles.names = {{"group_name", group.name}, {"value_name", values.name}};
        record_posthoc("repeated", std::move(roles));
      }
      draw_default(t == TEST_ANOVA           ? PlotTypes::MEAN_BAR
                   : t == TEST_REPEATEDANOVA ? PlotTypes::MEAN_LINE
                                             : PlotTypes::MULTI_BOX,
                   true);
    }
  } else if (t == TEST_KRUSKALWALLIS) {
    const auto& values = run.role1();
    const auto& group = run.role2();
    const AnalysisOutcome o = f.kruskal_wallis(column_of(group), group.name, column_of(values), values.name);
    check_length(o, KRUSKAL_WALLIS_OUTCOME_LENGTH, t);
    store_common(o);
    sig_p = sig_of(o[3]);
    pairwise_table = pairwise_of(o[4]);
    pairwise_test = text_of(o[5]);
    test = t;
    if (o.success()) {
      PosthocContext roles;
      roles.columns = {{"values", values.data}, {"groups", group.data}};
      roles.names = {{"value_name", values.name}, {"group_name", group.name}};
      record_posthoc("independent", std::move(roles));
      draw_default(PlotTypes::MULTI_BOX, true);
    }
  } else if (t == TEST_PEARSONCORRELATION || t == TEST_SPEARMANCORRELATION || t == TEST_PARTIALPEARSON ||
             t == TEST_PARTIALSPEARMAN) {
    const auto& a = run.role1();
    const auto& b = run.role2();
    std::optional<AnalysisOutcome> out;
    if (t == TEST_PEARSONCORRELATION) {
      out = f.pearson(column_of(b), b.name, column_of(a), a.name);
    } else if (t == TEST_SPEARMANCORRELATION) {
      out = f.spearman(column_of(b), b.name, column_of(a), a.name);
    } else {
      // The controls: the third slot's list, or its one variable as a list of one.
      std::vector<const Column*> controls;
      std::vector<std::string> control_names;
      for (const auto& c : run.args.at(2).members) {
        controls.push_back(&column_of(c));
        control_names.push_back(c.name);
      }
      out = t == TEST_PARTIALPEARSON
                ? f.partial_pearson(column_of(b), b.name, column_of(a), a.name, controls, control_names)
                : f.partial_spearman(column_of(b), b.name, column_of(a), a.name, controls, control_names);
    }
    const AnalysisOutcome& o = *out;
    check_length(o, CORRELATION_OUTCOME_LENGTH, t);
    store_common(o);
    sig_p = sig_of(o[3]);
    if (o.success()) draw_default(PlotTypes::SCATTER_LINE, false);
  } else if (t == TEST_SIMPLELINEARREG || t == TEST_THEILSEN) {
    // The predictor is the second slot, the outcome the first.
    const auto& a = run.role1();
    const auto& b = run.role2();
    const AnalysisOutcome o = t == TEST_SIMPLELINEARREG
                                  ? f.simple_linear_regression(column_of(b), b.name, column_of(a), a.name)
                                  : f.theil_sen_regression(column_of(b), b.name, column_of(a), a.name);
    check_length(o, t == TEST_SIMPLELINEARREG ? SIMPLE_LINEAR_REGRESSION_OUTCOME_LENGTH : THEIL_SEN_OUTCOME_LENGTH, t);
    store_common(o);
    sig_p = sig_of(o[3]);
    if (o.success()) draw_default(PlotTypes::SCATTER_LINE, false);
  } else if (t == TEST_MULTIPLELINEARREG || t == TEST_MULTIPLELOGREG || t == TEST_MULTIPLEMULTINOMREG) {
    // The outcome is the first slot; the predictors the second slot's list (or its one variable).
    const auto& outcome = run.one(0);
    if (run.args.size() < 2) throw AnalysisInputError(t + " needs a second variable.");
    std::vector<const Column*> predictors;
    std::vector<std::string> predictor_names;
    for (const auto& p : run.args[1].members) {
      predictors.push_back(&column_of(p));
      predictor_names.push_back(p.name);
    }
    const AnalysisOutcome o =
        t == TEST_MULTIPLELINEARREG  ? f.multiple_linear_regression(column_of(outcome), outcome.name, predictors, predictor_names)
        : t == TEST_MULTIPLELOGREG ? f.multiple_logistic_regression(column_of(outcome), outcome.name, predictors, predictor_names)
                                   : f.multiple_multinomial_regression(column_of(outcome), outcome.name, predictors,
                                                                       predictor_names);
    check_length(o,
                 t == TEST_MULTIPLELINEARREG ? MULTIPLE_LINEAR_REGRESSION_OUTCOME_LENGTH
                 : t == TEST_MULTIPLELOGREG  ? MULTIPLE_LOGISTIC_REGRESSION_OUTCOME_LENGTH
                                             : MULTIPLE_MULTINOMIAL_REGRESSION_OUTCOME_LENGTH,
                 t);
    store_common(o);
    sig_p = sig_of(o[3]);
    if (t != TEST_MULTIPLELINEARREG) summary_table = table_of(o[4]);
    if (o.success())
      draw_default(t == TEST_MULTIPLELINEARREG ? PlotTypes::MULTI_REG_SCATTER
                   : t == TEST_MULTIPLELOGREG  ? PlotTypes::MULTI_LOGREG_SCATTER
                                               : PlotTypes::MULTI_MULTI_LOGREG_SCATTER,
                   false);
  } else if (t == TEST_MANOVA) {
    // The outcome is the first slot; the factors the second slot's list (or its one variable).
    const auto& outcome = run.one(0);
    if (run.args.size() < 2) throw AnalysisInputError(t + " needs a second variable.");
    std::vector<const Column*> factors;
    std::vector<std::string> factor_names;
    for (const auto& m : run.args[1].members) {
      factors.push_back(&column_of(m));
      factor_names.push_back(m.name);
    }
    const AnalysisOutcome o = f.manova(factors, factor_names, column_of(outcome), outcome.name);
    check_length(o, MANOVA_OUTCOME_LENGTH, t);
    store_grouped(o);
    anova_analysis = table_of(o[7]);
    if (o.success()) draw_default(PlotTypes::MULTI_MEAN_BAR_GROUP, false);
  } else if (t == TEST_ANCOVA || t == TEST_TWOAWAYANOVA || t == TEST_SCHEIRERRAYHARE) {
    // The outcome is the first slot, the group (or first factor) the second, the covariate (or
    // second factor) the third.
    const auto& values = run.one(0);
    const auto& second = run.one(1);
    const auto& third = run.one(2);
    const bool ancova = t == TEST_ANCOVA, ranks = t == TEST_SCHEIRERRAYHARE;
    const AnalysisOutcome o =
        ancova  ? f.ancova(column_of(second), second.name, column_of(values), values.name, column_of(third), third.name)
        : ranks ? f.scheirer_ray_hare(column_of(second), second.name, column_of(third), third.name, column_of(values),
                                      values.name)
                : f.two_way_anova(column_of(second), second.name, column_of(third), third.name, column_of(values),
                                  values.name);
    check_length(o,
                 ancova  ? ANCOVA_OUTCOME_LENGTH
                 : ranks ? SCHEIRER_RAY_HARE_OUTCOME_LENGTH
                         : TWO_WAY_ANOVA_OUTCOME_LENGTH,
                 t);
    store_grouped(o);
    if (!ranks) anova_analysis = table_of(o[7]);
    test = t;
    if (o.success()) {
      PosthocContext roles;
      if (ancova) {
        roles.columns = {{"groups", second.data}, {"dv", values.data}, {"covariate", third.data}};
        roles.names = {{"group_name", second.name}, {"value_name", values.name}};
        record_posthoc("ancova", std::move(roles));
        draw_default(PlotTypes::GROUP_SCATTER, false);
      } else {
        roles.columns = {{"values", values.data}, {"f1", second.data}, {"f2", third.data}};
        roles.names = {{"f1_name", second.name}, {"f2_name", third.name}, {"value_name", values.name}};
        record_posthoc("factorial", std::move(roles));
        draw_default(PlotTypes::GROUP_BAR_MEANS, false);
      }
    }
  } else {
    // The remaining analyses are not part of this build yet; they refuse with a message of their
    // own rather than a silent none, so a caller lists them as failed runs.
    throw AnalysisInputError(t + " is not available yet.");
  }
  if (!test) test = t;
  return success.value_or(false);
}

std::optional<bool> StatAnalysis::run_specifc_test(std::string_view test_name, int width, double aspect_ratio,
                                                   std::optional<std::int64_t> m, StatvarPtr subj) {
  multiple_test = m;
  subject = std::move(subj);
  bool known = false;
  const bool ok = run_inner(test_name, width, aspect_ratio, known);
  if (!known) return std::nullopt;
  if (ok && success.value_or(false)) apply_preferred_plot(width, static_cast<int>(width * aspect_ratio));
  return ok;
}

// ---- automatic choice ----

StatAnalysis::Choice StatAnalysis::choose_test(const VarSnapshot& a, const VarSnapshot& b) {
  const std::string_view cont = Statvar::TYPE_CONTINUOUS, bin = Statvar::TYPE_BINARY, cat = Statvar::TYPE_CATEGORICAL;
  const auto is_group = [&](const VarSnapshot& v) { return v.type == cat || v.type == bin; };
  const auto normal = [](const VarSnapshot& v) { return v.normal.value_or(false); };
  const auto single_valued = [](const VarSnapshot& v) { return !v.data || distinct_values(*v.data, 2) < 2; };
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
      return {std::string(TEST_ANOVA), true, "StatAnalysis.compile: selected ANOVA (categorical vs continuous, normal)"};
    return {std::string(TEST_KRUSKALWALLIS), true,
            "StatAnalysis.compile: selected Kruskal-Wallis (categorical vs continuous, non-normal)"};
  }
  if (a.type == cont && b.type == cat) {
    if (normal(a))
      return {std::string(TEST_ANOVA), false, "StatAnalysis.compile: selected ANOVA (continuous vs categorical, normal)"};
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
  return {"", true,
          "StatAnalysis.compile: no test matched for v1.type='" + a.type + "' v2.type='" + b.type +
              "' \u2014 skipping"};
}

bool StatAnalysis::compile_inner(int width, double aspect_ratio) {
  v1 = statvars[0];
  if (statvars.size() < 2) {
    logger()->warn("StatAnalysis.compile: only one variable ('{}') \u2014 nothing to compare",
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
    Run run;
    for (std::size_t i = 0; i < 2; ++i) run.args.push_back(view_of(statvars[i]));
    const VarSnapshot& a = run.one(0);
    const VarSnapshot& b = run.one(1);
    logger()->info("StatAnalysis.compile: v1='{}' (type={}) v2='{}' (type={})", a.name, a.type, b.name, b.type);
    run.width = width;
    run.height = static_cast<int>(width * aspect_ratio);
    const Choice choice = choose_test(a, b);
    if (choice.test.empty()) {
      logger()->warn("{}", choice.log_line);
      return false;
    }
    logger()->info("{}", choice.log_line);
    run.test = choice.test;
    // A manual run takes the grouping (or second) variable in the second slot's role; the
    // chi-squared test and the correlations keep the slots as they are.
    const bool group_test = run.test != TEST_CHISQUARE && run.test != TEST_PEARSONCORRELATION &&
                            run.test != TEST_SPEARMANCORRELATION;
    if (group_test && choice.grouping_first) {
      run.r1 = &b;
      run.r2 = &a;
    } else {
      run.r1 = &a;
      run.r2 = &b;
    }
    return execute(run);
  } catch (const std::exception& e) {
    logger()->error("StatAnalysis.compile: unexpected error for v1='{}' v2='{}': {}", v1_name, v2_name, e.what());
    result_text = "An unknown error occurred.";
    return false;
  }
}

bool StatAnalysis::compile(int width, double aspect_ratio) {
  const bool ok = compile_inner(width, aspect_ratio);
  if (ok && success.value_or(false)) apply_preferred_plot(width, static_cast<int>(width * aspect_ratio));
  return ok;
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
  if (is_one_of(t, {TEST_MANNWHITNEYUTEST, TEST_KRUSKALWALLIS, TEST_SPEARMANCORRELATION, TEST_WILCOXON, TEST_FRIEDMAN,
                    TEST_CHISQUARE, TEST_KAPLANMEIER, TEST_PARTIALSPEARMAN, TEST_MULTIPLELOGREG,
                    TEST_MULTIPLEMULTINOMREG, TEST_SCHEIRERRAYHARE, TEST_THEILSEN, TEST_ROCCURVE, TEST_SHAPIROWILK,
                    TEST_KENDALLW, TEST_COHENKAPPA, TEST_FLEISSKAPPA, TEST_PERCENTAGREEMENT}))
    return {"green", tr("assumption_nonparametric")};

  std::vector<std::string> not_normal;
  for (const auto& v : variables) {
    if (!v || v->type != Statvar::TYPE_CONTINUOUS) continue;
    const auto* d = v->descriptives.find("normal_distribution");
    const bool* normal = d ? std::get_if<bool>(d) : nullptr;
    if (normal && !*normal) not_normal.push_back(v->name);
  }
  const std::string names = join_texts(not_normal, ", ");

  struct Warning {
    std::string_view test;
    const char* key;
  };
  static constexpr Warning kWarnings[] = {{TEST_MANOVA, "assumption_manova_warning"},
                                          {TEST_MULTIPLELINEARREG, "assumption_multilinereg_warning"},
                                          {TEST_ANCOVA, "assumption_ancova_warning"}};
  for (const auto& w : kWarnings) {
    if (w.test != t) continue;
    if (not_normal.empty()) return {"green", tr("assumption_normality_met")};
    return {"yellow", tr("assumption_normality_not_met_prefix", {{"names", names}}) + tr(w.key)};
  }
  struct Alternative {
    std::string_view test;
    const char* alt;
  };
  static constexpr Alternative kAlternatives[] = {
      {TEST_TTEST, "Mann-Whitney U"},         {TEST_PAIREDTTEST, "Wilcoxon signed-rank"},
      {TEST_ANOVA, "Kruskal-Wallis"},         {TEST_TWOAWAYANOVA, "Scheirer-Ray-Hare"},
      {TEST_REPEATEDANOVA, "Friedman"},       {TEST_PEARSONCORRELATION, "Spearman"},
      {TEST_PARTIALPEARSON, "Partial Spearman"}, {TEST_SIMPLELINEARREG, "Theil-Sen Regression"}};
  for (const auto& a : kAlternatives) {
    if (a.test != t) continue;
    if (not_normal.empty()) return {"green", tr("assumption_normality_met")};
    return {"yellow", tr("assumption_normality_not_met_alt", {{"names", names}, {"alt", a.alt}})};
  }
  return {"green", tr("assumption_met")};
}

}  // namespace tvx
