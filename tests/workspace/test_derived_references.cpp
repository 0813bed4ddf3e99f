// The special frames run end to end against R (tools/r-reference/derived_variables.R, which states
// each call): sleep in wide form through the paired-columns frame, Indometh in wide form through
// the wide-format frame, each with one extreme value that the outlier removal takes out
// mid-column, so the numbers are R's on the complete pairs and subjects; and a simulated
// three-dates fixture through the survival panel.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <limits>
#include <nlohmann/json.hpp>

#include "analysis/parse_dataframe.h"
#include "core/fileloader.h"
#include "core/language.h"
#include "core/nan.h"
#include "workspace/derived_variables.h"
#include "workspace/setup_panel.h"

namespace tvx::gui {
namespace {

using SA = StatAnalysis;
using json = nlohmann::json;

const json& reference() {
  static const json doc = [] {
    std::ifstream in(std::string(TVX_TEST_DATA_DIR) + "/workspace/derived_variables_reference.json");
    return json::parse(in);
  }();
  return doc;
}

double num(const json& v) { return v.is_null() ? NaN : v.get<double>(); }

void expect_sig(double got, const json& want, const std::string& what, double rel = 1e-6) {
  if (want.is_null()) {
    EXPECT_TRUE(std::isnan(got)) << what << ": " << got;
    return;
  }
  const double w = want.get<double>();
  EXPECT_NEAR(got, w, rel * std::max(1e-300, std::abs(w))) << what;
}

StatvarPtr continuous(const std::string& name, const std::string& header, std::vector<double> x) {
  auto v = std::make_shared<Statvar>();
  v->name = name;
  v->type = std::string(Statvar::TYPE_CONTINUOUS);
  Column c = Column::floats(std::move(x));
  c.set_name(header);
  v->set_data(std::make_shared<const Column>(std::move(c)));
  v->generate_descriptives();
  return v;
}

const RunView* special_run(const SetupPanel& p, const std::string& special, std::size_t k = 0) {
  std::size_t seen = 0;
  for (const auto& f : p.view().frames)
    if (f.special == special)
      for (const auto& r : f.runs)
        if (seen++ == k) return &r;
  return nullptr;
}

// Presses a run button and runs its batch as the window does; the results in order.
std::vector<std::shared_ptr<StatAnalysis>> derived_references_run(const SetupPanel& p, int button,
                                                                  const PressInput& in) {
  const PressOutcome o = p.press(button, in);
  EXPECT_TRUE(o.request) << o.refusal.value_or("");
  if (!o.request) return {};
  const BatchPlan plan = plan_batch(*o.request);
  const BatchJob job = detach_batch(plan, o.request->subject);
  std::vector<std::shared_ptr<StatAnalysis>> out;
  const BatchOutcome b = run_batch(job, o.request->test, batch_figure_width(1600),
                                   [&](std::shared_ptr<StatAnalysis> r) { out.push_back(std::move(r)); });
  EXPECT_TRUE(b.failures.empty()) << (b.failures.empty() ? "" : b.failures.front());
  EXPECT_FALSE(b.error) << b.error.value_or("");
  for (const auto& r : out) attach_result(job, r);
  return out;
}

double number(const StatAnalysis& a, const std::string& key) {
  const double* v = a.numbers.find(key);
  EXPECT_NE(v, nullptr) << key;
  return v ? *v : NaN;
}

TEST(DerivedReferences, SleepPairedAfterAnOutlierRemoval) {
  set_language("en");
  const json& ref = reference()["sleep"];
  auto x = continuous("extra_1", "extra 1", ref["data"]["x"].get<std::vector<double>>());
  auto y = continuous("extra_2", "extra 2", ref["data"]["y"].get<std::vector<double>>());
  x->delete_outliers();
  ASSERT_EQ(x->data()->size(), 9u);
  for (std::size_t i = 0; i < 9; ++i) EXPECT_NE(x->data()->row_label(i), Value(std::int64_t{4})) << "row 4 removed";
  const VarList vars{x, y};
  for (const auto test : {SA::TEST_PAIREDTTEST, SA::TEST_WILCOXON}) {
    const SetupPanel p(test, vars, {"extra_1", "extra_2"});
    const RunView* r = special_run(p, "paired_columns");
    ASSERT_TRUE(r);
    const auto results = derived_references_run(p, r->button, p.initial_input(r->button));
    ASSERT_EQ(results.size(), 1u);
    const StatAnalysis& a = *results[0];
    const json& want = test == SA::TEST_PAIREDTTEST ? ref["paired_t"] : ref["wilcoxon"];
    EXPECT_EQ(number(a, "pairs"), num(want["pairs"]));
    expect_sig(number(a, "statistic"), want["statistic"], std::string(test) + " statistic");
    expect_sig(number(a, "p"), want["p"], std::string(test) + " p");
    if (test == SA::TEST_PAIREDTTEST) expect_sig(number(a, "df"), want["df"], "df");
  }
}

TEST(DerivedReferences, IndomethRepeatedAfterAnOutlierRemoval) {
  set_language("en");
  const json& ref = reference()["indometh"];
  const auto names = ref["names"].get<std::vector<std::string>>();
  VarList vars;
  for (std::size_t j = 0; j < names.size(); ++j)
    vars.push_back(continuous(names[j], names[j], ref["data"][j].get<std::vector<double>>()));
  const std::size_t col = ref["removed"]["column"].get<std::size_t>();
  vars[col]->delete_outliers();
  ASSERT_EQ(vars[col]->data()->size(), 5u);
  for (const auto test : {SA::TEST_FRIEDMAN, SA::TEST_REPEATEDANOVA}) {
    const SetupPanel p(test, vars, names);
    const RunView* r = special_run(p, "wide_format");
    ASSERT_TRUE(r);
    const auto results = derived_references_run(p, r->button, p.initial_input(r->button));
    ASSERT_EQ(results.size(), 1u);
    const StatAnalysis& a = *results[0];
    if (test == SA::TEST_FRIEDMAN) {
      expect_sig(number(a, "statistic"), ref["friedman"]["statistic"], "Friedman chi-squared");
      expect_sig(number(a, "p"), ref["friedman"]["p"], "Friedman p");
      expect_sig(number(a, "df"), ref["friedman"]["df"], "Friedman df");
    } else {
      expect_sig(number(a, "statistic"), ref["rm_anova"]["f"], "F");
      expect_sig(number(a, "p"), ref["rm_anova"]["p"], "F p");
      expect_sig(number(a, "df_num"), ref["rm_anova"]["df_num"], "df_num");
      expect_sig(number(a, "df_den"), ref["rm_anova"]["df_den"], "df_den");
      EXPECT_EQ(number(a, "subjects"), num(ref["rm_anova"]["subjects"]));
    }
    // The worker described the melted variables before the run; the result holds them described.
    ASSERT_TRUE(a.subject);
    EXPECT_FALSE(a.subject->descriptives().empty());
    for (const auto& slot : a.statvars) {
      const StatvarPtr* v = std::get_if<StatvarPtr>(&slot);
      ASSERT_TRUE(v && *v);
      EXPECT_FALSE((*v)->type.empty()) << (*v)->name;
      EXPECT_NE((*v)->descriptives().find("N"), nullptr) << (*v)->name;
    }
  }
}

// Indometh in wide form with its Subject column selected beside the three measurements
// (tests/data/datasets/indometh_wide.csv, written by tools/r-reference/datasets.R). Whether the
// subject box starts on Subject or the user picks it, Subject never enters as a measurement:
// R's summary(aov(conc ~ cond + Error(id/cond), data = long)) on the long form of t0_25, t1, t2
// with id = Subject gives F = 109.1766 on 2 and 10 df, p = 1.610513e-07 (with Subject measured as
// a fourth condition it would give F = 15.05).
TEST(DerivedReferences, WideFormatNeverMeasuresItsSubject) {
  set_language("en");
  ParsedData parsed = parse_dataframe(load_csv(std::string(TVX_TEST_DATA_DIR) + "/datasets/indometh_wide.csv"));
  for (const auto& v : parsed.variables) v->generate_descriptives();
  ASSERT_EQ(parsed.variables.front()->type, Statvar::TYPE_CONTINUOUS);  // the subject numbers 1-6
  const SetupPanel p(SA::TEST_REPEATEDANOVA, parsed.variables, {"Subject", "t0_25", "t1", "t2"});
  const RunView* r = special_run(p, "wide_format");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->subject_text, "Subject");
  EXPECT_TRUE(r->subject_refreshes_note);
  const std::string three =
      "The 3 selected continuous variables are treated as 3 repeated measurements of the same subjects, one row "
      "per subject: t0_25, t1, t2.";
  EXPECT_EQ(r->note.rfind(three, 0), 0u) << r->note;
  // Left on row order, Subject is measured like the others, and the note says so.
  EXPECT_EQ(p.note_for(r->button, "(row order)").rfind("The 4 selected", 0), 0u);
  EXPECT_EQ(p.note_for(r->button, "Subject").rfind(three, 0), 0u);

