/*
 * Provides the command that prints the program's name and version as JSON and refuses positional
 * arguments with a usage error.
 */
#include <nlohmann/json.hpp>

#include "app/cli/cli.h"
#include "core/version.h"

namespace tvx::cli {
namespace {

const CliRegistration version_reg{{
    "version",
    "version",
    "the program and engine version",
    [](const std::vector<std::string>& argv) -> nlohmann::json {
      const Args a = parse_args(argv, {});
      if (!a.positional.empty()) throw UsageError("version takes no arguments");
      return {{"program", "Torvenix"}, {"version", kVersion}};
    },
}};

}  // namespace
}  // namespace tvx::cli
