// The Multiple Comparisons tab's model without a display: level texts, the p format, row colours,
// the filter with its hidden ticks, the summary and the sentence, keys "#0"/"#1", ticks after a
// result is deleted or the language changes, the state round trip and the export table.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "analysis/stat_analysis.h"
#include "core/i18n.h"
#include "core/language.h"
#include "workspace/multiple_comparisons_model.h"

namespace tvx::gui {
namespace {

namespace fs = std::filesystem;
using SA = StatAnalysis;

StatvarPtr multiple_var(const std::string& name) {
  auto v = std::make_shared<Statvar>();
  v->name = name;
  v->type = "continuous";
  return v;
}

std::shared_ptr<SA> multiple_result(std::string_view test, SigP verdict, const std::string& x,
                                    const std::string& y = "y") {
  auto r = std::make_shared<SA>(multiple_var(x), multiple_var(y));
  r->v1 = r->statvars[0];
  r->v2 = r->statvars[1];
  r->test = std::string(test);
  r->sig_p = std::move(verdict);
  return r;
}

stats::Significance sig(double p, std::optional<double> raw = std::nullopt) {
  return stats::Significance(Value(p), 0.05, std::nullopt, raw ? Value(*raw) : Value(Missing{}));
}

class McorrModel : public ::testing::Test {
 protected:
  void SetUp() override { set_language("en"); }
  void TearDown() override { set_language("en"); }

  // Quick: three t tests (0.01, 0.04, 0.03) and a correlation (0.2); Custom: a paired t test run
  // with its own Bonferroni option and a correlation stored without a p-value.
  void fill() {
    qstats = {multiple_result(SA::TEST_TTEST, sig(0.01), "a"), multiple_result(SA::TEST_TTEST, sig(0.04), "b"),
              multiple_result(SA::TEST_TTEST, sig(0.03), "c"),
              multiple_result(SA::TEST_PEARSONCORRELATION, sig(0.2), "d")};
    cstats = {multiple_result(SA::TEST_PAIREDTTEST, sig(0.06, 0.02), "e"),
              multiple_result(SA::TEST_SPEARMANCORRELATION, true, "f")};
    model.refresh(qstats, cstats);
  }
  std::size_t row_of(const std::string& key) const {
    for (std::size_t i = 0; i < model.rows().size(); ++i)
      if (model.rows()[i].key == key) return i;
    ADD_FAILURE() << "no row " << key;
    return 0;
  }

