/*
 * Checks the English and German text tables against each other and the lookup that turns a key, a
 * language and named values into a finished text. The table tests walk the real tables, parsing
 * each text with template_fields to compare field names and precisions and then filling it with
 * dummy values. The lookup tests use real keys or small tables handed to detail::translate, and
 * where a template cannot be filled they read the logged lines through a capturing sink. The
 * interface language is state shared by the whole process, so tests that call set_language hold a
 * guard that puts it back.
 */
#include <gtest/gtest.h>
#include <spdlog/sinks/base_sink.h>

#include <atomic>
#include <map>
#include <mutex>
#include <regex>
#include <set>
#include <sstream>
#include <thread>

#include "core/i18n.h"
#include "core/log.h"

namespace tvx {
namespace {

// Restores the interface language after a test that changes it.
class LanguageGuard {
 public:
  // The guard must be built before the test's first set_language, because it restores whatever
  // language it finds here. The destructor also runs when a failed ASSERT or an exception leaves
  // the test early.
  LanguageGuard() : saved_(get_language()) {}
  ~LanguageGuard() { set_language(saved_); }

 private:
  std::string saved_;
};

// Collects the messages of every log line while alive, with the i18n logger at DEBUG.
class I18nLogCapture {
 public:
  I18nLogCapture() : sink_(std::make_shared<Sink>()) {
    add_log_sink(sink_);
    get_logger("i18n")->set_level(spdlog::level::debug);
  }
  ~I18nLogCapture() {
    // The logger is left at info whatever its level was before. Removing the sink ends the
    // capture, so later tests do not write into it.
    get_logger("i18n")->set_level(spdlog::level::info);
    remove_log_sink(sink_);
  }
  // Returns a copy taken under the lock, so a caller can walk the lines while other threads go on
  // logging.
  std::vector<std::string> lines() const {
    std::lock_guard lock(sink_->lines_mutex);
    return sink_->lines;
  }

