/*
 * Checks two implementations of the Dialogs interface: a fake fed with prepared answers, and
 * TkDialogs, which turns options into the words of a Tcl command. The first test installs the fake
 * with set_dialogs, calls it through dialogs() and then reads back the calls it recorded. The
 * fixture tests redefine Tk's dialog procedures under their own names, so no window opens and
 * nobody has to click. Each such call leaves its words in ::got and returns an answer stored
 * beforehand, where an empty string means the user cancelled.
 */
#include <gtest/gtest.h>

#include "tk/fake_dialogs.h"
#include "tk_fixture.h"

namespace tvx::tk::testing {
namespace {

TEST(gui_tk_dialogs, FakeAnswersInOrderAndRecordsCalls) {
  interp();
  // Shared, because the test keeps its own handle to prepare answers and read the records after
  // set_dialogs has been given the fake.
  auto fake = std::make_shared<FakeDialogs>();
  fake->answer_open("/data/a.csv");
  fake->answer_open(std::nullopt);
  fake->answer_yes_no(false);
  fake->answer_color("#102030");
  fake->set_font_families({"DejaVu Sans", "Liberation Mono"});
  set_dialogs(fake);
  Dialogs& d = dialogs();
  EXPECT_EQ(&d, fake.get());
  FileDialogOptions o;
  o.title = "Open";
  o.filetypes = {{"CSV files", {".csv"}}};
  EXPECT_EQ(d.open_file(o), std::optional<std::string>("/data/a.csv"));
  EXPECT_EQ(d.open_file(o), std::nullopt);
  EXPECT_FALSE(d.ask_yes_no("Replace?", "Replace the file?"));
  d.message(MessageKind::warning, "Careful", "Text");
  EXPECT_EQ(d.choose_color("#ffffff", "Colour"), std::optional<std::string>("#102030"));
  EXPECT_EQ(d.font_families(), (std::vector<std::string>{"DejaVu Sans", "Liberation Mono"}));
  EXPECT_TRUE(fake->all_answered());
  // Two open_file calls, then ask_yes_no, message, choose_color and font_families make six, so
  // index 3 is the message. Calls that need no prepared answer are recorded too.
  ASSERT_EQ(fake->calls().size(), 6u);
  EXPECT_EQ(fake->calls()[0].file.filetypes[0].label, "CSV files");
  EXPECT_EQ(fake->calls()[3].kind, "message");
  EXPECT_EQ(fake->calls()[3].message_kind, MessageKind::warning);
  EXPECT_EQ(fake->calls()[3].text, "Text");
  // A dialog the test did not prepare for is an error, not a silent default.
  try {
    d.save_file(o);
    FAIL() << "no exception";
  } catch (const std::logic_error& e) {
    EXPECT_STREQ(e.what(), "FakeDialogs: no answer prepared for save_file \"Open\"");
  }
  // Null takes the fake out, so later tests get the Tk dialogs again and not a fake whose answers
  // are used up.
  set_dialogs(nullptr);
  EXPECT_NE(dynamic_cast<TkDialogs*>(&dialogs()), nullptr);
}

// The Tk dialogs are Tcl procedures; stand-ins record the words they are given, so the test
// sees exactly what the real dialogs would receive.
class gui_tk_tk_dialogs : public TkTest {
 protected:
  // The answer goes into a global and the proc body holds only that global's name, so an answer
  // with spaces or brackets needs no quoting. A second call for the same proc replaces both.
  void stand_in(const std::string& proc, const std::string& answer) {
    tcl().cmd("set", "::answer_" + proc, answer);
    tcl().cmd("proc", proc, "args", "set ::got $args; return $::answer_" + proc);
  }
  std::vector<std::string> got() { return tcl().cmd("set", "::got").to_strings(); }
};

TEST_F(gui_tk_tk_dialogs, FileDialogsPassOptionsAsWords) {
  TkDialogs d;
  FileDialogOptions o;
  o.title = "Save [report]";
  o.filetypes = {{"Project files", {".torvx"}}, {"All files", {"*"}}};
  o.default_extension = ".torvx";
  o.initial_dir = "/home/user/my data";
  o.initial_file = "a b.torvx";
  o.parent = top_;
  stand_in("tk_getSaveFile", "/tmp/x.torvx");
  EXPECT_EQ(d.save_file(o), std::optional<std::string>("/tmp/x.torvx"));
  // The file types travel as one word, a list of label and pattern pairs. Only the labels have
  // spaces, so only they gain inner braces.
  EXPECT_EQ(got(),
            (std::vector<std::string>{"-title", "Save [report]", "-filetypes",
                                      "{{Project files} .torvx} {{All files} *}", "-initialdir", "/home/user/my data",
                                      "-initialfile", "a b.torvx", "-parent", top_, "-defaultextension", ".torvx"}));
  stand_in("tk_getOpenFile", "");
  // An empty extension must drop the option altogether, not pass it with an empty value; the count
  // of zero below checks that.
  o.default_extension.clear();
  EXPECT_EQ(d.open_file(o), std::nullopt);  // cancelled
  const auto words = got();
  ASSERT_FALSE(words.empty());
  EXPECT_EQ(words[0], "-title");
  EXPECT_EQ(std::count(words.begin(), words.end(), "-defaultextension"), 0);
}

TEST_F(gui_tk_tk_dialogs, MessageBoxesAndColourChooser) {
  TkDialogs d;
  stand_in("tk_messageBox", "ok");
  d.message(MessageKind::error, "Failed", "Could not read {file}");
  EXPECT_EQ(got(), (std::vector<std::string>{"-icon", "error", "-type", "ok", "-title", "Failed", "-message",
                                             "Could not read {file}"}));
  stand_in("tk_messageBox", "yes");
  EXPECT_TRUE(d.ask_yes_no("Q", "Go on?", top_));
  // Options and values alternate, so index 3 is the value of -type.
  EXPECT_EQ(got()[3], "yesno");
  EXPECT_EQ(got().back(), top_);
  stand_in("tk_messageBox", "no");
  EXPECT_FALSE(d.ask_yes_no("Q", "Go on?"));
  stand_in("tk_chooseColor", "");
  EXPECT_EQ(d.choose_color("#abcdef", "Pick"), std::nullopt);
  EXPECT_EQ(got(), (std::vector<std::string>{"-initialcolor", "#abcdef", "-title", "Pick"}));
  EXPECT_FALSE(d.font_families().empty());
}

}  // namespace
}  // namespace tvx::tk::testing
