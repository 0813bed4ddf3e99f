#pragma once
// Pieces of the result texts that every test writes the same way: the interpretation and
// significance words, the end of every power block, the lines joined into one text,
// and the group statistics row of a sample.
#include <cmath>
#include <initializer_list>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/analysis_outcome.h"
#include "core/i18n.h"
#include "figures/result_shapes.h"
#include "stats/effect_size.h"
#include "stats/power.h"

namespace tvx {

// The parts with `sep` between them.
std::string join_texts(const std::vector<std::string>& parts, std::string_view sep);
// The lines of a text, with a line break between them (none after the last).
std::string join_lines(const std::vector<std::string>& lines);

// "Interpretation: Significant" when p < alpha, else "Interpretation: Not Significant"; for a p
// that cannot be computed (NaN), "Interpretation: not computable".
std::string interpretation_line(double p, double alpha = 0.05);
// "statistically significant" or "not statistically significant", for the report texts.
std::string significance_phrase(double p, double alpha = 0.05);

// The text of `key` counting `n` things (its {n}), with `args`: the key's "_one" form when n is 1
// ("1 complete pair"), else the key's own ("5 complete pairs").
std::string count_text(std::string_view key, long long n, TrArgs args = {});

// A number of a result or report text: `spec` (".2f") applied to a finite number, and words for
// one that is not: "not computable" for NaN, "infinity" and "minus infinity", in the interface
// language.
std::string number_text(double x, std::string_view spec);
// The same in a given language, for the texts that are English in both interface languages.
std::string number_text_in(std::string_view lang, double x, std::string_view spec);
// An effect size as the texts write it: `spec` applied to a finite one, "not computable" for NaN,
// and for infinity the text of `unbounded_key`, which says that the effect is unbounded and why
// ("unbounded (no variation within the groups)"). An effect held at `limit` (the clamp of the
// effect sizes) reads as a bound, "at least 50.00 (held at the limit)" or "at most -50.00 (...)".
std::string effect_text(double effect, std::string_view spec, std::string_view unbounded_key = "effect_unbounded",
                        double limit = stats::EFFECT_SIZE_LIMIT);
// "p = 0.0420" with `spec` applied to p, or for NaN the words that say p cannot be computed.
std::string p_equals_text(double p, std::string_view spec);

// A sentence of a report template that gives way to one sentence in words when its field is NaN:
// the sentence holding "{field...}" is replaced whole by the text of `text_key`.
struct SentenceInWords {
  std::string_view field;
  std::string_view text_key;
};

// The report text of `key` in the interface language filled with `fields`, saying in words what
// cannot be computed. When the power is NaN its sentence reads "The power could not be computed.";
// when the test statistic ("{chi2}", "{t_stat}", "{u_stat}", "{w_stat}", "{f_stat}", "{h_stat}",
// "{stat}" or "{r_value}") is NaN, its sentence reads "The test statistic and its p-value could
// not be computed."; the sentence of each of `more` whose field is NaN reads as its text. Every
// other number that is NaN or infinite reads as number_text() writes it. With every number finite
// the text is exactly tr(key, fields).
std::string report_text(std::string_view key, TrArgs fields, std::initializer_list<SentenceInWords> more = {});

// "Power: 0.42 (weak power)": the power with two decimals and its translated class; a power that
// cannot be computed (NaN) reads "Power: not computable".
std::string power_line(double power);
// A p-value as the translated texts write it: "p < 0.001", "p = 0.042", or, for NaN, the words
// that say it cannot be computed.
std::string p_value_phrase(double p);
// The power of a test and, when its class is not strong, the sample size it would need for
// power 0.8 (stats::n_for_power). `needed` is NaN when no size reaches that power: an observed
// effect of 0, or a target the calculator cannot reach. An effect that is NaN (undefined) gives a
// NaN power, an infinite (unbounded) one power 1; neither asks for a size.
struct PowerAdvice {
  double power = std::numeric_limits<double>::quiet_NaN();
  std::string cls{};    // "weak", "medium" or "strong"
  bool looked = false;  // the class is weak or medium, so a size was solved for
  double needed = std::numeric_limits<double>::quiet_NaN();
  bool reachable() const { return looked && std::isfinite(needed); }
  bool unreachable() const { return looked && !std::isfinite(needed); }
};
// The achieved power at `params`, then (when not strong) the size parameter that reaches 0.8 at
// `size_params` (the parameter left open is the calculator's sample size, or the denominator df of
// the F test), less `current_n`, at the level 0.05.
PowerAdvice power_advice(stats::PowerAnalysis analysis, double effect, const stats::PowerParams& params,
                         const stats::PowerParams& size_params, double current_n);
inline PowerAdvice power_advice(stats::PowerAnalysis analysis, double effect, const stats::PowerParams& params,
                                double current_n) {
  return power_advice(analysis, effect, params, params, current_n);
}

// What a weak or medium power asks for: `count` (observations, rows or subjects, rounded up) in
// the text `text` (its {n}), given only when the count is at least 1. `blank_line`: the block
// keeps an empty line in the recommendation's place when there is none.
struct PowerAsk {
  const char* text = "power_recommendation";
  double count = 0;
  bool blank_line = false;
};
// The recommendation of a power block: none for a strong power; when no size reaches power 0.8
// (`advice.needed` is not finite) the line that says so; otherwise the ask, when its count is at
// least 1.
std::optional<std::string> recommendation_line(const PowerAdvice& advice, const PowerAsk& ask);
// Ends a power block: the power line, then the recommendation.
void put_power_advice(std::vector<std::string>& lines, const PowerAdvice& advice, const PowerAsk& ask);

// The group statistics row of a sample: n, mean, sd (n - 1), se and the 95 % interval of the
// mean. With a single value the sd is NaN, se 0 and both bounds the mean; an empty sample has
// a NaN mean.
GroupStat group_stat(std::string label, const std::vector<double>& x);

// A label as one part of a `numbers` key: a dot inside it becomes "_", so that it does not nest
// the key ("g[T.a]" is written "g[T_a]", group "1.5" is "1_5").
std::string numbers_key_part(std::string label);
// The full-precision numbers of one group, under "groups.<label>.": n, mean, sd, se, ci_lower,
// ci_upper.
std::string group_numbers_key(const std::string& label);
void put_group_numbers(Numbers& nums, const GroupStat& g);
// The rank tests' row of a group: n, median, iqr and the interval of the median.
void put_median_numbers(Numbers& nums, const std::string& label, std::size_t n, double median, double iqr,
                        double ci_lower, double ci_upper);

}  // namespace tvx
