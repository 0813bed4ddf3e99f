#pragma once
// The tk layer's one-interpreter fixture (Tk cannot be restarted reliably), with the root kept
// small in a corner, and a fresh toplevel per window test.
#include <gtest/gtest.h>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <source_location>
#include <string>

#include "../temp_dir.h"
#include "../tk/tk_fixture.h"
#include "figures/figure.h"
#include "gui/result_view.h"
#include "tk/fake_dialogs.h"
#include "tk/interp.h"
#include "tk/widgets.h"

namespace tvx::gui::testing {

tk::Interp& interp();
// The waits of tests/tk/tk_fixture.h, bound by steps of the event loop, never by the clock.
// pump_until(pred): runs the event loop until pred() holds (returns true); after the step bound
// fails the test at the caller's line and returns false.
bool pump_until(const std::function<bool()>& pred, std::source_location where = std::source_location::current());
bool pump_until(const std::function<bool()>& pred, int ms) = delete;
// settle(): runs the event loop until every job of the pool has ended and the program has nothing
// left to do by itself (no event, idle task or timer pending). What a job a test holds at a gate
// would do is not awaited this way: wait for its step with pump_until.
void settle(std::source_location where = std::source_location::current());
// tk::testing::settle() is the same without waiting for jobs: events, idle tasks and timers.
// drain_events(): every event and idle task pending now, for a test that holds a job at a gate
// (whose progress poll keeps a timer alive).
using tk::testing::drain_events;
// With TVX_SCREENSHOT_DIR set, a picture of the whole display under that name (for looking at the
// windows by eye; nothing is asserted on it).
void screenshot(const std::string& name);

// An example figure document of the renderer's gallery (tests/render/gallery/<name>.json).
FigureJson gallery_figure(const std::string& name);

// What a shell command writes to its standard output; `status`, when given, gets its exit status.
std::string command_output(const std::string& cmd, int* status = nullptr);
// A .docx file as python-docx reads it (tests/data/report/read_docx.py): its paragraphs with
// their texts and styles, its tables and pictures; null when it cannot be read.
nlohmann::json read_docx(const std::filesystem::path& file);
// The texts of a .docx file's paragraphs; a file the reader cannot read fails the test with the
// reader's message.
std::vector<std::string> docx_paragraphs(const std::filesystem::path& file);

// Holds a worker thread at a chosen step (its pass()) until the test lets it go; arrived() counts
// the threads that reached it.
struct Gate {
  std::mutex m;
  std::condition_variable cv;
  bool open = false;
  int waiting = 0;
  void pass() {
    std::unique_lock lock(m);
    ++waiting;
    cv.wait(lock, [this] { return open; });
  }
  void release() {
    std::lock_guard lock(m);
    open = true;
    cv.notify_all();
  }
  int arrived() {
    std::lock_guard lock(m);
    return waiting;
  }
};

// Puts the program's named styles back as a new user's program has them (default settings and
// theme). The styles belong to the one interpreter: a test that restyles (other text sizes, a
// theme) would otherwise hand its look to every test after it. The fixtures below call it on
// the way in and out.
void use_default_style();

class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  tk::Toplevel& top() { return *top_; }
  std::optional<tk::Toplevel> top_;
};

// A window test of the program's own windows: a fresh application folder per test (settings,
// logs and projects go there; removed with all it holds), settings as a new user has them,
// English, fake file and message dialogs, and a toplevel of its own. TearDown lets the gate go,
// joins the jobs, calls `drop_windows` (the test's windows and their owners), then puts
// everything back.
class AppTest : public ::testing::Test {
 protected:
  // `tag` names the test's folder, `toplevel` is the window's path, `geometry` its size and place.
  AppTest(std::string tag, std::string toplevel, std::string geometry)
      : tag_(std::move(tag)), top_(std::move(toplevel)), geometry_(std::move(geometry)) {}
  void SetUp() override;
  void TearDown() override;
  virtual void drop_windows() {}
  // The test's window.
  tk::Toplevel top() const { return tk::Toplevel::from_path(top_); }

  std::string tag_;
  std::string top_;
  std::string geometry_;
  std::optional<tvx_test::TempDir> tmp_;
  std::filesystem::path dir_;
  std::shared_ptr<tk::FakeDialogs> dialogs_;
  Gate gate_;
};

// A result view's container with a list of its own, counting what the view asks of it.
struct CountingResultContainer : ResultViewContainer {
  std::vector<std::shared_ptr<StatAnalysis>> list;
  int removes = 0, draws = 0, wheels = 0;
  void remove(const std::shared_ptr<StatAnalysis>& result) override {
    std::erase(list, result);
    ++removes;
  }
  void draw_content() override { ++draws; }
  void bind_scroll_wheel() override { ++wheels; }
};

// A result view filling `parent`, laid out.
std::unique_ptr<StatisticResultsWidget> packed_result_view(ResultViewContainer& container, const tk::Widget& parent);

// The interface language and the small text size, the large one half again as big (within its
// range), as the settings dialog stores them.
void use_language_and_text_size(const std::string& language, int small);

// What the pictures of shown results held: titles and legends, and how many of them the picture
// would have cut, laid out as its document writes them.
// A picture too low for any line of its title leaves it out.
struct PictureParts {
  int titles = 0, cut_titles = 0, titles_left_out = 0;
  int legends = 0, cut_legends = 0;
};
// The view's shown picture as the renderer lays it out with the options the view drew it with:
// its title and every legend shown lie inside the picture; counted into `parts`.
void expect_title_and_legends_inside(const StatisticResultsWidget& view, PictureParts& parts);

// A window test of the result view alone, in English, over a counting container.
class ResultViewTest : public WindowTest {
 protected:
  void SetUp() override;
  void TearDown() override;
  CountingResultContainer container_;
  std::unique_ptr<StatisticResultsWidget> view_;
};

}  // namespace tvx::gui::testing

namespace tvx::gui {

// The interpreter every window test shares.
inline tk::Interp& tcl() { return testing::interp(); }
// Whether python-docx is there to read a written report back.
inline bool python_docx() { return std::system("/usr/bin/python3 -c 'import docx' >/dev/null 2>&1") == 0; }

}  // namespace tvx::gui
