// The analysis object: a run of one of the thirty analyses through its row (test_table.cpp), the
// copy of its outcome into the fields, the automatic choice for a pair of variables and the
// assumption check of a chosen test.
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
#include "analysis/test_table.h"
#include "analysis/two_sample_analyses.h"
#include "core/i18n.h"
#include "core/log.h"
#include "figures/plot_types.h"
#include "stats/descriptives.h"
#include "stats/fit_reuse.h"

namespace tvx {

VarSnapshot snapshot_of(const Statvar& v) {
  // `normal` starts empty and is filled only from a stored bool. A missing entry or one of another
  // type stays unknown, which choose_test later counts as not normal.
  VarSnapshot s{v.name, v.type, v.data(), std::nullopt};
  if (const auto* d = v.descriptives().find("normal_distribution"))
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

// A list of one variable is still marked as a list, so the shape of the slot survives the copy. A
// null variable stops the run here, whereas slot_names merely leaves it out.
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

// The count may be stored as an integer or as a double. Anything else gives no value, which
// check_test_assumptions then takes as 0.
std::optional<double> n_of(const Statvar& v) {
  const auto* d = v.descriptives().find("N");
  if (!d) return std::nullopt;
  if (const auto* i = std::get_if<std::int64_t>(d)) return static_cast<double>(*i);
  if (const auto* f = std::get_if<double>(d)) return *f;
  return std::nullopt;
}

// An outcome that does not have the length of its test cannot be copied by position.
void check_length(const AnalysisOutcome& o, std::size_t expected, std::string_view test) {
  // The store functions read fixed positions, so execute makes this check before one of them
  // writes an outcome field.
  if (o.size() != expected)
    throw std::logic_error(std::string(test) + " returned " + std::to_string(o.size()) + " items instead of " +
                           std::to_string(expected));
}

// A verdict is either a plain bool or a Significance. Any other content becomes the empty state,
// which means that no verdict was given.
SigP sig_of(const OutcomeItem& item) {
  if (const auto* b = std::get_if<bool>(&item)) return *b;
  if (const auto* s = std::get_if<stats::Significance>(&item)) return *s;
  return std::monostate{};
}

// Like the helpers after it, this one asks which type the item holds and returns nothing for
// another type. A position without the expected content thus empties the field instead of
// throwing.
std::optional<std::string> text_of(const OutcomeItem& item) {
  if (const auto* s = std::get_if<std::string>(&item)) return *s;
  return std::nullopt;
}

std::optional<Table> table_of(const OutcomeItem& item) {
  if (const auto* t = std::get_if<Table>(&item)) return *t;
  return std::nullopt;
}

// A test may give one table or a labelled map of them. The kind is kept, because record_posthoc
// treats the two differently.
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

std::optional<nlohmann::json> json_of(const OutcomeItem& item) {
  // Two checks are needed: the item must be of the JSON kind, and the pointer it holds must not be
  // null. The document behind it is then copied into the result.
  if (const auto* j = std::get_if<JsonItem>(&item))
    if (*j) return **j;
  return std::nullopt;
}

std::optional<TableMap> table_map_of(const OutcomeItem& item) {
  if (const auto* m = std::get_if<TableMap>(&item)) return *m;
  return std::nullopt;
}

}  // namespace

const Column& column_of(const VarSnapshot& s) {
  // Callers get a reference rather than a pointer, so missing data ends here with the variable's
  // name in the message. The reference is good only while the data is held somewhere.
  if (!s.data) throw std::invalid_argument("variable '" + s.name + "' has no data");
  return *s.data;
}

// ---- explanations ----

const TestExplanation StatAnalysis::TEST_EXPLANATION{};

// The other lookups of this class go through here. Null covers both a name without a spec and a
// spec without an explanation key.
const char* TestExplanation::key_of(std::string_view name) const {
  const TestSpec* spec = test_spec(name);
  return spec ? spec->explanation_key : nullptr;
}

// An unknown name comes back unchanged, so the result can be displayed without a check; get() is
// the one to use when the caller must tell the two cases apart.
std::string TestExplanation::operator[](std::string_view name) const {
  const char* key = key_of(name);
  return key ? tr(key) : std::string(name);
}

std::optional<std::string> TestExplanation::get(std::string_view name, std::optional<std::string> fallback) const {
  const char* key = key_of(name);
  if (!key) return fallback;
  return tr(key);
}

// run_inner uses this answer to decide whether a test name is known at all.
bool TestExplanation::contains(std::string_view name) const { return key_of(name) != nullptr; }

std::vector<std::string> TestExplanation::keys() const {
  std::vector<std::string> out;
  for (const TestSpec* spec : test_specs()) out.emplace_back(spec->name);
  return out;
}

// ---- test functions ----

std::shared_ptr<const TestFunctions> TestFunctions::standard() {
  // The table is built on the first call and shared by later ones. Initialising a local static is
  // thread-safe in C++, and the const element type keeps one analysis from changing the functions
  // of another.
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
  // Both ways of running read statvars[0] without a check of their own, and this is the guarantee
  // they rest on.
  if (statvars.empty()) throw std::invalid_argument("At least one Statvar object is required.");
}

// An absent slot gives an empty list and null variables are passed over, so the result can be
// shorter than the slot.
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
  // Names come in slot order and repeats are kept, unlike in input_names. The slots are filled by
  // a run, so before one there is nothing to list.
  for (const auto* s : {&v1, &v2, &v3})
    for (auto& n : slot_names(*s)) out.push_back(std::move(n));
  return out;
}

