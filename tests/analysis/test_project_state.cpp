#include <gtest/gtest.h>

#include <fmt/format.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <nlohmann/json.hpp>

#include "analysis/parse_dataframe.h"
#include "analysis/project_state.h"
#include "core/gzip_file.h"
#include "core/plain_codec.h"

#include "../drawn_project.h"
#include "../gzip_header.h"
#include "../temp_dir.h"
#include "../test_data.h"
#include "../waiting_pipe.h"
#include "analysis_test_support.h"
#include "statvar_saved_fields.h"

namespace tvx {
namespace {

using namespace analysis_test;

using SA = StatAnalysis;

// Twenty rows: a continuous measure with a gap, a NaN and one far outlier, a second measure, a
// binary and a three-level group, dates, unique labels and subject ids for the paired tests.
ProjectState sample_state() {
  Table t;
  std::vector<double> y, y2;
  std::vector<std::uint8_t> y_missing;
  std::vector<std::string> g, label;
  std::vector<std::int64_t> k, day, subject;
  for (int i = 0; i < 20; ++i) {
    y.push_back(10.0 + 0.37 * i + (i % 2 ? 1.5 : 0.0));
    y_missing.push_back(i == 3 ? 1 : 0);
    y2.push_back(5.0 + 4.0 * (i % 3) + 0.1 * i);  // clearly apart by k
    g.push_back(i % 2 ? "treated" : "control");
    label.push_back("id-" + std::to_string(i) + " <&>");
    k.push_back(i % 3 + 1);
    day.push_back(19000 + i * 7);
    subject.push_back(i / 2);
  }
  y[5] = std::numeric_limits<double>::quiet_NaN();
  y[17] = 250.0;
  t.add_column("y", Column::floats(y, y_missing));
  t.add_column("y2", Column::floats(y2));
  t.add_column("g", Column::texts(g));
  t.add_column("k", Column::ints(k));
  t.add_column("day", Column::dates(day));
  t.add_column("label", Column::texts(label));
  t.add_column("subject", Column::ints(subject));
  ParsedData parsed = parse_dataframe(std::move(t));
  ProjectState s;
  s.variables = parsed.variables;
  for (auto& v : s.variables) {
    v->generate_descriptives();
    if (v->name != "label") v->draw_desc_plot(300, 0.75);
  }
  s.variables[0]->delete_outliers();  // non-contiguous row labels and a backup column
  test::restore_saved_fields(*s.variables[1], {{"normality_override", false}});
  s.desc_vars = s.variables;

  const auto var = [&](const std::string& name) {
    for (const auto& v : s.variables)
      if (v->name == name) return v;
    throw std::runtime_error("no variable " + name);
  };
  s.qstats.push_back(run_test({var("y"), var("g")}, SA::TEST_TTEST));
  s.qstats.push_back(run_test({var("y"), var("k")}, SA::TEST_ANOVA));
  s.qstats.push_back(run_test({var("y2"), var("k")}, SA::TEST_KRUSKALWALLIS));
  s.qstats.push_back(run_test({var("g"), var("k")}, SA::TEST_CHISQUARE));
  s.qstats.push_back(run_test({var("y"), var("y2")}, SA::TEST_PEARSONCORRELATION));
  s.cstats.push_back(run_test({var("y2"), var("g")}, SA::TEST_PAIREDTTEST, var("subject")));
  s.cstats.push_back(run_test({var("y2"), var("k")}, SA::TEST_REPEATEDANOVA));
  s.cstats.push_back(run_test({var("y"), var("y2")}, SA::TEST_SIMPLELINEARREG));  // may fail: kept as it is
  // A result that owns a variable of its own, outside the variable list.
  auto derived = std::make_shared<Statvar>("derived", Column::floats({1, 2, 3, 4, 5, 6}));
  derived->change_type(Statvar::TYPE_CONTINUOUS);
  s.cstats.push_back(std::make_shared<SA>(derived));
  s.gen_desc = true;
  s.gen_qstat = true;
  s.pcomb_state = PlainMap{{"layout", "2x2"}, {std::int64_t{3}, 1.5}};
  return s;
}

const ProjectState& sample() {
  static const ProjectState s = sample_state();
  return s;
}

TEST(ProjectState, RoundTripKeepsEveryFieldAndReencodesToTheSameBytes) {
  const ProjectState& s = sample();
  const std::string bytes = encode_project(s);
  const ProjectState back = decode_project(bytes);
  EXPECT_EQ(encode_project(back), bytes);

  ASSERT_EQ(back.variables.size(), s.variables.size());
  for (std::size_t i = 0; i < s.variables.size(); ++i) {
    const Statvar& a = *s.variables[i];
    const Statvar& b = *back.variables[i];
    SCOPED_TRACE(a.name);
    EXPECT_EQ(b.name, a.name);
    EXPECT_EQ(b.type, a.type);
    EXPECT_EQ(b.descriptives().size(), a.descriptives().size());
    EXPECT_TRUE(plain_equal(PlainValue(b.data()), PlainValue(a.data())));
    EXPECT_EQ(b.has_outliers(), a.has_outliers());
    EXPECT_EQ(b.normality_override(), a.normality_override());
    EXPECT_EQ(b.fig_type(), a.fig_type());
    EXPECT_EQ(b.fig_height(), a.fig_height());
    EXPECT_EQ(b.fig_aspect_ratio(), a.fig_aspect_ratio());
    EXPECT_EQ(b.figure() != nullptr, a.figure() != nullptr);
    if (a.figure()) {
      EXPECT_TRUE(plain_equal(PlainValue(b.figure()), PlainValue(a.figure())));
    }
  }
  // The variable that never drew has no figure fields at all after loading.
  const Statvar& label = *back.variables[5];
  EXPECT_EQ(label.name, "label");
  EXPECT_FALSE(label.fig_type().has_value());
  EXPECT_FALSE(label.fig_height().has_value());

  // Outlier removal: the backup and the kept rows' labels survive; the missing cell stays missing
  // and the NaN stays NaN.
  const Statvar& y = *back.variables[0];
  ASSERT_NE(y.data_original(), nullptr);
  EXPECT_LT(y.data()->size(), y.data_original()->size());
  EXPECT_TRUE(y.data_original()->is_null(3));
  EXPECT_FALSE(y.data_original()->is_null(5));
  EXPECT_TRUE(std::isnan(y.data_original()->float_data()[5]));

  ASSERT_EQ(back.qstats.size(), s.qstats.size());
  ASSERT_EQ(back.cstats.size(), s.cstats.size());
  for (std::size_t i = 0; i < s.qstats.size(); ++i) {
    const SA& a = *s.qstats[i];
    const SA& b = *back.qstats[i];
    SCOPED_TRACE(a.test.value_or("?"));
    EXPECT_EQ(b.test, a.test);
    EXPECT_EQ(b.success, a.success);
    EXPECT_EQ(b.result_text, a.result_text);
    EXPECT_EQ(b.report_text, a.report_text);
    EXPECT_EQ(b.fig_type, a.fig_type);
    EXPECT_EQ(b.sig_p.index(), a.sig_p.index());
    if (const auto* sa = std::get_if<stats::Significance>(&a.sig_p)) {
      const auto& sb = std::get<stats::Significance>(b.sig_p);
      EXPECT_EQ(sb.p(), sa->p());
      EXPECT_EQ(sb.value(), sa->value());
    }
    EXPECT_EQ(b.pairwise_table.has_value(), a.pairwise_table.has_value());
    EXPECT_EQ(b.v3.has_value(), a.v3.has_value());
    ASSERT_NE(a.numbers.find("p"), nullptr);
    EXPECT_EQ(*b.numbers.find("p"), *a.numbers.find("p"));
  }
  // The rank test's pairwise tables came back.
  const auto with_pairwise = std::count_if(back.qstats.begin(), back.qstats.end(),
                                           [](const auto& r) { return r->pairwise_table.has_value(); });
  EXPECT_GE(with_pairwise, 1);
  EXPECT_EQ(back.gen_desc, true);
  EXPECT_EQ(back.gen_cstat, false);
  EXPECT_TRUE(back.mcorr_state.empty());
  EXPECT_TRUE(plain_equal(PlainValue(back.pcomb_state), PlainValue(s.pcomb_state)));
}

TEST(ProjectState, SharedVariablesAreOneObjectAfterLoading) {
  const ProjectState back = decode_project(encode_project(sample()));
  const StatvarPtr y = back.variables[0];
  EXPECT_EQ(back.desc_vars[0], y);
  const auto slot_var = [](const std::optional<Slot>& s) { return std::get<StatvarPtr>(*s); };
  EXPECT_EQ(slot_var(back.qstats[0]->v1), y);
  EXPECT_EQ(slot_var(back.qstats[1]->v1), y);
  EXPECT_EQ(std::get<StatvarPtr>(back.qstats[0]->statvars[0]), y);
  EXPECT_EQ(back.cstats[0]->subject, back.variables[6]);
  // A change seen by the variable list is seen by the results.
  y->change_type(Statvar::TYPE_CATEGORICAL);
  EXPECT_EQ(slot_var(back.qstats[0]->v1)->type, Statvar::TYPE_CATEGORICAL);
  // The result's own variable is in the pool, not in the list.
  const StatvarPtr derived = std::get<StatvarPtr>(back.cstats.back()->statvars[0]);
  EXPECT_EQ(derived->name, "derived");
  for (const auto& v : back.variables) EXPECT_NE(v, derived);
}

// A result marked as computed on data that changed since keeps its mark in the file; the other
// results come back unmarked, and a file without marks has no such field.
TEST(ProjectState, TheMarkOfChangedDataIsSavedWithItsResult) {
  const std::string unmarked = encode_project(sample());
  EXPECT_EQ(unmarked.find("data_changed"), std::string::npos);
  ProjectState s = decode_project(unmarked);
  ASSERT_TRUE(s.qstats[0]->mark_data_changed("y"));
  ASSERT_TRUE(s.qstats[0]->mark_data_changed("g"));
  const std::string marked = encode_project(s);
  EXPECT_NE(marked.find("data_changed"), std::string::npos);
  const ProjectState back = decode_project(marked);
  EXPECT_EQ(back.qstats[0]->data_changed, (std::vector<std::string>{"y", "g"}));
  for (std::size_t i = 1; i < back.qstats.size(); ++i) EXPECT_TRUE(back.qstats[i]->data_changed.empty()) << i;
  for (const auto& r : back.cstats) EXPECT_TRUE(r->data_changed.empty());
}

// A derived variable keeps the names of the variables it was built from in the file (the others
// have no such field), so that a reopened result is still marked when one of them changes.
TEST(ProjectState, ADerivedVariableKeepsItsSourcesInTheFile) {
  const std::string plain = encode_project(sample());
  EXPECT_EQ(plain.find("derived_from"), std::string::npos);
  ProjectState s = decode_project(plain);
  std::get<StatvarPtr>(s.cstats.back()->statvars[0])->set_derived_from({"y", "y2"});
  const ProjectState back = decode_project(encode_project(s));
  const StatvarPtr derived = std::get<StatvarPtr>(back.cstats.back()->statvars[0]);
  EXPECT_EQ(derived->derived_from(), (std::vector<std::string>{"y", "y2"}));
  for (const auto& v : back.variables) EXPECT_TRUE(v->derived_from().empty()) << v->name;
  EXPECT_TRUE(back.cstats.back()->mark_data_changed("y2"));
}

TEST(ProjectState, FileRoundTripThroughGzip) {
  const auto dir = std::filesystem::temp_directory_path() / "tvx_project_state_test";
  std::filesystem::create_directories(dir);
  const auto path = dir / "work.torvx";
  save_project_file(path, sample());
  const ProjectState back = load_project_file(path);
  EXPECT_EQ(encode_project(back), encode_project(sample()));
  std::filesystem::remove_all(dir);
}

// A repeated-measures result of five conditions (OBrienKaiser's pre.1-5, whose sphericity Mauchly's
// test rejects) keeps its sphericity through a saved file: the numbers bit for bit, the corrected
// texts and the verdict. A file written before the result had them opens as it was.
TEST(ProjectState, SphericityOfARepeatedResultSurvivesSaveAndOpen) {
  const LanguageGuard english("en");
  const auto& ref = test_data::reference("sphericity_reference.json")["cases"][0];
  ASSERT_EQ(ref["name"], "obrien_kaiser_pre");
  const auto names = ref["conditions"].get<std::vector<std::string>>();
  const auto rows = ref["data"].get<std::vector<std::vector<double>>>();
  std::vector<double> score;
  std::vector<std::string> phase;
  std::vector<std::int64_t> id;
  for (std::size_t j = 0; j < names.size(); ++j)
    for (std::size_t i = 0; i < rows.size(); ++i) {
      score.push_back(rows[i][j]);
      phase.push_back(names[j]);
      id.push_back(static_cast<std::int64_t>(i) + 1);
    }
  Table t;
  t.add_column("score", Column::floats(score));
  t.add_column("phase", Column::texts(phase));
  t.add_column("id", Column::ints(id));
  ProjectState s;
  s.variables = parse_dataframe(std::move(t)).variables;
  for (auto& v : s.variables) v->generate_descriptives();
  s.cstats.push_back(run_test({s.variables[0], s.variables[1]}, SA::TEST_REPEATEDANOVA, s.variables[2]));
  const StatAnalysis& ran = *s.cstats[0];
  ASSERT_TRUE(ran.success.value_or(false)) << ran.result_text;
  ASSERT_NE(ran.numbers.find("sphericity.corrected"), nullptr);
  ASSERT_EQ(*ran.numbers.find("sphericity.corrected"), 1.0);

  const tvx_test::TempDir dir;
  save_project_file(dir.file("sphericity.torvx"), s);
  const ProjectState back = load_project_file(dir.file("sphericity.torvx"));
  ASSERT_EQ(back.cstats.size(), 1u);
  const StatAnalysis& b = *back.cstats[0];
  std::size_t sphericity_keys = 0;
  for (const auto& [key, x] : ran.numbers) {
    const double* got = b.numbers.find(key);
    ASSERT_NE(got, nullptr) << key;
    EXPECT_EQ(*got, x) << key;
    sphericity_keys += key.starts_with("sphericity.");
  }
  EXPECT_EQ(sphericity_keys, 13u);
  EXPECT_EQ(b.result_text, ran.result_text);
  EXPECT_NE(b.result_text.find("P-value: 0.0070340054 (Greenhouse-Geisser corrected)"), std::string::npos);
  EXPECT_EQ(b.report_text, ran.report_text);
  ASSERT_TRUE(std::holds_alternative<bool>(b.sig_p));
  EXPECT_TRUE(std::get<bool>(b.sig_p));

  // The same result as an earlier version saved it: the same texts, no sphericity numbers.
  ProjectState old = decode_project(encode_project(s));
  Numbers without;
  for (const auto& [key, x] : old.cstats[0]->numbers)
    if (!key.starts_with("sphericity.")) without.set(key, x);
  old.cstats[0]->numbers = without;
  save_project_file(dir.file("old.torvx"), old);
  const ProjectState reopened = load_project_file(dir.file("old.torvx"));
  ASSERT_EQ(reopened.cstats.size(), 1u);
  EXPECT_EQ(reopened.cstats[0]->numbers.find("sphericity.mauchly.p"), nullptr);
  EXPECT_EQ(reopened.cstats[0]->result_text, ran.result_text);
}

// A save on a worker writes a copy taken on the interface thread: whatever the user changes
// afterwards must not reach it, and the copy must write what the state held when it was taken.
TEST(ProjectState, ASnapshotWritesTheStateAsItWasWhenTaken) {
  ProjectState live = sample_state();
  const std::string before = encode_project(live);
  const ProjectState copy = project_snapshot(live);
  EXPECT_EQ(encode_project(copy), before);

  for (std::size_t i = 0; i < live.variables.size(); ++i) EXPECT_NE(copy.variables[i], live.variables[i]);
  for (std::size_t i = 0; i < live.qstats.size(); ++i) EXPECT_NE(copy.qstats[i], live.qstats[i]);
  // Sharing inside the state stays: the same variable in both lists and in a result's slot.
  EXPECT_EQ(copy.desc_vars[0], copy.variables[0]);
  EXPECT_EQ(std::get<StatvarPtr>(copy.qstats[0]->statvars[0]), copy.variables[0]);

  live.variables[0]->name = "renamed";
  live.variables[1]->set_data(std::make_shared<const Column>(Column::floats({1, 2, 3})));
  live.variables[0]->restore_outliers();
  live.qstats[0]->result_text = "changed";
  live.qstats[1]->mark_data_changed("y");
  live.cstats.back()->statvars[0] = live.variables[3];
  live.pcomb_state.clear();
  EXPECT_NE(encode_project(live), before);
  EXPECT_EQ(encode_project(copy), before);
}

// The progress of a save and an open: from 0 to 1, never backwards, and a save stopped part-way
// by its progress leaves the file that was there and no temporary file beside it.
TEST(ProjectState, SaveAndOpenTellTheirProgressAndAStoppedSaveKeepsTheOldFile) {
  const tvx_test::TempDir dir("tvx_project_progress_");
  const auto path = dir.path() / "work.torvx";
  std::vector<double> told;
  const auto record = [&](double done) {
    EXPECT_TRUE(told.empty() || done >= told.back()) << done << " after " << told.back();
    told.push_back(done);
  };
  save_project_file(path, sample(), record);
  ASSERT_GE(told.size(), 3u);
  EXPECT_EQ(told.front(), 0.0);
  EXPECT_EQ(told.back(), 1.0);

  told.clear();
  const ProjectState back = load_project_file(path, PROJECT_MAX_PAYLOAD, record);
  EXPECT_EQ(encode_project(back), encode_project(sample()));
  ASSERT_GE(told.size(), 3u);
  EXPECT_EQ(told.front(), 0.0);
  EXPECT_EQ(told.back(), 1.0);

  std::ifstream old_in(path, std::ios::binary);
  const std::string old_bytes((std::istreambuf_iterator<char>(old_in)), {});
  ProjectState other = sample_state();
  other.qstats.clear();
  struct Stop {};
  for (int stop_at : {1, 2, 3}) {  // before encoding, before the file, inside it
    int calls = 0;
    EXPECT_THROW(save_project_file(path, other,
                                   [&](double) {
                                     if (++calls == stop_at) throw Stop{};
                                   }),
                 Stop);
    std::ifstream in(path, std::ios::binary);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), {}), old_bytes) << stop_at;
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1) << stop_at;
  }
}

