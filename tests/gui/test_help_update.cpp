// Help and the update windows under a real Tk (run under Xvfb): Help opens the guide of the
// interface language through the browser opener, or says why it cannot; a verified installer
// starts only after the unsaved-work question, whose three answers are played through.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "../https_test_server.h"
#include "core/app_dir.h"
#include "core/docs_server.h"
#include "core/global_settings.h"
#include "core/i18n.h"
#include "core/language.h"
#include "core/url_opener.h"
#include "gui/main_window.h"
#include "gui/update_windows.h"
#include "gui_fixture.h"
#include "tk/fake_dialogs.h"
#include "tk/interp.h"
#include "workspace/background_job.h"

namespace tvx::gui {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::pump_until;
using testing::settle;

// Drives the help buttons and the update windows with their outside effects replaced by recorders.
// The fixture writes a small docs folder and swaps the URL opener for one that stores addresses,
// while make_gui collects messages instead of showing them. The update tests add a local HTTPS
// server, a verifier that judges only the publisher name and a launcher that stores paths, then
// follow a download through verification, the unsaved-work question, launch and quit. Tests start
// the server or the dialog answers they need before pressing a button, and teardown ends the
// update windows before the rest of the fixture.
class HelpUpdateTest : public testing::AppTest {
 protected:
  HelpUpdateTest() : AppTest("guihelp", ".hw", "1200x800+0+0") {}
  void SetUp() override {
    AppTest::SetUp();
    fs::create_directories(dir_ / "docs" / "en");
    std::ofstream(dir_ / "docs" / "en" / "index.html") << "<html></html>";
    set_url_opener_for_tests([this](const std::string& url) {
      opened_.push_back(url);
      // Read at each call, so a test can make the next opening fail by changing the field.
      return opener_result_;
    });
  }
  void TearDown() override {
    // The update windows' downloads end before the jobs are joined.
    updates_.reset();
    AppTest::TearDown();
  }
  void drop_windows() override {
    // The window goes first, then the server its help buttons point to.
    gui_.reset();
    if (docs_) docs_->stop();
    // The installed opener captures this fixture, so it must not stay behind once the fixture is
    // gone.
    set_url_opener_for_tests(nullptr);
  }

  void make_gui() {
    KestrovaGUI::Options o;
    o.window = tk::Widget::from_path(top_);
    o.size_window = false;
    // Messages land in messages_ and open no window, so their type, text and address can be
    // compared directly.
    o.show_message = [this](const ShownMessage& m) { messages_.push_back(m); };
    gui_ = std::make_unique<KestrovaGUI>("1.0", std::nullopt, o);
    tcl().update();
  }

  std::unique_ptr<KestrovaGUI> gui_;
  std::unique_ptr<DocsServer> docs_;
  std::unique_ptr<UpdateWindows> updates_;
  std::vector<std::string> opened_;
  std::vector<ShownMessage> messages_;
  // Success flag and error text; openings succeed unless a test changes this.
  OpenResult opener_result_{true, {}};
};

TEST_F(HelpUpdateTest, gui_help_OpensTheGuideOfTheInterfaceLanguage) {
  docs_ = start_docs_server(dir_ / "docs");
  // The port is asked from the running server, so the expected address does not depend on a fixed
  // number.
  const std::string base = "http://127.0.0.1:" + std::to_string(docs_->port());
  make_gui();
  ASSERT_NE(gui_->welcome(), nullptr);
  gui_->welcome()->help_button().invoke();
  ASSERT_EQ(opened_.size(), 1u);
  EXPECT_EQ(opened_[0], base + "/en/");
  // At once a notice says the guide is on its way, with its address to be copied.
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0].type, "INFO");
  EXPECT_EQ(messages_[0].text, "Opening the user guide in your web browser\u2026");
  EXPECT_EQ(messages_[0].address, base + "/en/");

  // The window is not rebuilt, so the button must pick the language when pressed. Only docs/en
  // exists on disk, yet the address follows the interface language.
  set_language("de");
  gui_->top_bar().documentation_button.invoke();
  ASSERT_EQ(opened_.size(), 2u);
  EXPECT_EQ(opened_[1], base + "/de/");
  ASSERT_EQ(messages_.size(), 2u);
  EXPECT_EQ(messages_[1].text, tr("msg_opening_guide"));
  // Comparing with tr() alone would also pass if the German text were missing on both sides; a
  // German word proves the translation.
  EXPECT_NE(messages_[1].text.find("Anleitung"), std::string::npos);

  // A browser that cannot be started is reported in the interface language, with the address.
  opener_result_ = {false, "xdg-open: No such file or directory"};
  gui_->top_bar().documentation_button.invoke();
  // Two messages came before; this click adds the notice and then the failure.
  ASSERT_EQ(messages_.size(), 4u);
  EXPECT_EQ(messages_[2].type, "INFO");
  EXPECT_EQ(messages_[3].type, "ERROR");
  EXPECT_EQ(messages_[3].text, tr("msg_browser_failed", {{"error", "xdg-open: No such file or directory"}}));
  EXPECT_NE(messages_[3].text.find("Webbrowser"), std::string::npos);
  EXPECT_EQ(messages_[3].address, base + "/de/");

  // A figure's page that no browser shows names its path.
  gui_->open_in_browser("/tmp/tvx figure/Combined.html");
  // Only one message is added: a figure gets no notice beforehand. The path keeps its space
  // unescaped.
  ASSERT_EQ(messages_.size(), 5u);
  EXPECT_EQ(messages_[4].type, "ERROR");
  EXPECT_EQ(messages_[4].address, "/tmp/tvx figure/Combined.html");
}