std::vector<std::string> StatAnalysis::input_names() const {
  std::vector<std::string> out;
  // Names are added once, in the order they are first met. A variable "bmi" derived from "weight"
  // and "height" gives these three names, so a change in a source can be traced to the result.
  const auto add_name = [&](const std::string& name) {
    if (std::find(out.begin(), out.end(), name) == out.end()) out.push_back(name);
  };
  const auto add = [&](const StatvarPtr& v) {
    if (!v) return;
    add_name(v->name);
    for (const std::string& source : v->derived_from()) add_name(source);
  };
  const auto add_slot = [&](const Slot& s) {
    if (const auto* one = std::get_if<StatvarPtr>(&s)) add(*one);
    else
      for (const StatvarPtr& v : std::get<StatvarList>(s)) add(v);
  };
  for (const Slot& s : statvars) add_slot(s);
  // The recorded slots usually repeat variables already taken from statvars; add_name drops the
  // duplicates.
  for (const auto* s : {&v1, &v2, &v3})
    if (*s) add_slot(**s);
  // The subject is optional, and add() ignores a null one.
  add(subject);
  return out;
}

bool StatAnalysis::mark_data_changed(const std::string& variable) {
  // True is returned only when the name is newly recorded: a second call for the same variable, or
  // one for a variable the result does not use, gives false and leaves the list alone.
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
  // This one test is shown under a translated title; the rest are shown by the name they are
  // stored under.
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
      // Variables without a type are left out, so positions in this list need not match those in
      // variable_names.
      if (m && !m->type.empty()) out.push_back(m->type);
    };
    if (const auto* one = std::get_if<StatvarPtr>(&**s)) add(*one);
    else
      for (const auto& m : std::get<StatvarList>(**s)) add(m);
  }
  return out;
}

// The first slot decides: if it has no names the text is empty, whatever the others hold. With a
// and b in v1, c in v2 and d in v3 the text is "a,b and c, d".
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

// ---- the outcome copied into the fields, by position ----

// The success flag, the texts and the numbers behind them: every test's.
void store_texts(StatAnalysis& s, const AnalysisOutcome& o) {
  s.success = o.success();
  s.result_text = o.result_text();
  // The report is cleared when the outcome has none, so one from an earlier run of the same object
  // cannot stay beside new results.
  if (const std::string* r = o.report_text()) s.report_text = *r;
  else s.report_text.reset();
  s.numbers = o.numbers;
}