  McorrResults qstats, cstats;
  MultipleComparisonsModel model;
};

TEST(McorrLevel, TextsAreReadAndRewritten) {
  struct Case {
    const char* typed;
    double value;
    const char* shown;
  };
  const std::vector<Case> cases{{"0,01", 0.01, "0.01"},      {"0.050", 0.05, "0.05"},  {"abc", 0.05, "0.05"},
                                {"1", 0.05, "0.05"},         {"0", 0.05, "0.05"},      {"-0.2", 0.05, "0.05"},
                                {"2", 0.05, "0.05"},         {"nan", 0.05, "0.05"},    {"", 0.05, "0.05"},
                                {" .1 ", 0.1, "0.1"},        {"1e-3", 0.001, "0.001"}, {"0.01x", 0.05, "0.05"},
                                {"0.00001", 1e-5, "0.00001"}};
  for (const auto& c : cases) {
    const Level l = read_level(c.typed);
    EXPECT_DOUBLE_EQ(l.value, c.value) << c.typed;
    EXPECT_EQ(l.text, c.shown) << c.typed;
  }
}

TEST(McorrLevel, PFormat) {
  EXPECT_EQ(format_mcorr_p(std::nullopt), "—");
  EXPECT_EQ(format_mcorr_p(0.0001), "0.0001");
  EXPECT_EQ(format_mcorr_p(0.00009), "< 0.0001");
  EXPECT_EQ(format_mcorr_p(0.0), "< 0.0001");
  EXPECT_EQ(format_mcorr_p(0.01234), "0.0123");
  EXPECT_EQ(format_mcorr_p(1.0), "1.0000");
}

TEST_F(McorrModel, RowsKeysAndTheFirstView) {
  fill();
  ASSERT_EQ(model.rows().size(), 6u);
  EXPECT_EQ(model.rows()[0].key, "Quick Statistics|T-Test|a and y#0");
  EXPECT_EQ(model.rows()[4].key, "Custom Statistics|Paired T-Test Analysis|e and y#0");
  EXPECT_EQ(model.filter_values(),
            (std::vector<std::string>{"All tests", "Paired T-Test Analysis", "Pearson Correlation Test",
                                      "Spearman Correlation Test", "T-Test"}));
  const auto shown = model.shown();
  ASSERT_EQ(shown.size(), 6u);
  EXPECT_EQ(shown[0].pick, "☐");
  EXPECT_EQ(shown[0].raw, "0.0100");
  EXPECT_EQ(shown[0].adjusted, "");
  EXPECT_EQ(shown[0].verdict, "");
  EXPECT_EQ(shown[0].colour, RowColour::plain);
  EXPECT_EQ(shown[0].note, "Quick Statistics");
  EXPECT_EQ(shown[4].raw, "0.0200");  // the raw p of a test that corrected itself
  EXPECT_EQ(shown[4].note, "raw p shown; a Bonferroni option was used when this test ran · Custom Statistics");
  EXPECT_EQ(shown[5].pick, "—");
  EXPECT_EQ(shown[5].raw, "—");
  EXPECT_EQ(shown[5].colour, RowColour::blocked);
  EXPECT_EQ(shown[5].note, "no stored p-value — re-run this test to include it · Custom Statistics");
  EXPECT_EQ(model.summary(),
            "6 eligible result(s) · 0 in the family · 0 significant before correction · 0 after (α = 0.05)  "
            "· 1 cannot be included");
  EXPECT_EQ(model.sentence(), "Tick the results that belong to one family to see the correction.");
  EXPECT_FALSE(model.toggle(5));  // no p-value: cannot be ticked
}

TEST_F(McorrModel, TicksColoursSummaryAndSentence) {
  fill();
  for (std::size_t i : {0, 1, 2, 3}) ASSERT_TRUE(model.toggle(i));
  model.recompute();
  EXPECT_EQ(model.family_size(), 4u);
  // Holm of 0.01, 0.04, 0.03, 0.2: 0.04, 0.09, 0.09, 0.2.
  const auto shown = model.shown();
  EXPECT_EQ(shown[0].pick, "☑");
  EXPECT_EQ(shown[0].adjusted, "0.0400");
  EXPECT_EQ(shown[0].verdict, "Significant");
  EXPECT_EQ(shown[0].colour, RowColour::kept);
  EXPECT_EQ(shown[1].adjusted, "0.0900");
  EXPECT_EQ(shown[1].verdict, "Not Significant");
  EXPECT_EQ(shown[1].colour, RowColour::lost);  // significant before, not after
  EXPECT_EQ(shown[3].verdict, "Not Significant");
  EXPECT_EQ(shown[3].colour, RowColour::plain);  // never significant
  EXPECT_EQ(shown[4].colour, RowColour::plain);  // not ticked
  EXPECT_EQ(shown[4].adjusted, "");
  EXPECT_EQ(model.summary(),
            "6 eligible result(s) · 4 in the family · 3 significant before correction · 1 after (α = 0.05)  "
            "· 1 cannot be included");
  EXPECT_EQ(model.sentence(),
            "P-values were adjusted for multiple comparisons using the Holm-Bonferroni method across the 4 "
            "comparisons in this family; an adjusted p-value below 0.05 was considered significant.");

  // No correction: adjusted equals raw, significance by raw p < level, the other sentence.
  ASSERT_TRUE(model.set_method_label("No correction (raw p-values)"));
  model.recompute();
  EXPECT_EQ(model.shown()[1].adjusted, "0.0400");
  EXPECT_EQ(model.shown()[1].colour, RowColour::kept);
  EXPECT_EQ(model.sentence().rfind("P-values are reported without adjustment", 0), 0u);
  EXPECT_FALSE(model.set_method_label("Holm"));
  EXPECT_EQ(model.method(), "none");

  // Another level, typed with a decimal comma.
  model.set_alpha_text("0,01");
  model.recompute();
  EXPECT_EQ(model.alpha_text(), "0.01");
  EXPECT_EQ(model.shown()[0].verdict, "Not Significant");  // 0.01 < 0.01 is false
  EXPECT_NE(model.summary().find("(α = 0.01)"), std::string::npos);
}

TEST_F(McorrModel, ClearSelectionUnderAFilterKeepsTheHiddenTicks) {
  fill();
  model.select_shown();
  EXPECT_EQ(model.selection().size(), 5u);  // every tickable row
  model.set_filter("T-Test");
  EXPECT_EQ(model.shown().size(), 3u);
  model.clear_shown();
  model.recompute();
  EXPECT_EQ(model.selection().size(), 2u);
  EXPECT_EQ(model.family_size(), 2u);
  EXPECT_NE(model.summary().find("2 in the family"), std::string::npos);
  EXPECT_NE(model.sentence().find("across the 2 comparisons"), std::string::npos);
  const auto doc = model.export_document();
  const auto* table = std::get_if<std::unique_ptr<report::Table>>(&doc.blocks()[2]);
  ASSERT_TRUE(table);
  EXPECT_EQ((*table)->rows(), 3u);
  EXPECT_EQ((*table)->cell(1, 0).text(), "Pearson Correlation Test");
  // A filter value that no longer applies goes back to all tests at the next refresh.
  model.set_filter("Theil-Sen Regression");
  model.refresh(qstats, cstats);
  EXPECT_EQ(model.filter(), "All tests");
}

TEST_F(McorrModel, DuplicateResultsAndDeletedResults) {
  qstats = {multiple_result(SA::TEST_TTEST, sig(0.01), "a"), multiple_result(SA::TEST_TTEST, sig(0.02), "a"),
            multiple_result(SA::TEST_TTEST, sig(0.03), "b")};
  model.refresh(qstats, {});
  EXPECT_EQ(model.rows()[0].key, "Quick Statistics|T-Test|a and y#0");
  EXPECT_EQ(model.rows()[1].key, "Quick Statistics|T-Test|a and y#1");
  model.toggle(1);
  model.toggle(2);
  EXPECT_EQ(model.selection().size(), 2u);
  // Deleting an unrelated result leaves the ticks on their rows.
  qstats.erase(qstats.begin() + 2);
  qstats.push_back(multiple_result(SA::TEST_TTEST, sig(0.03), "b"));
  qstats.insert(qstats.begin(), multiple_result(SA::TEST_CHISQUARE, sig(0.5), "z"));
  model.refresh(qstats, {});
  EXPECT_FALSE(model.rows()[1].selected);
  EXPECT_TRUE(model.rows()[2].selected);
  EXPECT_TRUE(model.rows()[3].selected);
  // A deleted ticked result takes its tick with it.
  qstats.pop_back();
  model.refresh(qstats, {});
  EXPECT_EQ(model.selection(), (std::set<std::string>{"Quick Statistics|T-Test|a and y#1"}));
  // Deleting the first of two identical results hands its "#0" tick to the other: keys say what
  // a result is, not where it stands.
  qstats = {multiple_result(SA::TEST_TTEST, sig(0.01), "a"), multiple_result(SA::TEST_TTEST, sig(0.02), "a")};
  model.refresh(qstats, {});
  model.toggle(0);
  qstats.erase(qstats.begin());
  model.refresh(qstats, {});
  ASSERT_EQ(model.rows().size(), 1u);
  EXPECT_TRUE(model.rows()[0].selected);
  EXPECT_EQ(model.rows()[0].p, 0.02);
}

// A family that loses a result, or whose key now names another result, is corrected again over
// its new members: the model says which left and which came, in the tab's line and in the
// export, until the user chooses the family again.
TEST_F(McorrModel, AChangedFamilySaysWhichResultLeftOrCameUntilChosenAgain) {
  qstats = {multiple_result(SA::TEST_TTEST, sig(0.01), "a"), multiple_result(SA::TEST_TTEST, sig(0.04), "b"),
            multiple_result(SA::TEST_TTEST, sig(0.03), "c")};
  model.refresh(qstats, {});
  model.select_shown();
  model.recompute();
  EXPECT_TRUE(model.family_change().empty());
  EXPECT_EQ(model.family_change_text(), "");
  model.refresh(qstats, {});  // a visit with nothing removed changes nothing
  EXPECT_TRUE(model.family_change().empty());

  // Removing b: Holm over 3 gave a 0.03, over 2 it gives 0.02, and the tab says why.
  ASSERT_EQ(format_mcorr_p(model.rows()[0].adjusted), "0.0300");
  qstats.erase(qstats.begin() + 1);
  model.refresh(qstats, {});
  EXPECT_EQ(format_mcorr_p(model.rows()[0].adjusted), "0.0200");
  EXPECT_EQ(model.family_change().left, (std::vector<std::string>{"T-Test: b and y (raw p 0.0400)"}));
  EXPECT_TRUE(model.family_change().came.empty());
  EXPECT_EQ(model.family_change_text(),
            "The family changed since it was chosen and was corrected again over 2 comparison(s): left: T-Test: b "
            "and y (raw p 0.0400).");
  // The export says it below the methods sentence.
  const report::Document doc = model.export_document();
  ASSERT_EQ(doc.blocks().size(), 4u);
  EXPECT_EQ(std::get<report::Paragraph>(doc.blocks()[2]).text(), model.family_change_text());
  EXPECT_EQ(std::get<std::unique_ptr<report::Table>>(doc.blocks()[3])->rows(), 3u);
  // Another procedure keeps the notice; choosing the family again ends it.
  ASSERT_TRUE(model.set_method_label("Bonferroni"));
  model.recompute();
  EXPECT_NE(model.family_change_text(), "");
  model.toggle(1);
  EXPECT_TRUE(model.family_change().empty());
  model.recompute();
  EXPECT_EQ(model.export_document().blocks().size(), 3u);

  // Removing the first of two identical results hands its key, and its tick, to the other: the
  // family has one result less and one other result more.
  qstats = {multiple_result(SA::TEST_TTEST, sig(0.01), "a"), multiple_result(SA::TEST_TTEST, sig(0.02), "a")};
  model.refresh(qstats, {});
  model.clear_shown();
  model.toggle(0);
  EXPECT_TRUE(model.family_change().empty());
  qstats.erase(qstats.begin());
  model.refresh(qstats, {});
  const FamilyChange c = model.family_change();
  EXPECT_EQ(c.left, (std::vector<std::string>{"T-Test: a and y (raw p 0.0100)"}));
  EXPECT_EQ(c.came, (std::vector<std::string>{"T-Test: a and y (raw p 0.0200)"}));
  EXPECT_EQ(model.family_change_text(),
            "The family changed since it was chosen and was corrected again over 1 comparison(s): left: T-Test: a "
            "and y (raw p 0.0100); came in: T-Test: a and y (raw p 0.0200).");

  // In German too.
  set_language("de");
  EXPECT_NE(model.family_change_text().find("hinzugekommen: T-Test: a and y (roher p-Wert 0.0200)"), std::string::npos);
}

// The family as chosen outlives a save and a reopening, a change of language and a run again:
// whichever way the tab meets a removed result (built before the removal, or first after it,
// from the state the project kept), its notice and the export name that result and no other;
// results run again on the same test and variables are the same members.
TEST_F(McorrModel, TheFamilyChangeIsSaidOnEveryPath) {
  // Six t tests ticked, as saved.
  const auto six = [] {
    McorrResults out;
    for (int i = 0; i < 6; ++i)
      out.push_back(multiple_result(SA::TEST_TTEST, sig(0.01 * (i + 1)), std::string(1, static_cast<char>('a' + i))));
    return out;
  };
  // A reopened project holds new objects of the same results.
  const auto reopened = [](const McorrResults& list) {
    McorrResults out;
    for (const auto& r : list) out.push_back(std::make_shared<SA>(*r));
    return out;
  };
  const auto without_c = [](McorrResults list) {
    list.erase(list.begin() + 2);
    return list;
  };
  const std::string removed = "left: T-Test: c and y (raw p 0.0300)";
  // The window holds on to results it showed (its views, copies for an export): results run
  // again do not end the old ones at once.
  McorrResults still_held;
  struct Path {
    const char* name;
    std::function<void(MultipleComparisonsModel& tab, McorrResults& results, nlohmann::json& state)> steps;
    bool says_removed;
    std::size_t family;
  };
  // `tab` starts as the tab that ticked the six; each path ends in the tab the user looks at.
  const Path paths[] = {
      {"removed while the tab is built",
       [&](MultipleComparisonsModel& tab, McorrResults& results, nlohmann::json&) {
         results = without_c(results);
         tab.refresh(results, {});
       },
       true, 5},
      {"reopened, removed, then the tab opened",
       [&](MultipleComparisonsModel& tab, McorrResults& results, nlohmann::json& state) {
         results = without_c(reopened(results));
         tab = MultipleComparisonsModel();
         tab.refresh(results, {});
         tab.set_state(state);
       },
       true, 5},
      {"reopened and the tab opened, then removed",
       [&](MultipleComparisonsModel& tab, McorrResults& results, nlohmann::json& state) {
         results = reopened(results);
         tab = MultipleComparisonsModel();
         tab.refresh(results, {});
         tab.set_state(state);
         results = without_c(results);
         tab.refresh(results, {});
       },
       true, 5},
      {"removed, saved with the notice, reopened",
       [&](MultipleComparisonsModel& tab, McorrResults& results, nlohmann::json&) {
         results = without_c(results);
         tab.refresh(results, {});
         const nlohmann::json saved = tab.get_state();
         results = reopened(results);
         tab = MultipleComparisonsModel();
         tab.refresh(results, {});
         tab.set_state(saved);
       },
       true, 5},
      {"removed, then the language changed",
       [&](MultipleComparisonsModel& tab, McorrResults& results, nlohmann::json&) {
         results = without_c(results);
         tab.refresh(results, {});
         const nlohmann::json kept = tab.get_state();
         set_language("de");
         tab = MultipleComparisonsModel();
         tab.refresh(results, {});
         tab.set_state(kept);
       },
       true, 5},
      {"the language changed with nothing removed",
       [&](MultipleComparisonsModel& tab, McorrResults& results, nlohmann::json& state) {
         set_language("de");
         tab = MultipleComparisonsModel();
         tab.refresh(results, {});
         tab.set_state(state);
       },
       false, 6},
      {"run again",
       [&](MultipleComparisonsModel& tab, McorrResults& results, nlohmann::json&) {
         still_held = results;
         results = reopened(results);
         tab.refresh(results, {});
       },
       false, 6},
      {"run again without one",
       [&](MultipleComparisonsModel& tab, McorrResults& results, nlohmann::json&) {
         still_held = results;
         results = without_c(reopened(results));
         tab.refresh(results, {});
       },
       true, 5},
      {"reopened with nothing changed",
       [&](MultipleComparisonsModel& tab, McorrResults& results, nlohmann::json& state) {
         results = reopened(results);
         tab = MultipleComparisonsModel();
         tab.refresh(results, {});
         tab.set_state(state);
       },
       false, 6},
  };
  for (const Path& path : paths) {
    SCOPED_TRACE(path.name);
    still_held.clear();
    set_language("en");
    McorrResults results = six();
    MultipleComparisonsModel tab;
    tab.refresh(results, {});
    tab.select_shown();
    tab.recompute();
    nlohmann::json state = tab.get_state();
    path.steps(tab, results, state);
    set_language("en");
    tab.recompute();
    const FamilyChange change = tab.family_change();
    EXPECT_EQ(tab.family().size(), path.family);
    if (path.says_removed) {
      EXPECT_EQ(change.left, (std::vector<std::string>{"T-Test: c and y (raw p 0.0300)"}));
      EXPECT_TRUE(change.came.empty());
      EXPECT_NE(tab.family_change_text().find(removed), std::string::npos) << tab.family_change_text();
    } else {
      EXPECT_TRUE(change.empty()) << tab.family_change_text();
    }
    // The export says what the tab says, below the methods sentence over the family's size.
    const report::Document doc = tab.export_document();
    const auto paragraph = [&](std::size_t i) {
      const auto* p = i < doc.blocks().size() ? std::get_if<report::Paragraph>(&doc.blocks()[i]) : nullptr;
      return p ? p->text() : std::string("(no paragraph)");
    };
    EXPECT_NE(paragraph(1).find(std::to_string(path.family) + " comparisons"), std::string::npos) << paragraph(1);
    EXPECT_EQ(doc.blocks().size(), path.says_removed ? 4u : 3u);
    if (path.says_removed) {
      EXPECT_EQ(paragraph(2), tab.family_change_text());
    }
  }
}

// A save and a reopened project take the family as a tab over the results would show it: the
// tick of a removed result goes (a result run again under its key is not ticked), the family as
// chosen stays, so the notice of the removal outlives the save; the stored state gives no problem.
TEST_F(McorrModel, TheStateOverTheResultsDropsARemovedTick) {
  qstats = {multiple_result(SA::TEST_TTEST, sig(0.01), "a"), multiple_result(SA::TEST_TTEST, sig(0.04), "b"),
            multiple_result(SA::TEST_TTEST, sig(0.03), "c")};
  model.refresh(qstats, {});
  model.select_shown();
  const nlohmann::json chosen = model.get_state();
  McorrResults without_b = {qstats[0], qstats[2]};
  EXPECT_FALSE(MultipleComparisonsModel::state_problems(chosen, qstats, {}).size());
  ASSERT_EQ(MultipleComparisonsModel::state_problems(chosen, without_b, {}).size(), 1u);

  const nlohmann::json saved = MultipleComparisonsModel::state_over(chosen, without_b, {});
  EXPECT_EQ(saved["selected"],
            (nlohmann::json{"Quick Statistics|T-Test|a and y#0", "Quick Statistics|T-Test|c and y#0"}));
  EXPECT_EQ(saved["method"], chosen["method"]);
  EXPECT_EQ(saved["family"], chosen["family"]) << "the family as chosen, for its notice";
  EXPECT_TRUE(MultipleComparisonsModel::state_problems(saved, without_b, {}).empty());
  // Within the session, and after reopening, b run again stays out; the notice says b left.
  const McorrResults rerun = {qstats[0], qstats[2], multiple_result(SA::TEST_TTEST, sig(0.04), "b")};
  model.refresh(without_b, {});
  model.refresh(rerun, {});
  MultipleComparisonsModel reopened;
  reopened.refresh(rerun, {});
  reopened.set_state(saved);
  for (const MultipleComparisonsModel* m : {&model, &reopened}) {
    EXPECT_EQ(m->selection(),
              (std::set<std::string>{"Quick Statistics|T-Test|a and y#0", "Quick Statistics|T-Test|c and y#0"}));
    EXPECT_EQ(m->family_change().left, (std::vector<std::string>{"T-Test: b and y (raw p 0.0400)"}));
  }
  // An empty state, or none, stays as it is.
  EXPECT_EQ(MultipleComparisonsModel::state_over(nlohmann::json::object(), qstats, {}), nlohmann::json::object());
  EXPECT_TRUE(MultipleComparisonsModel::state_over(nlohmann::json(), qstats, {}).is_null());
}

// A result whose data changed since its run carries the mark into the export, as its row's note
// shows it on screen.
TEST_F(McorrModel, TheExportKeepsTheDataChangedMark) {
  qstats = {multiple_result(SA::TEST_TTEST, sig(0.01), "a"), multiple_result(SA::TEST_TTEST, sig(0.04), "b")};
  qstats[0]->data_changed = {"a"};
  model.refresh(qstats, {});
  model.select_shown();
  EXPECT_NE(model.shown()[0].note.find("data of a changed since"), std::string::npos);
  const report::Document doc = model.export_document();
  const auto& table = *std::get<std::unique_ptr<report::Table>>(doc.blocks()[2]);
  EXPECT_EQ(table.cell(1, 1).text(), "a and y \u2014 data of a changed since");
  EXPECT_EQ(table.cell(2, 1).text(), "b and y");
}

TEST_F(McorrModel, StateRoundTripAndBadStates) {
  fill();
  model.toggle(2);
  model.toggle(0);
  ASSERT_TRUE(model.set_method_label("Hommel"));
  model.set_alpha_text("0.010");
  model.recompute();
  const nlohmann::json state = model.get_state();
  EXPECT_EQ(state["method"], "hommel");
  EXPECT_EQ(state["alpha"], "0.01");
  EXPECT_EQ(state["selected"],
            (nlohmann::json{"Quick Statistics|T-Test|a and y#0", "Quick Statistics|T-Test|c and y#0"}));

  MultipleComparisonsModel again;
  again.refresh(qstats, cstats);
  again.set_state(state);
  EXPECT_EQ(again.get_state(), state);
  EXPECT_EQ(again.family_size(), 2u);
  EXPECT_TRUE(again.rows()[2].selected);

  // An unknown method keeps the current one; an empty level and non-text keys are left out;
  // keys without a row stay until the next refresh; anything but a map does nothing.
  again.set_state({{"method", "fdr_tsbh"},
                   {"alpha", ""},
                   {"selected", {"gone#0", 7, "Quick Statistics|T-Test|b and y#0"}},
                   {"extra", true}});
  EXPECT_EQ(again.method(), "hommel");
  EXPECT_EQ(again.alpha_text(), "0.01");
  EXPECT_EQ(again.get_state()["selected"], (nlohmann::json{"Quick Statistics|T-Test|b and y#0", "gone#0"}));
  EXPECT_EQ(again.family_size(), 1u);
  again.refresh(qstats, cstats);
  EXPECT_EQ(again.get_state()["selected"], (nlohmann::json{"Quick Statistics|T-Test|b and y#0"}));
  for (const nlohmann::json& bad : {nlohmann::json::array({1, 2}), nlohmann::json("holm"), nlohmann::json()}) {
    again.set_state(bad);
    EXPECT_EQ(again.method(), "hommel");
    EXPECT_EQ(again.selection().size(), 1u);
  }
  // A stored level that is not a probability is rewritten at the recompute.
  again.set_state({{"alpha", "1.5"}});
  EXPECT_EQ(again.alpha_text(), "0.05");
}

// The tab is rebuilt in the new language with the state of the old one: the ticks of both tabs'
// results stay, and a key of a tab title in no language stays unmatched.
TEST_F(McorrModel, TicksOutliveALanguageChange) {
  fill();
  model.toggle(row_of("Quick Statistics|T-Test|a and y#0"));
  model.toggle(row_of("Custom Statistics|Paired T-Test Analysis|e and y#0"));
  model.recompute();
  ASSERT_EQ(model.family_size(), 2u);
  const nlohmann::json english = model.get_state();
  set_language("de");
  MultipleComparisonsModel rebuilt;
  rebuilt.refresh(qstats, cstats);
  ASSERT_EQ(rebuilt.rows()[0].source, tr_in("de", "nav_qstat_title"));
  ASSERT_NE(rebuilt.rows()[0].source, "Quick Statistics");
  nlohmann::json state = english;
  state["selected"].push_back("Elsewhere|T-Test|b and y#0");
  rebuilt.set_state(state);
  EXPECT_EQ(rebuilt.family_size(), 2u);
  EXPECT_TRUE(rebuilt.rows()[0].selected);
  EXPECT_TRUE(rebuilt.rows()[4].selected);
  EXPECT_FALSE(rebuilt.rows()[1].selected);
  // And back: the German state ticks the same rows in English.
  const nlohmann::json german = rebuilt.get_state();
  set_language("en");
  MultipleComparisonsModel again;
  again.refresh(qstats, cstats);
  again.set_state(german);
  again.refresh(qstats, cstats);  // the key that names no row goes
  EXPECT_EQ(again.get_state()["selected"], english["selected"]);
  EXPECT_EQ(again.family_size(), 2u);
}

TEST_F(McorrModel, EmptyTabText) {
  model.refresh({multiple_result(SA::TEST_ANOVA, sig(0.01), "a")}, {});
  EXPECT_TRUE(model.empty());
  const std::string text = MultipleComparisonsModel::empty_text();
  EXPECT_EQ(text.rfind("No result here can be corrected yet.\n\n", 0), 0u);
  EXPECT_NE(text.find("first:\n  • Chi-Squared Test\n  • T-Test\n  • Mann-Whitney U Test\n"), std::string::npos);
  EXPECT_NE(text.find("\n  • Theil-Sen Regression\n\nTests with their own pairwise stage"), std::string::npos);
  EXPECT_TRUE(model.family().empty());
}

TEST_F(McorrModel, ExportTable) {
  fill();
  for (std::size_t i : {0, 1, 2, 4}) model.toggle(i);
  model.set_filter("T-Test");
  // The entry shows a new level that was never confirmed: the export uses it throughout.
  model.set_alpha_text("0.1");
  const report::Document doc = model.export_document();
  ASSERT_EQ(doc.blocks().size(), 3u);
  const auto& title = std::get<report::Paragraph>(doc.blocks()[0]);
  EXPECT_EQ(title.text(), "Multiple-Comparison Correction");
  EXPECT_EQ(title.style, "Title");
  EXPECT_EQ(std::get<report::Paragraph>(doc.blocks()[1]).text(),
            "P-values were adjusted for multiple comparisons using the Holm-Bonferroni method across the 4 "
            "comparisons in this family; an adjusted p-value below 0.1 was considered significant.");
  const auto& table = *std::get<std::unique_ptr<report::Table>>(doc.blocks()[2]);
  EXPECT_EQ(table.style, "TableGrid");
  ASSERT_EQ(table.rows(), 5u);
  ASSERT_EQ(table.cols(), 5u);
  const std::vector<std::string> head{"Test", "Variables", "Raw p", "Adjusted p", "After correction"};
  for (std::size_t c = 0; c < 5; ++c) EXPECT_EQ(table.cell(0, c).text(), head[c]);
  // Holm of 0.01, 0.04, 0.03, 0.02 at 0.1: 0.04, 0.06, 0.06, 0.06, all significant.
  const std::vector<std::vector<std::string>> want{
      {"T-Test", "a and y", "0.0100", "0.0400", "Significant"},
      {"T-Test", "b and y", "0.0400", "0.0600", "Significant"},
      {"T-Test", "c and y", "0.0300", "0.0600", "Significant"},
      {"Paired T-Test Analysis", "e and y", "0.0200", "0.0600", "Significant"}};
  for (std::size_t r = 0; r < want.size(); ++r)
    for (std::size_t c = 0; c < 5; ++c) EXPECT_EQ(table.cell(r + 1, c).text(), want[r][c]) << r << c;
}

TEST_F(McorrModel, AFailedExportLeavesNoFile) {
  fill();
  model.toggle(0);
  const fs::path dir = fs::temp_directory_path() / ("tvx_mcorr_ro_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  fs::permissions(dir, fs::perms::owner_read | fs::perms::owner_exec);
  const fs::path target = dir / "table.docx";
  const report::SaveOutcome saved = model.export_document().save(target.string());
  if (::geteuid() != 0) {  // root writes anywhere
    EXPECT_FALSE(saved.ok);
    EXPECT_FALSE(saved.error.empty());
    EXPECT_TRUE(fs::is_empty(dir));
  }
  fs::permissions(dir, fs::perms::owner_all);
  fs::remove_all(dir);
  // A path inside a file that is not a folder fails for every user.
  const fs::path file = fs::temp_directory_path() / ("tvx_mcorr_file_" + std::to_string(::getpid()));
  { std::ofstream(file) << "x"; }
  const report::SaveOutcome into_file = model.export_document().save((file / "table.docx").string());
  EXPECT_FALSE(into_file.ok);
  EXPECT_EQ(fs::file_size(file), 1u);
  fs::remove(file);
}

}  // namespace
}  // namespace tvx::gui
