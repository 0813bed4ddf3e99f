// The rules of a result list's browser: each against the fields it must change and the ones it
// must leave, for the Quick Statistics browser and the Custom Statistics one (whose position
// rules differ), and the listed results kept in step with the list after every rule.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <set>

#include "stats/significance.h"
#include "statvar_test_support.h"
#include "workspace/custom_statistics_model.h"
#include "workspace/results_browser.h"

namespace tvx::gui {
namespace {

using test_support::typed_var;
using Draw = ResultsBrowser::Draw;

std::shared_ptr<StatAnalysis> browsed(const std::string& text, const std::string& second_type, std::string_view test,
                                      bool sig) {
  auto a = typed_var("first " + text, "continuous"), b = typed_var("second " + text, second_type);
  auto s = std::make_shared<StatAnalysis>(a, b);
  s->v1 = a;
  s->v2 = b;
  s->test = std::string(test);
  s->result_text = "result " + text;
  s->sig_p = stats::Significance(Value(sig ? 0.01 : 0.4));
  return s;
}

// Every field a rule may change, as the browser shows it.
struct BrowserFields {
  ResultList all_stats, listed;
  std::shared_ptr<StatAnalysis> current;
  std::string search;
  bool significant_only;
  std::string type_label, type, test_label, test;
};

BrowserFields browser_fields_of(const ResultsBrowser& b) {
  return {b.all_stats(),  b.display_stats(), b.current(),    b.search(), b.significant_only(),
          b.type_label(), b.type(),          b.test_label(), b.test()};
}

std::set<std::string> changed_browser_fields(const BrowserFields& a, const BrowserFields& b) {
  std::set<std::string> out;
  const auto note = [&out](bool differs, const char* name) {
    if (differs) out.insert(name);
  };
  note(a.all_stats != b.all_stats, "all_stats");
  note(a.listed != b.listed, "listed");
  note(a.current != b.current, "current");
  note(a.search != b.search, "search");
  note(a.significant_only != b.significant_only, "significant_only");
  note(a.type_label != b.type_label || a.type != b.type, "type");
  note(a.test_label != b.test_label || a.test != b.test, "test");
  return out;
}

// The list filtered anew from scratch, which the listed results must always equal.
ResultList passing_results(const ResultsBrowser& b) {
  ResultList out;
  for (const auto& s : b.all_stats())
    if (s && b.passes(*s)) out.push_back(s);
  return out;
}

// Three results: "alpha" (binary second variable, t-test, significant), "beta" (continuous,
// Mann-Whitney, not significant), "gamma" (categorical, t-test, significant).
struct BrowsedThree {
  std::shared_ptr<StatAnalysis> alpha = browsed("alpha", "binary", StatAnalysis::TEST_TTEST, true);
  std::shared_ptr<StatAnalysis> beta = browsed("beta", "continuous", StatAnalysis::TEST_MANNWHITNEYUTEST, false);
  std::shared_ptr<StatAnalysis> gamma = browsed("gamma", "categorical", StatAnalysis::TEST_TTEST, true);
};

// The list given and "beta", the middle one, current.
void with_beta_current(ResultsBrowser& b, const BrowsedThree& l) {
  b.set_results({l.alpha, l.beta, l.gamma});
  while (b.current() != l.beta && b.move_forward()) {
  }
  while (b.current() != l.beta && b.move_backward()) {
  }
  ASSERT_EQ(b.current(), l.beta);
}

struct BrowserRuleCase {
  const char* rule;
  // Puts the browser into the state the rule starts from, after with_beta_current.
  std::function<void(ResultsBrowser&, const BrowsedThree&)> prepare;
  std::function<void(ResultsBrowser&, const BrowsedThree&)> apply;
  std::set<std::string> changes;
  // Where the Custom Statistics browser's position rules end elsewhere: its changes.
  std::optional<std::set<std::string>> cstats_changes = std::nullopt;
};

const std::vector<BrowserRuleCase>& browser_rule_cases() {
  static const std::vector<BrowserRuleCase> cases = {
      {"set_results",
       nullptr,
       [](ResultsBrowser& b, const BrowsedThree&) {
         b.set_results({browsed("x", "binary", StatAnalysis::TEST_TTEST, true),
                        browsed("y", "binary", StatAnalysis::TEST_TTEST, true),
                        browsed("z", "binary", StatAnalysis::TEST_TTEST, true)});
       },
       {"all_stats", "listed", "current"}},
      {"set_results (Clean All)",
       nullptr,
       [](ResultsBrowser& b, const BrowsedThree&) { EXPECT_EQ(b.set_results({}), Draw::Hide); },
       {"all_stats", "listed", "current"}},
      {"add",
       nullptr,
       [](ResultsBrowser& b, const BrowsedThree&) {
         b.add(browsed("delta", "binary", StatAnalysis::TEST_TTEST, false));
       },
       {"all_stats", "listed"}},
      // A delivered result the filters leave out joins the list only.
      {"add (filtered out)",
       [](ResultsBrowser& b, const BrowsedThree&) { b.select_significant(true); },
       [](ResultsBrowser& b, const BrowsedThree&) {
         b.add(browsed("delta", "binary", StatAnalysis::TEST_TTEST, false));
       },
       {"all_stats"}},
      // The shown result goes: the one after it takes its place.
      {"remove",
       nullptr,
       [](ResultsBrowser& b, const BrowsedThree& l) { b.remove(l.beta); },
       {"all_stats", "listed", "current"}},
      {"remove (another)",
       nullptr,
       [](ResultsBrowser& b, const BrowsedThree& l) { b.remove(l.gamma); },
       {"all_stats", "listed"}},
      {"remove (not in the list)",
       nullptr,
       [](ResultsBrowser& b, const BrowsedThree&) { b.remove(browsed("x", "binary", StatAnalysis::TEST_TTEST, true)); },
       {}},
      {"select_search",
       nullptr,
       [](ResultsBrowser& b, const BrowsedThree&) { b.select_search("GAMMA"); },
       {"search", "listed", "current"}},
      {"select_search (nothing matches)",
       nullptr,
       [](ResultsBrowser& b, const BrowsedThree&) { EXPECT_EQ(b.select_search("zzz"), Draw::Hide); },
       {"search", "listed", "current"}},
      {"select_significant",
       nullptr,
       [](ResultsBrowser& b, const BrowsedThree&) { b.select_significant(true); },
       {"significant_only", "listed", "current"}},
      {"select_type",
       nullptr,
       [](ResultsBrowser& b, const BrowsedThree&) { b.select_type("Binary", "binary"); },
       {"type", "listed", "current"}},
      {"select_test",
       nullptr,
       [](ResultsBrowser& b, const BrowsedThree&) { b.select_test("T-Test", std::string(StatAnalysis::TEST_TTEST)); },
       {"test", "listed", "current"}},
      // Every result listed again: the first is current, for the Custom Statistics tab the newest.
      {"select_all",
       [](ResultsBrowser& b, const BrowsedThree&) { b.select_type("Binary", "binary"); },
       [](ResultsBrowser& b, const BrowsedThree&) { b.select_all(); },
       {"type", "listed"},
       std::set<std::string>{"type", "listed", "current"}},
      {"clear_filters",
       [](ResultsBrowser& b, const BrowsedThree&) {
         b.select_significant(true);
         b.select_search("gamma");
       },
       [](ResultsBrowser& b, const BrowsedThree&) { b.clear_filters(); },
       {"search", "significant_only", "listed", "current"},
       std::set<std::string>{"search", "significant_only", "listed"}},
      {"clear", nullptr, [](ResultsBrowser& b, const BrowsedThree&) { b.clear(); }, {"all_stats", "listed", "current"}},
  };
  return cases;
}

void check_rules(const std::function<std::unique_ptr<ResultsBrowser>()>& make, bool cstats) {
  for (const BrowserRuleCase& c : browser_rule_cases()) {
    SCOPED_TRACE(c.rule);
    const BrowsedThree l;
    const auto b = make();
    with_beta_current(*b, l);
    if (c.prepare) c.prepare(*b, l);
    const BrowserFields before = browser_fields_of(*b);
    c.apply(*b, l);
    EXPECT_EQ(changed_browser_fields(before, browser_fields_of(*b)),
              cstats && c.cstats_changes ? *c.cstats_changes : c.changes);
    EXPECT_EQ(b->display_stats(), passing_results(*b));
  }
}

TEST(ResultsBrowser, EachRuleChangesItsFieldsAndNoOthers) {
  check_rules([] { return std::make_unique<ResultsBrowser>(); }, false);
}

TEST(CstatsBrowser, EachRuleChangesItsFieldsAndNoOthers) {
  check_rules([] { return std::make_unique<CstatsBrowser>(); }, true);
}

// Where each browser's position rules put the current result after a new list and a filter.
TEST(ResultsBrowser, ANewListOrFilterStartsFromTheFirstAndForCustomStatisticsFromTheNewest) {
  const BrowsedThree l;
  ResultsBrowser quick;
  CstatsBrowser custom;
  for (ResultsBrowser* b : {&quick, static_cast<ResultsBrowser*>(&custom)}) {
    EXPECT_EQ(b->set_results({l.alpha, l.beta, l.gamma}), Draw::Show);
    b->move_backward();
    b->select_significant(true);
  }
  EXPECT_EQ(quick.current(), l.alpha);
  EXPECT_EQ(custom.current(), l.gamma);
  // A Remove keeps the position in both: the last listed one when it lay past the end.
  quick.move_forward();
  EXPECT_EQ(quick.remove(l.gamma), Draw::Show);
  EXPECT_EQ(quick.current(), l.alpha);
  EXPECT_EQ(custom.remove(l.alpha), Draw::Nothing);
  EXPECT_EQ(custom.current(), l.gamma);
}

// Results delivered one at a time are listed as they come, so a step forward reaches them
// before the batch's end lists the whole list again.
TEST(CstatsBrowser, DeliveredResultsAreListedAtOnce) {
  const BrowsedThree l;
  CstatsBrowser b;
  b.add(l.alpha);
  b.update_stats_content(true, true);
  b.add(l.beta);
  b.add(l.gamma);
  EXPECT_EQ(b.display_stats(), (ResultList{l.alpha, l.beta, l.gamma}));
  EXPECT_TRUE(b.move_forward());
  EXPECT_EQ(b.current(), l.beta);
}

}  // namespace
}  // namespace tvx::gui