// The opener starts but finds no browser (xdg-open ends with status 4, many seconds later): the
// notice shows at once, and the same window then says what failed and keeps the address.
TEST_F(HelpUpdateTest, gui_help_AnOpenerThatFindsNoBrowserIsReported) {
  docs_ = start_docs_server(dir_ / "docs");
  const std::string url = "http://127.0.0.1:" + std::to_string(docs_->port()) + "/en/";
  // Built by hand rather than with make_gui, because a show_message callback would keep the real
  // message windows from appearing.
  KestrovaGUI::Options o;
  o.window = tk::Widget::from_path(top_);
  o.size_window = false;  // messages in the program's own windows
  gui_ = std::make_unique<KestrovaGUI>("1.0", std::nullopt, o);
  tcl().update();
  // Removes the recording opener, so the click below runs the system's opener program.
  set_url_opener_for_tests(nullptr);
  const fs::path bin = dir_ / "bin";
  fs::create_directories(bin);
  // Bears the name of the system's opener, so that it is found in its place through PATH.
  const fs::path script = bin / system_opener_program();
  // Flag file the script polls every 0.05 s. It gives up after 1200 rounds, about 60 s, so it ends
  // by itself even if the test stops early.
  const fs::path go = dir_ / "go";
  // The opener ends only once the test lets it, so the notice is seen before the failure.
  std::ofstream(script) << "#!/bin/sh\ni=0\nwhile [ ! -e '" << go.string()
                        << "' ] && [ $i -lt 1200 ]; do sleep 0.05; i=$((i+1)); done\nexit 4\n";
  // The script must be executable to be started through PATH.
  fs::permissions(script, fs::perms::owner_all);
  const char* path = std::getenv("PATH");
  // Copied because setenv may invalidate the pointer getenv returned.
  const std::string saved = path ? path : "";
  ::setenv("PATH", (bin.string() + ":" + saved).c_str(), 1);
  // PATH leads to the script only during this click and is restored right after, so the rest of
  // the process keeps the usual one.
  gui_->welcome()->help_button().invoke();
  ::setenv("PATH", saved.c_str(), 1);
  // Finds message windows by their title, which begins with the type in brackets, such as "[INFO]
  // Help"; rfind from position 0 tests just the beginning.
  const auto message_windows = [&] {
    std::vector<tk::Widget> out;
    for (const auto& w : tk::Widget::from_path(top_).winfo_children())
      if (w.winfo_class() == "Toplevel" && tcl().cmd("wm", "title", w.path()).str().rfind("[", 0) == 0)
        out.push_back(w);
    return out;
  };
  ASSERT_TRUE(pump_until([&] {
    const auto shown = message_windows();
    // Waits until the window is on screen, while the script is still held back by the missing flag
    // file.
    return shown.size() == 1 && shown[0].winfo_ismapped();
  }));
  const tk::Widget notice = message_windows()[0];
  EXPECT_EQ(tcl().cmd("wm", "title", notice.path()).str(), "[INFO] Help");
  ASSERT_EQ(gui_->messages().size(), 1u);
  EXPECT_EQ(gui_->messages()[0].address, url);

  // Lets the script end with status 4.
  std::ofstream(go) << "";
  // messages() keeps both entries, although a single window shows them one after the other.
  ASSERT_TRUE(pump_until([&] { return gui_->messages().size() == 2; }));
  tcl().update();
  EXPECT_EQ(gui_->messages()[1].type, "ERROR");
  EXPECT_EQ(gui_->messages()[1].text,
            tr("msg_browser_failed", {{"error", system_opener_program() + " ended with status 4"}}));
  // The same window, now the failure, with the address still to be copied.
  ASSERT_EQ(message_windows().size(), 1u);
  // An equal path shows that the notice was reused and not closed and replaced by a new window.
  EXPECT_EQ(message_windows()[0].path(), notice.path());
  EXPECT_EQ(tcl().cmd("wm", "title", notice.path()).str(), "[ERROR] " + tr("msg_error"));
  bool address_shown = false;
  // Walks the whole widget tree of the notice, since the entry may sit at any depth.
  std::vector<tk::Widget> todo{notice};
  while (!todo.empty()) {
    const tk::Widget w = todo.back();
    todo.pop_back();
    // Read-only rather than disabled or editable: the address can be selected and copied but not
    // changed.
    if (w.winfo_class() == "TEntry" && w.cmd("get").str() == url) address_shown = w.cget_str("-state") == "readonly";
    for (const auto& c : w.winfo_children()) todo.push_back(c);
  }
  EXPECT_TRUE(address_shown);
}

