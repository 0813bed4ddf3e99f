// The built user guide (bin/docs): every page is well-formed, links and pictures stay inside the
// documentation and resolve, every analysis, tab and window has its page in both languages, the
// interface words read as the interface writes them, and the documentation server sends every
// page. Also the driver's docs-path, docs-serve and update-check commands.
#include <gtest/gtest.h>
#include <pugixml.hpp>

#include <curl/curl.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <regex>
#include <set>
#include <sstream>
#include <thread>

#include "analysis/stat_analysis.h"
#include "cli_run.h"
#include "core/docs_server.h"
#include "core/i18n.h"

namespace tvx {
namespace {

namespace fs = std::filesystem;

// The path is fixed when the tests are compiled, so they read whatever guide was last built into
// that folder and build nothing themselves.
const fs::path kDocs = TVX_DOCS_DIR;

// Directory iteration has no defined order, so the paths are sorted to make failures come in the
// same order on each run. A missing folder throws here instead of giving an empty list.
std::vector<fs::path> pages() {
  std::vector<fs::path> out;
  for (const auto& e : fs::recursive_directory_iterator(kDocs))
    if (e.is_regular_file() && e.path().extension() == ".html") out.push_back(e.path());
  std::sort(out.begin(), out.end());
  return out;
}

// A parsed page together with its anchor names, gathered once by load() so that checking a
// fragment is a set lookup and not another XPath query.
struct Page {
  pugi::xml_document doc;
  std::set<std::string> ids;
};

// Parses a page on its first request and hands out the cached copy afterwards. The reference stays
// valid while further pages are loaded, because a std::map does not move its nodes; the link test
// relies on this when it loads link targets while still holding the current page. The key is the
// path as spelled, so a page reached under two spellings is parsed twice. There is no lock: call
// it from one thread.
const Page& load(const fs::path& file) {
  static std::map<fs::path, Page> cache;
  auto [it, fresh] = cache.try_emplace(file);
  if (fresh) {
    // The parser reads XML, so a page must be well-formed as XML and not merely as HTML. A page
    // that fails stays in the cache, so its error is reported once and not again by later tests in
    // the same run.
    const auto r = it->second.doc.load_file(file.c_str(), pugi::parse_default | pugi::parse_doctype);
    EXPECT_TRUE(r) << file << ": " << r.description() << " at " << r.offset;
    for (const auto& x : it->second.doc.select_nodes("//*[@id]"))
      it->second.ids.insert(x.node().attribute("id").value());
  }
  return it->second;
}

// The inner replacement runs first and leaves at most one space at either end, which the outer one
// then removes: "\n Two  words " becomes " Two words " and then "Two words".
std::string squeeze(const std::string& s) {
  return std::regex_replace(std::regex_replace(s, std::regex("\\s+"), " "), std::regex("^ | $"), "");
}

// Joins the text nodes below n with nothing between them, so inline markup does not split words:
// "<i>p</i>-value" gives "p-value".
std::string text_of(const pugi::xml_node& n) {
  std::string out;
  for (const auto& t : n.select_nodes(".//text()")) out += t.node().value();
  return out;
}

TEST(Guide, PagesParseAndEveryLinkAndPictureResolvesInsideDocs) {
  const auto all = pages();
  // Without this floor an empty folder would pass, since the loop below would have nothing to
  // check.
  ASSERT_GE(all.size(), 20u) << "the guide is not built in " << kDocs;
  // Link targets are compared with this prefix after their symbolic links and ".." are resolved,
  // so the root has to be resolved in the same way.
  const fs::path root = fs::canonical(kDocs);
  for (const fs::path& file : all) {
    SCOPED_TRACE(file.string());
    const Page& page = load(file);
    EXPECT_TRUE(page.doc.select_nodes("//script").empty());
    for (const char* query : {"//a[@href]", "//img[@src]", "//link[@href]"}) {
      for (const auto& x : page.doc.select_nodes(query)) {
        const pugi::xml_node n = x.node();
        // The three queries share this loop: a node without href comes from the img query and has
        // its target in src.
        const std::string target = n.attribute("href") ? n.attribute("href").value() : n.attribute("src").value();
        EXPECT_EQ(target.find("://"), std::string::npos) << target << ": nothing from outside";
        EXPECT_FALSE(target.starts_with("//") || target.starts_with("/")) << target;
        const auto hash = target.find('#');
        // With no '#', hash is npos and substr(0, npos) keeps the whole target.
        // "results.html#export" splits into "results.html" and "export"; "#export" leaves an empty
        // path, which means the current page.
        const std::string path = target.substr(0, hash),
                          fragment = hash == std::string::npos ? "" : target.substr(hash + 1);
        // The weak form also accepts a path that does not exist, so a dead link reaches the checks
        // below with its target named instead of throwing here.
        const fs::path dest = path.empty() ? file : fs::weakly_canonical(file.parent_path() / path);
        EXPECT_TRUE(dest.string().starts_with(root.string())) << target;
        // This ends the test at the first dead link, because file_size would throw on a missing
        // file and load would try to parse it.
        ASSERT_TRUE(fs::is_regular_file(dest)) << target;
        if (std::string(n.name()) == "img") {
          // Pictures have to stay below 200 KiB, which is 204,800 bytes.
          EXPECT_LT(fs::file_size(dest), 200u * 1024) << target;
        }
        if (!fragment.empty() && dest.extension() == ".html") {
          EXPECT_TRUE(load(dest).ids.count(fragment)) << target << ": no anchor";
        }
      }
    }
  }
}

TEST(Guide, EveryAnalysisTabAndWindowHasItsPageInBothLanguages) {
  const std::vector<std::string> tabs = {
      "index",    "opening-files", "data-summary",     "quick-statistics", "custom-statistics", "multiple-comparisons",
      "settings", "results",       "projects-reports", "plot-combiner",    "analyses/index"};
  const auto names = StatAnalysis::TEST_EXPLANATION.keys();
  // The fixed count makes adding or removing an analysis a deliberate change here. The loops below
  // follow the list itself, whatever its length.
  EXPECT_EQ(names.size(), 30u);
  for (const char* lang : {"en", "de"}) {
    for (const auto& t : tabs) EXPECT_TRUE(fs::is_regular_file(kDocs / lang / (t + ".html"))) << lang << "/" << t;
    // Holds the href values as written. The index lies in the same folder as the analysis pages,
    // so an entry is the bare file name.
    std::set<std::string> listed;
    for (const auto& x : load(kDocs / lang / "analyses" / "index.html").doc.select_nodes("//a[@href]"))
      listed.insert(x.node().attribute("href").value());
    for (const auto& name : names) {
      SCOPED_TRACE(std::string(lang) + ": " + name);
      const std::string key = StatAnalysis::TEST_EXPLANATION.key_of(name);
      // The page's file name is the explanation's key without its prefix: "explain_autoprediction"
      // gives "autoprediction", hence autoprediction.html.
      const std::string stem = key.substr(std::string("explain_").size());
      const fs::path file = kDocs / lang / "analyses" / (stem + ".html");
      ASSERT_TRUE(fs::is_regular_file(file)) << file;
      EXPECT_TRUE(listed.count(stem + ".html")) << "the analyses' index does not list " << stem;
      const Page& page = load(file);
      // The English page is titled as the interface names the analysis; both pages quote the
      // analysis list's explanation and give an R call.
      if (std::string(lang) == "en") {
        EXPECT_EQ(squeeze(text_of(page.doc.select_node("//h1").node())), name);
      }
      // Only the presence of the quoted explanation is checked here; its wording is compared by
      // InterfaceWordsReadAsTheInterfaceWritesThem.
      EXPECT_TRUE(page.doc.select_node(("//span[@data-key='" + key + "']").c_str())) << "no explanation";
      EXPECT_TRUE(page.doc.select_node("//pre/code")) << "no R call";
      EXPECT_EQ(page.doc.child("html").attribute("lang").value(), std::string(lang));
    }
    EXPECT_EQ(load(kDocs / lang / "index.html").doc.child("html").attribute("lang").value(), std::string(lang));
  }
}

// The R code of an analysis page without its comments: the German page explains the code in
// German, but the code is the English page's, which the R check runs.
std::string r_code_of(const fs::path& page) {
  // A page without a code block leaves code empty, and the result is then an empty string and not
  // an error.
  std::string code, out;
  if (const auto n = load(page).doc.select_node("//pre/code").node()) code = text_of(n);
  std::istringstream lines(code);
  for (std::string line; std::getline(lines, line);) {
    // Cuts from the first '#'; a line without one is kept whole, as find then gives npos. "x <- 1
    // # note" becomes "x <- 1  ", and the next step drops the trailing blanks.
    line = line.substr(0, line.find('#'));
    line = std::regex_replace(line, std::regex("\\s+$"), "");
    // Lines that held nothing but a comment vanish, so the two languages may explain the same code
    // in a different number of lines.
    if (!line.empty()) out += line + "\n";
  }
  return out;
}

TEST(Guide, BothLanguagesGiveTheSameRCode) {
  for (const auto& name : StatAnalysis::TEST_EXPLANATION.keys()) {
    const std::string stem =
        std::string(StatAnalysis::TEST_EXPLANATION.key_of(name)).substr(std::string("explain_").size());
    const std::string en = r_code_of(kDocs / "en" / "analyses" / (stem + ".html"));
    EXPECT_EQ(r_code_of(kDocs / "de" / "analyses" / (stem + ".html")), en) << stem;
    // Two missing code blocks would also compare equal, so an assignment arrow proves that there
    // is code. The one exempt page must still match its translation.
    if (stem != "autoprediction") {
      EXPECT_NE(en.find("<-"), std::string::npos) << stem << ": no R code";
    }
  }
}

// Walks both language folders, so the link is checked in each direction.
TEST(Guide, TheLanguageSwitchLeadsToTheSamePageInTheOtherLanguage) {
  int checked = 0;
  for (const auto& [lang, other] : {std::pair{"en", "de"}, std::pair{"de", "en"}}) {
    for (const auto& e : fs::recursive_directory_iterator(kDocs / lang)) {
      if (e.path().extension() != ".html") continue;
      // The path below the language folder, such as "analyses/index.html", names the counterpart
      // in the other language.
      const fs::path rel = fs::relative(e.path(), kDocs / lang);
      if (!fs::is_regular_file(kDocs / other / rel)) continue;  // a reference page in English only
      const auto node = load(e.path()).doc.select_node("//nav/a[@class='other']").node();
      ASSERT_TRUE(node) << e.path();
      // Both sides are resolved before comparing, because the href is relative to its own page:
      // from en/analyses, "../../de/analyses/index.html" has to lead to de/analyses/index.html.
      EXPECT_EQ(fs::weakly_canonical(e.path().parent_path() / node.attribute("href").value()),
                fs::weakly_canonical(kDocs / other / rel))
          << e.path();
      ++checked;
    }
  }
  // A pair of pages counts twice, once from each side, so this asks for 40 translated pages. It
  // also keeps the skip above from emptying the test unnoticed.
  EXPECT_GE(checked, 2 * 40);
}

// The links are compared as written, so the start page must use exactly these relative forms.
TEST(Guide, TheStartPageLinksBothLanguagesAndTheMethodsArePartOfTheGuide) {
  std::set<std::string> links;
  for (const auto& x : load(kDocs / "index.html").doc.select_nodes("//a[@href]"))
    links.insert(x.node().attribute("href").value());
  EXPECT_TRUE(links.count("en/index.html"));
  EXPECT_TRUE(links.count("de/index.html"));
  // The user's reference pages are guide pages; only the technical notes stay at the top.
  for (const char* page :
       {"methods", "data-files", "figures", "result-figures", "project-files", "report-files", "settings-files"}) {
    EXPECT_TRUE(fs::is_regular_file(kDocs / "en" / (std::string(page) + ".html"))) << page;
    EXPECT_TRUE(fs::is_regular_file(kDocs / "de" / (std::string(page) + ".html"))) << page;
    EXPECT_FALSE(fs::exists(kDocs / (std::string(page) + ".html"))) << page;
  }
  EXPECT_FALSE(fs::exists(kDocs / "numerics.html"));
}

TEST(Guide, InterfaceWordsReadAsTheInterfaceWritesThem) {
  int checked = 0;
  for (const char* lang : {"en", "de"}) {
    for (const auto& e : fs::recursive_directory_iterator(kDocs / lang)) {
      if (e.path().extension() != ".html") continue;
      for (const auto& x : load(e.path()).doc.select_nodes("//span[@data-key]")) {
        const std::string key = x.node().attribute("data-key").value();
        // Whitespace is evened out on both sides, since a page may wrap its lines where the
        // interface text does not.
        EXPECT_EQ(squeeze(text_of(x.node())), squeeze(tr_in(lang, key))) << e.path() << ": " << key;
        ++checked;
      }
    }
  }
  // At least 60 + 240 = 300 marked words over both languages, so a guide that lost its data-key
  // marks cannot pass by having nothing to compare.
  EXPECT_GE(checked, 60 + 2 * 30 * 4);
}

TEST(Guide, TheServerSendsEveryPage) {
  DocsServer server(kDocs);
  CURL* c = curl_easy_init();
  // The plus sign turns the lambda into a plain function pointer, which the variadic
  // curl_easy_setopt needs. It must return the full byte count, as curl takes any other number for
  // a write error and aborts the transfer.
  auto discard = +[](char*, std::size_t s, std::size_t n, void*) { return s * n; };
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, discard);
  for (const fs::path& file : pages()) {
    // generic_string writes forward slashes, as a URL needs.
    const std::string url =
        "http://127.0.0.1:" + std::to_string(server.port()) + "/" + fs::relative(file, kDocs).generic_string();
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    ASSERT_EQ(curl_easy_perform(c), CURLE_OK) << url;
    long status = 0;
    // The status is read separately because curl reports a 404 as a successful transfer unless
    // told otherwise.
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    EXPECT_EQ(status, 200) << url;
  }
  curl_easy_cleanup(c);
}

TEST(GuideDriver, DocsPathAnswersAsTheServer) {
  const std::string docs = " --docs '" + kDocs.string() + "'";
  // Runs the driver once per request and parses its JSON answer. The exit status has to be 0 even
  // for a refused or unknown path: a 400 or 404 is an answer, not a failure of the command.
  auto ask = [&](const std::string& args) {
    const CliRun r = run_cli("docs-path " + args + docs);
    EXPECT_EQ(r.status, 0) << r.err;
    return nlohmann::json::parse(r.out);
  };
  // A folder address is answered with the index.html inside it.
  const auto page = ask("/en/");
  EXPECT_EQ(page["status"], 200);
  EXPECT_EQ(page["type"], "text/html; charset=utf-8");
  EXPECT_EQ(page["file"], fs::canonical(kDocs / "en" / "index.html").string());
  // "%2f" is an encoded slash, so the path decodes to "/../secret". It has to be refused as a bad
  // request and not looked up as a missing page.
  EXPECT_EQ(ask("'/..%2fsecret'")["status"], 400);
  EXPECT_EQ(ask("/nothing.html")["status"], 404);
  // The same page is refused under a foreign host name and, in the next line, sent under the
  // loopback address.
  EXPECT_EQ(ask("/en/ --host evil.example:8082")["status"], 403);
  EXPECT_EQ(ask("/en/ --host 127.0.0.1:8082")["status"], 200);
}

TEST(GuideDriver, UpdateCheckWithoutAServerAsksNothing) {
  const CliRun r = run_cli("update-check --version 1.0 --os windows");
  ASSERT_EQ(r.status, 0) << r.err;
  const auto j = nlohmann::json::parse(r.out);
  EXPECT_EQ(j["url"], "");
  EXPECT_EQ(j["offer"], false);
  EXPECT_EQ(j["log"], nlohmann::json::array({"Update check: no update server configured"}));
  // A plain http address is turned down before a check URL is made from it, so url stays empty and
  // the log gives the reason.
  const CliRun plain = run_cli("update-check --domain http://127.0.0.1:9 --version 1.0");
  const auto k = nlohmann::json::parse(plain.out);
  EXPECT_EQ(k["url"], "");
  EXPECT_NE(k["log"][0].get<std::string>().find("is not https"), std::string::npos) << plain.out;
}

TEST(GuideDriver, DocsServePrintsItsPortAndServesUntilItsInputCloses) {
  // The process id keeps test processes that run at the same time from sharing the output file.
  const std::string out_file = testing::TempDir() + "docs_serve_" + std::to_string(::getpid()) + ".txt";
  // The test holds the driver's input open: the server answers until the test closes it, however
  // slowly a loaded machine starts the driver, and closing it must end the driver.
  const std::string cmd =
      "'" + std::string(TVX_CLI_PATH) + "' docs-serve --docs '" + kDocs.string() + "' > '" + out_file + "'";
  // popen gives one direction only. Here it is the driver's input, so its output goes through the
  // file that the loop below polls.
  FILE* input = ::popen(cmd.c_str(), "w");
  ASSERT_NE(input, nullptr);
  int port = 0;
  // 3000 tries of 20 ms wait about 60 seconds at most; the loop ends as soon as a port is read.
  for (int i = 0; i < 3000 && port == 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::ifstream in(out_file);
    std::string line;
    if (std::getline(in, line) && !line.empty()) port = nlohmann::json::parse(line)["port"];
  }
  // Without a port the request is skipped, but the driver still has to be closed below before the
  // failure is reported.
  if (port > 0) {
    CURL* c = curl_easy_init();
    const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/de/";
    auto discard = +[](char*, std::size_t s, std::size_t n, void*) { return s * n; };
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, discard);
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    EXPECT_EQ(curl_easy_perform(c), CURLE_OK);
    long status = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    EXPECT_EQ(status, 200);
    curl_easy_cleanup(c);
  }
  // pclose closes the input and waits: a driver that kept serving would hang the test here.
  const int status = ::pclose(input);
  EXPECT_GT(port, 0) << "no port line within a minute";
  // pclose returns a wait status and not the exit code, so it is taken apart with the macros: the
  // driver must end by itself, not by a signal, and with 0.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  fs::remove(out_file);
}

}  // namespace
}  // namespace tvx
