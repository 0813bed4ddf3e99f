#pragma once
// Ordinary least squares for every linear model of the program: simple and multiple regression,
// and the factorial and covariate designs that compare nested models.
//
// The design is built from predictors keyed by their position (never by a formula name); a
// factor enters by treatment coding against a reference level, interactions as products of the
// columns of their terms. The fit scales every column to unit length and triangularises the
// design by Householder reflections in extended precision, taking the columns in their own
// order and setting aside a column that lies (within a relative tolerance) in the span of the
// columns before it, as R's lm does: such a column is "aliased" and its coefficient is NaN.
// Eigen stays inside the .cpp.
#include <cstddef>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace tvx::stats {

// A categorical predictor: one code per row into `levels` (level order is the caller's, usually
// sorted); the indicator columns are those of every level but `reference`.
struct Factor {
  std::vector<std::string> levels;
  std::vector<std::size_t> codes;
  std::size_t reference = 0;
};

// The levels of a column of texts in sorted order and each row's code.
Factor factor_of(const std::vector<std::string>& values);

// One predictor of a design: numeric values, or a factor.
struct Predictor {
  std::string name;            // used for the coefficient labels only
  std::vector<double> values;  // numeric predictor (empty for a factor)
  std::optional<Factor> factor;
};

// A term: one predictor (a main effect) or several (their interaction).
struct Term {
  std::vector<std::size_t> predictors;  // indices into the predictor list
};

// A dense design: one column per coefficient, each labelled and tied to its term (-1 for the
// intercept).
struct Design {
  std::vector<std::string> labels;
  std::vector<std::vector<double>> columns;
  std::vector<int> term_of;
  std::vector<std::string> term_labels;
  bool intercept = true;
  std::size_t rows = 0;
};

// Refused: a design that would need more than this many columns.
inline constexpr std::size_t kMaxDesignColumns = 5000;

// Builds the design of the terms over the predictors (all of one length). A numeric
// predictor's column is labelled by its name; a factor's indicator columns "name[T.level]";
// an interaction's columns join the labels of its parts with ":". Throws StatsInputError
// on predictors of different lengths and on a design beyond kMaxDesignColumns.
Design build_design(const std::vector<Predictor>& predictors, const std::vector<Term>& terms, bool intercept = true);

// Main effects of every predictor, in order.
std::vector<Term> main_effects(std::size_t predictor_count);

// The columns of `d` that belong to the listed terms (and the intercept, when the design has one).
Design select_terms(const Design& d, const std::vector<int>& terms);

// A column is aliased when its part outside the span of the columns before it is below this
// fraction of its length. Tight enough to keep every column of a tenth-degree polynomial in x,
// loose enough to find a column that is another column, or a sum of others, in double precision.
inline constexpr double kRankTolerance = 1e-11;

struct LeastSquaresFit {
  std::vector<std::string> labels;
  std::vector<double> coef;  // NaN where aliased
  std::vector<double> se, t, p;
  std::vector<bool> aliased;
  std::size_t n = 0;
  std::size_t rank = 0;
  bool intercept = true;
  double df_model = 0, df_resid = 0;
  double rss = 0;  // residual sum of squares
  double tss = 0;  // total sum of squares (about the mean with an intercept, else about 0)
  // The residuals are at rounding level of the responses: rss is 0, F is infinite with p 0, or
  // NaN when the responses do not vary either; a coefficient far from zero against the standard
  // error that rounding-level residuals would give it has an infinite t (its sign) and p 0, one
  // that cannot be told from rounding noise NaN t and p; the coefficients and their (zero)
  // standard errors stand.
  bool exact_fit = false;
  // The responses do not vary beyond rounding: tss is 0 and R-squared NaN.
  bool no_variation = false;
  double sigma = std::numeric_limits<double>::quiet_NaN();  // residual standard deviation
  double r_squared = std::numeric_limits<double>::quiet_NaN();
  double adj_r_squared = std::numeric_limits<double>::quiet_NaN();
  double f = std::numeric_limits<double>::quiet_NaN();
  double f_p = std::numeric_limits<double>::quiet_NaN();
  std::vector<double> fitted, residuals;
  // (X'X)^-1 over all columns (row-major, size p*p), NaN in the rows and columns of aliased ones.
  std::vector<double> cov_unscaled;