 private:
  struct Sink : spdlog::sinks::base_sink<std::mutex> {
    // A lock of its own: base_sink holds its mutex around sink_it_, but lines() reads the vector
    // without going through base_sink.
    mutable std::mutex lines_mutex;
    std::vector<std::string> lines;
    void sink_it_(const spdlog::details::log_msg& msg) override {
      std::lock_guard lock(lines_mutex);
      // The payload is only a view into the message being logged, so its characters are copied
      // here before the call returns.
      lines.emplace_back(msg.payload.data(), msg.payload.size());
    }
    void flush_() override {}
  };
  std::shared_ptr<Sink> sink_;
};

const TranslationMap& texts(const char* lang) {
  const auto& table = translations();
  const auto it = table.find(lang);
  // A language without a table ends the test with this text instead of dereferencing the end
  // iterator.
  if (it == table.end()) throw std::runtime_error(std::string("no table for ") + lang);
  return it->second;
}

// Reduces a text to field name and precision, so that two languages can be compared although their
// word order differs. Repeats collapse: "{a} and {b:.2f} {a}" gives a with an empty spec and b
// with ".2f". If a name occurs with two specs, the last one stays.
std::map<std::string, std::string> fields_of(const std::string& text) {
  std::map<std::string, std::string> out;
  for (const TemplateField& f : template_fields(text)) out[f.name] = f.spec;
  return out;
}

// Dummy values that suit each field: a real under a precision, a text otherwise.
TrArgs dummy_args(const std::string& text) {
  TrArgs args;
  for (const TemplateField& f : template_fields(text)) {
    // The angle brackets make the value recognisable in the filled text: field n gets "<n>", which
    // ordinary wording would hardly contain. A text under a precision could not be formatted,
    // hence the number in the other branch.
    if (f.spec.empty()) args.emplace_back(f.name, "<" + f.name + ">");
    else args.emplace_back(f.name, 1.5);
  }
  return args;
}

// The family of a key as the tables group them: the eight verdict words stand apart, the
// result headers are a family of their own, otherwise the part up to the first underscore.
std::string family_of(const std::string& key) {
  // Cutting at the first underscore would scatter these words: "not_significant" would land in a
  // family "not", and "stat_sig" would inflate the count of "stat".
  static const std::set<std::string> verdicts = {
      "significant", "not_significant", "stat_sig", "not_stat_sig", "yes", "no", "a_significant", "no_significant"};
  if (verdicts.count(key)) return "verdict";
  // Must come before the general rule, which would count these keys under "result".
  if (key.rfind("result_header_", 0) == 0) return "result_header";
  // A key without an underscore is its own family, since find then gives npos and substr takes the
  // whole key.
  return key.substr(0, key.find('_'));
}

TEST(Translations, BothLanguagesHoldTheSameKeys) {
  const auto& en = texts("en");
  const auto& de = texts("de");
  // A key added to the tables changes this number, the one below and the count of its family in
  // the next test.
  EXPECT_EQ(en.size(), 960u);
  EXPECT_EQ(de.size(), 960u);
  // Equal sizes alone would not show that one language lacks a key while having another one too
  // many; the two loops find this and name the key.
  for (const auto& [key, text] : en) EXPECT_TRUE(de.count(key)) << "German lacks " << key;
  for (const auto& [key, text] : de) EXPECT_TRUE(en.count(key)) << "English lacks " << key;
}

TEST(Translations, KeyFamiliesAndCounts) {
  // The counts add up to the 960 keys of a table. Whole maps are compared, so a key with a new
  // prefix fails the test as well as a changed count.
  const std::map<std::string, int> expected = {
      {"verdict", 8},     {"power", 13},   {"lbl", 163},   {"result_header", 34},
      {"result", 9},      {"report", 65},  {"pairing", 9}, {"posthoc", 43},
      {"assumption", 10}, {"explain", 30}, {"stat", 37},   {"btn", 52},
      {"msg", 65},        {"settings", 9}, {"dialog", 5},  {"filetype", 1},
      {"progress", 4},    {"opt", 1},      {"chk", 3},     {"col", 6},
      {"status", 5},      {"nav", 8},      {"qstat", 5},   {"intro", 3},
      {"doc", 31},        {"mcorr", 40},   {"pcomb", 74},  {"ped", 205},
      {"sphericity", 13}, {"value", 3},    {"effect", 5},  {"sig", 1}};
  std::map<std::string, int> counted;
  // regex_match must cover the whole key: "lbl_n_selected" passes, while a capital letter, a
  // doubled underscore or one at the end fails.
  const std::regex snake("[a-z][a-z0-9]*(_[a-z0-9]+)*");
  for (const auto& [key, text] : texts("en")) {
    EXPECT_TRUE(std::regex_match(key, snake)) << key;
    ++counted[family_of(key)];
  }
  EXPECT_EQ(counted, expected);
}

TEST(Translations, EveryKeyNamesTheSameFieldsInBothLanguages) {
  const auto& de = texts("de");
  const std::regex name("[a-z][a-z0-9_]*");
  const std::set<std::string> precisions = {".0f", ".2f", ".3f", ".4f"};
  int keys_with_fields = 0, precision_fields = 0, two_decimal_fields = 0;
  for (const auto& [key, en_text] : texts("en")) {
    const auto en_fields = fields_of(en_text);
    // at() throws if German lacks the key, which ends this test; the test of equal keys reports
    // which one is missing.
    const auto de_fields = fields_of(de.at(key));
    EXPECT_EQ(en_fields, de_fields) << key;
    // Goes through the parsed list, not the map above, so a field that occurs twice in a text is
    // counted twice. The count of keys with fields rises once per text.
    for (const TemplateField& f : template_fields(en_text)) {
      EXPECT_TRUE(std::regex_match(f.name, name)) << key << ": field '" << f.name << "'";
      if (f.spec.empty()) continue;
      EXPECT_TRUE(precisions.count(f.spec)) << key << ": spec " << f.spec;
      ++precision_fields;
      if (f.spec == ".2f") ++two_decimal_fields;
    }
    if (!en_fields.empty()) ++keys_with_fields;
  }
  EXPECT_EQ(keys_with_fields, 173);
  EXPECT_EQ(precision_fields, 105);
  EXPECT_EQ(two_decimal_fields, 86);
}

TEST(Translations, EveryTemplateFillsInBothLanguages) {
  // A template that cannot be filled comes back as it is with a log line, so the capture has to be
  // alive before the first lookup.
  I18nLogCapture log;
  for (const char* lang : {"en", "de"}) {
    for (const auto& [key, text] : texts(lang)) {
      const auto args = dummy_args(text);
      if (args.empty()) continue;
      const std::string out = tr_in(lang, key, args);
      for (const TrArg& a : args) {
        // Searching for the brace and name without the closing brace finds a leftover "{n}" as
        // well as "{n:.2f}".
        EXPECT_EQ(out.find("{" + a.name), std::string::npos) << lang << " " << key << ": " << out;
        if (std::holds_alternative<std::string>(*a.value))
          EXPECT_NE(out.find("<" + a.name + ">"), std::string::npos) << lang << " " << key << ": " << out;
        else EXPECT_NE(out.find("1.5"), std::string::npos) << lang << " " << key << ": " << out;
      }
    }
  }
  // The streamed part is evaluated only when the check fails, so front() is reached only with at
  // least one line present.
  EXPECT_TRUE(log.lines().empty()) << log.lines().front();
}

TEST(Translations, GermanTextsAreTranslated) {
  // A German text equal to the English one is an untranslated copy when the English has several
  // words and one of them is an ordinary lower-case word; names of procedures and symbols
  // ("Dunn + Holm", "Tukey HSD", "A → Z") are meant to stay as they are.
  const std::regex ordinary("[a-z]{3,}[.,:;!?]?");
  const auto& de = texts("de");
  for (const auto& [key, en_text] : texts("en")) {
    if (de.at(key) != en_text) continue;
    int words = 0;
    bool has_ordinary = false;
    std::istringstream in(en_text);
    // Counts the words while looking for an ordinary one. "Dunn + Holm" has three words but none
    // in lower case, so its copy is accepted; a copied "Save report" would fail because of
    // "report".
    for (std::string w; in >> w; ++words) has_ordinary = has_ordinary || std::regex_match(w, ordinary);
    EXPECT_FALSE(words >= 2 && has_ordinary) << key << " is not translated: " << en_text;
  }
}

TEST(Translations, TextsOfTheTables) {
  EXPECT_EQ(tr_in("en", "lbl_outcome"), "Outcome:");
  EXPECT_EQ(tr_in("de", "lbl_outcome"), "Zielvariable:");
  EXPECT_EQ(tr_in("en", "dialog_save_report"), "Save report as…");
  EXPECT_EQ(tr_in("de", "btn_close"), "Schließen");
  EXPECT_EQ(tr_in("de", "pcomb_reason_same_x"),
            "gleiche X-Achse; Y-Achse unterschiedlich — Option „Zweite Y-Achse“ erwägen");
  EXPECT_EQ(tr_in("en", "nav_pcomb_title"), "Plot Combiner");
}

TEST(Tr, FollowsTheInterfaceLanguage) {
  // Declared first, so that the language found at the start returns after the switch to "fr" at
  // the end.
  LanguageGuard guard;
  set_language("de");
  EXPECT_EQ(tr("btn_open"), "Öffnen");
  set_language("en");
  EXPECT_EQ(tr("btn_open"), "Open");
  // A code the tables lack (a hand-edited settings file) gives English everywhere.
  set_language("fr");
  EXPECT_EQ(tr("btn_open"), "Open");
  EXPECT_EQ(tr("msg_project_saved_path", {{"path", "a.torvx"}}), "Project successfully saved to:\na.torvx");
}

TEST(Tr, FallsBackToEnglishThenToTheKey) {
  // A small table of its own gives each step of the fallback a case: "only_en" is missing in
  // German, "fr" has no table at all, and "nowhere" is in neither language and so yields the key
  // itself, with or without values.
  const TranslationTable table = {
      {"en", {{"only_en", "English only"}, {"both", "Both (en)"}, {"blank_de", "Shown in English"}}},
      {"de", {{"both", "Beide (de)"}, {"blank_de", ""}}},
  };
  EXPECT_EQ(detail::translate(table, "de", "both", {}), "Beide (de)");
  EXPECT_EQ(detail::translate(table, "de", "only_en", {}), "English only");
  EXPECT_EQ(detail::translate(table, "fr", "both", {}), "Both (en)");
  EXPECT_EQ(detail::translate(table, "de", "nowhere", {}), "nowhere");
  EXPECT_EQ(detail::translate(table, "de", "nowhere", {{"n", 3}}), "nowhere");
  // A present key yields its text even when that text is empty.
  EXPECT_EQ(detail::translate(table, "de", "blank_de", {}), "");
  EXPECT_EQ(detail::translate(table, "en", "blank_de", {}), "Shown in English");
}

TEST(Tr, MissingKeyComesBackUnchanged) {
  EXPECT_EQ(tr_in("de", "posthoc_no_such_procedure"), "posthoc_no_such_procedure");
  EXPECT_EQ(tr_in("en", "mcorr_no_such_correction", {{"m", 2}}), "mcorr_no_such_correction");
}

TEST(Tr, EmptyTextStaysEmpty) {
  EXPECT_EQ(tr_in("en", "pcomb_reason_first"), "");
  EXPECT_EQ(tr_in("de", "pcomb_reason_first"), "");
}

TEST(Tr, FieldsAreFilledOnlyWhenPassed) {
  // Without any values the template is returned with its field still in braces. Once values are
  // passed, surplus ones such as "unused" are ignored.
  EXPECT_EQ(tr_in("en", "msg_project_saved_path"), "Project successfully saved to:\n{path}");
  EXPECT_EQ(tr_in("en", "msg_project_saved_path", {{"path", "/tmp/p.torvx"}, {"unused", 7}}),
            "Project successfully saved to:\n/tmp/p.torvx");
  EXPECT_EQ(tr_in("de", "lbl_n_selected", {{"n", 4}}), "4 ausgewählt");
}

TEST(Tr, MissingFieldReturnsTheTemplateAndLogs) {
  I18nLogCapture log;
  // Values are passed here, but none for n, so the template comes back whole and the one log line
  // ends with the name of the missing field.
  EXPECT_EQ(tr_in("en", "lbl_n_selected", {{"count", 3}}), "{n} selected");
  const auto lines = log.lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], "i18n.tr: format failed for key='lbl_n_selected' lang='en': 'n'");
}

