#pragma once
// Shared by the analysis tests: columns and variables made from values, an outcome's numbers,
// items and table cells read so that a missing one fails the test, near-equality to a reference
// value, the shape of a refusal, lines of a text, the interface language and the log of a block.
// The files of this folder are compiled in batches, so a file's own helpers take names other than
// these.
#include <gtest/gtest.h>
#include <spdlog/sinks/ostream_sink.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <iomanip>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "../stats/reference.h"
#include "../test_data.h"
#include "analysis/analysis_outcome.h"
#include "analysis/number_texts.h"
#include "analysis/stat_analysis.h"
#include "analysis/statvar.h"
#include "core/column.h"
#include "core/language.h"
#include "core/log.h"
#include "core/table.h"
#include "core/value.h"
#include "stats/significance.h"

namespace tvx::analysis_test {

using stats::testing::num;
using stats::testing::nums;
using stats::testing::rel_err;

// ---- columns and variables ----

inline Column floats(std::vector<double> v, std::vector<std::uint8_t> missing = {}) {
  return Column::floats(std::move(v), std::move(missing));
}
inline Column texts(std::vector<std::string> v, std::vector<std::uint8_t> missing = {}) {
  return Column::texts(std::move(v), std::move(missing));
}

// Floats with a NaN standing for a missing cell.
inline Column floats_nan_missing(const std::vector<double>& x) {
  std::vector<std::uint8_t> missing(x.size(), 0);
  for (std::size_t i = 0; i < x.size(); ++i) missing[i] = std::isnan(x[i]) ? 1 : 0;
  return Column::floats(x, missing);
}

// R's values as the reference files write them: R's NA (null) is a NaN among the floats and a
// missing cell among texts and whole numbers.
inline Column float_cells(const nlohmann::json& v) { return Column::floats(nums(v)); }
inline Column text_cells(const nlohmann::json& v) {
  std::vector<std::string> s;
  std::vector<std::uint8_t> missing;
  for (const auto& x : v) {
    s.push_back(x.is_string() ? x.get<std::string>() : x.is_null() ? std::string() : x.dump());
    missing.push_back(x.is_null() ? 1 : 0);
  }
  return Column::texts(s, missing);
}
inline Column int_cells(const nlohmann::json& v) {
  std::vector<std::int64_t> x;
  std::vector<std::uint8_t> missing;
  for (const auto& e : v) {
    missing.push_back(e.is_null() ? 1 : 0);
    x.push_back(e.is_null() ? 0 : e.get<std::int64_t>());
  }
  return Column::ints(x, missing);
}

// A variable of the given type holding `data`.
inline StatvarPtr variable(std::string name, std::string type, Column data) {
  auto v = std::make_shared<Statvar>();
  v->name = std::move(name);
  v->type = std::move(type);
  v->set_data(std::make_shared<const Column>(std::move(data)));
  return v;
}
// A column of one of the shared data sets as a variable of its header's name.
inline StatvarPtr dataset_variable(const std::string& data, const std::string& column, std::string type) {
  return variable(column, std::move(type), test_data::col(data, column));
}
// A variable "x" by value, for the tests of its own descriptives and figures.
inline Statvar statvar_of(Column data, std::string type = "") {
  Statvar v;
  v.name = "x";
  v.type = std::move(type);
  v.set_data(std::make_shared<const Column>(std::move(data)));
  return v;
}

// `test` run on the slots (and on the subject variable of a paired design) with a figure 500
// pixels wide at an aspect ratio of 0.6; the result, whether the run succeeded or not.
inline std::shared_ptr<StatAnalysis> run_test(std::vector<Slot> slots, std::string_view test,
                                              StatvarPtr subject = nullptr) {
  auto a = std::make_shared<StatAnalysis>(std::move(slots));
  a->run_specifc_test(test, 500, 0.6, std::nullopt, std::move(subject));
  return a;
}

// `rows` rows of survival times with events, a two-level group (with markup in its names), a score
// with its class, three measurements and three ratings of three levels: what the survival, ROC,
// normality and agreement analyses run on.
inline Table survival_agreement_table(int rows) {
  Table t;
  std::vector<double> time, score, m1, m2, m3;
  std::vector<std::int64_t> event, r1, r2, r3;
  std::vector<std::string> group, cls;
  for (int i = 0; i < rows; ++i) {
    time.push_back(3 + (i * 7) % 23 + (i % 4) * 2.5);
    event.push_back(i % 3 == 0 ? 0 : 1);
    group.push_back(i % 2 ? "a <b>" : "c & d");
    score.push_back(std::sin(i) + (i % 2 ? 0.8 : 0));
    cls.push_back(i % 2 ? "yes" : "no");
    m1.push_back(i % 11 + 0.5 * (i % 3));
    m2.push_back(i % 11 + (i % 5));
    m3.push_back(10 - i % 11);
    r1.push_back(i % 3 + 1);
    r2.push_back((i + (i % 5 == 0)) % 3 + 1);
    r3.push_back((i + (i % 7 == 0)) % 3 + 1);
  }
  t.add_column("time", Column::floats(time));
  t.add_column("event", Column::ints(event));
  t.add_column("group", Column::texts(group));
  t.add_column("score", Column::floats(score));
  t.add_column("class", Column::texts(cls));
  t.add_column("m1", Column::floats(m1));
  t.add_column("m2", Column::floats(m2));
  t.add_column("m3", Column::floats(m3));
  t.add_column("r1", Column::ints(r1));
  t.add_column("r2", Column::ints(r2));
  t.add_column("r3", Column::ints(r3));
  return t;
}

// ---- reading an outcome ----

// A number of the outcome; NaN and a failure when it has none of that name.
inline double number(const AnalysisOutcome& o, const std::string& key) {
  const double* v = o.numbers.find(key);
  if (!v) ADD_FAILURE() << "no number " << key;
  return v ? *v : std::nan("");
}

// The item at `i` as a `T`; the test stops where it holds something else.
template <typename T>
const T& item_at(const AnalysisOutcome& o, std::size_t i) {
  const T* t = outcome_item<T>(o, i);
  if (!t) throw std::runtime_error("no item of the expected kind at " + std::to_string(i));
  return *t;
}
inline const stats::Significance& significance(const AnalysisOutcome& o) {
  return item_at<stats::Significance>(o, OUTCOME_VERDICT);
}
inline const nlohmann::json& document_at(const AnalysisOutcome& o, std::size_t i) {
  const JsonItem& j = item_at<JsonItem>(o, i);
  if (!j) throw std::runtime_error("no document at " + std::to_string(i));
  return *j;
}

// A cell as a number: NaN where it is missing or not a number; a failure where the column is
// absent.
inline double cell_number(const Table& t, std::size_t r, const std::string& column) {
  const Column* c = t.find(column);
  if (!c) {
    ADD_FAILURE() << "no column " << column;
    return std::nan("");
  }
  const Value v = c->value(r);
  if (const double* d = std::get_if<double>(&v)) return *d;
  if (const auto* i = std::get_if<std::int64_t>(&v)) return static_cast<double>(*i);
  return std::nan("");
}
// A cell as the table shows it; the test stops where the column is absent.
inline std::string cell_text(const Table& t, std::size_t r, const std::string& column) {
  const Column* c = t.find(column);
  if (!c) throw std::runtime_error("no column " + column);
  return value_to_text(c->value(r));
}

// ---- near-equality ----

// `got` within `tol` of `want` relative to |want|, or to `floor` where |want| is smaller. An
// infinite `want` is met only by itself and R's NA (a NaN) only by a NaN.
inline ::testing::AssertionResult near(double got, double want, double tol, double floor = 1e-300) {
  const bool ok = std::isnan(want)   ? std::isnan(got)
                  : std::isinf(want) ? got == want
                                     : std::fabs(got - want) <= tol * std::max(std::fabs(want), floor);
  if (ok) return ::testing::AssertionSuccess();
  std::ostringstream why;
  why << std::setprecision(17) << "got " << got << ", want " << want << " (relative error " << std::setprecision(3)
      << rel_err(got, want, floor) << ", allowed " << tol << ")";
  return ::testing::AssertionFailure() << why.str();
}
inline void expect_near(double got, double want, double tol, const std::string& what, double floor = 1e-300) {
  EXPECT_TRUE(near(got, want, tol, floor)) << what;
}

// The title of a figure document, "" where it has none.
inline std::string figure_title(const nlohmann::json& doc) {
  if (!doc.contains("layout") || !doc["layout"].contains("title")) return std::string();
  const auto& t = doc["layout"]["title"];
  return t.is_object() && t.contains("text") ? t["text"].get<std::string>() : std::string();
}

// ---- texts ----

inline std::vector<std::string> lines_of(const std::string& s) {
  std::vector<std::string> out;
  std::size_t a = 0;
  while (true) {
    const std::size_t b = s.find('\n', a);
    out.push_back(s.substr(a, b == std::string::npos ? b : b - a));
    if (b == std::string::npos) return out;
    a = b + 1;
  }
}
inline bool has_line(const std::string& text, const std::string& line) {
  return ("\n" + text + "\n").find("\n" + line + "\n") != std::string::npos;
}
inline bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }
// Whether a text holds no number of more than six digits in a row: an odds ratio that separation
// left without an estimate (1e23 and beyond) would.
inline bool holds_no_huge_number(const std::string& s) {
  std::size_t run = 0, longest = 0;
  for (char c : s) longest = std::max(longest, run = std::isdigit(static_cast<unsigned char>(c)) ? run + 1 : 0);
  return longest <= 6;
}

