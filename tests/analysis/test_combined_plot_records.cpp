// Combined figures in project files: every field round-trips, absent fields take the record's
// defaults, a damaged record refuses the whole file.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <nlohmann/json.hpp>

#include "analysis/project_state.h"
#include "core/plain_codec.h"

namespace tvx {
namespace {

FigureJson scatter(const std::string& name) {
  return {{"data", {{{"type", "scatter"}, {"x", {1, 2, 3}}, {"y", {1.5, std::nan(""), 2}}, {"name", name}}}},
          {"layout", {{"xaxis", {{"title", {{"text", "Age"}}}}}}}};
}

pcomb::SourceFigure source(const std::string& variables) {
  pcomb::SourceFigure s;
  s.key = "qstat|T-Test|" + variables + "#0";
  s.label = variables;
  s.test = "T-Test";
  s.variables = variables;
  s.plot_type = "Means Bar";
  s.figure = scatter(variables);
  s.profile = pcomb::profile(s.figure);
  return s;
}

ProjectState with_plots() {
  ProjectState s;
  auto grid = std::make_shared<pcomb::CombinedPlot>("grid", std::vector{source("a|b#1"), source("{[exit]}")},
                                                    FigureJson{{"columns", 1}, {"custom", "kept"}}, "Two panels");
  grid->set_thumbnail(std::string("\x89PNG\r\n\x1a\n\0\xff", 10));
  // A record of an older file, kept without the time of its making.
  const pcomb::CombinedPlot made("overlay", std::vector{source("a"), source("b")});
  auto overlay = std::make_shared<pcomb::CombinedPlot>(pcomb::CombinedPlot::restored(
      {made.mode(), made.sources(), made.options(), made.title(), made.fig_type(), made.figure(), {}, {}}));
  s.combined_plots = {grid, overlay};
  return s;
}

// The payload with the first combined record edited at the plain level.
std::string with_record(const std::function<void(PlainRecord&)>& edit) {
  PlainValue top = decode_plain(encode_project(with_plots()));
  for (auto& [k, v] : std::get<PlainMap>(top)) {
    if (!k.is<std::string>() || k.as<std::string>() != "state") continue;
    for (auto& [name, field] : std::get<PlainRecord>(v).fields)
      if (name == "combined_plots") edit(std::get<PlainRecord>(std::get<PlainList>(field)[0]));
  }
  return encode_plain(top);
}

PlainValue* field_of(PlainRecord& r, const std::string& name) {
  for (auto& [k, v] : r.fields)
    if (k == name) return &v;
  return nullptr;
}

}  // namespace

TEST(CombinedPlotRecords, RoundTripKeepsEveryFieldAndTheSameBytes) {
  const ProjectState s = with_plots();
  const std::string payload = encode_project(s);
  const ProjectState back = decode_project(payload);
  EXPECT_EQ(encode_project(back), payload);
  ASSERT_EQ(back.combined_plots.size(), 2u);
  const pcomb::CombinedPlot& a = *s.combined_plots[0];
  const pcomb::CombinedPlot& b = *back.combined_plots[0];
  EXPECT_EQ(b.mode(), "grid");
  EXPECT_EQ(b.title(), "Two panels");
  EXPECT_EQ(b.fig_type(), "Combined Grid");
  EXPECT_EQ(b.options(), a.options());
  EXPECT_EQ(b.options()["custom"], "kept");
  EXPECT_EQ(b.thumbnail_png(), a.thumbnail_png());  // bytes, NUL and all
  EXPECT_EQ(b.created(), a.created());
  ASSERT_TRUE(b.figure());
  EXPECT_EQ(nlohmann::json(*b.figure()).dump(), nlohmann::json(*a.figure()).dump());
  ASSERT_EQ(b.sources().size(), 2u);
  EXPECT_EQ(b.sources()[0].key, "qstat|T-Test|a|b#1#0");
  EXPECT_EQ(b.sources()[1].label, "{[exit]}");
  EXPECT_EQ(b.sources()[0].profile, a.sources()[0].profile);
  EXPECT_TRUE(std::isnan(b.sources()[0].figure["data"][0]["y"][1].get<double>()));  // NaN survives the file
  EXPECT_EQ(b.source_keys(), a.source_keys());
  EXPECT_FALSE(back.combined_plots[1]->created());
  EXPECT_EQ(back.combined_plots[1]->mode(), "overlay");
}

// The project fuzz target's seed with combined figures reads as this payload does, so the fuzzer
// starts from records the reader accepts. With TVX_WRITE_FUZZ_SEED set to a folder, the payload is written there
// instead (to renew the seed after a change of the records).
TEST(CombinedPlotRecords, FuzzSeedIsTheCurrentPayload) {
  const std::string payload = encode_project(with_plots());
  if (const char* dir = std::getenv("TVX_WRITE_FUZZ_SEED")) {
    std::ofstream(std::string(dir) + "/combined_plots", std::ios::binary) << payload;
    return;
  }
  std::ifstream in(std::string(TVX_SOURCE_DIR) + "/tests/fuzz/corpus/project/combined_plots", std::ios::binary);
  ASSERT_TRUE(in) << "the seed tests/fuzz/corpus/project/combined_plots is missing";
  const std::string seed((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The payload holds the time of its making, so the seed is compared by what it reads as.
  const ProjectState from_seed = decode_project(seed);
  const ProjectState now = decode_project(payload);
  ASSERT_EQ(from_seed.combined_plots.size(), now.combined_plots.size()) << "renew the seed with TVX_WRITE_FUZZ_SEED";
  for (std::size_t i = 0; i < now.combined_plots.size(); ++i) {
    EXPECT_EQ(from_seed.combined_plots[i]->mode(), now.combined_plots[i]->mode());
    EXPECT_EQ(from_seed.combined_plots[i]->source_keys(), now.combined_plots[i]->source_keys());
  }
}

TEST(CombinedPlotRecords, AbsentFieldsTakeTheDefaults) {
  const std::string payload = with_record([](PlainRecord& r) {
    r.fields.erase(std::remove_if(r.fields.begin(), r.fields.end(), [](const auto& f) { return f.first != "title"; }),
                   r.fields.end());
  });
  const ProjectState back = decode_project(payload);
  const pcomb::CombinedPlot& p = *back.combined_plots[0];
  EXPECT_EQ(p.mode(), "grid");
  EXPECT_TRUE(p.sources().empty());
  EXPECT_EQ(p.options(), pcomb::default_options());
  EXPECT_EQ(p.title(), "Two panels");
  EXPECT_EQ(p.fig_type(), "Combined Grid");
  EXPECT_FALSE(p.figure());
  EXPECT_FALSE(p.thumbnail_png());
  EXPECT_FALSE(p.created());

  // A source without its profile is profiled again; its other texts default to empty.
  const ProjectState again = decode_project(with_record([](PlainRecord& r) {
    auto& src = std::get<PlainRecord>(std::get<PlainList>(*field_of(r, "sources"))[0]);
    src.fields.erase(
        std::remove_if(src.fields.begin(), src.fields.end(), [](const auto& f) { return f.first != "figure"; }),
        src.fields.end());
  }));
  const pcomb::SourceFigure& s = again.combined_plots[0]->sources()[0];
  EXPECT_EQ(s.profile.x_title, "Age");
  EXPECT_EQ(s.key, "");
}

TEST(CombinedPlotRecords, ADamagedRecordRefusesTheFile) {
  struct Case {
    const char* name;
    std::function<void(PlainRecord&)> edit;
    const char* message;
  };
  const std::vector<Case> cases = {
      {"unknown mode", [](PlainRecord& r) { *field_of(r, "mode") = "stack"; }, "Unknown combine mode: 'stack'"},
      {"thumbnail as text", [](PlainRecord& r) { *field_of(r, "thumbnail_png") = "png"; }, "thumbnail_png"},
      {"created as text", [](PlainRecord& r) { *field_of(r, "created") = "yesterday"; }, "created"},
      {"options as a list", [](PlainRecord& r) { *field_of(r, "options") = PlainList{}; }, "options"},
      {"a source of another type",
       [](PlainRecord& r) {
         std::get<PlainList>(*field_of(r, "sources")).push_back(PlainRecord{"Statvar", {}});
       },
       "SourceFigure"},
      {"a source without figure",
       [](PlainRecord& r) {
         auto& src = std::get<PlainRecord>(std::get<PlainList>(*field_of(r, "sources"))[0]);
         *field_of(src, "figure") = PlainNull{};
       },
       "SourceFigure.figure"},
      {"a profile with numbers for trace types",
       [](PlainRecord& r) {
         auto& src = std::get<PlainRecord>(std::get<PlainList>(*field_of(r, "sources"))[0]);
         auto& prof = std::get<PlainRecord>(*field_of(src, "profile"));
         *field_of(prof, "trace_types") = PlainList{PlainValue(1)};
       },
       "trace_types"},
      {"an unknown field", [](PlainRecord& r) { r.fields.emplace_back("macro", "x"); }, "'macro'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      decode_project(with_record(c.edit));
      ADD_FAILURE() << "accepted";
    } catch (const ProjectFormatError& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
  }
}

}  // namespace tvx

// A save takes a snapshot on the thread that owns the records and encodes it on a worker: the
// snapshot and its payload share every combined figure and source with the records.
TEST(CombinedPlotRecords, SaveCopiesNoFigure) {
  const ProjectState s = with_plots();
  const std::size_t at = pcomb::figure_copies();
  const ProjectState snapshot = project_snapshot(s);
  ASSERT_EQ(snapshot.combined_plots.size(), s.combined_plots.size());
  for (std::size_t i = 0; i < s.combined_plots.size(); ++i) {
    EXPECT_NE(snapshot.combined_plots[i], s.combined_plots[i]);  // a record of its own
    EXPECT_EQ(snapshot.combined_plots[i]->figure(), s.combined_plots[i]->figure());
    EXPECT_EQ(snapshot.combined_plots[i]->shared_sources(), s.combined_plots[i]->shared_sources());
  }
  const std::string payload = encode_project(snapshot);
  EXPECT_EQ(pcomb::figure_copies(), at);
  EXPECT_EQ(payload, encode_project(s));
}
