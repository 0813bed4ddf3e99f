/*
 * Checks a settings store that is reached through static calls and kept as one JSON file, plus the
 * font table and interface language that follow from it. The tests change values with modify,
 * apply_dict or load, then compare snapshot, the bytes on disk, the captured log lines and the
 * fonts in AppSettings::setting(). The values, vocabulary and application folder live for the
 * whole process, so the fixture resets them around each of its tests and points the store at a
 * temporary folder. Font names are checked against installed families once a test supplies those,
 * so the order of set_vocabulary and load matters. The cases for font resolving and widget styles
 * pass all their inputs as arguments and need no fixture.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <nlohmann/json.hpp>
#include <thread>

#include "core/global_settings.h"
#include "core/language.h"
#include "settings_test_support.h"

namespace {

using Json = nlohmann::ordered_json;
using tvx::GUISettings;
using tvx::SettingsValues;
using tvx_test::LogCapture;
using tvx_test::TempDir;

// Fixture for the tests that touch the shared settings. GoogleTest builds a new fixture object per
// test, so each one gets its own TempDir, but the static settings outlive the object and have to
// be reset by hand.
class Settings : public ::testing::Test {
 protected:
  // Points the store at this test's folder, which is what makes config_path(), and a save or load
  // without an argument, land on file().
  void SetUp() override {
    tvx::set_app_dir_for_tests(dir.path());
    GUISettings::reset_for_tests();
  }
  // Runs before the fixture's members are destroyed, so the store has dropped the folder's path by
  // the time dir goes away. Without the reset, values set by one test would still be there for
  // whatever runs next in the same process.
  void TearDown() override {
    GUISettings::reset_for_tests();
    tvx::set_app_dir_for_tests({});
  }
  // The path a save or load uses when none is given. Several tests create a directory at this very
  // place to make reading or writing fail.
  std::filesystem::path file() const { return dir.path() / "gui_config.json"; }
  void write(const std::string& text) const { tvx_test::write_file(file(), text); }

  TempDir dir;
};

// Pins each default twice: as a value in the snapshot and as the text the file would hold. A
// changed default therefore has to be changed in both places here.
TEST_F(Settings, DefaultsAndTheirFileForm) {
  const SettingsValues v = GUISettings::snapshot();
  EXPECT_EQ(v.FONT, "Segoe UI");
  EXPECT_EQ(v.FONT_RESULTS, "Consolas");
  EXPECT_EQ(v.LARGE_TEXT, 15);
  EXPECT_EQ(v.SMALL_TEXT, 12);
  EXPECT_EQ(v.IMAGE_FONT, "DejaVu Sans Mono");
  EXPECT_EQ(v.IMAGE_FONT_SIZE, 16);
  EXPECT_EQ(v.COLOR_SCHEME, "Classic Cream");
  EXPECT_EQ(v.FONT_SCREEN, "");
  EXPECT_FALSE(v.FONTS_CUSTOM);
  EXPECT_TRUE(v.DEFAULT_PLOTS.empty());
  EXPECT_TRUE(v.DEFAULT_POSTHOCS.empty());
  EXPECT_TRUE(v.RECENT_FILES.empty());
  EXPECT_EQ(v.LANGUAGE, "en");
  // Compares the dumped text and not parsed objects, so the order of the keys is pinned along with
  // their names and values. ordered_json keeps keys in the order they were inserted.
  EXPECT_EQ(GUISettings::to_dict().dump(),
            R"({"FONT":"Segoe UI","FONT_RESULTS":"Consolas","LARGE_TEXT":15,"SMALL_TEXT":12,)"
            R"("IMAGE_FONT":"DejaVu Sans Mono","IMAGE_FONT_SIZE":16,"DEFAULT_PLOTS":{},"DEFAULT_POSTHOCS":{},)"
            R"("RECENT_FILES":[],"LANGUAGE":"en","COLOR_SCHEME":"Classic Cream","FONT_SCREEN":"",)"
            R"("FONTS_CUSTOM":false})");
  EXPECT_EQ(GUISettings::config_path(), dir.path() / "gui_config.json");
}

// A full round trip: change values, save, compare the file byte for byte, reset, load, and expect
// the same snapshot. Values left alone, such as FONT_RESULTS, are written too, so the file holds
// the complete set and not only the differences.
TEST_F(Settings, SaveWritesThirteenKeysInOrderAsPlainUtf8AndLoadsBack) {
  GUISettings::modify([](SettingsValues& v) {
    // The literal is split because a hex escape takes as many hex digits as follow it: in \xAFcode
    // the c would be read as part of the number. Adjacent literals are joined only after escapes
    // have been converted. The expected texts further down are split for the same reason.
    v.FONT =
        "\xC3\x9Cn\xC3\xAF"
        "code";  // "Ünïcode"
    v.LARGE_TEXT = 17;
    v.SMALL_TEXT = 11;
    v.DEFAULT_PLOTS = {{"t-test", "box"}};
    v.DEFAULT_POSTHOCS = {{"ANOVA", "tukey"}, {"Kruskal", "dunn"}};
    v.RECENT_FILES = {"/data/b.csv", "/data/a.torvx"};
    v.LANGUAGE = "de";
    v.COLOR_SCHEME = "Ocean Dusk";
    v.FONT_SCREEN = "1920x1080";
    v.FONTS_CUSTOM = true;
  });
  // Capturing starts after modify and just before save, so the comparison below sees the log line
  // of the save alone.
  LogCapture logs;
  EXPECT_EQ(GUISettings::save(), file());
  const std::string expected =
      "{\n"
      "  \"FONT\": \"\xC3\x9Cn\xC3\xAF"
      "code\",\n"
      "  \"FONT_RESULTS\": \"Consolas\",\n"
      "  \"LARGE_TEXT\": 17,\n"
      "  \"SMALL_TEXT\": 11,\n"
      "  \"IMAGE_FONT\": \"DejaVu Sans Mono\",\n"
      "  \"IMAGE_FONT_SIZE\": 16,\n"
      "  \"DEFAULT_PLOTS\": {\n"
      "    \"t-test\": \"box\"\n"
      "  },\n"
      "  \"DEFAULT_POSTHOCS\": {\n"
      "    \"ANOVA\": \"tukey\",\n"
      "    \"Kruskal\": \"dunn\"\n"
      "  },\n"
      "  \"RECENT_FILES\": [\n"
      "    \"/data/b.csv\",\n"
      "    \"/data/a.torvx\"\n"
      "  ],\n"
      "  \"LANGUAGE\": \"de\",\n"
      "  \"COLOR_SCHEME\": \"Ocean Dusk\",\n"
      "  \"FONT_SCREEN\": \"1920x1080\",\n"
      "  \"FONTS_CUSTOM\": true\n"
      "}";
  EXPECT_EQ(tvx_test::read_file(file()), expected);
  // The temporary name is the target with its extension replaced, so gui_config.json goes with
  // gui_config.tmp. After a successful save only the final file may remain.
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "gui_config.tmp"));
  EXPECT_EQ(logs.lines("global_settings"),
            std::vector<std::string>{"INFO - GUISettings.save: settings saved to '" + file().string() + "'"});

  const SettingsValues saved = GUISettings::snapshot();
  // The values go back to the defaults first, so that the equality after load can only come from
  // the file. The language check shows that the reset reached the interface language as well.
  GUISettings::reset_for_tests();
  EXPECT_EQ(tvx::get_language(), "en");
  EXPECT_TRUE(GUISettings::load());
  EXPECT_EQ(GUISettings::snapshot(), saved);
  EXPECT_EQ(tvx::get_language(), "de");  // the applied language is the interface language
  EXPECT_EQ(tvx::AppSettings::setting().at("text_font").family,
            "\xC3\x9Cn\xC3\xAF"
            "code");
}

// Two missing levels, a and b, have to be created on the way. An explicit path redirects this one
// save: the file at the default place must not appear, and the path returned is the one passed in.
TEST_F(Settings, SaveCreatesMissingFoldersAndTakesAnExplicitPath) {
  const auto target = dir.path() / "a" / "b" / "settings.json";
  EXPECT_EQ(GUISettings::save(target), target);
  EXPECT_TRUE(std::filesystem::is_regular_file(target));
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "a" / "b" / "settings.tmp"));
  EXPECT_FALSE(std::filesystem::exists(file()));
  EXPECT_EQ(Json::parse(tvx_test::read_file(target)), GUISettings::to_dict());
}

// A direct call of save reports failure twice, by one ERROR line and by an exception, and must
// leave what stands at the target untouched. Callers such as add_recent_file depend on the
// exception to learn that nothing was written.
TEST_F(Settings, FailedSaveRaisesLogsAndLeavesWhatWasThereIntact) {
  GUISettings::modify([](SettingsValues& v) { v.FONT = "New"; });
  // The file cannot be replaced: a folder with content stands where it should go.
  std::filesystem::create_directory(file());
  tvx_test::write_file(file() / "keep", "old");
  LogCapture logs;
  EXPECT_ANY_THROW(GUISettings::save());
  EXPECT_EQ(tvx_test::read_file(file() / "keep"), "old");
  const auto lines = logs.lines("global_settings");
  // ASSERT and not EXPECT, because lines[0] is read next and must exist.
  ASSERT_EQ(lines.size(), 1u);
  // rfind with position 0 can match only at the start, so a result of 0 means "begins with". Only
  // the prefix is compared, since the rest is the reason for the failure and its wording can
  // differ between systems.
  EXPECT_EQ(lines[0].rfind("ERROR - GUISettings.save: failed to save settings to '" + file().string() + "': ", 0), 0u)
      << lines[0];
}

// Looks at the cleanup after a failure: the target is a folder that is not empty, so the final
// step cannot succeed and whatever was written beforehand has to be removed.
TEST_F(Settings, FailedSaveLeavesNoTemporaryFile) {
  std::filesystem::create_directory(file());
  std::filesystem::create_directory(file() / "keep");
  EXPECT_ANY_THROW(GUISettings::save());
  EXPECT_TRUE(std::filesystem::is_directory(file() / "keep"));
  // Goes by extension over the whole folder and not by one fixed name, so a leftover under another
  // .tmp name would be found too.
  for (const auto& e : std::filesystem::directory_iterator(dir.path()))
    EXPECT_NE(e.path().extension(), ".tmp") << e.path();
}

// Here the failure comes earlier than in the tests above: the parent folder cannot be created
// because a plain file has its name. That file must keep its content.
TEST_F(Settings, FailedSaveWhenTheParentIsAFile) {
  tvx_test::write_file(dir.path() / "plain", "x");
  EXPECT_ANY_THROW(GUISettings::save(dir.path() / "plain" / "gui_config.json"));
  EXPECT_EQ(tvx_test::read_file(dir.path() / "plain"), "x");
}

// A missing file is the normal state of a first start: load returns false, but the log line is
// INFO and not ERROR, and the values are the defaults.
TEST_F(Settings, LoadOfAMissingFile) {
  LogCapture logs;
  EXPECT_FALSE(GUISettings::load());
  // The three escaped bytes are the UTF-8 form of an em dash, so the message is compared without
  // depending on the encoding of the source file.
  EXPECT_EQ(logs.lines("global_settings"),
            std::vector<std::string>{"INFO - GUISettings.load: config file not found at '" + file().string() +
                                     "' \xE2\x80\x94 using defaults"});
  EXPECT_EQ(GUISettings::snapshot(), SettingsValues{});
}

// Valid JSON whose top level is not an object is no read error, so load returns true and logs the
// usual INFO line. The object inside the array is not searched for keys: its FONT does not reach
// the settings.
TEST_F(Settings, LoadOfAnArrayAppliesNothingButCountsAsLoaded) {
  write(R"([{"FONT": "Arial"}, 1, 2])");
  LogCapture logs;
  EXPECT_TRUE(GUISettings::load());
  EXPECT_EQ(GUISettings::snapshot(), SettingsValues{});
  EXPECT_EQ(logs.lines("global_settings"),
            std::vector<std::string>{"INFO - GUISettings.load: loaded settings from '" + file().string() + "'"});
}

// FONT is complete before the text breaks off, yet it must not be applied. A file that cannot be
// parsed as a whole changes nothing.
TEST_F(Settings, LoadOfMalformedJsonLogsAnErrorAndKeepsTheDefaults) {
  write(R"({"FONT": "Arial", )");
  LogCapture logs;
  EXPECT_FALSE(GUISettings::load());
  EXPECT_EQ(GUISettings::snapshot(), SettingsValues{});
  const auto lines = logs.lines("global_settings");
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].rfind("ERROR - GUISettings.load: failed to load settings from '" + file().string() + "': ", 0),
            0u);
}

TEST_F(Settings, AnUnreadableFileIsSetAsideAndTheDefaultsStand) {
  // 100,000 nested objects once ended the program at every start (the file stayed and was read
  // again); a malformed file was overwritten by the next save. Both are moved aside, a second
  // one beside the first, and the defaults stand.
  std::string deep = R"({"FONT": "Arial", "DEFAULT_PLOTS": )";
  // Each round opens one more object, so the text is 100,001 levels deep counting the outer one.
  for (int i = 0; i < 100'000; ++i) deep += R"({"a": )";
  // Closes the 100,000 inner objects and then the outer one. The text is well-formed JSON, so its
  // depth is the only ground for refusing it.
  deep += "1" + std::string(100'000, '}') + "}";
  const std::string cases[] = {deep, R"({"FONT": "Arial", )"};
  // The cases run in one folder without cleaning up between them. The file set aside for k = 0 is
  // still there when k = 1 fails, which is what forces the second name with the suffix -2.
  for (std::size_t k = 0; k < std::size(cases); ++k) {
    write(cases[k]);
    LogCapture logs;
    EXPECT_FALSE(GUISettings::load());
    EXPECT_EQ(GUISettings::snapshot(), SettingsValues{});
    // The unreadable file must be gone from its place, otherwise the next start would read it
    // again.
    EXPECT_FALSE(std::filesystem::exists(file()));
    const std::string aside = k == 0 ? "gui_config.json.unreadable" : "gui_config.json.unreadable-2";
    // Setting aside keeps the bytes exactly, so the user can still recover values by hand.
    EXPECT_EQ(tvx_test::read_file(dir.path() / aside), cases[k]);
    const auto lines = logs.lines("global_settings");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].rfind("ERROR - GUISettings.load: failed to load settings from '" + file().string() + "': ", 0),
              0u);
    // The new name has to be part of the same single ERROR line, since the size check above allows
    // no second line.
    EXPECT_NE(lines[0].find("(set aside as '" + aside + "'; the defaults stand)"), std::string::npos) << lines[0];
    if (k == 0) {
      EXPECT_NE(lines[0].find("deeper than 256 levels"), std::string::npos) << lines[0];
    }
  }
  // A file with a value of the wrong kind is readable: it stays where it is.
  write(R"({"LARGE_TEXT": "abc"})");
  // One refused value does not make a load fail, and the file is not moved: LARGE_TEXT just keeps
  // its default.
  EXPECT_TRUE(GUISettings::load());
  EXPECT_TRUE(std::filesystem::exists(file()));
}

// take_set_aside_file hands the path out once and then forgets it, so a message built on it
// appears a single time. The call at the start drops a name that an earlier load may have left
// behind, which would otherwise blur the checks.
TEST_F(Settings, TheSetAsideNameIsKeptForTheWindowOnce) {
  (void)GUISettings::take_set_aside_file();
  write(R"({"FONT": )");
  EXPECT_FALSE(GUISettings::load());
  EXPECT_EQ(GUISettings::take_set_aside_file(), dir.path() / "gui_config.json.unreadable");
  EXPECT_EQ(GUISettings::take_set_aside_file(), std::nullopt);  // said once
  // A file that is read, or missing, sets nothing aside.
  write(R"({"FONT": "Arial"})");
  EXPECT_TRUE(GUISettings::load());
  std::filesystem::remove(file());
  // This load returns false as well, so false alone does not mean that a file was set aside. Only
  // the taken path tells the two cases apart.
  EXPECT_FALSE(GUISettings::load());
  EXPECT_EQ(GUISettings::take_set_aside_file(), std::nullopt);
}

// Two failures that come before any value is looked at: the path is a folder, or the bytes are not
// valid UTF-8.
TEST_F(Settings, LoadOfAFolderOrBrokenUtf8Fails) {
  std::filesystem::create_directory(file());
  EXPECT_FALSE(GUISettings::load());
  // filesystem::remove deletes an empty folder and raises no error if the path no longer exists,
  // so the place is free for the file written next.
  std::filesystem::remove(file());
  // The bytes FF and FE never occur in UTF-8, so the text is refused as a whole and FONT keeps its
  // default.
  write("{\"FONT\": \"\xFF\xFE\"}");
  EXPECT_FALSE(GUISettings::load());
  EXPECT_EQ(GUISettings::font(), "Segoe UI");
}

// Refusal works key by key: LARGE_TEXT stays 15 while the seven other keys of the same file are
// applied.
TEST_F(Settings, AValueOfTheWrongKindKeepsItsDefaultAndTheOtherKeysApply) {
  write(R"({"FONT": "Arial", "FONT_RESULTS": "Courier", "LARGE_TEXT": "abc", "SMALL_TEXT": 9,
            "LANGUAGE": "de", "COLOR_SCHEME": "Ocean Dusk", "RECENT_FILES": ["x"], "FONTS_CUSTOM": true})");
  LogCapture logs;
  EXPECT_TRUE(GUISettings::load());
  const SettingsValues v = GUISettings::snapshot();
  EXPECT_EQ(v.FONT, "Arial");
  EXPECT_EQ(v.FONT_RESULTS, "Courier");
  EXPECT_EQ(v.LARGE_TEXT, 15);
  EXPECT_EQ(v.SMALL_TEXT, 9);
  EXPECT_EQ(v.LANGUAGE, "de");
  EXPECT_EQ(v.COLOR_SCHEME, "Ocean Dusk");
  EXPECT_EQ(v.RECENT_FILES, std::vector<std::string>{"x"});
  EXPECT_TRUE(v.FONTS_CUSTOM);
  // Load also rebuilds the font table from the mixed result: the text font takes the new family
  // and size 9, the title font the size 15 that was kept.
  EXPECT_EQ(tvx::AppSettings::setting().at("text_font"), (tvx::FontSpec{"Arial", 9, {"normal"}}));
  EXPECT_EQ(tvx::AppSettings::setting().at("title_font").size, 15);
  EXPECT_EQ(logs.lines("global_settings"),
            (std::vector<std::string>{"ERROR - GUISettings.load: in '" + file().string() +
                                          "': LARGE_TEXT refused: \"abc\" is not a whole number; it stays 15",
                                      "INFO - GUISettings.load: loaded settings from '" + file().string() + "'"}));
}

// Every key of a file is held to what the settings dialog can write. Each file below holds values
// the dialog never writes: each is read into the defaults, with one ERROR line per refused key.
TEST_F(Settings, ValuesTheDialogCannotWriteKeepTheirDefaults) {
  // One file text and the keys it must be refused for. An entry of a map is named with its key in
  // brackets, as in DEFAULT_PLOTS[T-Test].
  struct Case {
    const char* json;
    std::vector<std::string> refused;  // the keys of the ERROR lines, in order
  };
  const std::string long_name(201, 'a');
  // Keys are reported in the order they are checked, not as written: the first file lists
  // SMALL_TEXT first, yet LARGE_TEXT is refused first. The small size must be strictly below the
  // large one, so 14 and 14 fail. If the file gives both sizes, both are refused as a pair; if it
  // gives one, that one is held against the current value: SMALL_TEXT 16 fails against the default
  // 15, and LARGE_TEXT 11 against the default 12.
  const Case cases[] = {
      // The file that ended the program at every start, and each size outside its box.
      {R"({"SMALL_TEXT": 910, "LARGE_TEXT": 920})", {"LARGE_TEXT", "SMALL_TEXT"}},
      {R"({"LARGE_TEXT": 9})", {"LARGE_TEXT"}},
      {R"({"LARGE_TEXT": 41})", {"LARGE_TEXT"}},
      {R"({"LARGE_TEXT": -15})", {"LARGE_TEXT"}},
      {R"({"LARGE_TEXT": 2147483647})", {"LARGE_TEXT"}},
      {R"({"LARGE_TEXT": 1e12})", {"LARGE_TEXT"}},
      {R"({"SMALL_TEXT": 7})", {"SMALL_TEXT"}},
      {R"({"SMALL_TEXT": 0})", {"SMALL_TEXT"}},
      {R"({"SMALL_TEXT": true})", {"SMALL_TEXT"}},
      {R"({"IMAGE_FONT_SIZE": 7})", {"IMAGE_FONT_SIZE"}},
      {R"({"IMAGE_FONT_SIZE": 81})", {"IMAGE_FONT_SIZE"}},
      // The small size not below the large one: the pair, or the one size that breaks it.
      {R"({"SMALL_TEXT": 20, "LARGE_TEXT": 18})", {"SMALL_TEXT and LARGE_TEXT"}},
      {R"({"SMALL_TEXT": 14, "LARGE_TEXT": 14})", {"SMALL_TEXT and LARGE_TEXT"}},
      {R"({"SMALL_TEXT": 16})", {"SMALL_TEXT"}},
      {R"({"LARGE_TEXT": 11})", {"LARGE_TEXT"}},
      // Wrong kinds.
      {R"({"FONT": 3})", {"FONT"}},
      {R"({"FONT_RESULTS": ["Consolas"]})", {"FONT_RESULTS"}},
      {R"({"IMAGE_FONT": null})", {"IMAGE_FONT"}},
      {R"({"LARGE_TEXT": "big"})", {"LARGE_TEXT"}},
      {R"({"SMALL_TEXT": null})", {"SMALL_TEXT"}},
      {R"({"IMAGE_FONT_SIZE": [16]})", {"IMAGE_FONT_SIZE"}},
      {R"({"DEFAULT_PLOTS": ["Boxplot"]})", {"DEFAULT_PLOTS"}},
      {R"({"DEFAULT_PLOTS": {"T-Test": 3}})", {"DEFAULT_PLOTS[T-Test]"}},
      {R"({"DEFAULT_POSTHOCS": "tukey"})", {"DEFAULT_POSTHOCS"}},
      {R"({"RECENT_FILES": "a.csv"})", {"RECENT_FILES"}},
      {R"({"RECENT_FILES": [1, null, ""]})", {"RECENT_FILES"}},
      {R"({"FONT_SCREEN": 1600})", {"FONT_SCREEN"}},
      {R"({"FONT_SCREEN": "wide"})", {"FONT_SCREEN"}},
      {R"({"FONT_SCREEN": "0x1000"})", {"FONT_SCREEN"}},
      {R"({"FONTS_CUSTOM": "false"})", {"FONTS_CUSTOM"}},
      {R"({"FONTS_CUSTOM": 1})", {"FONTS_CUSTOM"}},
      {R"({"LANGUAGE": 1})", {"LANGUAGE"}},
      // Font names of the wrong form; unknown language, theme, figure kinds and procedures.
      {R"({"FONT": ""})", {"FONT"}},
      {R"({"FONT": "Sans\nSerif"})", {"FONT"}},
      {R"({"LANGUAGE": "fr"})", {"LANGUAGE"}},
      {R"({"COLOR_SCHEME": "Nope"})", {"COLOR_SCHEME"}},
      {R"({"COLOR_SCHEME": 3})", {"COLOR_SCHEME"}},
      {R"({"DEFAULT_PLOTS": {"T-Test": "Pie Chart"}})", {"DEFAULT_PLOTS[T-Test]"}},
      // A kind of the catalogue that another test's results draw, but this test's never.
      {R"({"DEFAULT_PLOTS": {"Wilcoxon Signed-Rank Test": "Means Line"}})",
       {"DEFAULT_PLOTS[Wilcoxon Signed-Rank Test]"}},
      {R"({"DEFAULT_PLOTS": {"No Such Test": "Boxplot"}})", {"DEFAULT_PLOTS[No Such Test]"}},
      {R"({"DEFAULT_POSTHOCS": {"T-Test": "no_such_method"}})", {"DEFAULT_POSTHOCS[T-Test]"}},
  };
  // Supplies what the settings cannot know by themselves: the kinds and procedures each test
  // offers and the installed fonts. Other tests load names such as "box" without a vocabulary and
  // have them accepted, so the refusals of unknown kinds and procedures here depend on these
  // callbacks.
  tvx::SettingsVocabulary vocabulary;
  // Each test names its own kinds: the means figures for the t test, a box plot for the
  // signed-rank test, whose results hold no group means.
  vocabulary.offers_plot_kind = [](std::string_view test, std::string_view kind) {
    if (test == "T-Test") return kind == "Means Line" || kind == "Means Bar";
    return test == "Wilcoxon Signed-Rank Test" && kind == "Multi-Boxplot";
  };
  // Only one pair is offered, so "no_such_method" is refused for T-Test while "bonferroni" is
  // taken in the file at the end.
  vocabulary.offers_posthoc = [](std::string_view test, std::string_view key) {
    return test == "T-Test" && key == "bonferroni";
  };
  vocabulary.font_families = {"DejaVu Sans", "DejaVu Sans Mono", "Liberation Sans"};
  for (const Case& c : cases) {
    // Each case starts from the defaults, and the vocabulary is set after the reset and before the
    // load that checks against it. The log capture begins later still, so it holds only lines
    // written by the load.
    GUISettings::reset_for_tests();
    GUISettings::set_vocabulary(vocabulary);
    write(c.json);
    LogCapture logs;
    EXPECT_TRUE(GUISettings::load()) << c.json;
    EXPECT_EQ(GUISettings::snapshot(), SettingsValues{}) << c.json;
    EXPECT_EQ(tvx::AppSettings::setting().at("title_font").size, 15) << c.json;
    const auto lines = logs.lines("global_settings");
    // One line per refused key plus the closing INFO line. The ASSERT guards the loop below, which
    // indexes lines by the position in c.refused.
    ASSERT_EQ(lines.size(), c.refused.size() + 1) << c.json;
    for (std::size_t i = 0; i < c.refused.size(); ++i)
      EXPECT_EQ(
          lines[i].rfind("ERROR - GUISettings.load: in '" + file().string() + "': " + c.refused[i] + " refused: ", 0),
          0u)
          << c.json << "\n"
          << lines[i];
    EXPECT_EQ(lines.back(), "INFO - GUISettings.load: loaded settings from '" + file().string() + "'") << c.json;
  }
  // What the dialog writes is taken, names in any case for installed fonts.
  GUISettings::reset_for_tests();
  GUISettings::set_vocabulary(vocabulary);
  // The sizes sit on the edges that must still be accepted: 8 for the small size, 40 for the large
  // one and 80 for the image font. "liberation sans" differs from the installed name only in case,
  // so it is taken, and it is stored as written.
  write(R"({"FONT": "liberation sans", "FONT_RESULTS": "DejaVu Sans Mono", "SMALL_TEXT": 8, "LARGE_TEXT": 40,
            "IMAGE_FONT_SIZE": 80, "DEFAULT_PLOTS": {"T-Test": "Means Bar"},
            "DEFAULT_POSTHOCS": {"T-Test": "bonferroni"}, "FONT_SCREEN": "1600x1000", "FONTS_CUSTOM": true,
            "LANGUAGE": "de", "COLOR_SCHEME": "Warm Sienna"})");
  LogCapture logs;
  EXPECT_TRUE(GUISettings::load());
  // The single line is the closing INFO, so nothing was refused.
  EXPECT_EQ(logs.lines("global_settings").size(), 1u);
  const SettingsValues v = GUISettings::snapshot();
  EXPECT_EQ(v.FONT, "liberation sans");
  EXPECT_EQ(v.SMALL_TEXT, 8);
  EXPECT_EQ(v.LARGE_TEXT, 40);
  EXPECT_EQ(v.IMAGE_FONT_SIZE, 80);
  EXPECT_EQ(v.DEFAULT_PLOTS, (std::map<std::string, std::string>{{"T-Test", "Means Bar"}}));
  EXPECT_EQ(v.DEFAULT_POSTHOCS, (std::map<std::string, std::string>{{"T-Test", "bonferroni"}}));
  EXPECT_EQ(v.FONT_SCREEN, "1600x1000");
  EXPECT_TRUE(v.FONTS_CUSTOM);
  EXPECT_EQ(v.LANGUAGE, "de");
  EXPECT_EQ(v.COLOR_SCHEME, "Warm Sienna");
}

// 910 is below 920, so the pair by itself is in order; it is the range of each size that refuses
// them. Both messages give the range and the value that stays, and the two other keys of the file
// are still applied.
TEST_F(Settings, TheFileThatEndedEveryStartKeepsItsOtherValues) {
  write(R"({"SMALL_TEXT": 910, "LARGE_TEXT": 920, "FONTS_CUSTOM": true, "FONT_SCREEN": "1600x1000"})");
  LogCapture logs;
  EXPECT_TRUE(GUISettings::load());
  const SettingsValues v = GUISettings::snapshot();
  EXPECT_EQ(v.SMALL_TEXT, 12);
  EXPECT_EQ(v.LARGE_TEXT, 15);
  EXPECT_TRUE(v.FONTS_CUSTOM);
  EXPECT_EQ(v.FONT_SCREEN, "1600x1000");
  EXPECT_EQ(logs.lines("global_settings"),
            (std::vector<std::string>{"ERROR - GUISettings.load: in '" + file().string() +
                                          "': LARGE_TEXT refused: 920 is outside 10-40; it stays 15",
                                      "ERROR - GUISettings.load: in '" + file().string() +
                                          "': SMALL_TEXT refused: 910 is outside 8-24; it stays 12",
                                      "INFO - GUISettings.load: loaded settings from '" + file().string() + "'"}));
}

TEST_F(Settings, FontsTheSystemLacksAreShownInStandInsAndStayInTheFile) {
  // A file written on another machine: its fonts are not installed here.
  write(R"({"FONT": "liberation sans", "FONT_RESULTS": "Gone Mono", "IMAGE_FONT": "Gone Sans"})");
  LogCapture logs;
  EXPECT_TRUE(GUISettings::load());
  // The families become known only after the load, so the names in the file are taken as they are.
  // Setting the vocabulary then has to bring the font table up to date by itself, as no rebuild is
  // called here.
  tvx::SettingsVocabulary v;
  v.font_families = {"Liberation Sans", "DejaVu Sans", "DejaVu Sans Mono"};
  GUISettings::set_vocabulary(v);
  // The names stay, and a later save writes them back.
  EXPECT_EQ(GUISettings::font(), "liberation sans");
  EXPECT_EQ(GUISettings::font_results(), "Gone Mono");
  EXPECT_EQ(GUISettings::snapshot().IMAGE_FONT, "Gone Sans");
  EXPECT_EQ(GUISettings::to_dict()["FONT_RESULTS"], "Gone Mono");
  // The interface draws with installed families, the results font still monospaced.
  EXPECT_EQ(tvx::AppSettings::setting().at("text_font").family, "Liberation Sans");
  EXPECT_EQ(tvx::AppSettings::setting().at("result_text_font").family, "DejaVu Sans Mono");
  // Just one of the three names gives a line. FONT matches an installed family when case is
  // ignored, and IMAGE_FONT, though "Gone Sans" is not installed either, is not reported.
  EXPECT_EQ(logs.lines("global_settings"),
            (std::vector<std::string>{"INFO - GUISettings.load: loaded settings from '" + file().string() + "'",
                                      "INFO - GUISettings: FONT_RESULTS \"Gone Mono\" is not installed; the interface "
                                      "shows \"DejaVu Sans Mono\" in its place and the settings keep \"Gone Mono\""}));
}

// Feeds single values through apply_dict and reads back what became of them. An empty result means
// that nothing was refused.
TEST_F(Settings, WholeNumberConversions) {
  struct Case {
    const char* json;
    int expected;
  };
  // A size with a fraction is cut; a text holding a whole number is read.
  const Case cases[] = {{"17.9", 17}, {"17", 17}, {"\" 18 \"", 18}, {"\"\\t+17\\n\"", 17}, {"13.99", 13}, {"40", 40}};
  for (const auto& c : cases) {
    GUISettings::reset_for_tests();
    EXPECT_TRUE(GUISettings::apply_dict(Json::parse(std::string("{\"LARGE_TEXT\": ") + c.json + "}")).empty())
        << c.json;
    EXPECT_EQ(GUISettings::large_text(), c.expected) << c.json;
  }
  // Some of these have no whole number to read, such as "1.5" as text, although a bare 17.9 is
  // cut. Others do not fit an int: 2147483648 is one above its largest value, and
  // 18446744073709551615 would become -1 if it were simply narrowed. The last three are numbers,
  // but even when cut to -17, -3 and 0 they lie below the minimum of 8.
  for (const char* bad :
       {"null", "\"abc\"", "\"1.5\"", "\"\"", "\" \"", "\"1 2\"", "\"+\"", "[]", "[1]", "{}", "1e12", "-1e12",
        "2147483648", "\"99999999999\"", "18446744073709551615", "-17.9", "\"-3\"", "0.99"}) {
    GUISettings::reset_for_tests();
    const auto refused = GUISettings::apply_dict(Json::parse(std::string("{\"SMALL_TEXT\": ") + bad + "}"));
    ASSERT_EQ(refused.size(), 1u) << bad;
    EXPECT_EQ(refused[0].key, "SMALL_TEXT") << bad;
    EXPECT_EQ(GUISettings::small_text(), 12) << bad;
  }
}

// No conversion between kinds takes place here, unlike for the sizes: a number is not turned into
// a font name, nor 0 or "false" into a truth value.
TEST_F(Settings, TextsAndTruthValuesTakeOnlyTheirKind) {
  for (const char* bad : {"12", "1.5", "true", "null", "[\"a\",1]", "{\"k\":2}", "\"\""}) {
    GUISettings::reset_for_tests();
    const auto refused = GUISettings::apply_dict(Json::parse(std::string("{\"FONT\": ") + bad + "}"));
    ASSERT_EQ(refused.size(), 1u) << bad;
    EXPECT_EQ(GUISettings::font(), "Segoe UI") << bad;
  }
  GUISettings::apply_dict(Json::parse(R"({"FONT": "\u00dcn\u00efcode Sans", "FONT_SCREEN": "1920x1080"})"));
  EXPECT_EQ(GUISettings::font(),
            "\xC3\x9Cn\xC3\xAF"
            "code Sans");
  EXPECT_EQ(GUISettings::snapshot().FONT_SCREEN, "1920x1080");
  // An empty text is a valid FONT_SCREEN, and it is also the default, while an empty FONT is
  // refused.
  EXPECT_TRUE(GUISettings::apply_dict(Json::parse(R"({"FONT_SCREEN": ""})")).empty());
  EXPECT_EQ(GUISettings::snapshot().FONT_SCREEN, "");
  for (const bool b : {true, false}) {
    GUISettings::apply_dict(Json::parse(std::string("{\"FONTS_CUSTOM\": ") + (b ? "true" : "false") + "}"));
    EXPECT_EQ(GUISettings::snapshot().FONTS_CUSTOM, b);
  }
  for (const char* bad : {"null", "0", "\"\"", "\"false\"", "[]", "{}"}) {
    // Set to true first, because false is the default: a bad value wrongly read as false would
    // otherwise go unnoticed.
    GUISettings::modify([](SettingsValues& v) { v.FONTS_CUSTOM = true; });
    EXPECT_EQ(GUISettings::apply_dict(Json::parse(std::string("{\"FONTS_CUSTOM\": ") + bad + "}")).size(), 1u) << bad;
    EXPECT_TRUE(GUISettings::snapshot().FONTS_CUSTOM) << bad;
  }
}

// Inside a map or list the good entries are kept and only the bad ones dropped. Map entries are
// refused by name, while the list is reported once as RECENT_FILES. The number 4 does not use up
// one of the five places, so "6" still gets in and "7" and "8" fall off the end.
TEST_F(Settings, MapsAndListTakeTheirGoodEntries) {
  const auto refused = GUISettings::apply_dict(Json::parse(R"({
      "DEFAULT_PLOTS": {"t-test": "box", "anova": 3},
      "DEFAULT_POSTHOCS": {"anova": null},
      "RECENT_FILES": ["1", "2", "3", 4, "5", "6", "7", "8"],
      "COLOR_SCHEME": "Slate & Sage"})"));
  std::vector<std::string> keys;
  for (const auto& r : refused) keys.push_back(r.key);
  EXPECT_EQ(keys, (std::vector<std::string>{"DEFAULT_PLOTS[anova]", "DEFAULT_POSTHOCS[anova]", "RECENT_FILES"}));
  SettingsValues v = GUISettings::snapshot();
  EXPECT_EQ(v.DEFAULT_PLOTS, (std::map<std::string, std::string>{{"t-test", "box"}}));
  EXPECT_TRUE(v.DEFAULT_POSTHOCS.empty());
  EXPECT_EQ(v.RECENT_FILES, (std::vector<std::string>{"1", "2", "3", "5", "6"}));  // the first 5 paths
  EXPECT_EQ(v.COLOR_SCHEME, "Slate & Sage");

  // A map is replaced whole; values of the wrong kind keep what was there.
  GUISettings::apply_dict(Json::parse(R"({
      "DEFAULT_PLOTS": ["x"], "DEFAULT_POSTHOCS": {"kruskal": "dunn"}, "RECENT_FILES": "a.csv",
      "LANGUAGE": 1, "COLOR_SCHEME": "No Such Theme"})"));
  v = GUISettings::snapshot();
  // The array was the wrong kind for a map, so the one entry from the first call, t-test, is still
  // there.
  EXPECT_EQ(v.DEFAULT_PLOTS.size(), 1u);
  EXPECT_EQ(v.DEFAULT_POSTHOCS, (std::map<std::string, std::string>{{"kruskal", "dunn"}}));
  EXPECT_EQ(v.RECENT_FILES.size(), 5u);
  EXPECT_EQ(v.LANGUAGE, "en");
  EXPECT_EQ(v.COLOR_SCHEME, "Slate & Sage");
  // An empty list is of the right kind and therefore clears the paths, whereas the text "a.csv"
  // before it left all five in place. The language check shows that apply_dict also switches the
  // interface language, without a load.
  GUISettings::apply_dict(Json::parse(R"({"RECENT_FILES": [], "LANGUAGE": "de"})"));
  EXPECT_TRUE(GUISettings::recent_files().empty());
  EXPECT_EQ(tvx::get_language(), "de");
}

// Two markers show that nothing ran: LARGE_TEXT 30, which is not the default, and a font size of
// 99 planted directly in the table. Returning to the defaults would lose the first, rebuilding the
// fonts the second.
TEST_F(Settings, NotAnObjectAppliesNothing) {
  GUISettings::modify([](SettingsValues& v) { v.LARGE_TEXT = 30; });
  tvx::AppSettings::setting()["text_font"].size = 99;  // would be overwritten by a rebuild
  for (const char* j : {"[]", "null", "3", "\"FONT\""}) GUISettings::apply_dict(Json::parse(j));
  EXPECT_EQ(GUISettings::large_text(), 30);
  EXPECT_EQ(tvx::AppSettings::setting().at("text_font").size, 99);
}

// The list runs from newest to oldest and holds at most five different paths.
TEST_F(Settings, RecentFiles) {
  for (const char* f : {"a", "b", "c", "d", "e"}) GUISettings::add_recent_file(f);
  EXPECT_EQ(GUISettings::recent_files(), (std::vector<std::string>{"e", "d", "c", "b", "a"}));
  GUISettings::add_recent_file("f");  // a sixth distinct file drops the oldest
  EXPECT_EQ(GUISettings::recent_files(), (std::vector<std::string>{"f", "e", "d", "c", "b"}));
  GUISettings::add_recent_file("c");  // already there: moved to the front, not duplicated
  EXPECT_EQ(GUISettings::recent_files(), (std::vector<std::string>{"c", "f", "e", "d", "b"}));
  // Each call saved.
  EXPECT_EQ(Json::parse(tvx_test::read_file(file()))["RECENT_FILES"], Json::parse(R"(["c","f","e","d","b"])"));
}

// Unlike save, add_recent_file does not pass the failure on. The path stays in memory, so the list
// works for the rest of the session even though it could not be written.
TEST_F(Settings, RecentFileIsKeptWhenTheSaveFails) {
  std::filesystem::create_directory(file());
  EXPECT_NO_THROW(GUISettings::add_recent_file("/x/y.csv"));
  EXPECT_EQ(GUISettings::recent_files(), std::vector<std::string>{"/x/y.csv"});
}

// Setting a procedure stores it and saves at once; setting nullopt removes the entry. A test
// without an entry gives nullopt.
TEST_F(Settings, DefaultPosthocs) {
  EXPECT_EQ(GUISettings::get_default_posthoc("ANOVA"), std::nullopt);
  GUISettings::set_default_posthoc("ANOVA", "tukey");
  EXPECT_EQ(GUISettings::get_default_posthoc("ANOVA"), "tukey");
  EXPECT_EQ(Json::parse(tvx_test::read_file(file()))["DEFAULT_POSTHOCS"], Json::parse(R"({"ANOVA":"tukey"})"));

  // Removing an entry that is not there is no error, and the file is written again.
  std::filesystem::remove(file());
  // The file was deleted just before this call, so its presence afterwards proves that a removal
  // without effect still saves.
  GUISettings::set_default_posthoc("Kruskal", std::nullopt);
  ASSERT_TRUE(std::filesystem::exists(file()));
  const Json saved = Json::parse(tvx_test::read_file(file()));
  EXPECT_FALSE(saved["DEFAULT_POSTHOCS"].contains("Kruskal"));
  EXPECT_EQ(saved["DEFAULT_POSTHOCS"], Json::parse(R"({"ANOVA":"tukey"})"));

  GUISettings::set_default_posthoc("ANOVA", std::nullopt);
  EXPECT_EQ(GUISettings::get_default_posthoc("ANOVA"), std::nullopt);
  EXPECT_TRUE(GUISettings::default_posthocs().empty());
}

// The same failing target as for save, but here the exception is caught: the new value stays in
// memory and the log holds two lines, the ERROR from save and then the WARNING from
// set_default_posthoc.
TEST_F(Settings, DefaultPosthocSaveFailureIsAWarning) {
  std::filesystem::create_directory(file());
  LogCapture logs;
  EXPECT_NO_THROW(GUISettings::set_default_posthoc("ANOVA", "games_howell"));
  EXPECT_EQ(GUISettings::get_default_posthoc("ANOVA"), "games_howell");
  const auto lines = logs.lines("global_settings");
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].rfind("ERROR - GUISettings.save: failed to save settings to ", 0), 0u);
  EXPECT_EQ(lines[1].rfind("WARNING - set_default_posthoc: could not persist: ", 0), 0u) << lines[1];
}

// Code may hold a reference to the table or a pointer to one of its entries, so a rebuild has to
// change the entries where they are. Replacing the table or inserting new entries would leave such
// pointers dangling.
TEST_F(Settings, FontTableIsRebuiltInPlace) {
  tvx::FontTable& table = tvx::AppSettings::setting();
  const tvx::FontSpec* text_font = &table.at("text_font");
  EXPECT_EQ(*text_font, (tvx::FontSpec{"Segoe UI", 12, {"normal"}}));
  // apply_dict rebuilds the table itself. Text fonts then take SMALL_TEXT 10, title fonts
  // LARGE_TEXT 20, and only result_text_font uses FONT_RESULTS.
  GUISettings::apply_dict(
      Json::parse(R"({"FONT": "Arial", "FONT_RESULTS": "Mono", "LARGE_TEXT": 20, "SMALL_TEXT": 10})"));
  EXPECT_EQ(&tvx::AppSettings::setting(), &table);
  EXPECT_EQ(&table.at("text_font"), text_font);  // even the entries stay where they were
  EXPECT_EQ(*text_font, (tvx::FontSpec{"Arial", 10, {"normal"}}));
  // The count together with the loop over font_roles shows that every listed role has an entry.
  ASSERT_EQ(table.size(), 12u);
  for (const auto& role : tvx::font_roles()) EXPECT_TRUE(table.count(role)) << role;
  EXPECT_EQ(table.at("result_text_font"), (tvx::FontSpec{"Mono", 10, {"normal"}}));
  EXPECT_EQ(table.at("text_font_underline"), (tvx::FontSpec{"Arial", 10, {"underline"}}));
  EXPECT_EQ(table.at("text_font_italic"), (tvx::FontSpec{"Arial", 10, {"italic"}}));
  EXPECT_EQ(table.at("text_font_bold"), (tvx::FontSpec{"Arial", 10, {"bold"}}));
  EXPECT_EQ(table.at("text_font_italic_bold"), (tvx::FontSpec{"Arial", 10, {"bold", "italic"}}));
  EXPECT_EQ(table.at("title_font"), (tvx::FontSpec{"Arial", 20, {"normal"}}));
  EXPECT_EQ(table.at("title_font_italic"), (tvx::FontSpec{"Arial", 20, {"italic"}}));
  EXPECT_EQ(table.at("title_font_bold"), (tvx::FontSpec{"Arial", 20, {"bold"}}));
  EXPECT_EQ(table.at("title_font_italic_bold"), (tvx::FontSpec{"Arial", 20, {"bold", "italic"}}));
  EXPECT_EQ(table.at("intro_font"), (tvx::FontSpec{"Arial", 24, {"normal"}}));
  EXPECT_EQ(table.at("intro_font_bold"), (tvx::FontSpec{"Arial", 24, {"bold"}}));

  // A direct change of the values shows only after rebuild_fonts.
  GUISettings::modify([](SettingsValues& v) { v.SMALL_TEXT = 8; });
  EXPECT_EQ(text_font->size, 10);
  tvx::AppSettings::rebuild_fonts();
  EXPECT_EQ(text_font->size, 8);
}

// Covers the order of choices: an installed family that matches regardless of case, then a known
// substitute of the same kind, then a generic name.
TEST(FontFamilies, ResolveAgainstInstalledFamilies) {
  using tvx::FontKind;
  // Liberation Sans comes first on purpose: "Segoe UI" still resolves to DejaVu Sans, so the
  // substitute is not simply the first installed family.
  const std::vector<std::string> linux_fonts = {"Liberation Sans", "DejaVu Sans", "DejaVu Sans Mono",
                                                "Liberation Mono"};
  struct Case {
    const char* family;
    std::vector<std::string> installed;
    FontKind kind;
    const char* expected;
  };
  // With only Liberation fonts present, Consolas goes to Liberation Mono, not to the proportional
  // font listed before it. If no known substitute is installed, the generic "sans-serif" or
  // "monospace" is returned. An empty list means that the fonts are not known yet, and the name is
  // passed through.
  const Case cases[] = {
      {"Segoe UI", linux_fonts, FontKind::Proportional, "DejaVu Sans"},
      {"Consolas", linux_fonts, FontKind::Monospace, "DejaVu Sans Mono"},  // stays monospaced
      {"Consolas", {"Liberation Sans", "Liberation Mono"}, FontKind::Monospace, "Liberation Mono"},
      {"Liberation Sans", linux_fonts, FontKind::Proportional, "Liberation Sans"},
      {"liberation sans", linux_fonts, FontKind::Proportional, "Liberation Sans"},  // installed spelling
      {"Segoe UI", {"Segoe UI", "Consolas"}, FontKind::Proportional, "Segoe UI"},
      {"Consolas", {"Segoe UI", "Consolas"}, FontKind::Monospace, "Consolas"},
      {"Segoe UI", {"Some Script"}, FontKind::Proportional, "sans-serif"},
      {"Consolas", {"Some Script"}, FontKind::Monospace, "monospace"},
      {"Consolas", {}, FontKind::Monospace, "Consolas"},  // nothing known: as stored
  };
  for (const auto& c : cases)
    EXPECT_EQ(tvx::resolve_font_family(c.family, c.installed, c.kind), c.expected) << c.family;
}

// Sets the families directly on AppSettings and rebuilds by hand, without a vocabulary.
// Substitution happens only in the font table, so a file saved here still suits a machine that has
// the original fonts.
TEST_F(Settings, FontTableUsesInstalledFamiliesOnceKnown) {
  tvx::AppSettings::set_installed_families({"DejaVu Sans", "DejaVu Sans Mono"});
  tvx::AppSettings::rebuild_fonts();
  EXPECT_EQ(tvx::AppSettings::setting().at("text_font").family, "DejaVu Sans");
  EXPECT_EQ(tvx::AppSettings::setting().at("result_text_font").family, "DejaVu Sans Mono");
  // The stored values are untouched: the file keeps "Segoe UI" and "Consolas".
  EXPECT_EQ(GUISettings::font(), "Segoe UI");
  EXPECT_EQ(GUISettings::to_dict()["FONT_RESULTS"], "Consolas");
}

// The values are passed in, so the shared settings play no part. Arial is installed and stays,
// while Consolas is not and becomes DejaVu Sans Mono.
TEST(StyleFonts, EveryStyleGetsItsFont) {
  SettingsValues v;
  v.FONT = "Arial";
  v.FONT_RESULTS = "Consolas";
  v.SMALL_TEXT = 11;
  v.LARGE_TEXT = 14;
  const auto fonts = tvx::ttk_style_fonts(v, {"Arial", "DejaVu Sans Mono"});
  const tvx::FontSpec base{"Arial", 11, {}};
  const tvx::FontSpec header{"Arial", 14, {}};
  // Comparing the whole vector pins the order and the number of styles too. In ttk the style "."
  // is the root from which the others inherit. The two heading styles take LARGE_TEXT 14, the rest
  // SMALL_TEXT 11.
  const std::vector<tvx::StyleFont> expected = {{".", base},
                                                {"TLabel", base},
                                                {"TButton", base},
                                                {"TCheckbutton", base},
                                                {"TRadiobutton", base},
                                                {"TEntry", base},
                                                {"TCombobox", base},
                                                {"TMenubutton", base},
                                                {"TNotebook", base},
                                                {"Treeview", base},
                                                {"Header.TLabel", header},
                                                {"Treeview.Heading", header},
                                                {"Results.TLabel", {"DejaVu Sans Mono", 11, {}}}};
  EXPECT_EQ(fonts, expected);
}

TEST_F(Settings, ReadersOnOtherThreadsSeeWholeChanges) {
  // The Tk thread switches between two consistent sets; a reader never sees a mix of the two.
  std::atomic<bool> stop{false};
  // Counted in the reader and checked after the join, so the loop goes on through all changes and
  // the result is judged on the main thread.
  std::atomic<int> mixed{0};
  // Takes snapshots as fast as it can while the main thread writes. Two further getters are called
  // only to run alongside the changes; their results are dropped.
  std::thread reader([&] {
    while (!stop.load()) {
      const SettingsValues v = GUISettings::snapshot();
      // The reader may see the first set, which is also the default state before any change, or
      // the second. Sizes from one set beside plots from the other match neither a nor b and count
      // as mixed.
      const bool a = v.LARGE_TEXT == 15 && v.SMALL_TEXT == 12 && v.DEFAULT_PLOTS.empty();
      const bool b = v.LARGE_TEXT == 20 && v.SMALL_TEXT == 16 && v.DEFAULT_PLOTS.size() == 3;
      if (!a && !b) mixed.fetch_add(1);
      (void)GUISettings::default_posthocs();
      (void)GUISettings::language();
    }
  });
  for (int i = 0; i < 2000; ++i) {
    // All fields change inside one modify call, which is the unit a reader must see whole. Split
    // over several calls, a half-changed state would be a legitimate snapshot and the test would
    // fail.
    GUISettings::modify([&](SettingsValues& v) {
      if (i % 2 == 0) {
        v.LARGE_TEXT = 20;
        v.SMALL_TEXT = 16;
        v.DEFAULT_PLOTS = {{"a", "x"}, {"b", "y"}, {"c", "z"}};
        v.LANGUAGE = "de";
      } else {
        v.LARGE_TEXT = 15;
        v.SMALL_TEXT = 12;
        v.DEFAULT_PLOTS.clear();
        v.LANGUAGE = "en";
      }
    });
  }
  // Has to come before the join: the reader leaves its loop only when stop is set, so in the other
  // order the join would never return.
  stop.store(true);
  reader.join();
  EXPECT_EQ(mixed.load(), 0);
}

}  // namespace