  // The 100(1 - alpha)% interval of coefficient i from the t distribution on df_resid.
  double ci_low(std::size_t i, double alpha = 0.05) const;
  double ci_high(std::size_t i, double alpha = 0.05) const;
};

// Fits y on the design. Needs as many responses as design rows; a fit with no residual degrees
// of freedom gives the coefficients with NaN standard errors, sigma, F and p; an exact fit (see
// `exact_fit`) gives them with infinite t and p 0, or NaN t and p at rounding level.
LeastSquaresFit least_squares(const Design& d, std::span<const double> y, double tolerance = kRankTolerance);

// Row weights (all > 0) for weighted least squares: the fit of sqrt(w) y on sqrt(w) X. Sums of
// squares are the weighted ones.
LeastSquaresFit weighted_least_squares(const Design& d, std::span<const double> y, std::span<const double> w,
                                       double tolerance = kRankTolerance);

// The threads the fits of the calling thread may use. A fit runs on its caller's thread alone
// unless the caller grants it more for a while, as a run that fits its large models one at a time
// does while its other workers are idle. The result is the same whatever the count: each thread
// computes whole columns or whole blocks of rows, each as one thread alone would.
class FitThreads {
 public:
  // Grants `threads` (at least 1) to the fits of the calling thread until destroyed, for the steps
  // of at least `threaded_from` element operations (the smaller ones take less time than starting
  // threads; tests give smaller values).
  explicit FitThreads(unsigned threads, std::size_t threaded_from = std::size_t{1} << 20);
  ~FitThreads();
  FitThreads(const FitThreads&) = delete;
  FitThreads& operator=(const FitThreads&) = delete;
  // The calling thread's grant: 1 unless a FitThreads of this thread says more.
  static unsigned granted();

 private:
  unsigned previous_;
  std::size_t previous_from_;
};

// A linear combination c'b of the coefficients with its standard error and t test on the
// residual degrees of freedom. NaN when c puts weight on an aliased coefficient.
struct Contrast {
  double estimate = std::numeric_limits<double>::quiet_NaN();
  double se = std::numeric_limits<double>::quiet_NaN();
  double t = std::numeric_limits<double>::quiet_NaN();
  double df = std::numeric_limits<double>::quiet_NaN();
  double p = std::numeric_limits<double>::quiet_NaN();
};
Contrast contrast(const LeastSquaresFit& fit, std::span<const double> c);

// One row of an analysis-of-variance table.
struct AnovaRow {
  std::string term;
  double df = 0, ss = 0, ms = 0;
  double f = std::numeric_limits<double>::quiet_NaN();
  double p = std::numeric_limits<double>::quiet_NaN();
};

// Type II sums of squares of every term of `d`: each term against the model of all terms that do
// not contain it (a term contains another when its predictors include the other's), as the
// difference of the two residual sums of squares; then the residual row "Residual". The F tests
// use the full model's residual mean square; when the full model fits exactly, a term with a sum
// of squares has an infinite F (p 0) and one without none. `terms` are the terms the design was built from.
std::vector<AnovaRow> type2_anova(const Design& d, const std::vector<Term>& terms, std::span<const double> y);

}  // namespace tvx::stats

namespace tvx::stats {

// The variance inflation factor of each column among the columns (complete rows, equal
// lengths): each column regressed by least squares on an intercept and all the others,
// R^2 = 1 - var(residuals) / var(column), VIF = 1 / max(1e-6, 1 - R^2). A column without
// variance gets NaN. Fewer than two columns give none.
std::vector<double> quick_vif(const std::vector<std::vector<double>>& columns);

}  // namespace tvx::stats
