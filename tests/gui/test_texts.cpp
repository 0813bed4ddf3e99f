// Texts and layout arithmetic of the main window that need no display.
#include <gtest/gtest.h>

#include <stdexcept>

#include "core/fileloader.h"
#include "core/language.h"
#include "gui/tab_host.h"
#include "gui/top_bar.h"
#include "gui/welcome_screen.h"
#include "workspace/descriptives_run.h"
#include "workspace/load_worker.h"

namespace tvx::gui {
namespace {

// The project path decides first: with one, its file name without folder and last extension is
// shown even when no data is open, and the asterisk follows the dirty flag. Without a path, open
// data alone separates the bare title from the unsaved one.
TEST(gui_title, TitleTable) {
  struct Case {
    std::optional<std::string> project;
    bool data_open, dirty;
    const char* want;
  };
  const std::vector<Case> cases{
      {std::nullopt, false, false, "Torvenix V1.2"},
      {std::nullopt, true, false, "Torvenix V1.2 - Unsaved Project*"},  // "*" whatever the flag says
      {std::nullopt, true, true, "Torvenix V1.2 - Unsaved Project*"},
      {"/home/u/study.torvx", true, false, "Torvenix V1.2 - study"},
      {"/home/u/study.torvx", true, true, "Torvenix V1.2 - study*"},
      {"/home/u/my.study.torvx", false, false, "Torvenix V1.2 - my.study"},  // only the last extension goes
  };
  for (const auto& c : cases)
    EXPECT_EQ(window_title("1.2", c.project, c.data_open, c.dirty), c.want) << c.project.value_or("-");
}

// Problems keep the order they were given in, so b stays ahead of a, and each line ends in a
// newline, the last one too.
TEST(gui_load_texts, ProblemsOneLinePerColumnInOrder) {
  EXPECT_EQ(load_problems_text({{"b", "bad type"}, {"a", "oops"}}), "Variable b: bad type\nVariable a: oops\n");
  EXPECT_EQ(load_problems_text({}), "");
}

// The words of a text column stay its categories ("None" airbags), and the cells read as missing
// from a word are said per column, in the interface language.
TEST(gui_load_texts, CellsReadAsMissingFromAWordAreSaidPerColumn) {
  set_language("en");
  // 12.5 makes Price a column of numbers, so NA, N/A and NULL all count there, giving the 3 cells
  // of the notice. AirBags is text, so its two None cells remain valid values.
  const std::string csv = "AirBags,Price\nNone,12.5\nDriver only,NA\nDriver & Passenger,N/A\nNone,NULL\n";
  LoadNotes notes;
  const ParsedData parsed = parse_dataframe(load_csv_bytes(csv, "cars.csv", &notes));
  ASSERT_EQ(parsed.variables.size(), 2u);
  EXPECT_EQ(parsed.variables[0]->data()->text_data()[0], "None");
  EXPECT_EQ(parsed.variables[0]->data()->count_valid(), 4u);
  const std::vector<std::string> said = load_notices(notes);
  ASSERT_EQ(said.size(), 1u);
  EXPECT_EQ(said[0],
            "Cells holding a word for a missing value were read as missing: Price (3 cells). These words are \"NA\", "
            "\"N/A\", \"n/a\", \"NaN\", \"nan\", \"#N/A\" and \"<NA>\", and in columns of numbers, dates or true/false "
            "values also \"None\", \"NULL\" and \"null\".");
  // A count of one takes the singular "cell".
  EXPECT_NE(words_missing_notice({{"a", 1}}).find(": a (1 cell)."), std::string::npos);
  std::vector<std::pair<std::string, std::size_t>> many;
  // Ten columns pass the limit of eight named ones: c0 to c7 are listed and the other two are only
  // counted.
  for (int i = 0; i < 10; ++i) many.emplace_back("c" + std::to_string(i), 2);
  EXPECT_NE(words_missing_notice(many).find("c7 (2 cells), 2 more columns."), std::string::npos);
  // The notes hold counts rather than finished sentences, so the same notes can be worded again
  // after a language switch.
  set_language("de");
  EXPECT_NE(load_notices(notes)[0].find("als fehlend gelesen: Price (3 Zellen)."), std::string::npos);
  // The language is shared by the whole process, so it goes back to English for the tests that run
  // after this one.
  set_language("en");
}

TEST(gui_load_texts, AOneColumnReadNamesTheSeparatorItsLinesShare) {
  set_language("en");
  EXPECT_EQ(
      one_column_notice(' '),
      "The file was read as one column, although each of its lines splits evenly on spaces. Columns are read "
      "at a tab, \",\", \";\" or \"|\" used throughout the file; save it with one of these separators to read its "
      "columns.");
  // A visible separator is quoted as it is, while a space or a tab is named by a word, since it
  // could not be seen between quotes.
  EXPECT_NE(one_column_notice(':').find("splits evenly on \":\"."), std::string::npos);
  set_language("de");
  EXPECT_NE(one_column_notice(' ').find("gleichmäßig an Leerzeichen teilt"), std::string::npos);
  EXPECT_NE(one_column_notice('\t').find("an Tabulatoren"), std::string::npos);
  EXPECT_NE(one_column_notice(':').find("an „:“ teilt"), std::string::npos);
  set_language("en");
  // A whole read carries the note to the window.
  const LoadOutcome spaces = read_data_file(std::string(TVX_TEST_DATA_DIR) + "/loader/space_delimited.csv");
  ASSERT_TRUE(spaces.ok);
  EXPECT_EQ(spaces.notes.other_separator, ' ');
  EXPECT_EQ(load_notices(spaces.notes), std::vector<std::string>{one_column_notice(' ')});
  EXPECT_TRUE(load_notices(LoadNotes{}).empty());
}

TEST(gui_load_texts, FileTypeErrorShowsTitleAndText) {
  // Only a FileTypeError carries a title, which is put before its text with a colon; other
  // exceptions give just their message.
  const FileTypeError e("File Type", "This file type is not allowed.");
  EXPECT_EQ(load_error_text(e), "File Type: This file type is not allowed.");
  EXPECT_EQ(load_error_text(std::runtime_error("disk gone")), "disk gone");
}

// Newlines stand only between the names, unlike the problem list, which ends with one.
TEST(gui_load_texts, FailedNamesOnePerLine) {
  EXPECT_EQ(failed_names_text({"x", "y"}), "x\ny");
  EXPECT_EQ(failed_names_text({}), "");
}

TEST(gui_nav, NamesAndLogLines) {
  EXPECT_EQ(nav_value(NavOption::MCORR), "mcorr");
  EXPECT_EQ(nav_title_key(NavOption::PCOMB), "nav_pcomb_title");
  EXPECT_EQ(nav_switch_log(NavOption::DESC), "Navigation: switching to Descriptive Statistics");
  EXPECT_EQ(nav_switch_log(NavOption::CSTAT), "Navigation: switching to Custom Statistics");
}

TEST(gui_welcome_layout, RecentPanelWidth) {
  // The panel is 80 pixels narrower than the window, held between 400 and 700: 600 gives 520,
  // while 480 and 780 land exactly on the two limits.
  for (auto [w, want] : std::vector<std::pair<int, int>>{{300, 400}, {480, 400}, {600, 520}, {780, 700}, {2000, 700}})
    EXPECT_EQ(recent_panel_width(w), want) << w;
}

TEST(gui_welcome_layout, LongFolderKeepsItsLast54Characters) {
  // 55 characters is the longest folder left whole. One more and the result is an ellipsis plus
  // the last 54, again 55 in all.
  const std::string f55(55, 'a');
  EXPECT_EQ(shorten_folder(f55), f55);
  const std::string f56 = "X" + std::string(55, 'b');
  EXPECT_EQ(shorten_folder(f56), "\u2026" + std::string(54, 'b'));
  // Counted in characters: a folder of 56 accented letters is cut between letters.
  std::string accented;
  // Each of these letters takes two bytes in UTF-8, so a cut counted in bytes would keep only 27
  // of them.
  for (int i = 0; i < 56; ++i) accented += "\u00e9";
  std::string want = "\u2026";
  for (int i = 0; i < 54; ++i) want += "\u00e9";
  EXPECT_EQ(shorten_folder(accented), want);
}

TEST(gui_welcome_layout, RecentParts) {
  const auto p = recent_parts("/data/study/a.csv");
  EXPECT_EQ(p.name, "a.csv");
  EXPECT_EQ(p.folder, "/data/study");
}

Rgba solid(int w, int h, unsigned char r, unsigned char g, unsigned char b, unsigned char a) {
  Rgba img{w, h, {}};
  for (int i = 0; i < w * h; ++i) img.pixels.insert(img.pixels.end(), {r, g, b, a});
  return img;
}

// Pixels lie row by row, four bytes each. The channels are widened to int so that a failed check
// prints numbers, not characters. There is no range check, so x and y must lie inside the picture.
std::array<int, 4> px(const Rgba& img, int x, int y) {
  const auto i = (static_cast<std::size_t>(y) * img.width + x) * 4;
  return {img.pixels[i], img.pixels[i + 1], img.pixels[i + 2], img.pixels[i + 3]};
}

TEST(gui_welcome_picture, OverlayCentredAtThirtyPercent) {
  const Rgba pic = compose_intro(10, 6, "#ffffff", solid(4, 2, 0, 0, 0, 255));
  // Centred at ((10 - 4) // 2, (6 - 2) // 2) = (3, 2); alpha 255 * 0.3 = 76.
  EXPECT_EQ(px(pic, 2, 2), (std::array<int, 4>{255, 255, 255, 255}));
  // Black at alpha 76 over white leaves 255 * 179 / 255; adding 127 before the division rounds to
  // nearest, giving 179.
  const int v = (255 * (255 - 76) + 127) / 255;
  EXPECT_EQ(px(pic, 3, 2), (std::array<int, 4>{v, v, v, 255}));
  // The overlay covers x 3 to 6 and y 2 to 3, so this is its last corner, and the two points after
  // it lie just outside.
  EXPECT_EQ(px(pic, 6, 3), (std::array<int, 4>{v, v, v, 255}));
  EXPECT_EQ(px(pic, 7, 3), (std::array<int, 4>{255, 255, 255, 255}));
  EXPECT_EQ(px(pic, 3, 4), (std::array<int, 4>{255, 255, 255, 255}));
}

TEST(gui_welcome_picture, LargerOverlayIsCutOnAllSides) {
  // Overlay 6 x 6 on a 3 x 3 window: origin (-2, -2) (floor division), so pixel (0, 0) of the
  // window shows overlay pixel (2, 2).
  Rgba over = solid(6, 6, 0, 0, 0, 0);
  // Byte offset of overlay pixel (2, 2), the only one that is not transparent. Rounding (3 - 6) /
  // 2 towards zero would give origin -1 and show this pixel at (1, 1) instead.
  const auto i = (2 * 6 + 2) * 4;
  over.pixels[i] = 200;
  over.pixels[i + 3] = 255;
  const Rgba pic = compose_intro(3, 3, "#000000", over);
  // The black background adds nothing, so only the overlay's share remains: 15327 / 255 = 60.
  EXPECT_EQ(px(pic, 0, 0)[0], (200 * 76 + 127) / 255);
  EXPECT_EQ(px(pic, 1, 1)[0], 0);
}

TEST(gui_welcome_picture, NoOverlayGivesPlainBackground) {
  // A default Rgba has no pixels, so the result is the background colour alone, fully opaque.
  const Rgba pic = compose_intro(4, 3, "#F5EBD4", Rgba{});
  EXPECT_EQ(px(pic, 3, 2), (std::array<int, 4>{0xF5, 0xEB, 0xD4, 255}));
}

}  // namespace
}  // namespace tvx::gui