TEST_F(HelpUpdateTest, gui_help_WithoutAServerSaysWhyAndOpensNothing) {
  // The configured port may belong to another program: Help must not open it.
  docs_ = start_docs_server(dir_ / "docs");
  // The object remains after stop(), so its mere existence must not be taken for a running server.
  docs_->stop();
  make_gui();
  gui_->welcome()->help_button().invoke();
  EXPECT_TRUE(opened_.empty());
  // Only the failure is reported; no notice that the guide is opening may come before it.
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0].text,
            "The documentation server could not be started, so the guide cannot be shown. The log file says why.");
}

// The update flow over a local HTTPS download host, with a verifier that trusts the test file and
// a launcher that only records.
class UpdateFlowTest : public HelpUpdateTest {
 protected:
  void SetUp() override {
    // The base setup comes first, because the certificate and the downloads folder go into its
    // directory.
    HelpUpdateTest::SetUp();
    // The server uses this certificate, and the tests pass the same cert.pem as ca_file so that
    // the client accepts the local host.
    ASSERT_TRUE(tvx_test::make_test_certificate(dir_));
    using tvx_test::HttpsReply;
    server_ = std::make_unique<tvx_test::HttpsTestServer>(dir_);
    server_->route("/installer.exe",
                   [](const tvx_test::HttpsRequest&) { return HttpsReply{.body = std::string(300000, 'x')}; });
    server_->route("/slow.exe", [this](const tvx_test::HttpsRequest&) {
      // Sends 1000 bytes about every 20 ms and ends with an empty chunk at 100000, so the whole
      // takes some 2 s. A stopping server ends the wait early.
      return HttpsReply{.stream = [this](std::uint64_t sent) {
        return sent >= 100000 || server_->wait_for_stop(20ms) ? std::string() : std::string(1000, 's');
      }};
    });
    ASSERT_TRUE(server_->start());
    port_ = server_->port();
    fs::create_directories(dir_ / "downloads");
  }
  void TearDown() override {
    // Stopping the server first cuts a slow reply short. The pointer is null if setup failed
    // before creating it.
    if (server_) server_->stop();
    updates_.reset();
    HelpUpdateTest::TearDown();
  }