// A level as a key part of `numbers`: a "." becomes "_".
inline std::string key_part(std::string s) {
  for (auto& c : s)
    if (c == '.') c = '_';
  return s;
}

// ---- refusals and reference cases ----

// A refusal: `length` items, not a success, the message as the result text and nothing else.
inline void expect_refusal(const AnalysisOutcome& o, std::size_t length, const std::string& message) {
  EXPECT_EQ(o.size(), length);
  EXPECT_FALSE(o.success());
  EXPECT_EQ(o.result_text(), message);
  EXPECT_EQ(o.report_text(), nullptr);
  for (std::size_t i = OUTCOME_REPORT_TEXT; i < o.size(); ++i)
    EXPECT_TRUE(std::holds_alternative<std::monostate>(o[i])) << "item " << i;
  EXPECT_TRUE(o.numbers.empty());
}

// The entry of a list of reference cases whose `key` is `value`.
inline const nlohmann::json& case_where(const nlohmann::json& list, const std::string& key, const std::string& value) {
  for (const auto& e : list)
    if (e[key] == value) return e;
  throw std::runtime_error("no reference case " + value);
}

// ---- the interface language and the log ----

// Sets the interface language for a scope and restores the one before.
class LanguageGuard {
 public:
  explicit LanguageGuard(const std::string& lang) { set_language(lang); }
  LanguageGuard() = default;
  ~LanguageGuard() { set_language(saved_); }
  LanguageGuard(const LanguageGuard&) = delete;
  LanguageGuard& operator=(const LanguageGuard&) = delete;

 private:
  std::string saved_ = get_language();
};

// A test in English, whatever the language was before.
class English : public ::testing::Test {
 protected:
  void SetUp() override { set_language("en"); }

 private:
  LanguageGuard language_;
};

// The log lines written while it lives.
class LogCapture {
 public:
  LogCapture() : sink_(std::make_shared<spdlog::sinks::ostream_sink_mt>(out_)) { add_log_sink(sink_); }
  ~LogCapture() { remove_log_sink(sink_); }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;
  std::string text() const {
    sink_->flush();
    return out_.str();
  }
  bool has(const std::string& piece) const { return contains(text(), piece); }

 private:
  std::ostringstream out_;
  std::shared_ptr<spdlog::sinks::ostream_sink_mt> sink_;
};

}  // namespace tvx::analysis_test