// A payload edited at the plain level, for the refusals.
std::string with_state(const std::function<void(PlainRecord&)>& edit,
                       const std::function<void(PlainMap&)>& top_edit = {}) {
  PlainValue top = decode_plain(encode_project(sample()));
  auto& m = std::get<PlainMap>(top);
  for (auto& [k, v] : m) {
    if (k.is<std::string>() && k.as<std::string>() == "state") edit(std::get<PlainRecord>(v));
  }
  if (top_edit) top_edit(m);
  return encode_plain(top);
}

void drop_field(PlainRecord& r, const std::string& name) {
  std::erase_if(r.fields, [&](const auto& f) { return f.first == name; });
}

TEST(ProjectState, DamagedPayloadsAreRefusedWithWhatIsWrong) {
  struct Case {
    const char* name;
    std::string payload;
    const char* message;
  };
  const Case cases[] = {
      {"cstats missing", with_state([](PlainRecord& r) { drop_field(r, "cstats"); }), "'cstats'"},
      {"gen_desc missing", with_state([](PlainRecord& r) { drop_field(r, "gen_desc"); }), "'gen_desc'"},
      {"a flag of the wrong kind", with_state([](PlainRecord& r) {
         for (auto& [k, v] : r.fields)
           if (k == "gen_qstat") v = std::int64_t{1};
       }),
       "gen_qstat"},
      {"an unknown key", with_state([](PlainRecord& r) { r.fields.emplace_back("macro", "x"); }), "'macro'"},
      {"a reference outside the pool", with_state([](PlainRecord& r) {
         for (auto& [k, v] : r.fields)
           if (k == "variables") std::get<PlainList>(v).push_back(VarRef{999});
       }),
       "outside the pool"},
      {"an unknown record in a tab state", with_state([](PlainRecord& r) {
         r.fields.emplace_back("mcorr_state", PlainMap{{"x", PlainRecord{"Popen", {{"args", "rm"}}}}});
       }),
       "'Popen'"},
      {"a result of another record type", with_state([](PlainRecord& r) {
         for (auto& [k, v] : r.fields)
           if (k == "qstats") std::get<PlainList>(v).push_back(PlainRecord{"Statvar", {}});
       }),
       "StatAnalysis"},
      {"a newer format",
       with_state([](PlainRecord&) {},
                  [](PlainMap& m) {
                    for (auto& [k, v] : m)
                      if (k.is<std::string>() && k.as<std::string>() == "version") v = std::int64_t{7};
                  }),
       "format version 7"},
      {"no project at all", encode_plain(PlainMap{{"a", 1}}), "no project"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      decode_project(c.payload);
      ADD_FAILURE() << "accepted";
    } catch (const ProjectFormatError& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
  }
}

TEST(ProjectState, VersionOneFilesStillOpen) {
  // Version 1 wrote the same tree without the table of shared arrays.
  PlainValue top = decode_plain(encode_project(sample()));
  for (auto& [k, v] : std::get<PlainMap>(top))
    if (k.is<std::string>() && k.as<std::string>() == "version") v = std::int64_t{1};
  const std::string v1 = encode_plain(top);
  const ProjectState back = decode_project(v1);
  EXPECT_EQ(encode_project(back), encode_project(sample()));
  EXPECT_EQ(back.qstats.size(), sample().qstats.size());
}

TEST(ProjectState, LongArraysAreStoredOnceInTheFile) {
  // 300 rows; the same rank test stored three times, as Quick Statistics results often repeat.
  Table t;
  std::vector<double> y;
  std::vector<std::string> g;
  for (int i = 0; i < 300; ++i) {
    y.push_back(20.0 + std::sin(i * 0.7) * 5.0 + (i % 2) * 2.0);
    g.push_back(i % 2 ? "b" : "a");
  }
  t.add_column("y", Column::floats(y));
  t.add_column("g", Column::texts(g));
  ProjectState s = tvx_test::drawn_project(std::move(t));
  auto r = std::make_shared<SA>(s.variables[0], s.variables[1]);
  r->run_specifc_test(SA::TEST_MANNWHITNEYUTEST, 500, 0.6);  // a box plot of every value
  ASSERT_TRUE(r->figure.has_value());
  for (int copy = 0; copy < 3; ++copy) s.qstats.push_back(std::make_shared<SA>(*r));

  const std::string payload = encode_project(s);
  const std::string unshared = encode_plain(decode_plain(payload));
  const ProjectState back = decode_project(payload);
  EXPECT_EQ(encode_project(back), payload);
  ASSERT_EQ(back.qstats.size(), 3u);
  EXPECT_TRUE(plain_equal(FigureDoc(back.qstats[2]->figure_document()), FigureDoc(r->figure_document())));
  // Every long float array of the figures is in the payload once, however often it occurs.
  std::vector<std::vector<double>> arrays;
  const std::function<void(const nlohmann::ordered_json&)> collect = [&](const nlohmann::ordered_json& j) {
    if (j.is_array() && j.size() >= 64 &&
        std::all_of(j.begin(), j.end(), [](const auto& e) { return e.is_number_float(); }))
      arrays.push_back(j.get<std::vector<double>>());
    else if (j.is_structured())
      for (const auto& e : j) collect(e);
  };
  collect(*r->figure_document());
  ASSERT_FALSE(arrays.empty());
  std::size_t figure_bytes = 0;
  for (const auto& a : arrays) {
    figure_bytes += a.size() * sizeof(double);
    const std::string bytes(reinterpret_cast<const char*>(a.data()), a.size() * sizeof(double));
    std::size_t in_payload = 0, in_unshared = 0;
    for (auto at = payload.find(bytes); at != std::string::npos; at = payload.find(bytes, at + 1)) ++in_payload;
    for (auto at = unshared.find(bytes); at != std::string::npos; at = unshared.find(bytes, at + 1)) ++in_unshared;
    EXPECT_EQ(in_payload, 1u);
    EXPECT_GE(in_unshared, 3u);
  }
  // The two repeated figures cost no more than their references.
  EXPECT_LT(payload.size() + 2 * figure_bytes, unshared.size());
}

TEST(ProjectState, FilesThatAreNoProjectAreRefused) {
  const auto dir = std::filesystem::temp_directory_path() / "tvx_project_refusals";
  std::filesystem::create_directories(dir);
  const auto write = [&](const std::string& name, const std::string& bytes) {
    std::ofstream(dir / name, std::ios::binary) << bytes;
    return dir / name;
  };
  EXPECT_THROW(load_project_file(write("text.torvx", "just some text\n")), ProjectFormatError);
  EXPECT_THROW(load_project_file(write("gzip.torvx", gzip_compress("not cbor at all"))), std::exception);
  // Plain JSON in a gzip stream is no project, and is said to be none: not "truncated data" (a
  // short text ends inside what reads as the head of an item) and without the meaningless byte
  // count that its first bytes read as a length make.
  for (const char* json : {R"({"format": "torvx", "version": 3})", "{}", "[1]", "{\"a\"", "\"text\"\n", ""}) {
    SCOPED_TRACE(json);
    try {
      load_project_file(write("json.torvx", gzip_compress(json)));
      ADD_FAILURE() << "accepted";
    } catch (const ProjectFormatError& e) {
      const std::string what = e.what();
      EXPECT_NE(what.find("the file is not a project"), std::string::npos) << what;
      EXPECT_EQ(what.find("truncated"), std::string::npos) << what;
      EXPECT_FALSE(std::any_of(what.begin(), what.end(), [&, digits = 0](char c) mutable {
        digits = std::isdigit(static_cast<unsigned char>(c)) ? digits + 1 : 0;
        return digits > 6;
      })) << what;
    }
  }
  EXPECT_THROW(load_project_file(write("truncated.torvx", gzip_compress(encode_project(sample())).substr(0, 200))),
               ProjectFormatError);
  // A stream that expands beyond the limit is refused, not read into memory.
  EXPECT_THROW(load_project_file(write("bomb.torvx", gzip_compress(std::string(1 << 20, '\0'))), 1 << 16),
               ProjectFormatError);
  // A pipe or a folder named like a project is refused at once: reading a pipe with no writer
  // used to wait for ever.
  // Behind the pipe a writer waits with a whole project: a loader that opened it would load it.
  const auto fifo = dir / "pipe.torvx";
  const tvx_test::WaitingPipe pipe(fifo, gzip_compress(encode_project(sample())));
  try {
    load_project_file(fifo);
    ADD_FAILURE() << "a pipe was read";
  } catch (const std::exception& e) {
    EXPECT_NE(std::string(e.what()).find("pipe"), std::string::npos) << e.what();
  }
  std::filesystem::create_directories(dir / "folder.torvx");
  EXPECT_THROW(load_project_file(dir / "folder.torvx"), std::exception);
  std::filesystem::remove_all(dir);
}

// The named field of a record, to edit.
PlainValue& field_of(PlainRecord& r, const std::string& name) {
  for (auto& [k, v] : r.fields)
    if (k == name) return v;
  r.fields.emplace_back(name, PlainNull{});
  return r.fields.back().second;
}

// The payload with result i of Quick Statistics edited (0: the t-test of y, 20 rows; 1: the ANOVA
// of y by k; 3: the chi-squared test of g and k).
std::string with_result(std::size_t i, const std::function<void(PlainRecord&)>& edit) {
  return with_state(
      [&](PlainRecord& state) { edit(std::get<PlainRecord>(std::get<PlainList>(field_of(state, "qstats")).at(i))); });
}

std::string with_first_result(const std::function<void(PlainRecord&)>& edit) { return with_result(0, edit); }

// The payload with the first cell of the chi-squared test's contingency table edited.
std::string with_first_contingency_cell(const std::function<void(std::int64_t&)>& edit) {
  return with_result(3, [&](PlainRecord& r) {
    auto& t = std::get<TablePtr>(field_of(r, "contingency_table"));
    auto copy = std::make_shared<Table>(*t);
    std::vector<std::int64_t> cells = copy->column(0).int_data();
    edit(cells[0]);
    Column c = Column::ints(cells);
    c.set_row_labels(copy->column(0).row_labels());
    c.set_name(copy->column(0).name());
    copy->column(0) = std::move(c);
    t = copy;
  });
}

// The payload with variable i of the pool edited.
std::string with_variable(std::size_t i, const std::function<void(PlainRecord&)>& edit) {
  return with_state([](PlainRecord&) {},
                    [&](PlainMap& m) {
                      for (auto& [k, v] : m)
                        if (k.as<std::string>() == "pool") edit(std::get<PlainRecord>(std::get<PlainList>(v).at(i)));
                    });
}

void set_number(PlainRecord& result, const std::string& key, double value) {
  PlainValue& nums = field_of(result, "numbers");
  if (!nums.is<PlainMap>()) nums = PlainMap{};
  auto& m = std::get<PlainMap>(nums);
  for (auto& [k, v] : m)
    if (k.as<std::string>() == key) {
      v = value;
      return;
    }
  m.emplace_back(key, value);
}

// An item of the wrong kind inside a record is refused at its first byte, with its record and
// field named, before the decoder is handed it: the bytes the decoder saw end where the item
// begins.
TEST(ProjectState, ItemsOfTheWrongKindInARecordAreRefusedAtTheirFirstByte) {
  const std::string marker = "\x01wrong item\x01";
  struct Case {
    const char* name;
    std::string payload;
    PlainValue item;
    const char* message;
    std::size_t within = 0;  // where in the item the refusal stands: a reference's number
  };
  const auto marked = [&](const std::function<void(PlainRecord&)>& edit) {
    return with_state(
        [&](PlainRecord& state) { edit(std::get<PlainRecord>(std::get<PlainList>(field_of(state, "qstats")).at(0))); });
  };
  const std::size_t tag_head = 5;
  const Case cases[] = {
      {"a list as a result's text", marked([&](PlainRecord& r) { field_of(r, "result_text") = marker; }),
       PlainList{PlainMap{{"a", 0}}},
       "ProjectState.qstats[0]: StatAnalysis.result_text: a list of 1 items where a text belongs"},
      {"a map as a result's figure", marked([&](PlainRecord& r) { field_of(r, "figure") = marker; }),
       PlainMap{{"data", PlainList{}}}, "StatAnalysis.figure: a map of 1 entries where a figure document belongs"},
      {"nulls as a result's numbers", marked([&](PlainRecord& r) { field_of(r, "numbers") = marker; }),
       PlainList{PlainNull{}, PlainNull{}}, "StatAnalysis.numbers: a list of 2 items where a map belongs"},
      {"a null among a result's numbers", marked([&](PlainRecord& r) {
         for (auto& [k, v] : std::get<PlainMap>(field_of(r, "numbers")))
           if (k.as<std::string>() == "p") v = marker;
       }),
       PlainNull{}, "StatAnalysis.numbers['p']: a null where a number belongs"},
      {"a date as a group's count", marked([&](PlainRecord& r) {
         auto& row = std::get<PlainRecord>(std::get<PlainList>(field_of(r, "group_statistics")).front());
         field_of(row, "n") = marker;
       }),
       Date{3}, "StatAnalysis.group_statistics[0]: GroupStat.n: a date where a whole number belongs"},
      {"a field no result has", marked([&](PlainRecord& r) { r.fields.emplace_back("macro", marker); }), PlainList{},
       "ProjectState.qstats[0]: StatAnalysis record has an unknown field 'macro'"},
      {"a variable reference to a variable the pool lacks", marked([&](PlainRecord& r) { field_of(r, "v1") = marker; }),
       VarRef{99}, "StatAnalysis.v1: the variable reference 99 is outside the pool of 8 variables", tag_head},
      {"a variable listed twice",
       with_state([&](PlainRecord& state) { std::get<PlainList>(field_of(state, "desc_vars")).back() = marker; }),
       VarRef{0}, "ProjectState.desc_vars[6]: the variable 0 is listed twice", tag_head},
  };
  const std::string text = std::string(1, static_cast<char>(0x60 + marker.size())) + marker;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The marker stands where the wrong item goes: the payload is the same but for it.
    std::string payload = c.payload;
    const std::size_t at = payload.find(text);
    ASSERT_NE(at, std::string::npos);
    payload.replace(at, text.size(), encode_plain(c.item).substr(3));  // without the self-describe tag
    try {
      decode_project(payload);
      ADD_FAILURE() << "accepted";
    } catch (const ProjectFormatError& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find(fmt::format("(at byte {})", at + c.within)), std::string::npos) << e.what();
    }
  }
}

