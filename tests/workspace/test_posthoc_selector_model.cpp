// The post-hoc selector without a display: its marks and labels, the control box, what each choice
// leads to through the states of one build, and the recomputation on a worker's own copy.
#include <gtest/gtest.h>

#include <thread>

#include "analysis/stat_analysis.h"
#include "core/global_settings.h"
#include "core/language.h"
#include "workspace/posthoc_selector_model.h"

namespace tvx::gui {
namespace {

using SA = StatAnalysis;
using Kind = PosthocChoice::Kind;

StatvarPtr posthoc_var(std::string name, std::string type, Column data) {
  auto v = std::make_shared<Statvar>();
  v->name = std::move(name);
  v->type = std::move(type);
  v->set_data(std::make_shared<const Column>(std::move(data)));
  return v;
}

// Three groups of twelve whose spreads differ by a factor of ten: a clearly significant ANOVA
// whose Levene test rejects equal variances, so the equal-variance procedures are marked red.
std::shared_ptr<SA> unequal_spread_anova() {
  std::vector<double> y;
  std::vector<std::string> g;
  const double wiggle[12] = {-1.6, -1.1, -0.7, -0.4, -0.2, 0.0, 0.1, 0.3, 0.5, 0.8, 1.2, 1.9};
  const struct {
    const char* name;
    double mean, sd;
  } groups[3] = {{"b", 0.0, 0.5}, {"a", 4.0, 0.6}, {"c", 9.0, 6.0}};
  for (const auto& grp : groups)
    for (double w : wiggle) {
      y.push_back(grp.mean + grp.sd * w);
      g.emplace_back(grp.name);
    }
  auto s = std::make_shared<SA>(posthoc_var("score", "continuous", Column::floats(y)),
                                posthoc_var("group", "categorical", Column::texts(g)));
  EXPECT_TRUE(s->run_specifc_test(SA::TEST_ANOVA, 800, 0.6).value_or(false));
  return s;
}

class PosthocSelector : public ::testing::Test {
 protected:
  void SetUp() override {
    set_language("en");
    GUISettings::modify([&](SettingsValues& v) {
      saved_ = v.DEFAULT_POSTHOCS;
      v.DEFAULT_POSTHOCS.clear();
    });
  }
  void TearDown() override {
    GUISettings::modify([&](SettingsValues& v) { v.DEFAULT_POSTHOCS = saved_; });
  }
  std::map<std::string, std::string> saved_;
};

std::string label_for(const PosthocSelectorModel& m, const std::string& key) {
  for (const auto& o : m.options())
    if (o.key == key) return o.decorated;
  ADD_FAILURE() << "no option " << key;
  return {};
}

TEST(PosthocMarks, StatusesAndTheirFallbackColours) {
  EXPECT_EQ(posthoc_mark("green").marker, "\u2713");
  EXPECT_EQ(posthoc_mark("yellow").marker, "\u26a0");
  EXPECT_EQ(posthoc_mark("red").marker, "\u2715");
  EXPECT_EQ(posthoc_mark("red").colour_key, "test_red");
  EXPECT_EQ(posthoc_mark("red").fallback, "#7f1f1f");
  EXPECT_EQ(posthoc_mark("yellow").fallback, "#9a6c00");
  // A status the vocabulary does not know reads as suitable.
  EXPECT_EQ(posthoc_mark("purple").fallback, "#1e6b3c");
}

TEST_F(PosthocSelector, LabelsMarksControlAndStatusLine) {
  const auto s = unequal_spread_anova();
  ASSERT_TRUE(s->pairwise_table);
  PosthocSelectorModel m(*s);
  ASSERT_TRUE(m.shown());
  ASSERT_EQ(m.options().size(), 9u);
  // The ANOVA's own table: Welch tests with Šidák's correction, as the variances differ; the box
  // starts on it although the registry's default is listed first.
  EXPECT_EQ(m.current_key(), "welch_sidak");
  EXPECT_EQ(m.current_label(), label_for(m, "welch_sidak"));
  EXPECT_EQ(m.options().front().key, "welch_bonferroni");
  for (const auto& o : m.options()) {
    EXPECT_EQ(o.decorated, posthoc_mark(o.status).marker + "  " + o.label);
    EXPECT_EQ(m.key_of(o.decorated), o.key);
    EXPECT_FALSE(o.reason.empty()) << o.key;
  }
  // Equal variances rejected: Tukey is red, Games-Howell is not.
  const PosthocOption* tukey = m.option_of(label_for(m, "tukey"));
  ASSERT_NE(tukey, nullptr);
  EXPECT_EQ(tukey->status, "red");
  EXPECT_NE(m.option_of(label_for(m, "games_howell"))->status, "red");
  EXPECT_EQ(m.status_text(label_for(m, "tukey")), "\u2715  " + tukey->reason);
  EXPECT_EQ(m.status_mark(label_for(m, "tukey")).colour_key, "test_red");
  EXPECT_FALSE(m.key_of("Tukey HSD").has_value());  // a label without its mark is none of ours
  // Control groups sorted as text; the box shows only for Dunnett's procedure.
  EXPECT_EQ(m.control_choices(), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(m.initial_control(), "a");
  EXPECT_TRUE(m.control_visible(label_for(m, "dunnett")));
  EXPECT_FALSE(m.control_visible(label_for(m, "games_howell")));
}

TEST_F(PosthocSelector, ChoicesThroughTheStatesOfOneBuild) {
  const auto s = unequal_spread_anova();
  PosthocSelectorModel m(*s);
  EXPECT_EQ(m.state(), SelectorState::idle);
  // The procedure already shown, with the same (no) control: nothing to compute.
  EXPECT_EQ(m.choose(m.current_label(), std::string("a")).kind, Kind::nothing);
  // A red procedure asks first.
  PosthocChoice c = m.choose(label_for(m, "tukey"), std::string("a"));
  EXPECT_EQ(c.kind, Kind::confirm);
  EXPECT_EQ(c.key, "tukey");
  EXPECT_EQ(c.label, "Tukey HSD");
  EXPECT_FALSE(c.control.has_value());  // Tukey takes no control group
  EXPECT_EQ(m.state(), SelectorState::confirming);
  m.confirmation_closed();
  EXPECT_EQ(m.state(), SelectorState::idle);
  // Another choice while the warning is open replaces it.
  m.choose(label_for(m, "tukey"), std::nullopt);
  c = m.choose(label_for(m, "games_howell"), std::nullopt);
  EXPECT_EQ(c.kind, Kind::recompute);
  EXPECT_EQ(c.key, "games_howell");
  EXPECT_EQ(m.state(), SelectorState::idle);
  // Dunnett's procedure takes the control box's group.
  c = m.choose(label_for(m, "dunnett"), std::string("b"));
  ASSERT_EQ(c.kind, Kind::recompute);
  EXPECT_EQ(c.control, "b");
  // While it runs, the boxes are disabled and a second start is refused.
  EXPECT_TRUE(m.start_recompute());
  EXPECT_EQ(m.state(), SelectorState::recomputing);
  EXPECT_FALSE(m.start_recompute());
  EXPECT_EQ(m.choose(label_for(m, "games_howell"), std::nullopt).kind, Kind::nothing);
  m.recompute_failed();
  EXPECT_EQ(m.state(), SelectorState::idle);
  m.abandon();
  EXPECT_EQ(m.state(), SelectorState::abandoned);
  EXPECT_FALSE(m.start_recompute());
}

TEST_F(PosthocSelector, DunnettPerControlGroup) {
  const auto s = unequal_spread_anova();
  ASSERT_TRUE(s->recompute_pairwise("dunnett", std::string("b")));
  PosthocSelectorModel m(*s);
  EXPECT_EQ(m.current_key(), "dunnett");
  EXPECT_EQ(m.initial_control(), "b");  // the control the table was made with
  EXPECT_EQ(m.choose(m.current_label(), std::string("b")).kind, Kind::nothing);
  const PosthocChoice c = m.choose(m.current_label(), std::string("c"));
  EXPECT_EQ(c.kind, Kind::recompute);
  EXPECT_EQ(c.key, "dunnett");
  EXPECT_EQ(c.control, "c");
}

TEST_F(PosthocSelector, NoSelectorWithoutAChoice) {
  // A non-significant ANOVA has no table and so no procedures.
  std::vector<double> y = {1, 2, 3, 4, 1.5, 2.5, 3.5, 4.5, 1.2, 2.2, 3.2, 4.2};
  std::vector<std::string> g = {"a", "a", "a", "a", "b", "b", "b", "b", "c", "c", "c", "c"};
  SA n(posthoc_var("y", "continuous", Column::floats(y)), posthoc_var("g", "categorical", Column::texts(g)));
  ASSERT_TRUE(n.run_specifc_test(SA::TEST_ANOVA, 800, 0.6).value_or(false));
  EXPECT_FALSE(PosthocSelectorModel(n).shown());
  // A result without a recorded context (an old project) offers nothing either.
  auto s = unequal_spread_anova();
  s->posthoc_context.reset();
  PosthocSelectorModel m(*s);
  EXPECT_FALSE(m.shown());
  EXPECT_TRUE(m.current_label().empty());
}

TEST_F(PosthocSelector, RecomputationRunsOnItsOwnCopy) {
  const auto s = unequal_spread_anova();
  const std::string own_heading = *s->pairwise_test;
  PosthocRecompute task(*s, "games_howell", std::nullopt);
  std::optional<PairwiseState> state;
  std::thread worker([&] { state = task.run(); });
  worker.join();
  ASSERT_TRUE(state);
  // The worker changed nothing of the result; the interface thread installs the state whole.
  EXPECT_EQ(*s->pairwise_test, own_heading);
  EXPECT_NE(s->current_posthoc(), "games_howell");
  SA reference = *s;
  ASSERT_TRUE(reference.recompute_pairwise("games_howell"));
  s->install_pairwise(std::move(*state));
  EXPECT_EQ(s->current_posthoc(), "games_howell");
  EXPECT_EQ(s->pairwise_test, reference.pairwise_test);
  const Table& got = std::get<Table>(*s->pairwise_table);
  const Table& want = std::get<Table>(*reference.pairwise_table);
  ASSERT_EQ(got.rows(), want.rows());
  for (std::size_t r = 0; r < got.rows(); ++r)
    EXPECT_DOUBLE_EQ(got.find("P-Value")->as_double(r), want.find("P-Value")->as_double(r));
  // A procedure of another design gives none.
  EXPECT_FALSE(PosthocRecompute(*s, "wilcoxon_holm", std::nullopt).run());
  EXPECT_FALSE(PosthocRecompute(*s, "no_such", std::nullopt).run());
}

TEST(PosthocRecomputationsTest, OnePerResultAndOnlyItsOwnEnd) {
  auto& r = PosthocRecomputations::instance();
  const SA a(std::make_shared<Statvar>()), b(std::make_shared<Statvar>());
  const auto first = r.begin(&a);
  ASSERT_TRUE(first);
  EXPECT_FALSE(r.begin(&a));  // a second start of the same result is refused
  EXPECT_TRUE(r.running(&a));
  EXPECT_FALSE(r.running(&b));
  const auto other = r.begin(&b);
  ASSERT_TRUE(other);
  r.end(&a, *first);
  EXPECT_FALSE(r.running(&a));
  EXPECT_TRUE(r.running(&b));
  // The mark of an earlier recomputation that goes late (its worker joined after a new start)
  // leaves the new one marked.
  const auto second = r.begin(&a);
  ASSERT_TRUE(second);
  { PosthocRecomputations::Mark late(&a, *first); }
  EXPECT_TRUE(r.running(&a));
  { PosthocRecomputations::Mark own(&a, *second); }
  EXPECT_FALSE(r.running(&a));
  r.end(&b, *other);
  EXPECT_FALSE(r.running(&b));
}

}  // namespace
}  // namespace tvx::gui