  struct Verifier : InstallerVerifier {
    std::string verify(const fs::path&, const std::string& publisher) override {
      // An empty result means accepted, other text is the reason for refusal. The file itself is
      // not looked at.
      return publisher == "Test Publisher" ? "" : "the signature check failed: another publisher";
    }
  };
  struct Launcher : InstallerLauncher {
    std::vector<fs::path> started;
    std::string launch(const fs::path& file) override {
      started.push_back(file);
      // An empty result reports a successful start, though nothing is run.
      return {};
    }
  };

  // Offers the update, presses Yes and waits until the download has ended.
  void run_offer() {
    UpdateHost host;
    host.parent = tk::Widget::from_path(top_);
    host.confirm_discard = [this] { return gui_->confirm_discard_changes(); };
    host.quit = [this] { ++quits_; };
    host.show_error = [this](const std::string& title, const std::string& text) { errors_.push_back(text); };
    host.download.publisher = "Test Publisher";
    host.download.base = dir_ / "downloads";
    host.download.ca_file = (dir_ / "cert.pem").string();
    host.download.verifier = std::make_shared<Verifier>();
    // Shared with the fixture, so the started paths can still be read after the host has been
    // moved away.
    host.launcher = launcher_;
    updates_ = std::make_unique<UpdateWindows>(std::move(host));
    updates_->show_update_prompt("https://127.0.0.1:" + std::to_string(port_) + "/installer.exe");
    tcl().update();
    ASSERT_FALSE(updates_->offer_window().empty());
    EXPECT_EQ(tcl().cmd("wm", "title", updates_->offer_window()).str(), "Update Available");
    tcl().cmd(updates_->yes_button(), "invoke");
    // The download window must be seen open first; otherwise the wait for it to close would
    // succeed at once.
    ASSERT_TRUE(pump_until([&] { return !updates_->download_window().empty(); }));
    EXPECT_EQ(tcl().cmd("wm", "title", updates_->download_window()).str(), "Downloading Update");
    ASSERT_TRUE(pump_until([&] { return updates_->download_window().empty(); }));
    // The closed window marks the end of the download only; the question, launch and quit that may
    // follow get their time here.
    settle();
  }

  void make_dirty_gui() {
    make_gui();
    const fs::path csv = dir_ / "study.csv";
    std::ofstream(csv) << "age,group\n34,a\n41,b\n29,a\n52,b\n";
    // Queued before select_file, which asks for the file during the call.
    dialogs_->answer_open(csv.string());
    gui_->select_file();
    // Loading goes on after select_file returns; the results must be there and the progress bar
    // gone before the state is settled.
    ASSERT_TRUE(pump_until([&] { return gui_->generated_descriptive() && !gui_->progressbar().shown(); }));
    // The question about unsaved work needs unsaved work, so a project that isn't dirty would make
    // the update tests pointless.
    ASSERT_TRUE(gui_->is_dirty());
  }

  // Leftover subfolders count too, so this holds only if a download's own folder is removed along
  // with its file.
  bool downloads_empty() const { return fs::is_empty(dir_ / "downloads"); }

  std::unique_ptr<tvx_test::HttpsTestServer> server_;
  int port_ = 0;
  std::shared_ptr<Launcher> launcher_ = std::make_shared<Launcher>();
  int quits_ = 0;
  std::vector<std::string> errors_;
};

TEST_F(UpdateFlowTest, gui_update_CancelKeepsTheProgramAndRemovesTheInstaller) {
  make_dirty_gui();
  // The answers are indexes: 0 saves, 1 discards and 2 cancels.
  dialogs_->answer_choice(2);
  run_offer();
  // Proves that the question was really asked, not skipped.
  EXPECT_TRUE(dialogs_->all_answered());
  EXPECT_TRUE(launcher_->started.empty());
  EXPECT_EQ(quits_, 0);
  EXPECT_TRUE(downloads_empty());
  EXPECT_TRUE(gui_->is_dirty());
  EXPECT_TRUE(errors_.empty());
}