// For outcomes whose verdict directly follows the texts. The store functions that call it add the
// positions peculiar to their own layout.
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
  // The pairwise table and its heading are copied together and sit at the positions of the
  // Kruskal-Wallis layout, which a test stored this way has to share.
  store_verdict(s, o);
  s.pairwise_table = pairwise_of(o[KRUSKAL_WALLIS_PAIRWISE]);
  s.pairwise_test = text_of(o[KRUSKAL_WALLIS_PAIRWISE_HEADING]);
}

void store_summary(StatAnalysis& s, const AnalysisOutcome& o) {
  store_verdict(s, o);
  // The position is taken from the multiple regression layout, so a test stored through this
  // function must keep its summary table in the same place.
  s.summary_table = table_of(o[MULTIPLE_REGRESSION_SUMMARY_TABLE]);
}

// The grouped shape of the variance analyses.
void store_grouped(StatAnalysis& s, const AnalysisOutcome& o) {
  // Here the statistics come before the verdict, one position later than in the layout
  // store_verdict reads; that is why this function starts from store_texts.
  store_texts(s, o);
  s.group_statistics = groups_of(o[GROUPED_OUTCOME_STATISTICS]);
  s.sig_p = sig_of(o[GROUPED_OUTCOME_VERDICT]);
  s.pairwise_table = pairwise_of(o[GROUPED_OUTCOME_PAIRWISE]);
  s.pairwise_test = text_of(o[GROUPED_OUTCOME_PAIRWISE_HEADING]);
}

void store_grouped_effects(StatAnalysis& s, const AnalysisOutcome& o) {
  // Suited only to outcomes that carry the effects table after the grouped positions, as the
  // 8-item MANOVA outcome does; the 7-item Scheirer-Ray-Hare outcome has no such position.
  store_grouped(s, o);
  s.anova_analysis = table_of(o[GROUPED_OUTCOME_EFFECTS]);
}

void store_survival(StatAnalysis& s, const AnalysisOutcome& o) {
  store_verdict(s, o);
  s.kmf_dict = json_of(o[KAPLAN_MEIER_ESTIMATES]);
  s.survival_tables = table_map_of(o[KAPLAN_MEIER_SURVIVAL_TABLES]);
  s.event_tables = table_map_of(o[KAPLAN_MEIER_EVENT_TABLES]);
}

void store_roc(StatAnalysis& s, const AnalysisOutcome& o) {
  store_verdict(s, o);
  // The field is assigned whether or not the run succeeded, so a failed run without a document
  // empties it.
  s.roc_data = json_of(o[ROC_DATA]);
}

// Plot data is kept only on success: a failed run leaves the field as it was.
void store_normality(StatAnalysis& s, const AnalysisOutcome& o) {
  store_verdict(s, o);
  s.summary_table = table_of(o[NORMALITY_SUMMARY_TABLE]);
  if (o.success()) s.normality_data = json_of(o[NORMALITY_DATA]);
}

void store_kendall(StatAnalysis& s, const AnalysisOutcome& o) {
  // The table is replaced on each run, but the plot data follows the rule of store_normality and
  // is touched only on success.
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
  // The verdict is emptied explicitly, since store_texts does not touch it and one from an earlier
  // run would otherwise remain.
  s.sig_p = std::monostate{};
  s.summary_table = table_of(o[AUTO_PREDICTION_SUMMARY_TABLE]);
  if (o.success()) s.forest_data = json_of(o[AUTO_PREDICTION_FOREST_DATA]);
}

void store_percent(StatAnalysis& s, const AnalysisOutcome& o) {
  store_verdict(s, o);
  s.contingency_table = table_of(o[PERCENT_AGREEMENT_CONTINGENCY]);
  s.summary_table = table_of(o[PERCENT_AGREEMENT_SUMMARY_TABLE]);
  // This field is shared with Fleiss' kappa, so readers have to go by the test to know which
  // document it holds.
  if (o.success()) s.agreement_data = json_of(o[PERCENT_AGREEMENT_DATA]);
}

