/*
 * Builds one large synthetic figure in memory for benchmarks, as a JSON object of traces and
 * layout. The values follow from the loop counters alone, so each call gives the same figure and
 * timings of different runs can be compared.
 */
#pragma once
// The plot editor benchmarks' large figure: 75 series groups (a line with a confidence band each)
// and 100,000 points.
#include <string>

#include "figures/figure.h"

namespace tvx::bench {

constexpr int kGroups = 75;
constexpr int kPoints = 100000;

inline FigureJson big_figure() {
  FigureJson data = FigureJson::array();
  // Integer division gives 666 points for each of the 150 traces, so the figure holds 99,900
  // points in all, just under kPoints.
  const int per_trace = kPoints / (2 * kGroups);
  for (int g = 0; g < kGroups; ++g) {
    FigureJson x = FigureJson::array(), y = FigureJson::array(), bx = FigureJson::array(), by = FigureJson::array();
    for (int i = 0; i < per_trace; ++i) {
      x.push_back(i);
      y.push_back(g + 0.001 * i);
      bx.push_back(i);
      by.push_back(g + 0.5 + 0.001 * i);
    }
    const std::string name = "G" + std::to_string(g);
    data.push_back({{"type", "scatter"},
                    {"mode", "lines"},
                    {"name", "Survival: " + name},
                    {"x", x},
                    {"y", y},
                    {"line", {{"color", "#1f77b4"}, {"width", 2}}}});
    // The band stays out of the legend, which leaves one entry per group: 75 rather than 150.
    data.push_back({{"type", "scatter"},
                    {"name", "95% CI: " + name},
                    {"x", bx},
                    {"y", by},
                    {"fill", "toself"},
                    {"fillcolor", "rgba(31, 119, 180, 0.2)"},
                    {"line", {{"width", 0}}},
                    {"showlegend", false}});
  }
  return {{"data", data},
          {"layout",
           {{"title", {{"text", "Many groups"}}},
            {"width", 800},
            {"height", 500},
            {"xaxis", {{"title", {{"text", "x"}}}}},
            {"yaxis", {{"title", {{"text", "y"}}}}}}}};
}

}  // namespace tvx::bench
