#pragma once
// One analysis over up to three ordered variable slots: it names the thirty analyses, runs one by
// name (or chooses one for a pair of variables), copies the test's outcome into its fields and
// builds the default figure of the result.
//
// Variables are shared with the variable list and may be retyped or trimmed on the interface
// thread while a worker runs an analysis. A run therefore reads every variable once, at its start,
// into a snapshot (name, type, the descriptives it needs and the data pointer, which is immutable)
// and works on that snapshot only.
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "analysis/analysis_outcome.h"
#include "analysis/result_figure.h"
#include "analysis/statvar.h"
#include "core/column.h"
#include "core/table.h"
#include "core/value.h"
#include "figures/figure.h"
#include "figures/house_style.h"
#include "figures/result_shapes.h"
#include "stats/significance.h"

namespace tvx {

using StatvarPtr = std::shared_ptr<Statvar>;
using StatvarList = std::vector<StatvarPtr>;
// A slot: one variable or a list of them.
using Slot = std::variant<StatvarPtr, StatvarList>;

// The explanation of each analysis by test name, looked up in the interface language at every
// access so that it follows a change of language.
class TestExplanation {
 public:
  // The explanation of a known name; an unknown name gives the name itself.
  std::string operator[](std::string_view name) const;
  // The explanation of a known name, else `fallback`.
  std::optional<std::string> get(std::string_view name, std::optional<std::string> fallback = std::nullopt) const;
  bool contains(std::string_view name) const;
  // The thirty test names in declaration order.
  std::vector<std::string> keys() const;
  // The translation key behind a name, or none.
  const char* key_of(std::string_view name) const;
};

// What a run read of one variable when it started.
struct VarSnapshot {
  std::string name;
  std::string type;
  std::shared_ptr<const Column> data;
  std::optional<bool> normal;  // the normal_distribution descriptive, none when absent
};
VarSnapshot snapshot_of(const Statvar& v);

namespace stats {
struct KeptFits;
}

// What a result's figure is drawn again from, beside the result's own fields (group statistics,
// tables, curve data): the kind asked for and the size, the variables as the run read them, the
// text sizes it was first drawn with, and the models the run fitted, so that drawing it again fits
// nothing.
struct FigureRecipe {
  struct Slot {
    bool is_list = false;
    std::vector<VarSnapshot> members;
  };
  std::string kind;
  int width = 0, height = 0;
  std::string test;
  std::optional<Slot> v1, v2, v3;
  // The value and grouping sides a run assigned (grouping first), none where the types decide.
  std::optional<std::pair<VarSnapshot, VarSnapshot>> roles;
  FigureTextSizes text_sizes{};
  std::shared_ptr<const stats::KeptFits> fits;
};

// The roles of an omnibus run, kept so that its pairwise table can be computed again with another
// procedure. Columns are the variables' data as they were at the run.
struct PosthocContext {
  std::string family;                                            // "independent", "repeated", "ancova", "factorial"
  std::map<std::string, std::shared_ptr<const Column>> columns;  // role -> column (none allowed)
  std::map<std::string, std::string> names;                      // role -> name
  std::optional<std::vector<std::string>> table_keys;            // labels of a map table
};

using SigP = std::variant<std::monostate, bool, stats::Significance>;
using PairwiseTable = std::variant<Table, TableMap>;

// A result's pairwise state as one value: what a recomputation computes on a worker and the
// interface thread then installs whole.
struct PairwiseState {
  PairwiseTable table;
  std::string heading;
  std::string method;
  std::optional<std::string> control;
};

struct ResultFigureData;
FigurePair generate_result_plot(const ResultFigureData& data, std::string_view plot_type, int width, int height);

// The test functions a run calls, by test, and the drawing of its figure. The real functions are
// the default; tests put fakes in to see which columns reach which argument.
struct TestFunctions {
  using TwoColumn =
      std::function<AnalysisOutcome(const Column&, const std::string&, const Column&, const std::string&)>;
  using Paired = std::function<AnalysisOutcome(const Column&, const std::string&, const Column&, const std::string&,
                                               const Value&, const Column*, const std::string*)>;
  using Repeated = std::function<AnalysisOutcome(const Column&, const std::string&, const Column&, const std::string&,
                                                 const Column*, const std::string*)>;
  using Partial = std::function<AnalysisOutcome(const Column&, const std::string&, const Column&, const std::string&,
                                                const std::vector<const Column*>&, const std::vector<std::string>&)>;
  // The outcome on its predictors; the flags mark the predictors typed categorical, which enter the
  // model as categories also when their columns hold numbers.
  using Model = std::function<AnalysisOutcome(const Column&, const std::string&, const std::vector<const Column*>&,
                                              const std::vector<std::string>&, const std::vector<bool>&)>;
  TwoColumn chi_squared, t_test, mann_whitney, anova, kruskal_wallis, pearson, spearman;
  Paired paired_t_test, wilcoxon;
  Repeated repeated_anova, friedman;
  Partial partial_pearson, partial_spearman;
  TwoColumn simple_linear_regression, theil_sen_regression;
  Model multiple_linear_regression, multiple_logistic_regression, multiple_multinomial_regression;
  // The predictor search: the outcome and its candidates.
  Model auto_prediction;
  // Three named columns (ANCOVA: group, outcome, covariate; the two-factor designs: factor, factor,
  // outcome); a list of factors and an outcome.
  using ThreeColumn = std::function<AnalysisOutcome(const Column&, const std::string&, const Column&,
                                                    const std::string&, const Column&, const std::string&)>;
  using FactorList = std::function<AnalysisOutcome(const std::vector<const Column*>&, const std::vector<std::string>&,
                                                   const Column&, const std::string&)>;
  ThreeColumn scheirer_ray_hare;
  FactorList manova;
  ThreeColumn ancova, two_way_anova;
  // Survival: times, events and the optional grouping column.
  using Survival = std::function<AnalysisOutcome(const Column&, const Column&, const Column*)>;
  // A value column with an optional grouping column and its name (both or neither).
  using OptionalGroup =
      std::function<AnalysisOutcome(const Column*, const std::string*, const Column&, const std::string&)>;
  // Raters as parallel lists of columns and names, then the grouping column and its name.
  using Raters = std::function<AnalysisOutcome(const std::vector<const Column*>&, const std::vector<std::string>&,
                                               const Column*, const std::string*)>;
  Survival kaplan_meier;
  TwoColumn roc_curve, cohen_kappa, percent_agreement;
  OptionalGroup normality;
  Raters kendall_w, fleiss_kappa;
  // The run's figure by kind; the real builder also where a test fakes only test functions.
  using FigureBuilder = std::function<FigurePair(const ResultFigureData&, std::string_view, int, int)>;
  FigureBuilder figure = generate_result_plot;

