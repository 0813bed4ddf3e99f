// The set-up panels without a display: for fixture selections, each test's frames, role labels,
// candidates, initial choices and what its run buttons hand to the batch, written out here by
// hand; the checks' messages; the refusals of texts that name no fitting variable.
#include <gtest/gtest.h>

#include <algorithm>

#include "analysis/parse_dataframe.h"
#include "analysis/stat_analysis.h"
#include "analysis/test_spec.h"
#include "core/fileloader.h"
#include "core/i18n.h"
#include "core/language.h"
#include "workspace/setup_panel.h"

namespace tvx::gui {
namespace {

using SA = StatAnalysis;

StatvarPtr setup_var(const std::string& name, const std::string& type) {
  auto v = std::make_shared<Statvar>();
  v->name = name;
  v->type = type;
  v->set_data(std::make_shared<const Column>(Column::floats({1, 2, 3, 4})));
  return v;
}

// The table's columns in their order.
const VarList& setup_table() {
  static const VarList t{setup_var("model", "label"), setup_var("wt", "continuous"),    setup_var("mpg", "continuous"),
                         setup_var("am", "binary"),   setup_var("cyl", "categorical"),  setup_var("hp", "continuous"),
                         setup_var("vs", "binary"),   setup_var("gear", "categorical"), setup_var("t0", "datetime"),
                         setup_var("t1", "datetime"), setup_var("t2", "datetime")};
  return t;
}

// A hand-over as names: one entry per slot, each candidate a name or "[a,b]" for a bundle.
using Handover = std::vector<std::vector<std::string>>;
Handover names_of(const BatchRequest& r) {
  Handover out;
  for (const RoleList& list : r.roles) {
    std::vector<std::string> slot;
    for (const Slot& s : list) {
      if (const auto* v = std::get_if<StatvarPtr>(&s)) {
        slot.push_back((*v)->name);
      } else {
        std::string b = "[";
        for (const auto& m : std::get<StatvarList>(s)) b += (b.size() > 1 ? "," : "") + m->name;
        slot.push_back(b + "]");
      }
    }
    out.push_back(slot);
  }
  return out;
}

std::vector<std::string> titles(const PanelView& v) {
  std::vector<std::string> out;
  for (const auto& f : v.frames) out.push_back(f.title + (f.special.empty() ? "" : " <" + f.special + ">"));
  return out;
}

Handover press_initial(const SetupPanel& p, int button) {
  const PressOutcome o = p.press(button, p.initial_input(button));
  EXPECT_FALSE(o.refusal) << *o.refusal;
  return o.request ? names_of(*o.request) : Handover{};
}

struct PanelCase {
  std::string_view test;
  std::vector<std::string> selected;
  std::vector<std::string> frames;
  // Per run button: its role labels with kind and initial text, then its hand-over.
  std::vector<std::vector<std::string>> roles;
  std::vector<Handover> handovers;
  // Per run button, the refusal its initial press gives (none when empty or not listed).
  std::vector<std::string> refused = {};
};

std::vector<std::string> roles_of(const RunView& r) {
  std::vector<std::string> out;
  for (const auto& role : r.roles)
    out.push_back(role.label + " " + std::string(kind_name(role.kind)) + " " + role.text);
  return out;
}

TEST(SetupPanel, FramesRolesAndHandOvers) {
  set_language("en");
  const PanelCase cases[] = {
      {SA::TEST_CHISQUARE,
       {"gear", "vs", "am", "cyl"},
       {"One to One", "Multiple to One", "One to Multiple", "Multiple to Multiple"},
       {{"Category 1: one am", "Category 2: one cyl"},
        {"Category 1*: Select all all am, cyl, vs, gear", "Category 2: one am"},
        {"Category 1: one am", "Category 2*: Select all all am, cyl, vs, gear"},
        {"Category 1*: Select all all am, cyl, vs, gear", "Category 2*: Select all all am, cyl, vs, gear"}},
       {{{"am"}, {"cyl"}},
        {{"am", "cyl", "vs", "gear"}, {"am"}},
        {{"am"}, {"am", "cyl", "vs", "gear"}},
        {{"am", "cyl", "vs", "gear"}, {"am", "cyl", "vs", "gear"}}}},
      // The selection list shows mpg first; the table has wt first.
      {SA::TEST_PEARSONCORRELATION,
       {"mpg", "wt"},
       {"One to One", "Multiple to One", "One to Multiple", "Multiple to Multiple"},
       {{"Variable 1: one wt", "Variable 2: one mpg"},
        {"Variable 1*: Select all all wt, mpg", "Variable 2: one wt"},
        {"Variable 1: one wt", "Variable 2*: Select all all wt, mpg"},
        {"Variable 1*: Select all all wt, mpg", "Variable 2*: Select all all wt, mpg"}},
       {{{"wt"}, {"mpg"}}, {{"wt", "mpg"}, {"wt"}}, {{"wt"}, {"wt", "mpg"}}, {{"wt", "mpg"}, {"wt", "mpg"}}}},
      // The outcome goes into the first slot, where the regression reads it.
      {SA::TEST_THEILSEN,
       {"wt", "mpg"},
       {"One to One", "Multiple Predictors to One Outcome"},
       {{"Predictor (X): one wt", "Outcome (Y): one mpg"},
        {"Predictors*: Select all all wt, mpg", "Outcome (Y): one wt"}},
       {{{"mpg"}, {"wt"}}, {{"wt"}, {"wt", "mpg"}}}},
      {SA::TEST_MULTIPLELINEARREG,
       {"wt", "mpg", "am", "t0"},
       {"One to Multiple"},
       {{"Variable: one wt", "Category: Select all bundle mpg, am, t0"}},
       {{{"wt"}, {"[mpg,am,t0]"}}}},
      {SA::TEST_MULTIPLELOGREG,
       {"wt", "mpg", "am", "t0"},
       {"One to Multiple"},
       {{"Variable: one am", "Category: Select all bundle wt, mpg, t0"}},
       {{{"am"}, {"[wt,mpg,t0]"}}}},
      {SA::TEST_MULTIPLEMULTINOMREG,
       {"wt", "cyl", "gear"},
       {"One to Multiple"},
       {{"Variable: one cyl", "Category: Select all bundle wt, gear"}},
       {{{"cyl"}, {"[wt,gear]"}}}},
      {SA::TEST_PARTIALSPEARMAN,
       {"hp", "wt", "mpg", "cyl"},
       {"One to One"},
       {{"Variable 1: one wt", "Variable 2: one mpg", "Covariant: * bundle cyl, hp"}},
       {{{"wt"}, {"mpg"}, {"[cyl,hp]"}}}},
      // Binary groups only: cyl is never offered.
      {SA::TEST_TTEST,
       {"wt", "mpg", "am", "vs", "cyl"},
       {"One to One", "Multiple to One", "One to Multiple", "Multiple to Multiple"},
       {{"Variable: one wt", "Category: one am"},
        {"Variable*: Select all all wt, mpg", "Category: one am"},
        {"Variable: one wt", "Category*: Select all all am, vs"},
        {"Variable*: Select all all wt, mpg", "Category*: Select all all am, vs"}},
       {{{"wt"}, {"am"}}, {{"wt", "mpg"}, {"am"}}, {{"wt"}, {"am", "vs"}}, {{"wt", "mpg"}, {"am", "vs"}}}},
      {SA::TEST_WILCOXON,
       {"wt", "mpg", "am", "cyl"},
       {"One to One", "Multiple to One", "Multiple <paired_columns>"},
       {{"Variable: one wt", "Repeat Category: one am"},
        {"Variable*: Select all all wt, mpg", "Repeat Category: one am"},
        {}},
       {{{"wt"}, {"am"}}, {{"wt", "mpg"}, {"am"}}, {{"wt, mpg"}, {"Measurement"}}}},
      {SA::TEST_PAIREDTTEST, {"wt", "mpg"}, {"Multiple <paired_columns>"}, {{}}, {{{"wt, mpg"}, {"Measurement"}}}},
      {SA::TEST_FRIEDMAN,
       {"wt", "am", "cyl"},
       {"One to One", "Multiple to One"},
       {{"Variable: one wt", "Repeat Category: one cyl"}, {"Variable*: Select all all wt", "Repeat Category: one cyl"}},
       {{{"wt"}, {"cyl"}}, {{"wt"}, {"cyl"}}}},
      {SA::TEST_REPEATEDANOVA,
       {"wt", "mpg", "cyl"},
       {"One to One", "Multiple to One", "Wide format \u2014 one column per measurement <wide_format>"},
       {{"Variable: one wt", "Repeat Category: one cyl"},
        {"Variable*: Select all all wt, mpg", "Repeat Category: one cyl"},
        {}},
       {{{"wt"}, {"cyl"}}, {{"wt", "mpg"}, {"cyl"}}, {{"wt, mpg"}, {"Measurement"}}}},
      // Categorical groups only: am is never offered.
      {SA::TEST_ANOVA,
       {"wt", "am", "cyl", "gear"},
       {"One to One", "Multiple to One", "One to Multiple", "Multiple to Multiple"},
       {{"Variable: one wt", "Category: one cyl"},
        {"Variable*: Select all all wt", "Category: one cyl"},
        {"Variable: one wt", "Category*: Select all all cyl, gear"},
        {"Variable*: Select all all wt", "Category*: Select all all cyl, gear"}},
       {{{"wt"}, {"cyl"}}, {{"wt"}, {"cyl"}}, {{"wt"}, {"cyl", "gear"}}, {{"wt"}, {"cyl", "gear"}}}},
      // The covariate stands second and fills the third slot; in both frames it starts at the
      // first continuous variable, and the outcomes leave it out.
      {SA::TEST_ANCOVA,
       {"wt", "mpg", "hp", "am"},
       {"One to Multiple", "Multiple to Multiple"},
       {{"Variable: one mpg", "Covariant: one wt", "Category: one am"},
        {"Variable*: Select all all mpg, hp", "Covariant: one wt", "Category: one am"}},
       {{{"mpg"}, {"am"}, {"wt"}}, {{"mpg", "hp"}, {"am"}, {"wt"}}}},
      {SA::TEST_TWOAWAYANOVA,
       {"wt", "mpg", "am", "cyl"},
       {"One to Multiple", "Multiple to Multiple"},
       {{"Variable: one wt", "Category 1: one am", "Category 2: one cyl"},
        {"Variable*: Select all all wt, mpg", "Category 1: one am", "Category 2: one cyl"}},
       {{{"wt"}, {"am"}, {"cyl"}}, {{"wt", "mpg"}, {"am"}, {"cyl"}}}},
      {SA::TEST_SCHEIRERRAYHARE,
       {"wt", "am", "cyl"},
       {"One Outcome, Two Factors", "All Outcomes, Two Factors"},
       {{"Outcome: one wt", "Factor 1: one am", "Factor 2: one cyl"},
        {"Outcomes*: Select all all wt", "Factor 1: one am", "Factor 2: one cyl"}},
       {{{"wt"}, {"am"}, {"cyl"}}, {{"wt"}, {"am"}, {"cyl"}}}},
      {SA::TEST_MANOVA,
       {"wt", "mpg", "am", "cyl"},
       {"One to Multiple"},
       {{"Variable: one wt", "Category: Select all bundle am, cyl"}},
       {{{"wt"}, {"[am,cyl]"}}}},
      {SA::TEST_ROCCURVE,
       {"wt", "cyl"},
       {"One to One"},
       {{"Score (continuous): one wt", "Outcome (binary): one cyl"}},
       {{{"wt"}, {"cyl"}}}},
      {SA::TEST_SHAPIROWILK,
       {"wt", "mpg"},
       {"Single variable (no grouping)"},
       {{"Variable: one wt"}, {"Variable*: Select all all wt, mpg"}},
       {{{"wt"}}, {{"wt", "mpg"}}}},
      {SA::TEST_SHAPIROWILK,
       {"wt", "mpg", "am"},
       {"Single variable (no grouping)", "One to One", "Multiple to One"},
       {{"Variable: one wt"},
        {"Variable*: Select all all wt, mpg"},
        {"Variable: one wt", "Group: one am"},
        {"Variable*: Select all all wt, mpg", "Group: one am"}},
       {{{"wt"}}, {{"wt", "mpg"}}, {{"wt"}, {"am"}}, {{"wt", "mpg"}, {"am"}}}},
      {SA::TEST_COHENKAPPA,
       {"am", "cyl", "vs"},
       {"One to One", "Multiple to One", "Multiple to Multiple"},
       {{"Rater 1: one am", "Rater 2: one cyl"},
        {"Rater 1 (all selected): all am, cyl, vs", "Rater 2: one am"},
        {"Rater 1 (all selected): all am, cyl, vs", "Rater 2 (all selected): all am, cyl, vs"}},
       {{{"am"}, {"cyl"}}, {{"am", "cyl", "vs"}, {"am"}}, {{"am", "cyl", "vs"}, {"am", "cyl", "vs"}}}},
      // The pooled run passes the first rater as its grouping variable.
      {SA::TEST_KENDALLW,
       {"wt", "mpg", "hp", "cyl"},
       {"All selected continuous variables (3 raters)",
        "All other raters, also broken down per group <stratified_raters>"},
       {{"Grouping: value wt", "Raters: bundle wt, mpg, hp"}, {"Group: one cyl"}},
       {{{"wt"}, {"[wt,mpg,hp]"}}, {{"cyl"}, {"[wt,mpg,hp]"}}}},
      {SA::TEST_FLEISSKAPPA,
       {"am", "cyl", "vs"},
       {"All selected categorical/binary variables (3 raters)",
        "All other raters, also broken down per group <stratified_raters>"},
       {{"Grouping: value am", "Raters: bundle am, cyl, vs"}, {"Group: one am"}},
       {{{"am"}, {"[am,cyl,vs]"}}, {}},
       // Grouping by a rater leaves two: the frame's message instead of a run.
       {"",
        "Grouping by 'am' leaves only 2 rater(s). Fleiss' Kappa (Multi-Rater Agreement) needs at least 3. Select "
        "more categorical/binary variables, or group by a variable that is not one of the raters."}},
      {SA::TEST_KAPLANMEIER,
       {"wt", "am"},
       {"One to One <survival>", "One to Multiple <survival>"},
       {{"Time (difference): one wt", "Event: one am", "Event value value 1.0"}},
       {{{"wt"}, {"am=1.0"}}}},
      {SA::TEST_KAPLANMEIER,
       {"t0", "t1", "t2"},
       {"One to One <survival>"},
       {{"Start Time: one t0", "Event Time: one t1", "End Time: one t2", "Time unit value days"}},
       {{{"Time difference (days)"}, {"t1"}}}},
  };
  for (const PanelCase& c : cases) {
    SCOPED_TRACE(std::string(c.test));
    const SetupPanel p(c.test, setup_table(), c.selected);
    const PanelView& v = p.view();
    EXPECT_FALSE(v.check_message);
    EXPECT_EQ(titles(v), c.frames);
    std::vector<const RunView*> runs;
    for (const auto& f : v.frames)
      for (const auto& r : f.runs) runs.push_back(&r);
    ASSERT_EQ(runs.size(), c.roles.size());
    for (std::size_t b = 0; b < runs.size(); ++b) {
      EXPECT_EQ(runs[b]->button, static_cast<int>(b));
      EXPECT_EQ(runs[b]->button_text, "Run " + std::string(c.test));
      EXPECT_EQ(roles_of(*runs[b]), c.roles[b]) << "button " << b;
      if (b < c.refused.size() && !c.refused[b].empty()) {
        const PressOutcome o = p.press(static_cast<int>(b), p.initial_input(static_cast<int>(b)));
        EXPECT_FALSE(o.request) << "button " << b;
        EXPECT_EQ(o.refusal.value_or(""), c.refused[b]) << "button " << b;
        continue;
      }
      EXPECT_EQ(press_initial(p, static_cast<int>(b)), c.handovers[b]) << "button " << b;
    }
  }
}

// A survival file as it comes: the event date is empty for every censored patient (here seven of
// ten), and the three-dates run still appears and derives one event per event date.
TEST(SetupPanel, ThreeDatesFromAFileWhoseEventDateIsMostlyEmpty) {
  set_language("en");
  const std::string csv =
      "patient,start,event,end\n"
      "1,2020-01-10,2020-03-01,2021-01-10\n"
      "2,2020-02-01,,2021-02-01\n"
      "3,2020-02-15,,2021-01-15\n"
      "4,2020-03-01,2020-09-01,2021-03-01\n"
      "5,2020-03-20,,2021-03-20\n"
      "6,2020-04-02,,2021-04-02\n"
      "7,2020-04-30,,2021-04-30\n"
      "8,2020-05-05,2020-05-25,2021-05-05\n"
      "9,2020-06-01,,2021-06-01\n"
      "10,2020-06-15,,2021-06-15\n";
  const ParsedData parsed = parse_dataframe(load_csv_bytes(csv, "survival.csv"));
  ASSERT_EQ(parsed.variables.size(), 4u);
  for (std::size_t i = 1; i < 4; ++i) EXPECT_EQ(parsed.variables[i]->type, "datetime") << parsed.variables[i]->name;
  const SetupPanel p(SA::TEST_KAPLANMEIER, parsed.variables, {"start", "event", "end"});
  ASSERT_FALSE(p.view().check_message);
  ASSERT_EQ(titles(p.view()), (std::vector<std::string>{"One to One <survival>"}));
  ASSERT_EQ(p.view().frames[0].runs.size(), 1u);
  EXPECT_EQ(roles_of(p.view().frames[0].runs[0]),
            (std::vector<std::string>{"Start Time: one start", "Event Time: one event", "End Time: one end",
                                      "Time unit value days"}));
  const PressOutcome o = p.press(0, p.initial_input(0));
  ASSERT_TRUE(o.request);
  EXPECT_EQ(names_of(*o.request), (Handover{{"Time difference (days)"}, {"event"}}));
  // Three events, on the rows that hold an event date; the others are censored at their end date.
  const auto& event = std::get<StatvarPtr>(o.request->roles.at(1).at(0));
  const auto& time = std::get<StatvarPtr>(o.request->roles.at(0).at(0));
  ASSERT_EQ(event->data()->size(), 10u);
  double events = 0;
  for (std::size_t i = 0; i < 10; ++i) events += event->data()->as_double(i);
  EXPECT_EQ(events, 3.0);
  EXPECT_EQ(time->data()->as_double(0), 51.0);   // 10 January to 1 March 2020
  EXPECT_EQ(time->data()->as_double(1), 366.0);  // censored: 1 February 2020 to 1 February 2021
}

TEST(SetupPanel, EveryTestButThePredictorSearchHasOnePanel) {
  const auto names = StatAnalysis::TEST_EXPLANATION.keys();
  EXPECT_EQ(names.size(), 30u);
  int tests = 0;
  for (const auto& p : panel_specs()) tests += static_cast<int>(p.tests.size());
  EXPECT_EQ(tests, 29);
  for (const auto& n : names) EXPECT_EQ(panel_spec(n) != nullptr, n != SA::TEST_AUTOPREDICTORSELECTION) << n;
}

// Every analysis the Variable Test window sets up has a panel and a rule for when it is offered,
// and the panels and the rules name only analyses there are.
TEST(SetupPanel, EveryAnalysisOfTheWindowHasAPanelAndAnOfferRule) {
  ASSERT_EQ(test_specs().size(), 30u);
  for (const TestSpec* spec : test_specs()) {
    SCOPED_TRACE(std::string(spec->name));
    EXPECT_EQ(panel_spec(spec->name) != nullptr, spec->variable_test_window);
    EXPECT_EQ(has_offer_rule(spec->name), spec->variable_test_window);
  }
  for (const auto& p : panel_specs())
    for (std::string_view t : p.tests) EXPECT_NE(test_spec(t), nullptr) << t;
  // Three variables of every type pass every rule, so the offer lists each rule's test.
  const std::vector<std::string> everything = {"wt", "mpg", "hp", "am", "vs", "cyl", "gear", "t0", "t1", "t2"};
  const auto offered = offered_tests(selection_in_table_order(setup_table(), everything));
  EXPECT_EQ(offered.size(), 29u);
  for (const auto& t : offered) EXPECT_NE(test_spec(t), nullptr) << t;
  EXPECT_FALSE(has_offer_rule("No Such Test"));
}

TEST(SetupPanel, ChecksBuildNothingAndSayWhy) {
  set_language("en");
  struct Case {
    std::string_view test;
    std::vector<std::string> selected;
    std::string message;
  };
  const Case cases[] = {
      {SA::TEST_CHISQUARE, {"am", "wt"}, "Chi-Squared requires at least 2 categorical or binary variables."},
      {SA::TEST_THEILSEN, {"wt", "am"}, "Theil-Sen Regression requires at least 2 continuous variables."},
      {SA::TEST_SCHEIRERRAYHARE,
       {"wt", "am"},
       "Scheirer-Ray-Hare requires at least 2 categorical/binary variables and 1 continuous variable."},
      {SA::TEST_SCHEIRERRAYHARE,
       {"am", "cyl"},
       "Scheirer-Ray-Hare requires at least 2 categorical/binary variables and 1 continuous variable."},
      {SA::TEST_ROCCURVE,
       {"wt", "mpg"},
       "ROC Curve requires at least one continuous score variable and one binary/categorical outcome variable."},
      {SA::TEST_SHAPIROWILK, {"am"}, "Shapiro-Wilk requires at least one continuous variable."},
      {SA::TEST_COHENKAPPA,
       {"am", "wt"},
       "Cohen's Kappa (Pairwise Agreement) requires at least 2 categorical/binary variables (the two "
       "classifications to compare). Recode continuous measurements into diagnostic classes first."},
      {SA::TEST_PERCENTAGREEMENT,
       {"cyl"},
       "Percent Agreement (OPA/PPA/NPA) requires at least 2 categorical/binary variables (the two "
       "classifications to compare). Recode continuous measurements into diagnostic classes first."},
      {SA::TEST_KENDALLW,
       {"wt", "mpg", "am"},
       "Kendall's W (Coefficient of Concordance) requires at least 3 continuous variables (one per rater/device). "
       "Currently selected: 2."},
      {SA::TEST_FLEISSKAPPA,
       {"am", "cyl", "wt"},
       "Fleiss' Kappa (Multi-Rater Agreement) requires at least 3 categorical/binary variables (one per "
       "rater/device). Currently selected: 2."},
  };
  for (const Case& c : cases) {
    const SetupPanel p(c.test, setup_table(), c.selected);
    ASSERT_TRUE(p.view().check_message) << c.test;
    EXPECT_EQ(*p.view().check_message, c.message);
    EXPECT_TRUE(p.view().frames.empty()) << c.test;
    EXPECT_FALSE(p.press(0, {}).request) << c.test;
  }
}

TEST(SetupPanel, TextsAreReadAtTheClickAndBadOnesRefused) {
  set_language("en");
  const SetupPanel corr(SA::TEST_PEARSONCORRELATION, setup_table(), {"wt", "mpg", "hp", "am"});
  struct Case {
    std::vector<std::string> texts;
    std::optional<Handover> handover;
    std::string refusal;
  };
  const Case cases[] = {
      {{"hp", "wt"}, Handover{{"hp"}, {"wt"}}, ""},
      {{"wt", "wt"}, Handover{{"wt"}, {"wt"}}, ""},  // the batch skips this self-pair
      {{"wt", "[exit]"}, std::nullopt, "'[exit]' is not one of the selected variables for Variable 2"},
      {{"$x", "wt"}, std::nullopt, "'$x' is not one of the selected variables for Variable 1"},
      {{"wt", ""}, std::nullopt, "'' is not one of the selected variables for Variable 2"},
      // Selected, but not of the role's type: refused rather than handed over in a wrong slot.
      {{"wt", "am"}, std::nullopt, "'am' is not one of the selected variables for Variable 2"},
      // Not selected at all.
      {{"wt", "gear"}, std::nullopt, "'gear' is not one of the selected variables for Variable 2"},
  };
  for (const Case& c : cases) {
    PressInput in;
    in.texts = c.texts;
    const PressOutcome o = corr.press(0, in);
    if (c.handover) {
      ASSERT_TRUE(o.request) << c.texts[0] << "/" << c.texts[1];
      EXPECT_EQ(names_of(*o.request), *c.handover);
    } else {
      EXPECT_FALSE(o.request);
      ASSERT_TRUE(o.refusal);
      EXPECT_EQ(*o.refusal, c.refusal);
    }
  }
  // The ANCOVA outcomes leave out the covariate chosen at the click, not the one built.
  const SetupPanel ancova(SA::TEST_ANCOVA, setup_table(), {"wt", "mpg", "hp", "am"});
  PressInput in = ancova.initial_input(1);
  in.texts[1] = "mpg";
  const PressOutcome o = ancova.press(1, in);
  ASSERT_TRUE(o.request);
  EXPECT_EQ(names_of(*o.request), (Handover{{"wt", "hp"}, {"am"}, {"mpg"}}));
  EXPECT_EQ(plan_batch(*o.request).combinations.size(), 2u);
  // A bundle of the other selected variables leaves out the outcome chosen at the click.
  const SetupPanel mlr(SA::TEST_MULTIPLELINEARREG, setup_table(), {"wt", "mpg", "am"});
  PressInput mi = mlr.initial_input(0);
  mi.texts[0] = "mpg";
  ASSERT_TRUE(mlr.press(0, mi).request);
  EXPECT_EQ(names_of(*mlr.press(0, mi).request), (Handover{{"mpg"}, {"[wt,am]"}}));
  EXPECT_FALSE(mlr.press(7, mi).request);
}

// CO2 has its concentration before its uptake: the uptake is the outcome and the concentration
// the covariate, and neither box offers the variable the other holds, also after a new pick.
TEST(SetupPanel, AncovaBoxesLeaveOutEachOthersVariable) {
  set_language("en");
  const VarList co2{setup_var("Plant", "categorical"), setup_var("Type", "binary"),
                    setup_var("Treatment", "binary"),  setup_var("conc", "continuous"),
                    setup_var("uptake", "continuous"), setup_var("leaf", "continuous")};
  const SetupPanel p(SA::TEST_ANCOVA, co2, {"uptake", "conc", "Type"});
  const RunView* r = p.run_view(0);
  ASSERT_NE(r, nullptr);
  ASSERT_EQ(r->roles.size(), 3u);
  EXPECT_EQ(r->roles[0].text, "uptake");
  EXPECT_EQ(r->roles[1].text, "conc");
  EXPECT_EQ(r->roles[0].candidates, (std::vector<std::string>{"uptake"}));
  EXPECT_EQ(r->roles[1].candidates, (std::vector<std::string>{"conc"}));
  EXPECT_EQ(r->roles[0].narrows, (std::vector<int>{1}));
  EXPECT_EQ(r->roles[1].narrows, (std::vector<int>{0}));
  EXPECT_TRUE(r->roles[2].narrows.empty());
  EXPECT_EQ(press_initial(p, 0), (Handover{{"uptake"}, {"Type"}, {"conc"}}));

  const SetupPanel three(SA::TEST_ANCOVA, co2, {"leaf", "uptake", "conc", "Type"});
  const RunView* t = three.run_view(0);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->roles[0].candidates, (std::vector<std::string>{"uptake", "leaf"}));
  EXPECT_EQ(t->roles[1].candidates, (std::vector<std::string>{"conc", "leaf"}));
  // The covariate picked as leaf: the outcome box offers conc and uptake, and the covariate box
  // still offers everything but the outcome.
  EXPECT_EQ(three.offered_for(0, 0, {"uptake", "leaf", "Type"}), (std::vector<std::string>{"conc", "uptake"}));
  EXPECT_EQ(three.offered_for(0, 1, {"uptake", "leaf", "Type"}), (std::vector<std::string>{"conc", "leaf"}));
  // The group box excludes nothing; an unknown button or role offers nothing.
  EXPECT_EQ(three.offered_for(0, 2, {"uptake", "leaf", "Type"}), (std::vector<std::string>{"Type"}));
  EXPECT_TRUE(three.offered_for(9, 0, {}).empty());
  EXPECT_TRUE(three.offered_for(0, 7, {}).empty());
}

TEST(SetupPanel, SubjectAndBonferroni) {
  set_language("en");
  const SetupPanel p(SA::TEST_WILCOXON, setup_table(), {"wt", "mpg", "am"});
  EXPECT_EQ(p.view().subject_choices.front(), "(row order)");
  EXPECT_EQ(p.view().subject_choices.size(), setup_table().size() + 1);
  EXPECT_EQ(p.view().subject_choices[1], "am");  // code-point order: names of the whole table
  struct Case {
    std::string subject;
    bool tick;
    std::string want_subject;  // empty: none
    bool want_bonferroni;
    std::string refusal;
  };
  const Case cases[] = {
      {"(row order)", false, "", false, ""},
      {"", true, "", true, ""},
      {"model", true, "model", true, ""},  // a label variable that is not selected
      {"mpg", false, "mpg", false, ""},
      {"nobody", false, "", false, "'nobody' is not a variable of the table; choose the Subject ID from its list"},
  };
  for (const Case& c : cases) {
    PressInput in = p.initial_input(1);
    in.subject = c.subject;
    in.bonferroni = c.tick;
    const PressOutcome o = p.press(1, in);
    if (!c.refusal.empty()) {
      ASSERT_TRUE(o.refusal);
      EXPECT_EQ(*o.refusal, c.refusal);
      continue;
    }
    ASSERT_TRUE(o.request) << c.subject;
    EXPECT_EQ(o.request->subject ? o.request->subject->name : "", c.want_subject);
    EXPECT_EQ(o.request->bonferroni, c.want_bonferroni);
    EXPECT_EQ(plan_batch(*o.request).m, c.want_bonferroni ? std::optional<std::int64_t>(2) : std::nullopt);
  }
  // The One to One row has a subject but no Bonferroni box: a tick is never handed over.
  PressInput in = p.initial_input(0);
  in.bonferroni = true;
  EXPECT_FALSE(p.press(0, in).request->bonferroni);
}

// An R data set as the window holds it: read by the program's reader, typed by its descriptives.
VarList dataset_variables(const std::string& name) {
  ParsedData parsed = parse_dataframe(load_csv(std::string(TVX_TEST_DATA_DIR) + "/datasets/" + name + ".csv"));
  for (const auto& v : parsed.variables) v->generate_descriptives();
  return parsed.variables;
}

// Each panel opens with every role on the variable that fits it, on real data sets with their
// columns selected in table order (tests/data/datasets, written by tools/r-reference/datasets.R):
// the survival event on the binary variable named or coded as an event (veteran's status 0/1,
// lung's status 1/2 with 2 = dead) and its value on the code of the event, the group on the
// grouping variable that is no event; a subject column named as one in the subject box.
TEST(SetupPanel, PanelsStartOnTheVariablesThatFitTheirRoles) {
  set_language("en");
  struct Case {
    std::string dataset;
    std::string_view test;
    std::vector<std::string> selected;
    int button;
    std::vector<std::string> roles;
    std::string subject;  // the subject box's initial text; empty for a run without one
  };
  const std::vector<Case> cases = {
      {"veteran",
       SA::TEST_KAPLANMEIER,
       {"trt", "time", "status"},
       0,
       {"Time (difference): one time", "Event: one status", "Event value value 1", "Group: one trt"},
       ""},
      {"veteran",
       SA::TEST_KAPLANMEIER,
       {"trt", "celltype", "time", "status", "prior"},
       0,
       {"Time (difference): one time", "Event: one status", "Event value value 1", "Group: one trt"},
       ""},
      {"veteran",
       SA::TEST_KAPLANMEIER,
       {"trt", "celltype", "time", "status", "prior"},
       1,
       {"Time (difference): one time", "Event: one status", "Event value value 1",
        "Group*: Select all all trt, celltype, prior"},
       ""},
      {"lung",
       SA::TEST_KAPLANMEIER,
       {"time", "status", "sex"},
       0,
       {"Time (difference): one time", "Event: one status", "Event value value 2", "Group: one sex"},
       ""},
      {"warpbreaks",
       SA::TEST_TWOAWAYANOVA,
       {"breaks", "wool", "tension"},
       0,
       {"Variable: one breaks", "Category 1: one wool", "Category 2: one tension"},
       ""},
      {"mtcars", SA::TEST_ROCCURVE, {"mpg", "am"}, 0, {"Score (continuous): one mpg", "Outcome (binary): one am"}, ""},
      {"sleep",
       SA::TEST_WILCOXON,
       {"extra", "group", "ID"},
       0,
       {"Variable: one extra", "Repeat Category: one group"},
       "ID"},
      {"indometh_wide", SA::TEST_REPEATEDANOVA, {"Subject", "t0_25", "t1", "t2"}, 0, {}, "Subject"},
  };
  for (const Case& c : cases) {
    const VarList vars = dataset_variables(c.dataset);
    const SetupPanel p(c.test, vars, c.selected);
    const RunView* r = p.run_view(c.button);
    ASSERT_TRUE(r) << c.dataset << " " << c.test;
    EXPECT_EQ(roles_of(*r), c.roles) << c.dataset << " " << c.test << " " << c.button;
    EXPECT_EQ(r->subject ? r->subject_text : "", c.subject) << c.dataset << " " << c.test;
    const PressOutcome o = p.press(c.button, p.initial_input(c.button));
    EXPECT_TRUE(o.request) << c.dataset << ": " << o.refusal.value_or("");
  }
}

// A subject is never measured: a one-role holding it is refused, an all-role leaves it out.
TEST(SetupPanel, TheSubjectNeverEntersAsAMeasurement) {
  set_language("en");
  const VarList vars = dataset_variables("sleep");
  const SetupPanel p(SA::TEST_WILCOXON, vars, {"extra", "group", "ID"});
  ASSERT_EQ(p.run_view(1)->subject_text, "ID");
  // Multiple to One: every continuous variable but the subject.
  EXPECT_EQ(press_initial(p, 1), (Handover{{"extra"}, {"group"}}));
  PressInput row_order = p.initial_input(1);
  row_order.subject = "(row order)";
  EXPECT_EQ(names_of(*p.press(1, row_order).request), (Handover{{"extra", "ID"}, {"group"}}));
  // One to One with the subject also chosen as the variable.
  PressInput same = p.initial_input(0);
  same.texts[0] = "ID";
  const PressOutcome o = p.press(0, same);
  EXPECT_FALSE(o.request);
  EXPECT_EQ(
      o.refusal.value_or(""),
      "'ID' is the Subject ID and cannot also be measured as Variable; choose another variable or another Subject "
      "ID");
}

TEST(SetupPanel, GermanLabelsAndFixedEnglishOnes) {
  set_language("de");
  const SetupPanel corr(SA::TEST_PEARSONCORRELATION, setup_table(), {"wt", "mpg"});
  EXPECT_EQ(corr.view().frames[0].title, tr("lbl_one_to_one"));
  EXPECT_NE(corr.view().frames[0].title, "One to One");
  EXPECT_EQ(corr.view().subject_choices.front(), tr("opt_row_order"));
  const SetupPanel kappa(SA::TEST_COHENKAPPA, setup_table(), {"am", "cyl"});
  EXPECT_EQ(kappa.view().frames[0].runs[0].roles[0].label, "Rater 1:");
  PressInput in;
  in.texts = {"wt", "x"};
  EXPECT_EQ(
      *corr.press(0, in).refusal, "'x' ist keine der ausgewählten Variablen für " + [] {
        std::string l = tr("lbl_variable_2");
        while (!l.empty() && (l.back() == ':' || l.back() == ' ')) l.pop_back();
        return l;
      }());
  set_language("en");
}

}  // namespace
}  // namespace tvx::gui
