/*
 * Gives the program one fixed text per figure kind, so that figure code, settings and project
 * files can name a kind without an enum or a conversion table. PlotTypes holds the texts as
 * compile-time constants, and code that knows the kind it wants uses them directly. Text that
 * arrives from outside, such as a stored setting, goes through is_plot_type before it is taken as
 * a kind. Code that has to walk the whole catalogue uses all_plot_types, whose entries carry each
 * text together with its constant. Nothing here holds changeable state, so no order of calls is
 * needed.
 */
#pragma once
// The catalogue of figure kinds. Each value is at once identifier, English label (never
// translated) and the word stored in settings and project files: binding character for character.
#include <span>
#include <string_view>

namespace tvx {

// The members are plain character pointers, so == between two of them compares addresses, not
// text. Compare through std::string_view or std::string instead. Changing a text breaks the match
// with files that already store the old one, while renaming a constant leaves stored files
// readable.
struct PlotTypes {
  static constexpr const char* DESC_AREA = "Area Plot";
  // Also the kind of the placeholder drawn for too little data, so a figure of this kind does not
  // prove that a histogram was drawn.
  static constexpr const char* DESC_HIST = "Histogram";
  static constexpr const char* TIME_AREA = "Time-Area Plot";
  static constexpr const char* TIME_HIST = "Time-Histogram";
  static constexpr const char* CATEG_BAR = "Bar Plot";
  static constexpr const char* CATEG_PIE = "Pie Chart";
  static constexpr const char* DESC_BOX = "Boxplot";
  static constexpr const char* GROUP_SCATTER = "Group Scatter";
  // Begins with the whole text of STACK_BAR_ABSOLUTE, "Stack Bar", so kinds must be matched on the
  // full text and not on a prefix.
  static constexpr const char* STACK_BAR_PERCENT = "Stack Bar - (%)";
  static constexpr const char* STACK_BAR_ABSOLUTE = "Stack Bar";
  static constexpr const char* GROUP_BAR_ABSOLUTE = "Group Bar";
  static constexpr const char* MEAN_BAR = "Means Bar";
  static constexpr const char* MULTI_MEAN_BAR_GROUP = "Multi-Group Mean Bars";
  static constexpr const char* GROUP_BAR_MEANS = "Grouped Mean Bars";
  static constexpr const char* MEAN_ERROR_BARS = "Means ErrorBar";
  static constexpr const char* MEAN_LINE = "Means Line";
  static constexpr const char* MULTI_BOX = "Multi-Boxplot";
  static constexpr const char* MULTI_VIOLIN = "Multi-Violin";
  static constexpr const char* SCATTER_LINE = "ScatterPlot + Trendline";
  // This text is likewise a prefix of the reversed kind's text below.
  static constexpr const char* KAPLAN_MEIER = "Kaplan-Meier";
  static constexpr const char* KAPLAN_MEIER_REVERSE = "Kaplan-Meier (reversed)";
  static constexpr const char* MULTI_HIST_PLOT = "Multi-Histogram Plot";
  static constexpr const char* MULTI_DIST_PLOT = "Multi-Distribution Plot";
  static constexpr const char* MULTI_REG_SCATTER = "Multi-Regression Scatter";
  static constexpr const char* MULTI_LOGREG_SCATTER = "Multi-Logistic-Regression Scatter";
  static constexpr const char* MULTI_MULTI_LOGREG_SCATTER = "Multinomial Logistic Regression";
  static constexpr const char* PREDICTOR_FOREST = "Predictor Forest Plot";
  // The 10 is part of the fixed text and does not follow the top_n passed to label_bar_plot.
  static constexpr const char* LABEL_TOP_BAR = "Label Top-10 Bar";
  static constexpr const char* ROC_CURVE = "ROC Curve";
  static constexpr const char* DESC_VIOLIN = "Violin";
  static constexpr const char* DESC_ECDF = "ECDF Plot";
  static constexpr const char* DESC_STRIP = "Strip Plot";
  static constexpr const char* CATEG_TREEMAP = "Treemap";
  static constexpr const char* CATEG_LOLLIPOP = "Lollipop Plot";
  static constexpr const char* TIME_LINE = "Time-Line Plot";
  static constexpr const char* TIME_BOX_PERIOD = "Box per Period";
  static constexpr const char* CHISQ_HEATMAP = "Contingency Heatmap";
  static constexpr const char* CHISQ_MOSAIC = "Mosaic Plot";
  static constexpr const char* MEAN_BOX_JITTER = "Box + Points";
  static constexpr const char* MEAN_VIOLIN_JITTER = "Violin + Points";
  static constexpr const char* RAINCLOUD = "Raincloud";
  static constexpr const char* MEAN_SPAGHETTI = "Spaghetti Plot";
  static constexpr const char* MULTI_STRIP = "Multi-Strip Plot";
  static constexpr const char* MULTI_ECDF = "ECDF per Group";
  // Both aliases take their text from RAINCLOUD, which therefore has to be declared above them.
  // The stored word "Raincloud" cannot tell which of the three constants was meant, so the
  // analysis has to be known from elsewhere. The other texts in this struct are distinct.
  static constexpr const char* MULTI_RAINCLOUD = RAINCLOUD;
  static constexpr const char* MEAN_RAINCLOUD = RAINCLOUD;
  static constexpr const char* SCATTER_MARGINAL = "Scatter + Marginals";
  static constexpr const char* SCATTER_HEXBIN = "Hexbin Density";
  static constexpr const char* SCATTER_KDE = "2D KDE Contour";
  static constexpr const char* SCATTER_RESIDUAL = "Residual Plot";
  static constexpr const char* ANCOVA_ADJ_MEANS = "Adjusted Means Bar";
  static constexpr const char* ANCOVA_INTERACTION = "Interaction Lines";
  static constexpr const char* TWOANOVA_INTERACTION = "Interaction Plot";
  static constexpr const char* TWOANOVA_HEATMAP = "Means Heatmap";
  static constexpr const char* MANOVA_RADAR = "Radar Chart";
  static constexpr const char* MANOVA_PARALLEL = "Parallel Coordinates";
  static constexpr const char* MANOVA_SPLOM = "Scatter Matrix";
  static constexpr const char* MLR_COEF_FOREST = "Coefficient Forest Plot";
  static constexpr const char* MLR_ACTUAL_PRED = "Actual vs Predicted";
  static constexpr const char* MLR_RESIDUAL = "Residual vs Fitted";
  static constexpr const char* LOGREG_OR_FOREST = "Odds Ratio Forest Plot";
  static constexpr const char* LOGREG_PRED_DIST = "Probability Distribution";
  static constexpr const char* LOGREG_ROC = "Model ROC Curve";
  static constexpr const char* MNREG_COEF_HEAT = "Coefficient Heatmap";
  static constexpr const char* MNREG_PRED_BAR = "Probability Bar Chart";
  static constexpr const char* KM_CUM_HAZARD = "Cumulative Hazard";
  static constexpr const char* KM_LOG_LOG = "Log-Log Plot";
  static constexpr const char* ROC_PR_CURVE = "Precision-Recall Curve";
  static constexpr const char* ROC_LIFT = "Lift Chart";
  static constexpr const char* PRED_METHOD_HEAT = "Method Score Heatmap";
  static constexpr const char* PRED_IMP_BAR = "Importance Bar Chart";
  static constexpr const char* QQ_PLOT = "Q-Q Plot";
  static constexpr const char* HIST_NORMAL = "Histogram + Normal Curve";
  static constexpr const char* RANK_CONCORD_LINES = "Rank Concordance Lines";
  static constexpr const char* AGREEMENT_HEATMAP = "Agreement Matrix Heatmap";
  static constexpr const char* KAPPA_FOREST = "Kappa Forest Plot";
  static constexpr const char* AGREEMENT_BARS = "Agreement Metric Bars";
};

// Owns neither string, so both must outlive the entry, as string literals do. The two fields have
// the same type, so swapping them in an initializer still compiles.
struct PlotTypeEntry {
  const char* constant;
  // Not unique across the catalogue: "Raincloud" belongs to three entries, so a search by value
  // can find more than one constant.
  const char* value;
};

// Every constant in declaration order (aliases included).
std::span<const PlotTypeEntry> all_plot_types();
// True when the text is one of the values.
bool is_plot_type(std::string_view value);

}  // namespace tvx
