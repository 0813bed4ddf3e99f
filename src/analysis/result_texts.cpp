/*
 * Turns numbers from the analyses into translated phrases, report texts and keyed result numbers.
 * Values that are NaN or infinite get words instead of digits, from single numbers up to whole
 * sentences of a report template. `report_text` does the latter in stages: it swaps sentences,
 * then turns the remaining non-finite fields into text, and fills the template last. The power
 * functions work as a chain in which `power_advice` computes, `recommendation_line` chooses the
 * wording and `put_power_advice` appends the lines. The group functions at the end compute
 * summaries and store them under keys built from the group's label.
 */
#include "analysis/result_texts.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/i18n.h"
#include "core/number_format.h"
#include "stats/descriptives.h"
#include "stats/power.h"
#include "stats/significance.h"

namespace tvx {

// The separator goes between parts only, so an empty list gives an empty text, while an empty part
// still keeps its separators.
std::string join_texts(const std::vector<std::string>& parts, std::string_view sep) {
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i) out += sep;
    out += parts[i];
  }
  return out;
}

std::string join_lines(const std::vector<std::string>& lines) { return join_texts(lines, "\n"); }

std::string interpretation_line(double p, double alpha) {
  // NaN needs its own branch, because NaN < alpha is false and would read as not significant. A p
  // equal to alpha counts as not significant.
  if (std::isnan(p)) return tr("lbl_interpretation") + ": " + tr("value_not_computable");
  return tr("lbl_interpretation") + ": " + tr(p < alpha ? "significant" : "not_significant");
}

std::string significance_phrase(double p, double alpha) { return tr(p < alpha ? "stat_sig" : "not_stat_sig"); }

std::string p_value_phrase(double p) { return std::isnan(p) ? tr("lbl_p_not_computable") : stats::p_value_text(p); }

// Exactly 1 selects the key with "_one" appended; 0 and every other count use the plain key. The
// count itself is added to the fields as "n".
std::string count_text(std::string_view key, long long n, TrArgs args) {
  args.emplace_back("n", n);
  return tr(n == 1 ? std::string(key) + "_one" : std::string(key), args);
}

std::string number_text_in(std::string_view lang, double x, std::string_view spec) {
  if (std::isnan(x)) return tr_in(lang, "value_not_computable");
  if (std::isinf(x)) return tr_in(lang, x > 0 ? "value_infinity" : "value_minus_infinity");
  return format_number(x, spec);
}

std::string number_text(double x, std::string_view spec) { return number_text_in(get_language(), x, spec); }

// An effect of -120 with limit 100 is reported through "effect_at_most_limit" with the bound -100,
// as copysign gives the limit the effect's sign. NaN fails both tests and gets its words from
// `number_text`.
std::string effect_text(double effect, std::string_view spec, std::string_view unbounded_key, double limit) {
  if (std::isinf(effect)) return tr(unbounded_key);
  if (std::fabs(effect) >= limit)
    return tr(effect > 0 ? "effect_at_least_limit" : "effect_at_most_limit",
              {{"bound", format_number(std::copysign(limit, effect), spec)}});
  return number_text(effect, spec);
}

std::string p_equals_text(double p, std::string_view spec) {
  return std::isnan(p) ? tr("lbl_p_not_computable") : "p = " + format_number(p, spec);
}

