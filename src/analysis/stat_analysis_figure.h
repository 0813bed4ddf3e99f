#pragma once
// The figure of a result in any of the result kinds, drawn from the data the result holds: the
// one dispatch behind a run's default figure, the user's preferred kind and the plot editor's
// switch of kind.
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string_view>
#include <variant>
#include <vector>

#include "analysis/figure_inputs.h"
#include "analysis/stat_analysis.h"
#include "core/table.h"
#include "figures/figure.h"
#include "figures/result_shapes.h"

namespace tvx {

using GroupStatistics = std::variant<std::vector<GroupStat>, std::vector<CellStat>>;

// What a result figure is drawn from. The slots are snapshots (read once, so a figure drawn on a
// worker never sees a variable change half-way); the other fields are borrowed from the holder,
// which must outlive the call, and a null pointer is a field the holder does not have.
struct ResultFigureData {
  struct SlotData {
    bool is_list = false;
    std::vector<VarSnapshot> members;
  };
  // The value and grouping sides a run assigned. Without them they follow from the types: when v1
  // and v2 are single variables, the continuous v1 is the value and v2 the grouping, otherwise v1
  // groups v2.
  struct Roles {
    VarSnapshot grouping;
    VarSnapshot value;
  };

  std::optional<SlotData> v1, v2, v3;
  std::optional<Roles> roles;
  // The test of the result: the regressions of one predictor hold their outcome in the first
  // slot, and their figures draw the predictor (the second slot) on x.
  std::string test;
  const GroupStatistics* group_statistics = nullptr;
  const Table* contingency_table = nullptr;
  const nlohmann::json* kmf_dict = nullptr;
  const nlohmann::json* roc_data = nullptr;
  const nlohmann::json* normality_data = nullptr;
  const nlohmann::json* kendall_data = nullptr;
  const nlohmann::json* agreement_data = nullptr;
  const nlohmann::json* forest_data = nullptr;
};

// Draws the kind (a PlotTypes value) and returns the figure with the kind actually drawn; nothing
// is stored. Throws std::invalid_argument with the message the user is shown: "Unknown plot type:
// '{kind}'" for a kind that is not a result kind (the single-variable kinds included), the
// grouping-variable message for a group kind without a grouping side, "'{kind}' needs {what},
// which this result does not have." for a missing input, the translated "msg_plot_needs_outcomes"
// for a radar, parallel-coordinates or scatter-matrix figure of a result with fewer than two
// continuous outcomes, or the builder's own message.
FigurePair generate_result_plot(const ResultFigureData& data, std::string_view plot_type, int width, int height);

// The kind a run of the test draws before any preferred kind applies, as the analysis dispatch
// lists it; none for a test this build does not run.
std::optional<std::string_view> default_figure_kind(std::string_view test);

// The 60 result kinds in the order the dispatch lists them.
std::span<const char* const> result_plot_kinds();
// Whether a result of this shape can have the kind at all: false for a kind that is not a result
// kind, for a group kind without a grouping side, and for the kinds that compare outcomes (radar,
// parallel coordinates, scatter matrix) with fewer than two continuous outcomes or no group. The
// lists a user picks a kind for a result from, and the preferred kind applied after a run, offer
// only kinds that apply. A kind that applies may still fail on the data (too few complete rows).
bool result_plot_kind_applies(const ResultFigureData& data, std::string_view plot_type);
// The same for a result holding these inputs (the check above of a result's data, and of what
// every result of one test holds): false for a kind that is not a result kind.
bool result_plot_kind_drawn_from(FigureInputs held, std::string_view plot_type);

// Draws the kind with `build` (generate_result_plot, or a test's fake), then keeps the drawing's
// recipe in the analysis as its figure (the text sizes drawn with and the models the current fit
// scope kept) and sets fig_type to the kind drawn. Throws what drawing throws and then changes
// nothing.
void draw_result_figure(StatAnalysis& analysis, const ResultFigureData& data, std::string_view plot_type, int width,
                        int height, const TestFunctions::FigureBuilder& build);

// The analysis's current slots (read now) and its optional fields, as the dispatch reads them.
ResultFigureData result_figure_data(const StatAnalysis& analysis);
// The same without the slots, for a run that draws from the snapshots it took at its start.
ResultFigureData result_figure_fields(const StatAnalysis& analysis);

}  // namespace tvx