TEST_F(UpdateFlowTest, gui_update_DontSaveStartsTheInstallerAndEndsNormally) {
  make_dirty_gui();
  dialogs_->answer_choice(1);
  run_offer();
  ASSERT_EQ(launcher_->started.size(), 1u);
  EXPECT_TRUE(launcher_->started[0].is_absolute());
  // The installer lies one level down, in a folder of its own within the download base.
  EXPECT_EQ(launcher_->started[0].parent_path().parent_path(), dir_ / "downloads");
  EXPECT_EQ(quits_, 1);
  EXPECT_TRUE(errors_.empty());
}

TEST_F(UpdateFlowTest, gui_update_SaveSavesTheProjectFirst) {
  make_dirty_gui();
  const fs::path project = dir_ / "study.torvx";
  dialogs_->answer_choice(0);
  // The data came from a CSV file and has no project file yet, so saving asks for a path after the
  // choice.
  dialogs_->answer_save(project.string());
  run_offer();
  EXPECT_TRUE(fs::exists(project));
  // The project is written and no longer dirty, and the installer starts as well: saving continues
  // the update.
  EXPECT_FALSE(gui_->is_dirty());
  ASSERT_EQ(launcher_->started.size(), 1u);
  EXPECT_EQ(quits_, 1);
}

TEST_F(UpdateFlowTest, gui_update_ClosingTheDownloadWindowShowsNothingAndStartsNothing) {
  make_dirty_gui();
  UpdateHost host;
  host.parent = tk::Widget::from_path(top_);
  host.confirm_discard = [this] { return gui_->confirm_discard_changes(); };
  host.quit = [this] { ++quits_; };
  host.show_error = [this](const std::string&, const std::string& text) { errors_.push_back(text); };
  host.download.base = dir_ / "downloads";
  host.download.ca_file = (dir_ / "cert.pem").string();
  host.download.verifier = std::make_shared<Verifier>();
  host.launcher = launcher_;
  updates_ = std::make_unique<UpdateWindows>(std::move(host));
  // The slow reply keeps the download running, so the window is closed in the middle of it.
  updates_->show_download_progress("https://127.0.0.1:" + std::to_string(port_) + "/slow.exe");
  const std::string win = updates_->download_window();
  ASSERT_FALSE(win.empty());
  // What the close box does.
  const std::string close_command = tcl().cmd("wm", "protocol", win, "WM_DELETE_WINDOW").str();
  ASSERT_FALSE(close_command.empty());
  tcl().cmd(close_command);
  settle();
  // The window can go before the download's thread has finished; joining makes sure its cleanup is
  // over before the folder is checked.
  updates_->download()->join();
  EXPECT_TRUE(errors_.empty());
  EXPECT_TRUE(launcher_->started.empty());
  EXPECT_EQ(quits_, 0);
  EXPECT_TRUE(downloads_empty());
}

TEST_F(UpdateFlowTest, gui_update_AnInstallerOfAnotherPublisherIsRefusedAndShown) {
  make_gui();
  UpdateHost host;
  host.parent = tk::Widget::from_path(top_);
  host.confirm_discard = [this] { return gui_->confirm_discard_changes(); };
  host.quit = [this] { ++quits_; };
  host.show_error = [this](const std::string&, const std::string& text) { errors_.push_back(text); };
  // Differs from the one name the verifier accepts, so the file arrives completely and is then
  // refused.
  host.download.publisher = "Someone Else";
  host.download.base = dir_ / "downloads";
  host.download.ca_file = (dir_ / "cert.pem").string();
  host.download.verifier = std::make_shared<Verifier>();
  host.launcher = launcher_;
  updates_ = std::make_unique<UpdateWindows>(std::move(host));
  // Goes straight to the download, without the offer and its Yes button.
  updates_->show_download_progress("https://127.0.0.1:" + std::to_string(port_) + "/installer.exe");
  ASSERT_TRUE(pump_until([&] { return updates_->download_window().empty(); }));
  ASSERT_EQ(errors_.size(), 1u);
  // The verifier's reason reaches the user word for word, below a fixed first line.
  EXPECT_EQ(errors_[0], "Download failed:\nthe signature check failed: another publisher");
  EXPECT_TRUE(launcher_->started.empty());
  EXPECT_EQ(quits_, 0);
  // A refused installer must not stay on disk, where it could still be started by hand.
  EXPECT_TRUE(downloads_empty());
}

}  // namespace
}  // namespace tvx::gui
