// The update check: version values, replies and the decision as tables, then the client against
// a local HTTPS server (libmicrohttpd with TLS, a certificate made for the test) that plays the
// update server and the download host.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "../https_test_server.h"
#include "core/update_check.h"
#include "core/update_download.h"
#include "net_test_support.h"
#include "settings_test_support.h"

namespace tvx {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

TEST(UpdateVersion, ValuesAndComparisons) {
  using V = std::vector<std::uint64_t>;
  EXPECT_EQ(version_tuple("1.4.2"), V({1, 4, 2}));
  EXPECT_EQ(version_tuple(" 1 . 2 "), V({1, 2}));
  EXPECT_EQ(version_tuple("007"), V({7}));
  for (const char* bad :
       {"", "1.2-beta", "1..2", "1.", ".1", "+1", "-1", "1,2", "v1", " ", "1.2.x", "99999999999999999999999"})
    EXPECT_EQ(version_tuple(bad), std::nullopt) << '"' << bad << '"';

  struct Case {
    std::optional<std::string> remote;
    const char* local;
    bool newer;
  };
  const Case cases[] = {
      {"1.1", "1.1.0", false},      {"1.1.0", "1.1", false}, {"1.10", "1.9", true},      {"1.0.1", "1.0", true},
      {"2", "1.99.99", true},       {"1.0", "1.1", false},   {"1.2-beta", "1.0", false}, {"", "1.0", false},
      {std::nullopt, "1.0", false}, {"2.0", "x", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(is_newer_version(c.remote, c.local), c.newer) << c.remote.value_or("(none)") << " vs " << c.local;
}

TEST(UpdateVersion, UnreadableValuesAreLoggedQuoted) {
  tvx_test::LineCapture log;
  EXPECT_FALSE(is_newer_version(std::string("1.2-beta"), "1.0"));
  EXPECT_FALSE(is_newer_version(std::nullopt, "1.0"));
  const auto lines = log.lines_starting("Update check:");
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "Update check: cannot compare versions local='1.0' remote='1.2-beta'");
  EXPECT_EQ(lines[1], "Update check: cannot compare versions local='1.0' remote=False");
}

TEST(UpdateReply, RepliesReadStrictly) {
  using K = UpdateReply::Kind;
  struct Case {
    const char* body;
    K kind;
    const char* version_or_message;
  };
  const Case cases[] = {
      {R"({"version":"1.2","download_url":"https://h/i.exe","changelog":"c"})", K::offer, "1.2"},
      {R"({"version":2,"download_url":"https://h/i.exe","changelog":"c"})", K::offer, "2"},
      {R"({"version":1.5,"download_url":"https://h/i.exe","changelog":"c"})", K::offer, "1.5"},
      {R"({"version":"1.2","download_url":"https://h/i.exe"})", K::failure, "the reply has no 'changelog'"},
      {R"({"version":"1.2","changelog":"c"})", K::failure, "the reply has no 'download_url'"},
      {R"({"version":"1.2","download_url":7,"changelog":"c"})", K::failure, "'download_url' is not a text"},
      {R"({"version":true,"download_url":"u","changelog":"c"})", K::failure,
       "'version' is neither a text nor a number"},
      {R"({"error":"maintenance"})", K::refusal, "maintenance"},
      {R"({})", K::refusal, "Unknown error"},
      {R"(["1.2"])", K::failure, "the reply is a JSON array, not an object"},
      {R"("1.2")", K::failure, "the reply is a JSON string, not an object"},
      {R"(<html>)", K::failure, "the reply is not JSON"},
      {"", K::failure, "the reply is not JSON"},
  };
  for (const Case& c : cases) {
    const UpdateReply r = parse_update_reply(c.body);
    EXPECT_EQ(r.kind, c.kind) << c.body;
    EXPECT_EQ(c.kind == K::offer ? r.version : r.message, c.version_or_message) << c.body;
  }
}

TEST(UpdateReply, ADeepReplyIsRefusedWithItsReason) {
  // 100,000 nested arrays once ended the program at start, from the background check.
  const std::string deep = R"({"version":"1.2","download_url":"https://h/i.exe","changelog":)" +
                           std::string(100'000, '[') + std::string(100'000, ']') + "}";
  const UpdateReply r = parse_update_reply(deep);
  EXPECT_EQ(r.kind, UpdateReply::Kind::failure);
  EXPECT_EQ(r.message, "the reply is refused: the JSON document nests objects and arrays deeper than 256 levels");
}

TEST(UpdateAddress, CredentialsNeverReachTheLog) {
  const std::pair<const char*, const char*> cases[] = {
      {"https://user:s3cret@updates.example/check", "https://***@updates.example/check"},
      {"https://user@updates.example", "https://***@updates.example"},
      {"http://a:b@c@host:8443/x?y=@z", "http://***@host:8443/x?y=@z"},  // the last @ before the path
      {"user:s3cret@updates.example", "***@updates.example"},            // no scheme, still hidden
      {"https://updates.example/a@b", "https://updates.example/a@b"},    // an @ in the path is no user
      {"https://updates.example\n", "https://updates.example\\n"},
  };
  for (const auto& [url, shown] : cases) EXPECT_EQ(tvx::address_for_log(url), shown) << url;
  const tvx::UpdateCheckResult r = tvx::run_update_check({.domain = "http://user:s3cret@updates.example"});
  ASSERT_EQ(r.log.size(), 1u);
  EXPECT_EQ(r.log[0],
            "Update check: DOMAIN 'http://***@updates.example' refused (the address is not https), no check made");
}

TEST(UpdateDecision, OfferWindowOnlyOnWindows) {
  struct Case {
    std::optional<std::string> remote;
    const char* url;
    const char* os;
    UpdateAction action;
    const char* line;
  };
  const Case cases[] = {
      {"1.1", "https://h/i.exe", "windows", UpdateAction::offer_window, "Update check: 1.0 -> 1.1, offering update"},
      {"1.1", "https://h/i.exe", "linux", UpdateAction::log_only, "Update check: 1.0 -> 1.1, offering update"},
      {"1.1", "https://h/i.exe", "macos", UpdateAction::log_only, "Update check: 1.0 -> 1.1, offering update"},
      {"1.1", "", "windows", UpdateAction::none, "Update check: local=1.0 server=1.1, no update offered"},
      {"1.0.0", "https://h/i.exe", "windows", UpdateAction::none,
       "Update check: local=1.0 server=1.0.0, no update offered"},
      {std::nullopt, "", "windows", UpdateAction::none, "Update check: local=1.0 server=False, no update offered"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> lines;
    EXPECT_EQ(decide_update(c.remote, c.url, "1.0", c.os, lines), c.action) << c.os;
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), c.line);
  }
  EXPECT_EQ(update_check_url("https://u.example", "/check_version", "linux"),
            "https://u.example/check_version?os=linux");
}

TEST(UpdateAddress, OnlyHttpsWithoutCredentials) {
  EXPECT_EQ(https_address_fault("https://updates.example/i.exe"), "");
  const std::pair<const char*, const char*> cases[] = {
      {"http://updates.example/i.exe", "the address is not https"},
      {"file:///etc/passwd", "the address is not https"},
      {"smb://host/share/i.exe", "the address is not https"},
      {"ftp://host/i.exe", "the address is not https"},
      {"https://user@updates.example/i.exe", "the address holds a user name"},
      {"https://user:pw@updates.example/i.exe", "the address holds a user name"},
      {"not an address", "the address cannot be read"},
      {"", "the address cannot be read"},
  };
  for (const auto& [url, fault] : cases) EXPECT_EQ(https_address_fault(url), fault) << url;
}

// A local HTTPS server with a certificate for 127.0.0.1 made at test time.
class UpdateServer : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new tvx_test::TempDir();
    ASSERT_TRUE(tvx_test::make_test_certificate(dir_->path())) << "openssl could not make the test certificate";
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }

  void SetUp() override {
    using tvx_test::HttpsReply;
    server_ = std::make_unique<tvx_test::HttpsTestServer>(dir_->path());
    server_->route("/check_version", [this](const tvx_test::HttpsRequest& req) {
      seen_os_ = req.query.count("os") ? req.query.at("os") : "";
      return HttpsReply{.status = reply_status_, .type = "application/json", .body = reply_};
    });
    server_->route("/installer.exe", [](const tvx_test::HttpsRequest&) {
      return HttpsReply{.body = std::string(3 * 1024 * 1024 + 17, 'x')};
    });
    server_->route("/chunked.exe", [](const tvx_test::HttpsRequest&) {
      return HttpsReply{
          .stream = [](std::uint64_t sent) { return sent >= 200000 ? std::string() : std::string(50000, 'y'); }};
    });
    // Goes on until it is cancelled (or the server stops).
    server_->route("/slow.exe", [this](const tvx_test::HttpsRequest&) {
      return HttpsReply{.stream = [this](std::uint64_t) {
        return server_->wait_for_stop(50ms) ? std::string() : std::string(1000, 'z');
      }};
    });
    server_->route("/huge.exe", [](const tvx_test::HttpsRequest&) {
      return HttpsReply{.stream = [](std::uint64_t) { return std::string(65536, 'h'); },
                        .announced = kMaxInstallerBytes + 1};
    });
    // Sends nothing until the test ends (or a safety bound that only ends a hang).
    server_->route("/stall", [this](const tvx_test::HttpsRequest&) {
      server_->wait_for_stop(std::chrono::minutes(5));
      ++stalls_released_;
      return HttpsReply{.type = "application/json", .body = "{}"};
    });
    // Sends its reply a byte at a time, never stalling, up to kTrickleCap bytes (a bound that
    // only ends a check that has no deadline).
    server_->route("/trickle", [this](const tvx_test::HttpsRequest&) {
      return HttpsReply{.type = "application/json", .stream = [this](std::uint64_t sent) {
                          if (sent >= kTrickleCap || server_->wait_for_stop(10ms)) return std::string();
                          ++trickled_;
                          return std::string(sent == 0 ? "{" : " ");
                        }};
    });
    server_->route("/to-http", [this](const tvx_test::HttpsRequest&) {
      return HttpsReply{.status = 302, .location = "http://127.0.0.1:" + std::to_string(port_) + "/installer.exe"};
    });
    server_->route("/to-https", [this](const tvx_test::HttpsRequest&) {
      return HttpsReply{.status = 302, .location = base() + "/chunked.exe"};
    });
    ASSERT_TRUE(server_->start());
    port_ = server_->port();
  }

  void TearDown() override { server_->stop(); }

  std::string base() const { return "https://127.0.0.1:" + std::to_string(port_); }
  std::string ca() const { return (dir_->path() / "cert.pem").string(); }
  // The server runs in this process: under the sanitizers on a loaded machine its TLS handshake can
  // take longer than the program's one second to connect, which would turn every expected reply
  // or certificate fault into a time-out.
  static constexpr long kTestConnectMs = 30000;

  UpdateCheckResult check(const std::string& body, const std::string& os = "windows") {
    reply_ = body;
    UpdateCheckInput in;
    in.domain = base();
    in.local_version = "1.0";
    in.os = os;
    in.ca_file = ca();
    in.connect_timeout_ms = kTestConnectMs;
    return run_update_check(in);
  }

  static inline tvx_test::TempDir* dir_ = nullptr;
  std::unique_ptr<tvx_test::HttpsTestServer> server_;
  int port_ = 0;
  std::string reply_;
  int reply_status_ = 200;
  std::string seen_os_;
  std::atomic<int> stalls_released_{0};
  static constexpr std::uint64_t kTrickleCap = 3000;  // 30 s at the trickle's pace
  std::atomic<std::uint64_t> trickled_{0};
};

TEST_F(UpdateServer, TheServersRepliesAsTheLogTellsThem) {
  {
    const auto r =
        check(R"({"version":"1.1","download_url":"https://h.example/i.exe","changelog":"fixes\nLatest version: 9"})");
    EXPECT_EQ(seen_os_, "windows");
    EXPECT_EQ(r.url, base() + "/check_version?os=windows");
    EXPECT_EQ(r.action, UpdateAction::offer_window);
    const std::vector<std::string> expected = {"Latest version: 1.1", "Download: https://h.example/i.exe",
                                               "Changelog:\nfixes\\nLatest version: 9",
                                               "Update check: 1.0 -> 1.1, offering update"};
    EXPECT_EQ(r.log, expected);
  }
  EXPECT_EQ(check(R"({"version":"1.1","download_url":"https://h/i.exe","changelog":""})", "linux").action,
            UpdateAction::log_only);
  {
    const auto r = check(R"({"error":"no\rupdates"})");
    EXPECT_EQ(r.action, UpdateAction::none);
    ASSERT_GE(r.log.size(), 1u);
    EXPECT_EQ(r.log[0], "Error: no\\rupdates");
  }
  {
    const auto r = check(R"({"version":"1.1","download_url":"https://h/i.exe"})");
    EXPECT_EQ(r.action, UpdateAction::none);
    EXPECT_EQ(r.log[0], "Failed to check for updates: the reply has no 'changelog'");
    EXPECT_EQ(r.log[1], "Update check: cannot compare versions local='1.0' remote=False");
    EXPECT_EQ(r.log[2], "Update check: local=1.0 server=False, no update offered");
  }
  {
    // The status is not looked at; the body counts.
    reply_status_ = 500;
    const auto r = check(R"({"version":"0.9","download_url":"https://h/i.exe","changelog":"c"})");
    EXPECT_EQ(r.action, UpdateAction::none);
    EXPECT_EQ(r.log.back(), "Update check: local=1.0 server=0.9, no update offered");
  }
  EXPECT_EQ(check("[1,2]").log[0], "Failed to check for updates: the reply is a JSON array, not an object");
}

TEST_F(UpdateServer, OnlyTrustedHttpsIsAsked) {
  UpdateCheckInput in;
  in.connect_timeout_ms = kTestConnectMs;
  in.local_version = "1.0";
  in.os = "windows";
  {
    const auto r = run_update_check(in);
    EXPECT_EQ(r.url, "");
    EXPECT_EQ(r.log, std::vector<std::string>{"Update check: no update server configured"});
  }
  {
    in.domain = "http://127.0.0.1:" + std::to_string(port_);
    const auto r = run_update_check(in);
    EXPECT_EQ(r.url, "");
    ASSERT_EQ(r.log.size(), 1u);
    EXPECT_NE(r.log[0].find("refused (the address is not https), no check made"), std::string::npos) << r.log[0];
  }
  {
    // The test certificate is not in the system's store.
    reply_ = R"({"version":"9","download_url":"https://h/i.exe","changelog":"c"})";
    in.domain = base();
    const auto r = run_update_check(in);
    EXPECT_EQ(r.action, UpdateAction::none);
    ASSERT_FALSE(r.log.empty());
    EXPECT_TRUE(r.log[0].starts_with("Failed to check for updates: ")) << r.log[0];
    EXPECT_NE(r.log[0].find("certificate"), std::string::npos) << r.log[0];
  }
}

TEST_F(UpdateServer, AStalledServerFailsTheCheckByItsStallRule) {
  // The server never answers while the check runs: the check gives up by its own rule (five
  // seconds without a byte), not because the server let go.
  UpdateCheckInput in;
  in.domain = base();
  in.endpoint = "/stall";
  in.local_version = "1.0";
  in.ca_file = ca();
  in.connect_timeout_ms = kTestConnectMs;
  const auto r = run_update_check(in);
  EXPECT_EQ(stalls_released_, 0);
  EXPECT_EQ(r.action, UpdateAction::none);
  ASSERT_FALSE(r.log.empty());
  EXPECT_TRUE(r.log[0].starts_with("Failed to check for updates: ")) << r.log[0];
  EXPECT_NE(r.log[0].find("Less than 1 bytes/sec transferred the last 5 seconds"), std::string::npos) << r.log[0];
}

TEST_F(UpdateServer, AReplyThatTricklesEndsTheCheckAtItsDeadline) {
  // A byte every 10 ms never trips the stall rule; the deadline of the whole check ends it. The
  // check is bounded by what the server sent: far less than the trickle would go on for.
  UpdateCheckInput in;
  in.domain = base();
  in.endpoint = "/trickle";
  in.local_version = "1.0";
  in.ca_file = ca();
  in.connect_timeout_ms = kTestConnectMs;
  in.deadline_ms = 2000;
  const auto r = run_update_check(in);
  EXPECT_EQ(r.action, UpdateAction::none);
  ASSERT_FALSE(r.log.empty());
  EXPECT_TRUE(r.log[0].starts_with("Failed to check for updates: ")) << r.log[0];
  EXPECT_LT(trickled_.load(), kTrickleCap);
  // Unless the connection itself took the whole deadline (a very busy machine), the reply was
  // under way and the message says so.
  if (trickled_.load() > 0) {
    EXPECT_NE(r.log[0].find("the reply did not end within 2000 ms"), std::string::npos) << r.log[0];
  }
  // The program's checks have a deadline of their own.
  EXPECT_GT(UpdateCheckInput{}.deadline_ms, 0);
}

class AcceptingVerifier : public InstallerVerifier {
 public:
  explicit AcceptingVerifier(bool accept) : accept_(accept) {}
  std::string verify(const fs::path& file, const std::string& publisher) override {
    seen_file = file;
    seen_publisher = publisher;
    return accept_ ? "" : "the signature check failed: not signed";
  }
  fs::path seen_file;
  std::string seen_publisher;

 private:
  bool accept_;
};

class RecordingLauncher : public InstallerLauncher {
 public:
  std::string launch(const fs::path& file) override {
    started.push_back(file);
    return {};
  }
  std::vector<fs::path> started;
};

struct Finished {
  UpdateDownload::Result result;
  std::vector<int> percents;
};

// Waits for the download to end; the bound only ends a hang.
constexpr auto kHangBound = std::chrono::minutes(5);

Finished run_download(UpdateDownload& d) {
  Finished f;
  d.start();
  for (const auto limit = std::chrono::steady_clock::now() + kHangBound; std::chrono::steady_clock::now() < limit;) {
    const auto p = d.poll();
    if (p.percent) f.percents.push_back(*p.percent);
    if (p.result) {
      f.result = *p.result;
      return f;
    }
    std::this_thread::sleep_for(20ms);
  }
  ADD_FAILURE() << "the download did not finish";
  return f;
}

class UpdateDownloadTest : public UpdateServer {
 protected:
  DownloadSettings settings(const std::string& url, bool accept = true) {
    verifier_ = std::make_shared<AcceptingVerifier>(accept);
    DownloadSettings s;
    s.url = url;
    s.publisher = "Torvenix Test Publisher";
    s.base = base_.path();
    s.ca_file = ca();
    s.verifier = verifier_;
    return s;
  }
  bool base_is_empty() const { return fs::is_empty(base_.path()); }
  tvx_test::TempDir base_;
  std::shared_ptr<AcceptingVerifier> verifier_;
};

TEST_F(UpdateDownloadTest, AVerifiedInstallerStartsFromItsPrivateFolder) {
  UpdateDownload d(settings(base() + "/installer.exe"));
  const Finished f = run_download(d);
  ASSERT_TRUE(f.result.ok) << f.result.error;
  ASSERT_FALSE(f.percents.empty());
  EXPECT_EQ(f.percents.back(), 100);
  const fs::path file = d.installer();
  EXPECT_TRUE(file.is_absolute());
  EXPECT_EQ(fs::file_size(file), 3u * 1024 * 1024 + 17);
  EXPECT_EQ(verifier_->seen_file, file);
  EXPECT_EQ(verifier_->seen_publisher, "Torvenix Test Publisher");
  const fs::path folder = file.parent_path();
  EXPECT_EQ(folder.parent_path(), base_.path());
  EXPECT_TRUE(folder.filename().string().starts_with("torvenix-update-"));
  struct stat st {};
  ASSERT_EQ(::stat(folder.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  RecordingLauncher launcher;
  EXPECT_EQ(d.launch(launcher), "");
  EXPECT_EQ(launcher.started, std::vector<fs::path>{file});
}

TEST_F(UpdateDownloadTest, WithoutContentLengthTheBarStaysAtZeroThenEndsAtHundred) {
  UpdateDownload d(settings(base() + "/chunked.exe"));
  const Finished f = run_download(d);
  ASSERT_TRUE(f.result.ok) << f.result.error;
  ASSERT_GE(f.percents.size(), 1u);
  EXPECT_EQ(f.percents.back(), 100);
  for (std::size_t i = 0; i + 1 < f.percents.size(); ++i) EXPECT_EQ(f.percents[i], 0);
}

TEST_F(UpdateDownloadTest, RefusedDownloadsLeaveNothingBehind) {
  struct Case {
    std::string url;
    std::string error_part;
  };
  const std::vector<Case> cases = {
      {base() + "/missing.exe", "404"},
      {"http://127.0.0.1:" + std::to_string(port_) + "/installer.exe", "the address is not https"},
      {"file:///etc/passwd", "the address is not https"},
      {"https://user:secret@127.0.0.1:" + std::to_string(port_) + "/installer.exe", "the address holds a user name"},
      {base() + "/to-http", "http"},
      {base() + "/huge.exe", "larger than 536870912 bytes"},
  };
  for (const Case& c : cases) {
    UpdateDownload d(settings(c.url));
    const Finished f = run_download(d);
    EXPECT_FALSE(f.result.ok) << c.url;
    EXPECT_FALSE(f.result.cancelled) << c.url;
    EXPECT_NE(f.result.error.find(c.error_part), std::string::npos) << c.url << ": " << f.result.error;
    EXPECT_EQ(f.result.error.find("secret"), std::string::npos) << f.result.error;
    EXPECT_TRUE(base_is_empty()) << c.url;
    RecordingLauncher launcher;
    EXPECT_NE(d.launch(launcher), "");
    EXPECT_TRUE(launcher.started.empty());
  }
  // A redirect that stays on https is followed.
  UpdateDownload ok(settings(base() + "/to-https"));
  EXPECT_TRUE(run_download(ok).result.ok);
}

TEST_F(UpdateDownloadTest, AFileTheVerifierRejectsNeverStarts) {
  UpdateDownload d(settings(base() + "/installer.exe", false));
  const Finished f = run_download(d);
  EXPECT_FALSE(f.result.ok);
  EXPECT_EQ(f.result.error, "the signature check failed: not signed");
  EXPECT_TRUE(base_is_empty());
  RecordingLauncher launcher;
  EXPECT_NE(d.launch(launcher), "");
  EXPECT_TRUE(launcher.started.empty());
}

TEST_F(UpdateDownloadTest, CancelStopsTheTransferAndRemovesTheFolder) {
  UpdateDownload d(settings(base() + "/slow.exe"));
  d.start();
  bool saw_folder = false;
  for (const auto limit = std::chrono::steady_clock::now() + kHangBound;
       !saw_folder && std::chrono::steady_clock::now() < limit;) {
    saw_folder = !base_is_empty();
    std::this_thread::sleep_for(10ms);
  }
  ASSERT_TRUE(saw_folder);
  d.cancel();
  d.join();
  const auto p = d.poll();
  ASSERT_TRUE(p.result);
  EXPECT_FALSE(p.result->ok);
  EXPECT_TRUE(p.result->cancelled);
  EXPECT_EQ(p.result->error, "Download cancelled by user");
  EXPECT_TRUE(base_is_empty());
}

TEST_F(UpdateDownloadTest, SizeCapHoldsWithoutAnAnnouncedLength) {
  DownloadSettings s = settings(base() + "/chunked.exe");
  s.max_bytes = 120000;
  UpdateDownload d(s);
  const Finished f = run_download(d);
  EXPECT_FALSE(f.result.ok);
  EXPECT_EQ(f.result.error, "the file is larger than 120000 bytes");
  EXPECT_TRUE(base_is_empty());
}

TEST(UpdateInstaller, OutsideWindowsNoInstallerIsTrustedOrStarted) {
  tvx_test::TempDir dir;
  tvx_test::write_file(dir.path() / "installer.exe", "MZ");
  EXPECT_NE(system_installer_verifier()->verify(dir.path() / "installer.exe", "Anyone"), "");
  EXPECT_NE(system_installer_launcher()->launch(dir.path() / "installer.exe"), "");
}

TEST(UpdatePrivateFolder, EachFolderIsNewAndRemoved) {
  tvx_test::TempDir dir;
  fs::path a_path;
  {
    PrivateFolder a(dir.path());
    PrivateFolder b(dir.path());
    a_path = a.path();
    EXPECT_NE(a.path(), b.path());
    tvx_test::write_file(a.path() / "f", "x");
  }
  EXPECT_FALSE(fs::exists(a_path));
  EXPECT_TRUE(fs::is_empty(dir.path()));
  EXPECT_THROW(PrivateFolder(dir.path() / "missing" / "deeper"), std::runtime_error);
}

}  // namespace
}  // namespace tvx