TEST(Tr, ValueThatDoesNotSuitItsPrecisionLeavesEverythingUnfilled) {
  I18nLogCapture log;
  const TrArgs args = {{"v1_name", "Time"},
                       {"v2_name", "Score"},
                       {"stat", "high"},
                       {"p_value_text", "p = 0.010"},
                       {"sig_phrase", "a significant"}};
  // Only "stat" is wrong, a text under a precision, yet the four suitable values are not filled in
  // either: the result is the complete template.
  EXPECT_EQ(tr_in("en", "report_friedman", args), tr_template("en", "report_friedman"));
  ASSERT_EQ(log.lines().size(), 1u);
  EXPECT_NE(log.lines()[0].find("key='report_friedman'"), std::string::npos);
}

TEST(Tr, AbsentValueUnderAPrecisionIsTheCallersError) {
  const TrArgs args = {{"v1_name", "Time"},
                       {"v2_name", "Score"},
                       {"stat", std::nullopt},
                       {"p_value_text", "p = 0.010"},
                       {"sig_phrase", "a significant"}};
  // Unlike a text in the same place, which is logged and leaves the template unfilled, an absent
  // value under a precision throws to the caller.
  EXPECT_THROW(tr_in("en", "report_friedman", args), TrValueError);
  // Without a precision an absent value is written as Python writes None.
  EXPECT_EQ(tr_in("en", "msg_project_saved_path", {{"path", std::optional<double>()}}),
            "Project successfully saved to:\nNone");
  EXPECT_EQ(tr_in("en", "lbl_n_selected", {{"n", std::optional<long>(5)}}), "5 selected");
}