namespace {

// The number a field carries when it is a real one.
const double* field_real(const TrArgs& fields, std::string_view name) {
  // A field holding another type, such as the integer count that `count_text` adds, gives null, so
  // callers treat it as having nothing to replace.
  for (const TrArg& a : fields)
    if (a.name == name && a.value) return std::get_if<double>(&*a.value);
  return nullptr;
}

// Where "{name}" or "{name:...}" stands in a template, or npos.
std::size_t template_field_at(const std::string& tmpl, std::string_view name) {
  const std::string open = "{" + std::string(name);
  for (std::size_t at = tmpl.find(open); at != std::string::npos; at = tmpl.find(open, at + 1)) {
    const std::size_t after = at + open.size();
    // The character after the name must end it, otherwise looking for "stat" would stop at a field
    // such as "{stat_x}".
    if (after < tmpl.size() && (tmpl[after] == '}' || tmpl[after] == ':')) return at;
  }
  return std::string::npos;
}

// `tmpl` with the sentence around `at` replaced by `sentence`. A sentence begins after a line break
// or after ". ", and ends with the first full stop outside a field that closes the template or is
// followed by a blank or a line break.
std::string sentence_replaced(const std::string& tmpl, std::size_t at, const std::string& sentence) {
  std::size_t begin = 0;
  // Searches backwards from the field; without a break before it the sentence starts at the
  // beginning of the template.
  for (std::size_t i = at; i > 0; --i) {
    if (tmpl[i - 1] == '\n' || (i >= 2 && tmpl[i - 2] == '.' && tmpl[i - 1] == ' ')) {
      begin = i;
      break;
    }
  }
  std::size_t end = tmpl.size();
  // The depth keeps the point in a spec such as "{power:.2f}" from ending the sentence. In "N = 5.
  // Power was {power:.2f}. End." the cut runs from "Power" through the stop after the field, and
  // the blank before "End." stays.
  int depth = 0;
  for (std::size_t i = at; i < tmpl.size(); ++i) {
    if (tmpl[i] == '{') ++depth;
    else if (tmpl[i] == '}') --depth;
    else if (depth == 0 && tmpl[i] == '.' && (i + 1 == tmpl.size() || tmpl[i + 1] == ' ' || tmpl[i + 1] == '\n')) {
      end = i + 1;
      break;
    }
  }
  // The result is still a template to be filled, so braces in the new sentence are doubled to come
  // out as plain characters. The old full stop is cut away, so the new sentence has to bring its
  // own.
  std::string escaped;
  for (char c : sentence) {
    escaped += c;
    if (c == '{' || c == '}') escaped += c;
  }
  return tmpl.substr(0, begin) + escaped + tmpl.substr(end);
}

// `tmpl` with every "{name:spec}" written "{name}".
std::string field_without_spec(std::string tmpl, const std::string& name, const std::string& spec) {
  const std::string from = "{" + name + ":" + spec + "}", to = "{" + name + "}";
  // The search resumes after the shortened field, so each replacement moves it forward.
  for (std::size_t at = tmpl.find(from); at != std::string::npos; at = tmpl.find(from, at + to.size()))
    tmpl.replace(at, from.size(), to);
  return tmpl;
}

// The sentences of the report templates that name the power or the test statistic.
constexpr SentenceInWords REPORT_SENTENCES[] = {
    {"power", "report_power_not_computable"},      {"chi2", "report_statistic_not_computable"},
    {"t_stat", "report_statistic_not_computable"}, {"u_stat", "report_statistic_not_computable"},
    {"w_stat", "report_statistic_not_computable"}, {"f_stat", "report_statistic_not_computable"},
    {"h_stat", "report_statistic_not_computable"}, {"stat", "report_statistic_not_computable"},
    {"r_value", "report_statistic_not_computable"}};

}  // namespace

std::string report_text(std::string_view key, TrArgs fields, std::initializer_list<SentenceInWords> more) {
  const std::string lang = get_language();
  std::string tmpl = tr_template(lang, key);
  // Acts only on a field that is present and NaN; an infinite one keeps its sentence. If two NaN
  // fields share a sentence, the first replacement removes both, and the second finds nothing left
  // to replace.
  const auto in_words = [&](const SentenceInWords& s) {
    const double* x = field_real(fields, s.field);
    if (!x || !std::isnan(*x)) return;
    if (const std::size_t at = template_field_at(tmpl, s.field); at != std::string::npos)
      tmpl = sentence_replaced(tmpl, at, tr_in(lang, s.text_key));
  };
  // This has to run before the loop below, which turns NaN into text that `field_real` no longer
  // recognises.
  for (const SentenceInWords& s : REPORT_SENTENCES) in_words(s);
  for (const SentenceInWords& s : more) in_words(s);
  std::vector<TemplateField> named;
  try {
    named = template_fields(tmpl);
  } catch (const FormatError&) {
    return tr_fill(lang, key, tmpl, fields);  // unfilled, with the debug line
  }
  for (TrArg& a : fields) {
    const double* x = a.value ? std::get_if<double>(&*a.value) : nullptr;
    if (!x || std::isfinite(*x)) continue;
    // The value is about to become text, which a number spec such as ".2f" does not fit, so the
    // spec is removed from each matching field first.
    for (const TemplateField& f : named)
      if (f.name == a.name && !f.spec.empty()) tmpl = field_without_spec(std::move(tmpl), f.name, f.spec);
    a.value = number_text_in(lang, *x, "");
  }
  return tr_fill(lang, key, tmpl, fields);
}

