/*
 * Loads figure JSON from the test data directory and wraps it as the SourceFigure values that the
 * combiner's builders take. source_of() chains fixture() and source(), which fills in the key,
 * label and profile from a few arguments.
 */
#pragma once
// The combiner's figure documents under tests/data/combiner, and sources made from them.
#include <fstream>
#include <stdexcept>
#include <string>

#include "figures/plot_combiner.h"

namespace tvx::test_combiner {

inline FigureJson fixture(const std::string& name) {
  std::ifstream in(std::string(TVX_TEST_DATA_DIR) + "/combiner/" + name);
  if (!in) throw std::runtime_error(name + " not found");
  return FigureJson::parse(in);
}

inline pcomb::SourceFigure source(FigureJson fig, std::string variables, std::string test = "T-Test",
                                  std::string key = {}) {
  pcomb::SourceFigure s;
  // Must run before `test` and `variables` are moved from. Variables "a" give "qstat|T-Test|a#0";
  // equal arguments give equal keys, so pass `key` to tell such sources apart.
  s.key = key.empty() ? "qstat|" + test + "|" + variables + "#0" : key;
  s.label = variables.empty() ? test : variables;
  s.test = std::move(test);
  s.variables = std::move(variables);
  s.plot_type = "Scatter";
  s.figure = std::move(fig);
  s.profile = pcomb::profile(s.figure);
  return s;
}

inline pcomb::SourceFigure source_of(const std::string& file, std::string variables, std::string test = "T-Test") {
  return source(fixture(file), std::move(variables), std::move(test));
}

}  // namespace tvx::test_combiner