TEST(Tr, MalformedTemplateIsReturnedUnfilled) {
  // An opening brace without its end, a closing brace without its start, and a field without a
  // name. Each comes back unchanged and logs one line, even though a value for n is passed.
  const TranslationTable table = {{"en", {{"open", "Total {n"}, {"close", "n} of {n}"}, {"positional", "{} items"}}}};
  I18nLogCapture log;
  EXPECT_EQ(detail::translate(table, "en", "open", {{"n", 1}}), "Total {n");
  EXPECT_EQ(detail::translate(table, "en", "close", {{"n", 1}}), "n} of {n}");
  EXPECT_EQ(detail::translate(table, "en", "positional", {{"n", 1}}), "{} items");
  EXPECT_EQ(log.lines().size(), 3u);
}

TEST(Tr, NumbersKeepTheDecimalPointInGerman) {
  const TrArgs args = {{"v1_name", "Zeit"},
                       {"v2_name", "Wert"},
                       {"stat", 3.14159},
                       {"p_value_text", "p = 0.010"},
                       {"sig_phrase", "einen signifikanten"}};
  const std::string out = tr_in("de", "report_friedman", args);
  // The space after the digits shows that the number stops at two decimals; "3.14159" would not
  // match.
  EXPECT_NE(out.find("3.14 "), std::string::npos) << out;
  EXPECT_EQ(out.find("3,14"), std::string::npos) << out;
  // The comma in "0,8" belongs to the German wording; filled-in numbers do not get one.
  EXPECT_EQ(tr_in("de", "power_rec_subjects", {{"n", 120}}),
            "Empfehlung: Erhöhen Sie den Stichprobenumfang auf ca. 120 Probanden für eine ausreichende Teststärke "
            "(>= 0,8).");
}