TEST(ProjectState, ResultsThatCannotBeAreRefusedWithTheFirstReason) {
  struct Case {
    const char* name;
    std::string payload;
    const char* message;
  };
  const Case cases[] = {
      {"a count beyond the data", with_first_result([](PlainRecord& r) { set_number(r, "n", 76); }),
       "qstats[0]: StatAnalysis.numbers.n: the count 76 exceeds the 20 values"},
      {"a count that is not whole", with_first_result([](PlainRecord& r) { set_number(r, "n", 7.5); }),
       "not a whole number"},
      {"a test the program does not have",
       with_first_result([](PlainRecord& r) { field_of(r, "test") = "ANaVA (Analysis of Variance)"; }),
       "unknown test 'ANaVA (Analysis of Variance)'"},
      {"a figure kind the program does not have",
       with_first_result([](PlainRecord& r) { field_of(r, "fig_type") = "Bar Plo\x11"; }),
       "StatAnalysis.fig_type: unknown figure kind 'Bar Plo\\x11'"},
      {"a power below zero", with_first_result([](PlainRecord& r) { set_number(r, "power", -4.3e105); }),
       "StatAnalysis.numbers.power: -4.3e+105 is not a probability"},
      {"a p-value above one", with_first_result([](PlainRecord& r) { set_number(r, "p", 1.5); }),
       "numbers.p: 1.5 is not a probability"},
      {"a significance p-value above one",
       with_first_result([](PlainRecord& r) { field_of(std::get<PlainRecord>(field_of(r, "sig_p")), "p") = 3.0; }),
       "Significance.p: 3 is not a probability"},
      {"a significance level of zero",
       with_first_result([](PlainRecord& r) { field_of(std::get<PlainRecord>(field_of(r, "sig_p")), "alpha") = 0.0; }),
       "Significance.alpha"},
      {"a duplicated numbers key", with_first_result([](PlainRecord& r) {
         auto& m = std::get<PlainMap>(field_of(r, "numbers"));
         m.push_back(m.front());
       }),
       "duplicate map key"},
      {"degrees of freedom too small to be", with_first_result([](PlainRecord& r) { set_number(r, "df", 7e-264); }),
       "StatAnalysis.numbers.df: 7e-264 cannot be the degrees of freedom of 20 values"},
      {"degrees of freedom beyond the values", with_first_result([](PlainRecord& r) { set_number(r, "df", 4e13); }),
       "StatAnalysis.numbers.df: 40000000000000 cannot be"},
      {"a post-hoc procedure the program does not have",
       with_result(1, [](PlainRecord& r) { field_of(r, "posthoc_method") = "tukey\x02"; }),
       "qstats[1]: StatAnalysis.posthoc_method: unknown post-hoc procedure 'tukey\\x02'"},
      {"a variable's figure kind the program does not have",
       with_state([](PlainRecord&) {},
                  [](PlainMap& m) {
                    for (auto& [k, v] : m)
                      if (k.as<std::string>() == "pool")
                        field_of(std::get<PlainRecord>(std::get<PlainList>(v).front()), "fig_type") = "Histogrm";
                  }),
       "pool[0]: Statvar.fig_type: unknown figure kind 'Histogrm'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      decode_project(c.payload);
      ADD_FAILURE() << "accepted";
    } catch (const std::runtime_error& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
  }
  // A not-a-number stands for what could not be worked out, and stays.
  EXPECT_NO_THROW(decode_project(with_first_result([](PlainRecord& r) { set_number(r, "p", NAN); })));
  // What the variables give is taken from them, with a warning naming the part: the same counts
  // beyond the data in a group's row, a table of counts and a variable's descriptives.
  const Case taken[] = {
      {"a group count beyond the data", with_first_result([](PlainRecord& r) {
         auto& row = std::get<PlainRecord>(std::get<PlainList>(field_of(r, "group_statistics")).front());
         field_of(row, "n") = std::int64_t{60};
       }),
       "qstats[0]: StatAnalysis.group_statistics[control]: the file's row of the group (n 60, "},
      {"a contingency count beyond the data",
       with_first_contingency_cell([](std::int64_t& cell) { cell = 39'582'418'599'946; }),
       "qstats[3]: StatAnalysis.contingency_table: the cell (control, 1) holds 3.95824e+13, where the variables' "
       "values give "},
      {"contingency counts adding up beyond the data",
       with_first_contingency_cell([](std::int64_t& cell) { cell += 15; }),
       "qstats[3]: StatAnalysis.contingency_table: the cell (control, 1) holds "},
      {"a variable's count that its column does not have",
       with_variable(0,
                     [](PlainRecord& v) {
                       for (auto& [k, d] : std::get<PlainMap>(field_of(v, "descriptives")))
                         if (k.as<std::string>() == "N") d = std::int64_t{76};
                     }),
       "pool[0] ('y'): Statvar.descriptives.N: the stored count 76 is not the "},
  };
  for (const Case& c : taken) {
    SCOPED_TRACE(c.name);
    ProjectState s;
    ASSERT_NO_THROW(s = decode_project(c.payload));
    ASSERT_EQ(s.warnings.size(), 1u);
    EXPECT_NE(s.warnings[0].find(c.message), std::string::npos) << s.warnings[0];
    EXPECT_TRUE(encode_project(s) == encode_project(sample())) << "not what was saved before the edit";
  }
}

// The head of a CBOR item: its major type and a length or number, in the long form (as a
// hostile writer may put it; the decoder takes any form).
std::string cbor_head(int major, std::uint64_t arg) {
  std::string h(1, static_cast<char>((major << 5) | 27));
  for (int i = 7; i >= 0; --i) h += static_cast<char>((arg >> (8 * i)) & 0xFF);
  return h;
}
std::string cbor_text(const std::string& t) { return std::string(1, static_cast<char>(0x60 + t.size())) + t; }
const std::string kProjectStart = "\xA4" + cbor_text("format") + cbor_text("torvx") + cbor_text("version") + "\x03";

// A gzip stream of `head` and then `unit` `count` times, made in pieces (the payload is never
// held whole).
std::string gzip_of_repeats(const std::string& head, const std::string& unit, std::uint64_t count) {
  std::string gz;
  GzipWriter w([&](std::string_view b) { gz += b; }, {.level = 1, .threads = 4});
  w.write(head);
  std::string piece;
  const std::uint64_t per_piece =
      std::max<std::uint64_t>(1, (std::uint64_t{1} << 20) / std::max<std::size_t>(unit.size(), 1));
  for (std::uint64_t i = 0; i < per_piece; ++i) piece += unit;
  for (std::uint64_t done = 0; done < count; done += per_piece)
    w.write(std::string_view(piece).substr(0, unit.size() * std::min(per_piece, count - done)));
  w.finish();
  return gz;
}

// What the open of a file that must be refused read, checking that it was refused with `message`.
ProjectLoadCounts counts_of_refusal(const std::filesystem::path& path, const std::string& message) {
  ProjectLoadCounts counts;
  try {
    load_project_file(path, PROJECT_MAX_PAYLOAD, {}, &counts);
    ADD_FAILURE() << "accepted";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find(message), std::string::npos) << e.what();
  }
  return counts;
}

