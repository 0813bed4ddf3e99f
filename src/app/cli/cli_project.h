#pragma once
// What the driver's project commands share: a project state of a data file's variables, and its
// saving through the project codec.
#include <string>

#include "analysis/parse_dataframe.h"
#include "analysis/project_state.h"

namespace tvx::cli {

// The sizes the interface draws at: a result's figure 800 pixels wide at 0.6 of its width.
inline constexpr int kResultWidth = 800;
inline constexpr double kResultAspectRatio = 0.6;

// A project of the file's variables as the descriptives run leaves them: every variable with its
// descriptives and its figure, all of them in Data Summary.
ProjectState project_of_variables(const ParsedData& parsed);

// Saves the state to OUT (a ".torvx" path) in one step, so a failed save leaves an existing file
// as it was. Throws UsageError naming the reason.
void save_project(const std::string& out, const ProjectState& state);
// Throws UsageError when OUT is not a ".torvx" path, before anything is computed.
void check_project_path(const std::string& out);

}  // namespace tvx::cli
