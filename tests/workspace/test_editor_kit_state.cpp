// The plot editor's control commit rules, without a display.
#include <gtest/gtest.h>

#include "workspace/editor_kit_state.h"

namespace tvx::ped {
namespace {

TEST(EditorKitState, EntryCommitsOnlyChangedText) {
  EntryCommit e("Title");
  EXPECT_FALSE(e.commit("Title"));  // focus lost without a change
  EXPECT_EQ(e.commit("Other"), "Other");
  EXPECT_FALSE(e.commit("Other"));  // Return, then focus loss: one commit
  EXPECT_EQ(e.commit(""), "");
}

TEST(EditorKitState, SpinBoxReadsDecimalsRevertsTextAndEmpties) {
  SpinCommit s("12");
  using K = SpinCommit::Kind;
  struct Case {
    const char* typed;
    K kind;
    double number;
    const char* restore;
  };
  const std::vector<Case> cases = {
      {" 12 ", K::nothing, 0, ""},                                   // the same text, blanks aside
      {"12,5", K::number, 12.5, ""},                                 // a comma is the decimal point
      {"abc", K::revert, 0, "12,5"},                                 // the last committed text goes back
      {"12,5", K::nothing, 0, ""},     {"500", K::number, 500, ""},  // typed values pass the arrows' limits
      {"1e3", K::number, 1000, ""},    {"inf", K::revert, 0, "1e3"},
      {"nan", K::revert, 0, "1e3"},    {"0x10", K::revert, 0, "1e3"},
      {"1,2,3", K::revert, 0, "1e3"},  {"", K::no_value, 0, ""},  // an emptied box commits no value
      {"  ", K::nothing, 0, ""},                                  // ... once
      {"-0,25", K::number, -0.25, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    const auto out = s.commit(c.typed);
    EXPECT_EQ(out.kind, c.kind);
    if (c.kind == K::number) {
      EXPECT_DOUBLE_EQ(out.number, c.number);
    }
    if (c.kind == K::revert) {
      EXPECT_EQ(out.restore, c.restore);
    }
  }
}

TEST(EditorKitState, SpinTextFormats) {
  EXPECT_EQ(spin_text(std::nullopt), "");
  EXPECT_EQ(spin_text(12.0), "12.0");
  EXPECT_EQ(spin_text(0.5, "%.2f"), "0.50");
  EXPECT_EQ(spin_text(3.0, "%d"), "3.0");  // a pattern for another kind is not used
  EXPECT_EQ(spin_text(3.0, "%s %s"), "3.0");
}

TEST(EditorKitState, EditableComboCommitsOnEveryFocusLoss) {
  EXPECT_TRUE(ComboCommit{true}.on_return_or_focus_out());
  EXPECT_FALSE(ComboCommit{false}.on_return_or_focus_out());
  EXPECT_TRUE(ComboCommit{false}.on_select());
}

TEST(EditorKitState, SwatchWithoutAColourRemembersTheAlphaOnly) {
  SwatchState s(std::nullopt, std::nullopt);
  EXPECT_EQ(s.label_text(), "…");
  EXPECT_EQ(s.chooser_start(), "#808080");
  EXPECT_FALSE(s.set_alpha(0.4));
  EXPECT_DOUBLE_EQ(s.alpha(), 0.4);
  EXPECT_FALSE(s.choose(std::nullopt));  // the chooser closed without a colour
  const auto chosen = s.choose("#112233");
  ASSERT_TRUE(chosen);
  EXPECT_EQ(*chosen, (std::pair<std::string, double>{"#112233", 0.4}));
  EXPECT_EQ(s.label_text(), "");
  EXPECT_EQ(s.set_alpha(7), (std::optional<std::pair<std::string, double>>{{"#112233", 1.0}}));
  EXPECT_FALSE(s.set_alpha(std::nullopt));  // an empty alpha box
  s.set(std::nullopt, 0.333);
  EXPECT_EQ(s.alpha_text(), "0.33");
  EXPECT_FALSE(s.set_alpha(0.2));
}

}  // namespace
}  // namespace tvx::ped