  static std::shared_ptr<const TestFunctions> standard();
};

// What one run works on: the slots and the subject as read when it started (test_table.h).
struct AnalysisRun;

class StatAnalysis {
 public:
  static constexpr std::string_view TEST_CHISQUARE = "Chi-Squared Test";
  static constexpr std::string_view TEST_TTEST = "T-Test";
  static constexpr std::string_view TEST_MANNWHITNEYUTEST = "Mann-Whitney U Test";
  static constexpr std::string_view TEST_ANOVA = "ANOVA (Analysis of Variance)";
  static constexpr std::string_view TEST_KRUSKALWALLIS = "Kruskal-Wallis H Test";
  static constexpr std::string_view TEST_PEARSONCORRELATION = "Pearson Correlation Test";
  static constexpr std::string_view TEST_SPEARMANCORRELATION = "Spearman Correlation Test";
  static constexpr std::string_view TEST_KAPLANMEIER = "Kaplan-Meier Analysis";
  static constexpr std::string_view TEST_WILCOXON = "Wilcoxon Signed-Rank Test";
  static constexpr std::string_view TEST_PAIREDTTEST = "Paired T-Test Analysis";
  static constexpr std::string_view TEST_MANOVA = "MANOVA (Multivariate Analysis of Variance)";
  static constexpr std::string_view TEST_TWOAWAYANOVA = "Two-Way ANOVA (Analysis of Variance)";
  static constexpr std::string_view TEST_REPEATEDANOVA = "Repeated Measures ANOVA";
  static constexpr std::string_view TEST_ANCOVA = "ANCOVA (Analysis of Covariance)";
  static constexpr std::string_view TEST_FRIEDMAN = "Friedman Test Analysis";
  static constexpr std::string_view TEST_PARTIALPEARSON = "Partial Pearson Correlation Test";
  static constexpr std::string_view TEST_PARTIALSPEARMAN = "Partial Spearman Correlation Test";
  static constexpr std::string_view TEST_SIMPLELINEARREG = "Simple Linear Regression";
  static constexpr std::string_view TEST_MULTIPLELINEARREG = "Multiple Linear Regression";
  static constexpr std::string_view TEST_MULTIPLELOGREG = "Multiple Logical Regression";
  static constexpr std::string_view TEST_MULTIPLEMULTINOMREG = "Multiple Multinomial Regression";
  static constexpr std::string_view TEST_AUTOPREDICTORSELECTION = "AutoPrediction";
  static constexpr std::string_view TEST_SCHEIRERRAYHARE = "Scheirer-Ray-Hare Test";
  static constexpr std::string_view TEST_THEILSEN = "Theil-Sen Regression";
  static constexpr std::string_view TEST_ROCCURVE = "ROC Curve Analysis";
  static constexpr std::string_view TEST_SHAPIROWILK = "Normality Test (Shapiro-Wilk)";
  static constexpr std::string_view TEST_KENDALLW = "Kendall's W (Coefficient of Concordance)";
  static constexpr std::string_view TEST_COHENKAPPA = "Cohen's Kappa (Pairwise Agreement)";
  static constexpr std::string_view TEST_FLEISSKAPPA = "Fleiss' Kappa (Multi-Rater Agreement)";
  static constexpr std::string_view TEST_PERCENTAGREEMENT = "Percent Agreement (OPA/PPA/NPA)";