TEST(ProjectState, SmallFilesThatUnpackToHugeItemsAreRefusedAtTheirFirstItem) {
  // Each payload is well formed: its items hold what their heads claim (64 MiB of text or bytes,
  // 16 million nulls or empty lists; a reader that followed them would set aside a gigabyte for
  // the lists alone). Each is refused at the head of the first item that cannot stand where it
  // is, before the decoder is handed its content.
  constexpr std::uint64_t kBytes = std::uint64_t{64} << 20, kItems = 16'000'000;
  const std::string state_head = cbor_text("pool") + "\x80" + cbor_text("state") +
                                 std::string("\xDA\x74\x76\x00\x02\x82", 6) + cbor_text("ProjectState") + "\xA7" +
                                 cbor_text("variables");
  struct Case {
    const char* name;
    std::string head;
    std::string unit;
    std::uint64_t count;
    const char* message;
  };
  const Case cases[] = {
      {"a text where the project begins", cbor_head(3, kBytes), "a", kBytes,
       "the file is not a project: its payload begins with a text of 67108864 bytes (at byte 0)"},
      {"a byte string where the project begins", cbor_head(2, kBytes), std::string(1, '\0'), kBytes,
       "the file is not a project: its payload begins with a byte string of 67108864 bytes (at byte 0)"},
      {"nulls where the project begins", cbor_head(4, kItems), "\xF6", kItems,
       "the file is not a project: its payload begins with a list of 16000000 items (at byte 0)"},
      {"empty lists after the self-description", "\xD9\xD9\xF7" + cbor_head(4, kItems), "\x80", kItems,
       "the file is not a project: its payload begins with a list of 16000000 items (at byte 3)"},
      {"a text as the format's name", "\xA4" + cbor_text("format") + cbor_head(3, kBytes), "t", kBytes,
       "the file holds no project (at byte 8)"},
      {"nulls in the variable pool", kProjectStart + cbor_text("pool") + cbor_head(4, kItems), "\xF6", kItems,
       "pool[0]: a null where a Statvar record belongs (at byte 37)"},
      {"a byte string as the state",
       kProjectStart + cbor_text("pool") + "\x80" + cbor_text("state") + cbor_head(2, kBytes), std::string(1, '\0'),
       kBytes, "the project's state: a byte string of 67108864 bytes where a record belongs (at byte 35)"},
      {"empty lists as variables", kProjectStart + state_head + cbor_head(4, kItems), "\x80", kItems,
       "ProjectState.variables: 16000000 variables, where the pool has 0 (at byte 65)"},
  };
  tvx_test::TempDir dir("tvx_project_bombs_");
  const auto path = dir.path() / "bomb.torvx";
  for (const Case& c : cases) {
    const std::string gz = gzip_of_repeats(c.head, c.unit, c.count);
    for (const bool declared : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (declared ? ", declared" : ", not declared"));
      std::ofstream(path, std::ios::binary | std::ios::trunc)
          << (declared ? test_gzip::declaring(gz, c.head.size() + c.unit.size() * c.count) : gz);
      ASSERT_LT(std::filesystem::file_size(path), 1u << 20);  // a small file
      const ProjectLoadCounts counts = counts_of_refusal(path, c.message);
      // The decoder saw nothing of the item: the check runs before it is handed the bytes (a check
      // run beside the decoder, or after the unpacking, hands it megabytes).
      EXPECT_EQ(counts.handed, 0u);
      // And no more was unpacked than the first piece of the stream (256 KiB).
      EXPECT_LE(counts.unpacked, 256u << 10);
    }
  }
}