void StatAnalysis::record_posthoc(const std::string& family, PosthocContext roles) {
  roles.family = family;
  // A run of this result starts its pairwise state afresh.
  posthoc_method.reset();
  posthoc_control.reset();
  // Only a map has labels to record. They are copied before the context is moved into its field
  // below, because `roles` is not usable afterwards.
  if (pairwise_table) {
    if (const auto* map = std::get_if<TableMap>(&*pairwise_table)) {
      std::vector<std::string> keys;
      for (const auto& [label, table] : *map) keys.push_back(label);
      roles.table_keys = std::move(keys);
    }
  }
  // The context is recorded even when there is no pairwise table; only the method and the user's
  // preference depend on one.
  posthoc_context = std::move(roles);
  // Only a run that made a table has a procedure behind it; a result without one shows none,
  // also when the user prefers another procedure.
  if (!pairwise_table) return;
  if (!posthoc_method) {
    // A single table can name its procedure in its attributes. A map, or a table without that
    // attribute, falls through to the default of the test.
    if (const auto* t = std::get_if<Table>(&*pairwise_table)) {
      const auto it = t->attrs().find("posthoc_method");
      if (it != t->attrs().end())
        if (const auto* key = std::get_if<std::string>(&it->second)) posthoc_method = *key;
    }
  }
  // This reads `test`, so execute has to set the name before it calls this function.
  if (!posthoc_method && test) posthoc_method = posthoc::default_key(*test);
  // The preference comes last, when the context and the procedure that produced the present table
  // are both on record.
  apply_preferred_posthoc();
}

// `known` is a second result: it separates a name that is no test from a test that failed, both of
// which return false.
bool StatAnalysis::run_inner(std::string_view test_name, double width, double aspect_ratio, bool& known) {
  AnalysisRun run;
  run.test = std::string(test_name);
  for (const auto& s : statvars) run.args.push_back(view_of(s));
  if (subject) run.subject = snapshot_of(*subject);
  // Without a value the run keeps its own default for m.
  if (multiple_test) run.m = *multiple_test;
  run.width = static_cast<int>(width);
  // The product is cut to a whole number, not rounded: a width of 650 and a ratio of 0.75 give
  // 487, not 488.
  run.height = static_cast<int>(width * aspect_ratio);

  // The slots are recorded before the name is checked, so they are set even for an unknown test.
  // v2 is cleared when absent, so that no variable of an earlier run remains in it.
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
    if (const TestEntry* entry = test_entry(test_name); entry && entry->spec.slots[2] != SlotShape::none) {
      // entry->third_slot serves as flag and message at once: when not null, the test needs a
      // third variable and this is the text shown without one.
      if (entry->third_slot && statvars.size() < 3) throw AnalysisInputError(entry->third_slot);
      if (statvars.size() > 2) v3 = statvars[2];
    }
    return execute(run);
  } catch (const std::exception& e) {
    module_log<"statanalysis">()->error("StatAnalysis.run_specific_test: test='{}' v1='{}' v2={} failed: {}", test_name,
                                        v1_name, v2_text, e.what());
    // The exception goes no further; its reason becomes the result text, and the caller sees a
    // known test that returned false.
    result_text = std::string("Analysis failed: ") + e.what();
    return false;
  }
}

