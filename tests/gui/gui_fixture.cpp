/*
 * Gives the window tests their common ground: one Tk interpreter with its root placed, waits
 * driven by the event loop, helpers that run shell commands and read reports back, and the set-up
 * and tear-down of the fixtures. The waits go through interp(), so the root is in place before the
 * loop runs. Styles, settings, language and the job pool outlast a single test, so WindowTest and
 * AppTest end the workers first, then remove their windows and put the styles back. The picture
 * check lays one figure out twice, as drawn and as its document writes it, and counts what
 * differs.
 */
#include "gui_fixture.h"

#include <unistd.h>

#include <algorithm>
#include <fstream>

#include "core/app_dir.h"
#include "core/font_table.h"
#include "core/global_settings.h"
#include "core/language.h"
#include "core/settings_check.h"
#include "gui/pellor_style.h"
#include "render/inspect.h"
#include "workspace/background_job.h"

namespace tvx::gui::testing {

// The placement sits in the initialiser of a function static, so it runs on the first call alone;
// later calls just return the interpreter.
tk::Interp& interp() {
  tk::Interp& i = tk::testing::interp();
  // The root is mapped here, before any test's window: a window mapped later lies above it, so a
  // pointer warped onto a test's window at the corner reaches that window, not the root, also in
  // a program that runs that one test alone.
  static const bool placed = [&] {
    i.cmd("wm", "geometry", ".", "200x100+0+0");
    i.update();
    return true;
  }();
  (void)placed;
  return i;
}

bool pump_until(const std::function<bool()>& pred, std::source_location where) {
  interp();
  return tk::testing::pump_until(pred, where);
}

void settle(std::source_location where) {
  interp();
  tk::testing::settle_and([] { return JobPool::instance().running() == 0; }, where);
}

void screenshot(const std::string& name) {
  const char* dir = std::getenv("TVX_SCREENSHOT_DIR");
  if (!dir) return;
  settle();
  const std::string cmd = "import -window root '" + std::string(dir) + "/" + name + ".png'";
  EXPECT_EQ(std::system(cmd.c_str()), 0);
}

FigureJson gallery_figure(const std::string& name) {
  std::ifstream in(std::filesystem::path(TVX_SOURCE_DIR) / "tests" / "render" / "gallery" / (name + ".json"));
  if (!in) ADD_FAILURE() << "no gallery figure " << name;
  return FigureJson::parse(in);
}

std::string command_output(const std::string& cmd, int* status) {
  std::string out;
  FILE* p = popen(cmd.c_str(), "r");
  if (p) {
    char buf[4096];
    std::size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  }
  // The value is what pclose returns, a wait status and not the bare exit code: on Linux an exit
  // with 1 arrives as 256. It is -1 when the shell could not be started, and the output is then
  // empty. Compare it with 0.
  const int s = p ? pclose(p) : -1;
  if (status) *status = s;
  return out;
}

namespace {

// Ends without a redirection, because the two callers treat the reader's error output differently.
std::string read_docx_command(const std::filesystem::path& file) {
  return "/usr/bin/python3 '" + std::string(TVX_TEST_DATA_DIR) + "/report/read_docx.py' '" + file.string() + "'";
}

}  // namespace

nlohmann::json read_docx(const std::filesystem::path& file) {
  const std::string out = command_output(read_docx_command(file) + " 2>/dev/null");
  // Errors go to /dev/null, so a reader that fails before printing leaves an empty string, which
  // becomes a null document instead of a parse exception.
  return out.empty() ? nlohmann::json() : nlohmann::json::parse(out);
}

std::vector<std::string> docx_paragraphs(const std::filesystem::path& file) {
  int status = 0;
  // Error output is merged in so that a failure shows the reader's own message.
  const std::string out = command_output(read_docx_command(file) + " 2>&1", &status);
  EXPECT_EQ(status, 0) << out;
  std::vector<std::string> texts;
  // EXPECT_EQ records the failure and goes on; without this return the error text would be parsed
  // as JSON.
  if (status != 0) return texts;
  // Kept whole: a loop over a part of the parsed temporary would read freed memory.
  const nlohmann::json doc = nlohmann::json::parse(out);
  for (const auto& para : doc.at("paragraphs")) texts.push_back(para.at("text").get<std::string>());
  return texts;
}

void use_default_style() {
  interp();
  // The style keeps no hold on the table once it has configured the named styles.
  FontTable defaults = build_font_table(SettingsValues{}, {});
  const PellorStyle style(defaults);
}

void WindowTest::SetUp() {
  use_default_style();
  // As a Widget: a Toplevel argument would move the root's handle instead of making a child.
  const tk::Toplevel root = tk::root();
  top_.emplace(static_cast<const tk::Widget&>(root));
  top_->geometry("800x600+100+100");
  interp().update();
  // Above every window an earlier test left mapped (the root, resized by a main window test).
  interp().cmd("raise", top_->path());
}

void WindowTest::TearDown() {
  // No worker of this test outlives it into the next one.
  JobPool::instance().shutdown();
  // A test may have destroyed its window already.
  if (top_ && top_->exists()) top_->destroy();
  interp().update();
  use_default_style();
}

void AppTest::SetUp() {
  use_default_style();
  tmp_.emplace("tvx_" + tag_ + "_");
  dir_ = tmp_->path();
  set_app_dir_for_tests(dir_);
  GUISettings::reset_for_tests();
  set_language("en");
  dialogs_ = std::make_shared<tk::FakeDialogs>();
  // The fixture keeps its own handle on the same object, through which a test scripts the answers.
  tk::set_dialogs(dialogs_);
  top_ = interp().cmd("toplevel", top_).str();
  interp().cmd("wm", "geometry", top_, geometry_);
}

void AppTest::TearDown() {
  // Must come before the shutdown: a worker still waiting in pass() would never end, and joining
  // it would hang.
  gate_.release();
  JobPool::instance().shutdown();
  drop_windows();
  tk::set_dialogs(nullptr);
  if (interp().window_exists(top_)) interp().cmd("destroy", top_);
  // Bindings on the tag "all" belong to the interpreter and survive the window's destruction.
  interp().unbind_wheel("all");
  interp().update();
  set_app_dir_for_tests({});
  GUISettings::reset_for_tests();
  use_default_style();
  set_language("en");
  // The folder goes last, once the windows are gone and the application folder no longer points to
  // it.
  tmp_.reset();
}

std::unique_ptr<StatisticResultsWidget> packed_result_view(ResultViewContainer& container, const tk::Widget& parent) {
  auto view = std::make_unique<StatisticResultsWidget>(container, parent);
  view->frame().pack({{"-fill", "both"}, {"-expand", 1}});
  interp().update();
  return view;
}

void use_language_and_text_size(const std::string& language, int small) {
  GUISettings::modify([&](SettingsValues& v) {
    v.LANGUAGE = language;
    v.SMALL_TEXT = small;
    // Integer arithmetic, multiplied first: 15 gives 45 / 2 = 22, unless kLargeTextMax is lower.
    v.LARGE_TEXT = std::min(kLargeTextMax, small * 3 / 2);
  });
}

void expect_title_and_legends_inside(const StatisticResultsWidget& view, PictureParts& parts) {
  ASSERT_TRUE(view.shown());
  SCOPED_TRACE(view.shown()->test.value_or("") + " of " + view.shown()->variable_names().front());
  ASSERT_TRUE(view.picture_label().has_value());
  ASSERT_TRUE(view.picture_options().has_value());
  const render::RenderOptions& options = *view.picture_options();
  ASSERT_TRUE(options.size.has_value());
  const std::shared_ptr<const FigureJson> figure = view.shown()->figure_document();
  ASSERT_TRUE(figure);
  const render::FigureSummary drawn = render::inspect(*figure, options);
  // The picture shown is the one laid out so.
  const std::string image = view.picture_label()->cget_str("-image");
  EXPECT_NEAR(interp().cmd("image", "width", image).to_int(), drawn.width, 1);
  EXPECT_NEAR(interp().cmd("image", "height", image).to_int(), drawn.height, 1);
  render::RenderOptions as_written = options;
  // The second layout differs in these two flags alone, so a part outside the picture there is one
  // the flags brought inside.
  as_written.legends_inside = as_written.titles_inside = false;
  const render::FigureSummary plain = render::inspect(*figure, as_written);
  auto inside = [&](double x, double y, double w, double h) {
    constexpr double slack = 0.5;
    // With a width of 858, a right edge at 858.4 passes and one at 859 fails.
    return x >= -slack && y >= -slack && x + w <= drawn.width + slack && y + h <= drawn.height + slack;
  };
  if (drawn.title.shown) {
    ++parts.titles;
    const render::TitleSummary& t = drawn.title;
    EXPECT_TRUE(inside(t.x, t.y, t.width, t.height))
        << "title " << t.lines.front() << ": " << t.x << "," << t.y << " " << t.width << " x " << t.height << " in "
        << drawn.width << " x " << drawn.height;
    const render::TitleSummary& p = plain.title;
    if (!inside(p.x, p.y, p.width, p.height)) ++parts.cut_titles;
  } else if (plain.title.shown) {
    // Counted only if the plain layout shows a title; a figure without one adds to no count.
    ++parts.titles_left_out;
  }
  for (std::size_t i = 0; i < drawn.legends.size(); ++i) {
    const render::LegendSummary& lg = drawn.legends[i];
    if (!lg.shown) continue;
    ++parts.legends;
    EXPECT_TRUE(inside(lg.x, lg.y, lg.width, lg.height))
        << "legend " << lg.id << ": " << lg.x << "," << lg.y << " " << lg.width << " x " << lg.height << " in "
        << drawn.width << " x " << drawn.height;
    // Pairs legends by index, which relies on both layouts listing the same figure's legends in
    // the same order.
    const render::LegendSummary& p = plain.legends[i];
    if (p.shown && !inside(p.x, p.y, p.width, p.height)) ++parts.cut_legends;
  }
}

void ResultViewTest::SetUp() {
  WindowTest::SetUp();
  set_language("en");
  view_ = packed_result_view(container_, top());
}

void ResultViewTest::TearDown() {
  // The view goes before the toplevel it is packed in, which the base class destroys.
  view_.reset();
  WindowTest::TearDown();
}

}  // namespace tvx::gui::testing