TEST(Tr, PrecisionRoundsToTheGivenDecimals) {
  const std::string out = tr_in("en", "power_recommendation", {{"n", 12}});
  EXPECT_EQ(out, "Recommendation: Increase the sample size by approximately 12 for adequate power (>= 0.8).");
  const TrArgs args = {{"v1_name", "A"},
                       {"v2_name", "B"},
                       {"r_value", 0.456},
                       {"p_value_text", "p < 0.001"},
                       {"sig_text", "statistically significant"},
                       {"power", 0.8049},
                       {"power_class", "strong"}};
  // 0.456 is rounded up to 0.46, and 0.8049 becomes 0.80 with its last zero kept.
  EXPECT_EQ(tr_in("en", "report_pearson", args),
            "A Pearson correlation analysis was conducted to evaluate the relationship between A and B. The analysis "
            "yielded a correlation coefficient of 0.46 with p < 0.001. The result was statistically significant. The "
            "power of the test was 0.80, indicating strong power.");
}

TEST(Tr, SafeFromManyThreadsWhileTheLanguageChanges) {
  LanguageGuard guard;
  // Atomic because all four workers may set it; the expectation itself waits until they have been
  // joined.
  std::atomic<bool> bad{false};
  std::vector<std::thread> workers;
  for (int t = 0; t < 4; ++t)
    workers.emplace_back([&] {
      for (int i = 0; i < 2000; ++i) {
        const std::string s = tr("btn_open");
        if (s != "Open" && s != "Öffnen") bad = true;
      }
    });
  // Switches 200 times while the workers read, ending on "de" at i = 199, which the guard then
  // undoes. A worker may see either language, but must get one complete text.
  for (int i = 0; i < 200; ++i) set_language(i % 2 ? "de" : "en");
  for (auto& w : workers) w.join();
  EXPECT_FALSE(bad);
}

TEST(Languages, OfferedInOrderWithTheirNames) {
  ASSERT_EQ(AVAILABLE_LANGUAGES.size(), 2u);
  EXPECT_EQ(AVAILABLE_LANGUAGES[0].first, "en");
  EXPECT_EQ(AVAILABLE_LANGUAGES[0].second, "English");
  EXPECT_EQ(AVAILABLE_LANGUAGES[1].first, "de");
  EXPECT_EQ(AVAILABLE_LANGUAGES[1].second, "Deutsch");
  EXPECT_EQ(language_name("de"), "Deutsch");
  // An unknown code gives the English name and an unknown name the English code, so neither lookup
  // fails on unexpected input.
  EXPECT_EQ(language_name("fr"), "English");
  EXPECT_EQ(language_code("Deutsch"), "de");
  EXPECT_EQ(language_code("Klingon"), "en");
  for (const auto& [code, name] : AVAILABLE_LANGUAGES) EXPECT_TRUE(translations().count(code)) << code;
}

TEST(TemplateFields, ListsFieldsInOrder) {
  // Repeats are kept and the order is that of the text. The spec is stored without its colon, and
  // doubled braces are literal text, not a field.
  const std::vector<TemplateField> expected = {{"a", ""}, {"b", ".2f"}, {"a", ""}};
  EXPECT_EQ(template_fields("{a} and {b:.2f}, {{literal}} {a}"), expected);
  EXPECT_TRUE(template_fields("no fields {{}}").empty());
  // The parser throws on unbalanced braces, whereas detail::translate returns such a template
  // unfilled and logs it.
  EXPECT_THROW(template_fields("open {a"), FormatError);
  EXPECT_THROW(template_fields("close a}"), FormatError);
}

}  // namespace
}  // namespace tvx