// Both the named run and the automatic choice end here. The order matters: the outcome is
// computed, checked and stored first, because the post-hoc record and the figure read the stored
// fields.
bool StatAnalysis::execute(AnalysisRun& run) {
  const std::string& t = run.test;
  const TestEntry* entry = test_entry(t);
  // A known name always has its row (its explanation is read from it); a caller passing another
  // still gets a failed run with a message rather than a silent none.
  if (!entry) throw AnalysisInputError(t + " is not available yet.");

  const AnalysisOutcome o = entry->call(*functions_, run);
  check_length(o, entry->length, t);
  entry->store(*this, o);
  // The post-hoc record reads the test name (for the user's preferred procedure), so a test with
  // a family names itself first.
  if (entry->posthoc) test = t;
  // The fields and texts are stored for a failed outcome too, but the post-hoc record and the
  // figure need a complete result.
  if (o.success()) {
    if (entry->posthoc) record_posthoc(entry->posthoc->name, entry->posthoc->roles(run));
    // The default figure, drawn by the one dispatch by kind from what the run read; the group
    // tests pass the run's own value and grouping sides.
    ResultFigureData d = result_figure_fields(*this);
    // The name is set by hand because `test` can still be empty at this point: a test without a
    // post-hoc family is named only at the end of this function.
    d.test = t;
    const auto slot = [&](std::size_t i) {
      return ResultFigureData::SlotData{run.args[i].is_list, run.args[i].members};
    };
    d.v1 = slot(0);
    if (run.args.size() > 1) d.v2 = slot(1);
    // v3 is recorded only for a test that reads a third slot, so asking for both keeps a surplus
    // third variable out of the figure.
    if (v3 && run.args.size() > 2) d.v3 = slot(2);
    if (entry->grouped_figure) d.roles = ResultFigureData::Roles{run.role2(), run.role1()};
    // The user's preferred kind, when it suits the result, is drawn instead of the default.
    const std::string_view kind = entry->spec.default_figure;
    // The default is drawn only when apply_preferred_plot returns false. value_or is needed for
    // the tests that have not been named yet.
    if (!apply_preferred_plot(test.value_or(t), kind, run.width, run.height))
      draw_result_figure(*this, d, kind, run.width, run.height, functions_->figure);
  } else if (entry->no_figure_note) {
    module_log<"statanalysis">()->info("{}: {}", entry->no_figure_note, result_text);
  }
  // If the name is still empty it is set here, also after a failed outcome, so the object can say
  // which test was tried.
  if (!test) test = t;
  // An outcome without a success flag counts as failed.
  return success.value_or(false);
}

std::optional<bool> StatAnalysis::run_specifc_test(std::string_view test_name, double width, double aspect_ratio,
                                                   std::optional<std::int64_t> m, StatvarPtr subj) {
  // Both are overwritten on each call, so leaving one out clears the value of an earlier run.
  multiple_test = m;
  subject = std::move(subj);
  // The result and its figures fit their model once between them.
  const stats::FitReuseScope reuse;
  bool known = false;
  const bool ok = run_inner(test_name, width, aspect_ratio, known);
  // The three answers are: no value for an unknown name, false for a run that failed, true for a
  // result.
  if (!known) return std::nullopt;
  return ok;
}

// ---- automatic choice ----