std::size_t peak_rss_kb() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<std::size_t>(u.ru_maxrss);
}

TEST(ProjectState, FilesThatUnpackToGigabytesAreRefusedAtOnce) {
  // 1 GiB of zeros (about a megabyte compressed), and a byte string's head that claims as much.
  const auto bomb = [](std::string_view head, int mebibytes) {
    std::string gz;
    GzipWriter w([&](std::string_view s) { gz += s; }, {.level = 1, .threads = 4});
    w.write(head);
    const std::string zeros(std::size_t{1} << 20, '\0');
    for (int i = 0; i < mebibytes; ++i) w.write(zeros);
    w.finish();
    return gz;
  };
  const std::string zeros = bomb("", 1024);
  // In the table of arrays, where a long byte string may stand, a head claims 1 GiB; the stream
  // stops at 8 MiB, which is never reached either.
  const std::string claimed =
      bomb(std::string("\xDA\x74\x76\x00\x09\x82\x81\xD8\x56\x5B\x00\x00\x00\x00\x40\x00\x00\x00", 18), 8);
  ASSERT_LT(zeros.size(), 8u << 20);
  struct Case {
    const char* name;
    std::string file;
    const char* message;
  };
  const Case cases[] = {
      {"zeros, nothing declared", zeros, "the file is not a project: its payload begins with a number (at byte 0)"},
      {"zeros, declared as such", test_gzip::declaring(zeros, std::uint64_t{1} << 30),
       "the file is not a project: its payload begins with a number (at byte 0)"},
      {"a byte string longer than the header declares", test_gzip::declaring(claimed, 1 << 20),
       "a length exceeds the remaining data"},
      {"more than the header declares", test_gzip::declaring(zeros, 1000), "beyond the size its header declares"},
  };
  const auto dir = std::filesystem::temp_directory_path() / ("tvx_project_bombs_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto path = dir / "bomb.torvx";
    std::ofstream(path, std::ios::binary) << c.file;
    const std::size_t rss_before = peak_rss_kb();
    const ProjectLoadCounts counts = counts_of_refusal(path, c.message);
    // Refused within the first piece unpacked (256 KiB of the gigabyte): a check made after the
    // stream was unpacked whole would count 1 GiB here.
    EXPECT_LE(counts.unpacked, 256u << 10);
    EXPECT_LE(counts.handed, 256u << 10);
    // Nothing near the unpacked size was ever held.
    EXPECT_LT(peak_rss_kb() - rss_before, std::size_t{100} << 10);
  }
  std::filesystem::remove_all(dir);
}

TEST(ProjectState, SavedFilesDeclareTheirPayload) {
  const auto dir = std::filesystem::temp_directory_path() / ("tvx_project_declared_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const auto path = dir / "work.torvx";
  save_project_file(path, sample());
  std::ifstream in(path, std::ios::binary);
  const std::string file((std::istreambuf_iterator<char>(in)), {});
  GzipReader r([](std::string_view) {}, std::uint64_t{1} << 40);
  r.feed(file);
  r.finish();
  EXPECT_EQ(r.declared_size(), encode_project(sample()).size());
  EXPECT_EQ(r.produced(), encode_project(sample()).size());
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace tvx
