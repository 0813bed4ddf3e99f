// The Custom Statistics tab's browsing without a display: where the shown position goes when the
// list grows, is filtered, cleaned or replaced, the navigation label and the scrollbar.
#include <gtest/gtest.h>

#include "core/language.h"
#include "stats/significance.h"
#include "workspace/custom_statistics_model.h"

namespace tvx::gui {
namespace {

using Draw = CstatsBrowser::Draw;

std::shared_ptr<StatAnalysis> result(const std::string& text, SigP sig = SigP{}) {
  auto v = std::make_shared<Statvar>();
  v->name = text;
  v->type = "continuous";
  auto s = std::make_shared<StatAnalysis>(v);
  s->v1 = s->statvars[0];
  s->result_text = "result " + text;
  s->sig_p = sig;
  return s;
}

TEST(CstatsBrowser, EmptyListShowsNothing) {
  CstatsBrowser b;
  EXPECT_EQ(b.update_stats_content(), Draw::Nothing);
  EXPECT_EQ(b.nav_label(), "No statistic (Search: All) (Significant Only: No)");
  EXPECT_EQ(b.thumb(), (std::array<double, 2>{0.0, 1.0}));
  EXPECT_FALSE(b.move_forward());
  EXPECT_FALSE(b.drag(0.5));
  EXPECT_FALSE(b.release());
}

// In German the label is German: the empty list, a position, the search and the tick.
TEST(CstatsBrowser, TheLabelSpeaksTheInterfaceLanguage) {
  struct English {
    ~English() { set_language("en"); }
  } english;
  set_language("de");
  CstatsBrowser b;
  b.update_stats_content();
  EXPECT_EQ(b.nav_label(), "Kein Ergebnis (Suche: Alle) (Nur signifikante: Nein)");
  for (const char* n : {"a", "b"}) b.add(result(n, true));
  b.update_stats_content();
  EXPECT_EQ(b.nav_label(), "Ergebnis 2 von 2 (Suche: Alle) (Nur signifikante: Nein)");
  b.select_significant(true);
  b.select_search("A");
  EXPECT_EQ(b.nav_label(), "Ergebnis 1 von 1 (Suche: A) (Nur signifikante: Ja)");
  b.select_search("zzz");
  EXPECT_EQ(b.nav_label(), "Kein Ergebnis (Suche: zzz) (Nur signifikante: Ja)");
  set_language("en");
  EXPECT_EQ(b.nav_label(), "No statistic (Search: zzz) (Significant Only: Yes)");
}

TEST(CstatsBrowser, ABatchEndsOnTheNewestPassingResult) {
  CstatsBrowser b;
  for (const char* n : {"a", "b", "c"}) b.add(result(n));
  EXPECT_EQ(b.update_stats_content(), Draw::Show);  // nothing was shown: the newest is
  EXPECT_EQ(b.nav_label(), "Statistic 3 out of 3 (Search: All) (Significant Only: No)");
  ASSERT_TRUE(b.move_backward() && b.move_backward());
  EXPECT_FALSE(b.move_backward());  // up on the first changes nothing
  EXPECT_EQ(b.nav_label(), "Statistic 1 out of 3 (Search: All) (Significant Only: No)");
  // Results appended meanwhile; a plain refresh keeps the position.
  b.add(result("d"));
  EXPECT_EQ(b.update_stats_content(), Draw::Nothing);
  EXPECT_EQ(b.show_index(), 0u);
  // The batch's call back ends on the newest, although another was viewed.
  EXPECT_EQ(b.update_stats_content(true, true), Draw::Show);
  EXPECT_EQ(b.current()->result_text, "result d");
  EXPECT_FALSE(b.move_forward());  // down on the last changes nothing
  EXPECT_EQ(b.thumb(), (std::array<double, 2>{0.75, 1.0}));
}

TEST(CstatsBrowser, SearchAndSignificance) {
  CstatsBrowser b;
  b.set_results({result("Weight", true), result("height", false), result("weight2", SigP{}), result("age", true)});
  struct Case {
    std::string search;
    bool sig;
    std::string label;
    std::string shown;  // empty: nothing
  };
  const Case cases[] = {
      {"WEIGHT", false, "Statistic 2 out of 2 (Search: WEIGHT) (Significant Only: No)", "result weight2"},
      {"weight", true, "Statistic 1 out of 1 (Search: weight) (Significant Only: Yes)", "result Weight"},
      {"", true, "Statistic 2 out of 2 (Search: All) (Significant Only: Yes)", "result age"},
      {"zzz", false, "No statistic (Search: zzz) (Significant Only: No)", ""},
      {"", false, "Statistic 4 out of 4 (Search: All) (Significant Only: No)", "result age"},
  };
  for (const Case& c : cases) {
    b.select_significant(c.sig);
    const Draw d = b.select_search(c.search);
    EXPECT_EQ(b.nav_label(), c.label);
    if (c.shown.empty()) {
      EXPECT_EQ(d, Draw::Hide);
      EXPECT_EQ(b.current(), nullptr);
    } else {
      ASSERT_NE(b.current(), nullptr) << c.search;
      EXPECT_EQ(b.current()->result_text, c.shown);
    }
  }
}

TEST(CstatsBrowser, CleanAllAndRefreshWithAnotherList) {
  CstatsBrowser b;
  b.set_results({result("a"), result("b")});
  b.move_backward();
  // The same list again: the position stays.
  const ResultList same = b.all_stats();
  EXPECT_EQ(b.refresh_stats(same), Draw::Nothing);
  EXPECT_EQ(b.show_index(), 0u);
  // Another project's list: its newest result is shown, never a result of the old list.
  const ResultList other{result("x"), result("y"), result("z")};
  EXPECT_EQ(b.refresh_stats(other), Draw::Show);
  EXPECT_EQ(b.current(), other[2]);
  b.select_search("q");
  EXPECT_EQ(b.set_results({}), Draw::Hide);  // Clean All
  EXPECT_TRUE(b.all_stats().empty());
  EXPECT_EQ(b.nav_label(), "No statistic (Search: q) (Significant Only: No)");
}

TEST(CstatsBrowser, ScrollbarDragAndRelease) {
  CstatsBrowser b;
  for (int i = 0; i < 4; ++i) b.add(result(std::to_string(i)));
  b.update_stats_content();
  const auto t = b.drag(0.9);
  ASSERT_TRUE(t);
  EXPECT_DOUBLE_EQ((*t)[0], 0.75);
  EXPECT_DOUBLE_EQ((*t)[1], 1.0);
  EXPECT_EQ(b.show_index(), 3u);  // a drag alone does not move
  b.drag(0.3);
  ASSERT_TRUE(b.release());
  EXPECT_EQ(b.show_index(), 1u);
  // A release without a drag (an arrow click) shows the first.
  ASSERT_TRUE(b.release());
  EXPECT_EQ(b.show_index(), 0u);
}

}  // namespace
}  // namespace tvx::gui