std::string power_line(double power) {
  if (std::isnan(power)) return tr("lbl_power") + ": " + tr("power_not_computable");
  // The class and the noun as one phrase: German inflects the adjective ("schwache Teststärke").
  return tr("lbl_power") + ": " + format_number(power, ".2f") + " (" + tr("power_phrase_" + stats::power_class(power)) +
         ")";
}

PowerAdvice power_advice(stats::PowerAnalysis analysis, double effect, const stats::PowerParams& params,
                         const stats::PowerParams& size_params, double current_n) {
  PowerAdvice a;
  // An effect the data leave undefined (NaN) gives no power to speak of; an unbounded one (groups
  // that differ without varying within) is found at any size, with power 1. Neither asks for a
  // size.
  if (!std::isfinite(effect)) {
    if (std::isinf(effect)) a.power = 1.0;
    a.cls = stats::power_class(a.power);
    return a;
  }
  a.power = stats::solve_power(analysis, effect, params);
  a.cls = stats::power_class(a.power);
  if (a.cls != "strong") {
    a.looked = true;
    // The size is sought with `size_params`, separate from the `params` behind the power, so a
    // caller can ask the two questions under different settings.
    a.needed = stats::n_for_power(analysis, effect, current_n, 0.05, 0.8, size_params);
  }
  return a;
}

std::optional<std::string> recommendation_line(const PowerAdvice& advice, const PowerAsk& ask) {
  if (!advice.looked) return std::nullopt;
  if (!std::isfinite(advice.needed)) return tr("power_rec_unreachable");
  // Written as a negation so that a NaN count also gives no line. The count is rounded up, since
  // 37.2 cases call for 38.
  if (!(ask.count >= 1.0)) return std::nullopt;
  return tr(ask.text, {{"n", static_cast<long long>(std::ceil(ask.count))}});
}

// Adds one or two lines: the blank one stands in for a missing recommendation and does not follow
// one that was given.
void put_power_advice(std::vector<std::string>& lines, const PowerAdvice& advice, const PowerAsk& ask) {
  lines.push_back(power_line(advice.power));
  if (auto rec = recommendation_line(advice, ask)) {
    lines.push_back(std::move(*rec));
  } else if (ask.blank_line) {
    lines.emplace_back();
  }
}

GroupStat group_stat(std::string label, const std::vector<double>& x) {
  GroupStat g;
  g.group = std::move(label);
  g.n = static_cast<std::int64_t>(x.size());
  g.mean = x.empty() ? std::numeric_limits<double>::quiet_NaN() : stats::mean(x);
  // An empty group comes through here as well: its mean and both bounds are NaN, while `se` is 0.
  if (x.size() < 2) {
    // One value: no spread, and the interval collapses onto the mean.
    g.sd = std::numeric_limits<double>::quiet_NaN();
    g.se = 0.0;
    g.lower = g.upper = g.mean;
    return g;
  }
  const stats::MeanSummary s = stats::mean_summary(x, 0.95);
  g.mean = s.mean;
  g.sd = s.sd;
  g.se = s.se;
  g.lower = s.ci.lower;
  g.upper = s.ci.upper;
  return g;
}

// The dot separates the levels of a key, so a label must not contain one: "1.5" becomes "1_5", and
// its mean is stored under "groups.1_5.mean".
std::string numbers_key_part(std::string label) {
  std::replace(label.begin(), label.end(), '.', '_');
  return label;
}

std::string group_numbers_key(const std::string& label) { return "groups." + numbers_key_part(label) + "."; }

void put_group_numbers(Numbers& nums, const GroupStat& g) {
  const std::string k = group_numbers_key(g.group);
  nums.set(k + "n", static_cast<double>(g.n));
  nums.set(k + "mean", g.mean);
  nums.set(k + "sd", g.sd);
  nums.set(k + "se", g.se);
  nums.set(k + "ci_lower", g.lower);
  nums.set(k + "ci_upper", g.upper);
}

// Uses the same prefix as `put_group_numbers`, and "n", "ci_lower" and "ci_upper" are the same
// keys there; here the bounds are those passed in with the median.
void put_median_numbers(Numbers& nums, const std::string& label, std::size_t n, double median, double iqr,
                        double ci_lower, double ci_upper) {
  const std::string k = group_numbers_key(label);
  nums.set(k + "n", static_cast<double>(n));
  nums.set(k + "median", median);
  nums.set(k + "iqr", iqr);
  nums.set(k + "ci_lower", ci_lower);
  nums.set(k + "ci_upper", ci_upper);
}

}  // namespace tvx