  PressInput picked = p.initial_input(r->button);
  picked.subject = "Subject";
  const auto results = derived_references_run(p, r->button, picked);
  ASSERT_EQ(results.size(), 1u);
  const StatAnalysis& a = *results[0];
  EXPECT_NEAR(number(a, "statistic"), 109.1766172, 1e-6);
  EXPECT_NEAR(number(a, "p"), 1.610513e-07, 1e-12);
  EXPECT_EQ(number(a, "df_num"), 2.0);
  EXPECT_EQ(number(a, "df_den"), 10.0);
  EXPECT_EQ(number(a, "subjects"), 6.0);
  ASSERT_TRUE(a.subject);
  EXPECT_EQ(a.subject->name, "Subject");
  // The measurements are named as the user reads them; no time point is the subject.
  EXPECT_EQ(a.describe_variables(), "t0_25, t1, t2 and Measurement");
  EXPECT_EQ(a.result_text.find("Subject: N"), std::string::npos) << a.result_text;

  // Measured besides its subject, a wide table of two columns has one measurement left.
  const SetupPanel two(SA::TEST_FRIEDMAN, parsed.variables, {"Subject", "t1"});
  const RunView* w = special_run(two, "wide_format");
  ASSERT_TRUE(w);
  const PressOutcome refused = two.press(w->button, two.initial_input(w->button));
  EXPECT_FALSE(refused.request);
  EXPECT_EQ(refused.refusal.value_or(""),
            "Besides the Subject ID 'Subject', fewer than 2 selected continuous variables are left to measure; select "
            "more measurements or another Subject ID");
}

Column date_column(const json& texts) {
  std::vector<std::int64_t> days;
  std::vector<std::uint8_t> miss;
  for (const auto& t : texts) {
    const std::string s = t.get<std::string>();
    if (s.empty()) {
      days.push_back(0);
      miss.push_back(1);
      continue;
    }
    days.push_back(days_from_civil(std::stoll(s.substr(0, 4)), static_cast<unsigned>(std::stoi(s.substr(5, 2))),
                                   static_cast<unsigned>(std::stoi(s.substr(8, 2)))));
    miss.push_back(0);
  }
  return Column::dates(std::move(days), std::move(miss));
}

// OBrienKaiser's pre.1-5 as its wide table holds them (tests/data/datasets/OBrienKaiser.csv: one row
// per subject and no subject column, so paired by row order) through the wide-format frame. Mauchly's
// test rejects sphericity, so the result's p and verdict are the Greenhouse-Geisser corrected ones
// (tools/r-reference/sphericity.R, summary(car::Anova(lm(Y ~ 1), idata, idesign = ~cond, type = 3),
// multivariate = FALSE): F(4, 60) = 5.708 with p = 0.000583, corrected p = 0.00703).
TEST(DerivedReferences, OBrienKaiserInWideFormFollowsTheSphericityCorrection) {
  set_language("en");
  const json want = [] {
    std::ifstream in(std::string(TVX_TEST_DATA_DIR) + "/stats/sphericity_reference.json");
    return json::parse(in)["cases"][0];
  }();
  ASSERT_EQ(want["name"], "obrien_kaiser_pre");
  ParsedData parsed = parse_dataframe(load_csv(std::string(TVX_TEST_DATA_DIR) + "/datasets/OBrienKaiser.csv"));
  std::vector<std::string> pre;
  for (const auto& v : parsed.variables) {
    v->generate_descriptives();
    if (v->name.rfind("pre", 0) == 0) pre.push_back(v->name);
  }
  ASSERT_EQ(pre.size(), 5u);
  const SetupPanel p(SA::TEST_REPEATEDANOVA, parsed.variables, pre);
  const RunView* r = special_run(p, "wide_format");
  ASSERT_TRUE(r);
  const auto results = derived_references_run(p, r->button, p.initial_input(r->button));
  ASSERT_EQ(results.size(), 1u);
  const StatAnalysis& a = *results[0];
  ASSERT_TRUE(a.success.value_or(false)) << a.result_text;
  EXPECT_EQ(number(a, "subjects"), 16.0);
  expect_sig(number(a, "statistic"), want["F"], "F");
  expect_sig(number(a, "anova_table.condition.p"), want["p"], "uncorrected p");
  expect_sig(number(a, "sphericity.mauchly.w"), want["mauchly_w"], "Mauchly's W");
  expect_sig(number(a, "sphericity.mauchly.p"), want["mauchly_p"], "Mauchly's p");
  expect_sig(number(a, "sphericity.greenhouse_geisser.epsilon"), want["gg_epsilon"], "GG epsilon");
  expect_sig(number(a, "sphericity.huynh_feldt.epsilon"), want["hf_epsilon"], "HF epsilon");
  expect_sig(number(a, "p"), want["gg_p"], "the p that stands");
  ASSERT_TRUE(std::holds_alternative<bool>(a.sig_p));
  EXPECT_TRUE(std::get<bool>(a.sig_p));
  EXPECT_NE(a.result_text.find("P-value: 0.0070340054 (Greenhouse-Geisser corrected)"), std::string::npos)
      << a.result_text;
}

TEST(DerivedReferences, ThreeDatesKaplanMeier) {
  set_language("en");
  const json& ref = reference()["three_dates"];
  const auto var = [](const std::string& name, Column c, std::string_view type) {
    auto v = std::make_shared<Statvar>();
    v->name = name;
    v->type = std::string(type);
    c.set_name(name);
    v->set_data(std::make_shared<const Column>(std::move(c)));
    return v;
  };
  const VarList vars{
      var("start", date_column(ref["data"]["start"]), Statvar::TYPE_DATETIME),
      var("event", date_column(ref["data"]["event"]), Statvar::TYPE_DATETIME),
      var("end", date_column(ref["data"]["end"]), Statvar::TYPE_DATETIME),
      var("group", Column::texts(ref["data"]["group"].get<std::vector<std::string>>()), Statvar::TYPE_BINARY)};
  const SetupPanel p(SA::TEST_KAPLANMEIER, vars, {"start", "event", "end", "group"});
  const RunView* r = special_run(p, "survival", 0);
  ASSERT_TRUE(r);
  ASSERT_EQ(r->roles.size(), 5u);
  for (const char* unit : {"days", "months"}) {
    const json& want = ref[unit];
    const ThreeDates d = three_dates(*vars[0], *vars[1], *vars[2], *span_unit(unit));
    EXPECT_EQ(d.before_start, want["left_out"].get<std::size_t>()) << unit;
    std::vector<double> kept;
    for (std::size_t i = 0; i < d.time->data()->size(); ++i)
      if (!d.time->data()->is_na(i)) kept.push_back(d.time->data()->as_double(i));
    EXPECT_EQ(kept, want["time"].get<std::vector<double>>()) << unit;

    PressInput in = p.initial_input(r->button);
    in.texts[3] = unit;
    const auto results = derived_references_run(p, r->button, in);
    ASSERT_EQ(results.size(), 1u) << unit;
    const StatAnalysis& a = *results[0];
    EXPECT_EQ(number(a, "n"), num(want["n"])) << unit;
    EXPECT_EQ(number(a, "events"), num(want["events"])) << unit;
    expect_sig(number(a, "overall.median"), want["median"], std::string(unit) + " median");
    expect_sig(number(a, "overall.median_lower"), want["median_lower"], std::string(unit) + " median lower");
    // R leaves an unreached limit NA; the analysis keeps it as +inf, which its texts write "not reached".
    if (want["median_upper"].is_null())
      EXPECT_EQ(number(a, "overall.median_upper"), std::numeric_limits<double>::infinity()) << unit;
    else expect_sig(number(a, "overall.median_upper"), want["median_upper"], std::string(unit) + " median upper");
    expect_sig(number(a, "logrank.chi2"), want["logrank_chi2"], std::string(unit) + " log-rank");
    expect_sig(number(a, "logrank.p"), want["logrank_p"], std::string(unit) + " log-rank p");
  }
}

// The panels of ROC, Shapiro-Wilk, the kappas, percent agreement, Kendall's W and Kaplan-Meier on
// the panels fixture: every run button's results equal the analysis run directly on the same slots
// (as `torvenix-cli analyze` runs it), number for number, so the analyses' own R references hold
// through the panels.
TEST(DerivedReferences, LastPanelsEqualTheirAnalysesOnTheSameSlots) {
  set_language("en");
  ParsedData parsed = parse_dataframe(load_csv(std::string(TVX_TEST_DATA_DIR) + "/workspace/panels.csv"));
  for (const auto& v : parsed.variables) v->generate_descriptives();
  const VarList& vars = parsed.variables;
  struct Case {
    std::string_view test;
    std::vector<std::string> selected;
    std::size_t runs;  // run buttons of the panel
  };
  const std::vector<Case> cases = {
      {SA::TEST_ROCCURVE, {"months", "Status"}, 1},
      {SA::TEST_SHAPIROWILK, {"SBP_0", "SBP_12", "arm"}, 4},
      {SA::TEST_COHENKAPPA, {"reader_1", "reader_2"}, 3},
      {SA::TEST_PERCENTAGREEMENT, {"reader_1", "reader_2"}, 3},
      {SA::TEST_KENDALLW, {"SBP_0", "SBP_12", "SBP_24", "arm"}, 2},
      {SA::TEST_FLEISSKAPPA, {"reader_1", "reader_2", "reader_3", "arm"}, 2},
      {SA::TEST_KAPLANMEIER, {"months", "Status", "arm", "start", "event", "end"}, 4},
  };
  for (const Case& c : cases) {
    for (const auto& n : c.selected) {
      const bool found = std::any_of(vars.begin(), vars.end(), [&](const auto& v) { return v->name == n; });
      ASSERT_TRUE(found) << n;
    }
    const SetupPanel p(c.test, vars, c.selected);
    ASSERT_FALSE(p.view().check_message) << *p.view().check_message;
    std::size_t buttons = 0;
    for (const auto& f : p.view().frames) buttons += f.runs.size();
    EXPECT_EQ(buttons, c.runs) << c.test;
    for (std::size_t b = 0; b < buttons; ++b) {
      const PressOutcome o = p.press(static_cast<int>(b), p.initial_input(static_cast<int>(b)));
      ASSERT_TRUE(o.request) << c.test << " run " << b << ": " << o.refusal.value_or("");
      const auto results = derived_references_run(p, static_cast<int>(b), p.initial_input(static_cast<int>(b)));
      const BatchPlan plan = plan_batch(*o.request);
      const auto analysed = static_cast<std::size_t>(std::count_if(
          plan.combinations.begin(), plan.combinations.end(), [](const Combination& k) { return !is_self_pair(k); }));
      ASSERT_EQ(results.size(), analysed) << c.test << " run " << b;
      for (std::size_t k = 0; k < results.size(); ++k) {
        StatAnalysis direct(std::vector<Slot>(results[k]->statvars.begin(), results[k]->statvars.end()));
        ASSERT_TRUE(
            direct.run_specifc_test(c.test, batch_figure_width(1600), kBatchAspectRatio, plan.m, o.request->subject)
                .value_or(false))
            << c.test << ": " << direct.result_text;
        EXPECT_EQ(results[k]->result_text, direct.result_text) << c.test << " run " << b;
        std::size_t compared = 0;
        for (const auto& [key, value] : direct.numbers) {
          const double* got = results[k]->numbers.find(key);
          ASSERT_NE(got, nullptr) << key;
          EXPECT_TRUE(*got == value || (std::isnan(*got) && std::isnan(value))) << c.test << " " << key;
          ++compared;
        }
        EXPECT_GT(compared, 0u) << c.test;
      }
    }
  }
}

}  // namespace
}  // namespace tvx::gui
