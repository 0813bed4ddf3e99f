#pragma once
// A project of a table's variables as the program saves it after loading: each described and
// drawn, and all of them listed in Data Summary.
#include "analysis/parse_dataframe.h"
#include "analysis/project_state.h"

namespace tvx_test {

inline tvx::ProjectState drawn_project(tvx::Table t) {
  tvx::ProjectState s;
  s.variables = tvx::parse_dataframe(std::move(t)).variables;
  for (auto& v : s.variables) {
    v->generate_descriptives();
    v->draw_desc_plot(300, 0.75);
  }
  s.desc_vars = s.variables;
  return s;
}

}  // namespace tvx_test