  static const TestExplanation TEST_EXPLANATION;

  // Throws std::invalid_argument "At least one Statvar object is required." without arguments.
  explicit StatAnalysis(std::vector<Slot> statvars);
  template <class... S>
  requires(std::is_constructible_v<Slot, S>&&...) explicit StatAnalysis(S... slots)
      : StatAnalysis(std::vector<Slot>{Slot(std::move(slots))...}) {}

  // Runs a named test. True or false as the test went; none for a name that is not one of the
  // thirty. Every error of the run becomes false with "Analysis failed: {e}" in result_text. The
  // figure is the whole part of `width` wide and the whole part of width × aspect_ratio high, so a
  // width that is not whole (a share of a window) keeps its height.
  std::optional<bool> run_specifc_test(std::string_view test, double width, double aspect_ratio,
                                       std::optional<std::int64_t> multiple_test = std::nullopt,
                                       StatvarPtr subject = nullptr);
  // Chooses a test for the first two slots by their types and normality verdicts and runs it.
  // Never throws: an unexpected error gives false with "An unknown error occurred.".
  bool compile(int width, double aspect_ratio);

  // (grade, reason): "green", "yellow" or "red" with a translated reason.
  static std::pair<std::string, std::string> check_test_assumptions(std::string_view test,
                                                                    const StatvarList& variables);

  // The row of the automatic choice for a pair of variables: the test and whether the slots are
  // passed in their own order; no test when the pair is skipped (with the warning that says why).
  struct Choice {
    std::string test;             // empty: nothing is run
    bool grouping_first = true;   // false: the second slot holds the grouping variable
    std::string log_line;         // the info line naming the choice, or the warning of a skip
    std::string single_valued{};  // a skip's reason: the variable that holds only one value
  };
  static Choice choose_test(const VarSnapshot& v1, const VarSnapshot& v2);

  std::vector<std::string> variable_names() const;
  // The names of every variable the result was computed on: its slots, bundles included, and the
  // subject, each followed by the table variables it was derived from; each once, in slot order.
  std::vector<std::string> input_names() const;
  // After the data (or the type) of the variable named `variable` changed, records that it did,
  // when the result was computed on it and has not recorded it yet; true when it recorded it.
  // The result itself is not computed again.
  bool mark_data_changed(const std::string& variable);
  // The sentence that says so, and its short form for a title ("data of {names} changed
  // since"); both empty while no variable has changed.
  std::string data_changed_note() const;
  std::string data_changed_mark() const;
  std::vector<std::string> variable_types() const;
  std::string describe_variables() const;
  static std::vector<std::string> slot_names(const std::optional<Slot>& slot);

  // The result drawn as another result kind (a PlotTypes value) from the data it holds, for the
  // plot editor's switch of kind; nothing is stored. Throws std::invalid_argument with the reason
  // when the kind is unknown or cannot be drawn for this result (stat_analysis_figure.h).
  FigurePair generate_plot_for_type(std::string_view plot_type, int width, int height) const;