StatAnalysis::Choice StatAnalysis::choose_test(const VarSnapshot& a, const VarSnapshot& b) {
  // Types decide first, normality second, and the first matching case returns. The bool in a
  // Choice tells whether the grouping variable is the first of the pair. An empty test name means
  // that nothing can be run, and the last field then names a variable with a single value if that
  // was the cause.
  const std::string_view cont = Statvar::TYPE_CONTINUOUS, bin = Statvar::TYPE_BINARY, cat = Statvar::TYPE_CATEGORICAL;
  const auto is_group = [&](const VarSnapshot& v) { return v.type == cat || v.type == bin; };
  // Unknown normality counts as not normal, so a variable that was never tested leads to a
  // rank-based method.
  const auto normal = [](const VarSnapshot& v) { return v.normal.value_or(false); };
  // Missing data is treated like a constant: in neither case are there two groups to compare.
  const auto single_valued = [](const VarSnapshot& v) { return !v.data || stats::distinct_count(*v.data, 2) < 2; };
  if (is_group(a) && is_group(b))
    return {std::string(TEST_CHISQUARE), true,
            "StatAnalysis.compile: selected Chi-Squared (categ/binary vs categ/binary)"};
  if (a.type == bin && b.type == cont) {
    if (single_valued(a))
      return {"", true, "StatAnalysis.compile: v1='" + a.name + "' has only 1 unique value \u2014 skipping", a.name};
    // Only the continuous side is asked about normality; for the grouping variable it has no
    // meaning.
    if (normal(b))
      return {std::string(TEST_TTEST), true, "StatAnalysis.compile: selected T-Test (binary vs continuous, normal)"};
    return {std::string(TEST_MANNWHITNEYUTEST), true,
            "StatAnalysis.compile: selected Mann-Whitney U (binary vs continuous, non-normal)"};
  }
  // The mirror image of the case above, with the roles swapped and the flag set to false
  // accordingly.
  if (a.type == cont && b.type == bin) {
    if (single_valued(b))
      return {"", false, "StatAnalysis.compile: v2='" + b.name + "' has only 1 unique value \u2014 skipping", b.name};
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
    // Both must be normal for Pearson; one that is not, or is unknown, is enough to choose
    // Spearman.
    if (normal(a) && normal(b))
      return {std::string(TEST_PEARSONCORRELATION), true,
              "StatAnalysis.compile: selected Pearson Correlation (both continuous, both normal)"};
    return {std::string(TEST_SPEARMANCORRELATION), true,
            "StatAnalysis.compile: selected Spearman Correlation (both continuous, non-normal)"};
  }
  // The cases above cover all nine pairings of the three types, so this is reached only when a
  // type is something else. No variable is named, so the reason goes to the log and not to the
  // result text.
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
  // Only the first two slots take part in the automatic choice; further ones are not looked at.
  v2 = statvars[1];
  // The names are declared outside the try block so that the handler can still log them.
  std::string v1_name, v2_name;
  try {
    v1_name = join_texts(slot_names(v1), ",");
    v2_name = join_texts(slot_names(v2), ",");
    AnalysisRun run;
    for (std::size_t i = 0; i < 2; ++i) run.args.push_back(view_of(statvars[i]));
    // The run is later given the addresses of these two, so they have to stay valid until execute
    // returns.
    const VarSnapshot& a = run.one(0);
    const VarSnapshot& b = run.one(1);
    module_log<"statanalysis">()->info("StatAnalysis.compile: v1='{}' (type={}) v2='{}' (type={})", a.name, a.type,
                                       b.name, b.type);
    run.width = width;
    run.height = static_cast<int>(width * aspect_ratio);
    const Choice choice = choose_test(a, b);
    if (choice.test.empty()) {
      module_log<"statanalysis">()->warn("{}", choice.log_line);
      // Only a variable with a single value gives the user a reason here.
      if (!choice.single_valued.empty()) result_text = tr("msg_fail_one_value", {{"name", choice.single_valued}});
      return false;
    }
    module_log<"statanalysis">()->info("{}", choice.log_line);
    run.test = choice.test;
    // A manual run takes the grouping (or second) variable in the second slot's role; the
    // chi-squared test and the correlations keep the slots as they are.
    const bool group_test =
        run.test != TEST_CHISQUARE && run.test != TEST_PEARSONCORRELATION && run.test != TEST_SPEARMANCORRELATION;
    // With sex (binary) first and weight (continuous) second, r1 points to weight and r2 to sex.
    // With the two entered the other way round the roles come out the same.
    if (group_test && choice.grouping_first) {
      run.r1 = &b;
      run.r2 = &a;
    } else {
      run.r1 = &a;
      run.r2 = &b;
    }
    return execute(run);
  } catch (const std::exception& e) {
    // Unlike in a named run, the cause is written only to the log, and the result text stays
    // general.
    module_log<"statanalysis">()->error("StatAnalysis.compile: unexpected error for v1='{}' v2='{}': {}", v1_name,
                                        v2_name, e.what());
    result_text = "An unknown error occurred.";
    return false;
  }
}

bool StatAnalysis::compile(int width, double aspect_ratio) {
  // The scope lasts until the return, so the figure drawn within the call is covered as well as
  // the test.
  const stats::FitReuseScope reuse;
  return compile_inner(width, aspect_ratio);
}

// ---- assumption check ----