  // The figure document, drawn again from the run's recipe when no reader holds it and the cache
  // of recent drawings has let it go; none without a figure. Every reader of a result's figure
  // goes through here and holds the pointer while it reads. Throws what drawing throws.
  std::shared_ptr<const FigureJson> figure_document() const;
  // A document made elsewhere (the plot editor's Save, the driver's --kind) becomes the figure,
  // kept as it is, together with the kind it shows.
  void set_figure(FigureJson doc, std::optional<std::string> kind);

  // ---- post-hoc procedures (stat_analysis_posthoc.cpp) ----
  // (key, translated label) of the procedures offered for the test, default first; empty without
  // a recorded context or a pairwise table.
  std::vector<std::pair<std::string, std::string>> available_posthocs() const;
  // The procedure behind the pairwise table: posthoc_method, else the test's default; empty for a
  // test without post-hoc stage.
  std::string current_posthoc() const;
  // The control groups a many-to-one procedure may take: the distinct values of the context's
  // groups (or first factor) as texts, sorted as texts.
  std::vector<std::string> posthoc_control_choices() const;
  // The explanation above the pairwise table: the test's own text naming the current procedure
  // (the general text for a test without one).
  std::string pairwise_description() const;
  // The pairwise state computed with another procedure from the recorded context, without
  // changing the result; none (logged) when the procedure gives no table. Reads only the context
  // and the test, so a worker may run it while the interface thread shows the result.
  std::optional<PairwiseState> compute_pairwise(const std::string& method_key,
                                                const std::optional<std::string>& control = std::nullopt) const;
  // Replaces table, heading, method and control together.
  void install_pairwise(PairwiseState state);
  // compute_pairwise, then install_pairwise on success; true when the table was replaced. A
  // failure leaves table, heading, method and control as they were.
  bool recompute_pairwise(const std::string& method_key, const std::optional<std::string>& control = std::nullopt);

  // For tests: the functions a run calls.
  void set_test_functions(std::shared_ptr<const TestFunctions> f) { functions_ = std::move(f); }

  // Fields (absent ones are empty optionals).
  std::optional<std::string> test;
  std::optional<std::string> image_path;
  std::string result_text;
  std::optional<std::int64_t> multiple_test;
  StatvarPtr subject;
  std::optional<PosthocContext> posthoc_context;
  std::optional<std::string> posthoc_method;
  std::optional<std::string> posthoc_control;
  std::vector<Slot> statvars;
  std::optional<Slot> v1, v2, v3;
  std::optional<bool> success;
  std::optional<std::string> report_text;
  SigP sig_p;
  // The figure, read through figure_document(). A run keeps its recipe; a document given by
  // set_figure (the plot editor's Save) or by a project load is kept as it is.
  ResultFigure figure;
  std::optional<std::string> fig_type;
  std::optional<std::variant<std::vector<GroupStat>, std::vector<CellStat>>> group_statistics;
  std::optional<Table> contingency_table;
  std::optional<Table> anova_analysis;
  std::optional<Table> summary_table;
  std::optional<PairwiseTable> pairwise_table;
  std::optional<std::string> pairwise_test;
  // Figure inputs of the analyses that keep plot data, and the survival results.
  std::optional<nlohmann::json> forest_data, roc_data, normality_data, kendall_data, agreement_data, kmf_dict;
  std::optional<TableMap> survival_tables, event_tables;
  // The full-precision values behind the texts of the last run (for the driver).
  Numbers numbers;
  // The variables whose data changed after the run, in the order they changed.
  std::vector<std::string> data_changed;

 private:
  bool run_inner(std::string_view test, double width, double aspect_ratio, bool& known);
  bool compile_inner(int width, double aspect_ratio);
  // Runs the test of the run's row of the dispatch table (test_table.cpp).
  bool execute(AnalysisRun& run);
  void record_posthoc(const std::string& family, PosthocContext roles);
  // After a run that made a pairwise table: the user's preferred procedure for the test, when it
  // is offered and differs from the current one.
  void apply_preferred_posthoc();
  // Draws the user's preferred kind for the test (DEFAULT_PLOTS) as the run's figure, when there
  // is one that differs from the run's default kind and can be drawn; false, with nothing
  // changed, otherwise.
  bool apply_preferred_plot(const std::string& test_name, std::string_view default_kind, int width, int height);

  std::shared_ptr<const TestFunctions> functions_;
};

// A test's name as the windows and reports show it: the predictor search is "Find Predictor"
// (translated), as the window it is run from is called; every other test by its stored name.
std::string shown_test_name(std::string_view test);

}  // namespace tvx