std::pair<std::string, std::string> StatAnalysis::check_test_assumptions(std::string_view t,
                                                                         const StatvarList& variables) {
  // The checks run from the gravest down: sample size, then whether the test needs normality, then
  // the variables themselves. The first one that applies returns its colour and text. An empty
  // list leaves the size at 0 and so gives red.
  double smallest = 0;
  bool first = true;
  for (const auto& v : variables) {
    // A null variable or one without a count is taken as having no values.
    const double n = v ? n_of(*v).value_or(0.0) : 0.0;
    // The flag keeps the starting 0 from winning the comparison: counts of 25 and 8 give 8.
    smallest = first ? n : std::min(smallest, n);
    first = false;
  }
  // A count of exactly 10 passes.
  if (smallest < 10) {
    // A whole count is passed on as an integer, so that 8.0 can be shown as 8; a fractional one is
    // left as it is.
    const double whole = std::floor(smallest);
    const TrArg n = whole == smallest ? TrArg("n", static_cast<long long>(whole)) : TrArg("n", smallest);
    return {"red", tr("assumption_very_small_sample", {n})};
  }
  const TestEntry* entry = test_entry(t);
  // This comes after the size check, so a nonparametric test on 7 values is still red.
  if (entry && entry->spec.nonparametric) return {"green", tr("assumption_nonparametric")};

  // Values that never vary have no normality test behind them: they are named apart, not as
  // failing it.
  std::vector<std::string> not_normal, untestable;
  for (const auto& v : variables) {
    if (!v || v->type != Statvar::TYPE_CONTINUOUS) continue;
    const auto* d = v->descriptives().find("normal_distribution");
    const bool* normal = d ? std::get_if<bool>(d) : nullptr;
    // A variable with no recorded normality is passed over, not warned about. choose_test takes
    // the same unknown as not normal.
    if (!normal || *normal) continue;
    const auto* lo = v->descriptives().find("min");
    const auto* hi = v->descriptives().find("max");
    const double* min = lo ? std::get_if<double>(lo) : nullptr;
    const double* max = hi ? std::get_if<double>(hi) : nullptr;
    // Equal minimum and maximum mean that all values are the same, so an exact comparison is right
    // here. If either is absent, the variable is listed as not normal.
    if (min && max && *min == *max) untestable.push_back(v->name);
    else not_normal.push_back(v->name);
  }
  const std::string names = join_texts(not_normal, ", ");
  // One constant variable is enough for yellow, even when the others are normal.
  if (!untestable.empty()) {
    const std::string said = tr("assumption_normality_untestable", {{"names", join_texts(untestable, ", ")}});
    // Past this return the entry exists and has at least one of the two texts, so the last return
    // in this block can use normal_alternative without a check.
    if (not_normal.empty() || !entry || (!entry->normality_warning && !entry->normal_alternative))
      return {"yellow", said};
    if (entry->normality_warning)
      return {"yellow", said + " " + tr("assumption_normality_not_met_prefix", {{"names", names}}) +
                            tr(entry->normality_warning)};
    return {
        "yellow",
        said + " " + tr("assumption_normality_not_met_alt", {{"names", names}, {"alt", entry->normal_alternative}})};
  }

  // A warning text takes precedence over a named alternative, in the same order as in the block
  // above.
  if (entry && entry->normality_warning) {
    if (not_normal.empty()) return {"green", tr("assumption_normality_met")};
    return {"yellow", tr("assumption_normality_not_met_prefix", {{"names", names}}) + tr(entry->normality_warning)};
  }
  if (entry && entry->normal_alternative) {
    if (not_normal.empty()) return {"green", tr("assumption_normality_met")};
    return {"yellow", tr("assumption_normality_not_met_alt", {{"names", names}, {"alt", entry->normal_alternative}})};
  }
  // Reached by a test with neither text and by a name without an entry; the list of variables that
  // are not normal then has no bearing on the answer.
  return {"green", tr("assumption_met")};
}

}  // namespace tvx
