// torvenix-cli figure FILE VAR [--type TYPE] [--kind KIND] [--width W] [--height H]: the figure of
// one variable of a data file as the descriptives run draws it (or in another kind its type can be
// drawn in), printed as a figure document with the kind drawn. --type retypes the variable first,
// as the Data Summary's type change does.
#include <cmath>
#include <nlohmann/json.hpp>

#include "analysis/statvar.h"
#include "app/cli/cli.h"
#include "app/cli/cli_load.h"
#include "figures/figure.h"

namespace tvx::cli {
namespace {

// The descriptives run draws at an aspect ratio of 0.75; these are its proportions.
constexpr int kDefaultWidth = 600;
constexpr int kDefaultHeight = 450;
constexpr int kMaxPixels = 20'000;

int pixels(const Args& a, const char* option, int fallback) {
  const std::string* s = a.option(option);
  if (!s) return fallback;
  std::size_t used = 0;
  long v = 0;
  try {
    v = std::stol(*s, &used);
  } catch (const std::exception&) {
    used = 0;
  }
  if (used == 0 || used != s->size() || v < 1 || v > kMaxPixels)
    throw UsageError(std::string("--") + option + " needs a whole number of pixels from 1 to " +
                     std::to_string(kMaxPixels) + ", got '" + *s + "'");
  return static_cast<int>(v);
}

std::string joined(const std::vector<std::string_view>& kinds) {
  std::string out;
  for (const auto k : kinds) out += (out.empty() ? "" : ", ") + std::string(k);
  return out;
}

const CliRegistration figure_reg{{
    "figure",
    "figure FILE VAR [--type TYPE] [--kind KIND] [--width W] [--height H]",
    "the figure of one variable (VAR by its cleaned name): the default of its type, or KIND",
    [](const std::vector<std::string>& argv) -> nlohmann::json {
      const Args a = parse_args(argv, {"type", "kind", "width", "height"});
      if (a.positional.size() != 2) throw UsageError("figure takes a FILE and a variable name");
      const int width = pixels(a, "width", kDefaultWidth);
      const int height = pixels(a, "height", kDefaultHeight);
      // Every variable is typed and described, as the descriptives run leaves them.
      const LoadedFile file = load_variables(a.positional[0]);
      for (const auto& v : file.parsed.variables) v->generate_descriptives();
      const std::shared_ptr<Statvar> var = lookup_variable(file.parsed, a.positional[1]);
      if (!var)
        throw UsageError("unknown variable '" + a.positional[1] + "' (the file has: " + variable_names(file.parsed) +
                         ")");
      if (const std::string* type = a.option("type")) {
        if (!is_variable_type(*type)) throw UsageError("unknown variable type '" + *type + "'");
        var->change_type(*type);
      }
      FigurePair pair;
      nlohmann::json outliers = nullptr;  // only the default draw looks for them
      if (const std::string* kind = a.option("kind")) {
        const auto kinds = variable_plot_kinds(var->type);
        bool offered = false;
        for (const auto k : kinds) offered = offered || k == *kind;
        if (!offered) {
          // An unknown kind gets the engine's own message; a known one that does not suit the
          // type says which kinds would.
          (void)var->generate_plot_for_type(*kind, width, height);
          throw UsageError("the " + (var->type.empty() ? std::string("untyped") : var->type) + " variable '" +
                           var->name + "' cannot be drawn as '" + *kind + "'" +
                           (kinds.empty() ? std::string() : "; its kinds are: " + joined(kinds)));
        }
        pair = var->generate_plot_for_type(*kind, width, height);
      } else {
        // The aspect ratio that gives exactly `width`: height / width can land a hair above the
        // true ratio, and the draw truncates the width it computes from it.
        double aspect = static_cast<double>(height) / width;
        while (std::trunc(height / aspect) < width) aspect = std::nextafter(aspect, 0.0);
        var->draw_desc_plot(height, aspect);
        pair = {*var->figure, *var->fig_type};
        outliers = var->has_outliers;
      }
      return {{"file", a.positional[0]},
              {"variable", var->name},
              {"type", var->type},
              {"fig_type", pair.kind},
              {"width", width},
              {"height", height},
              {"has_outliers", outliers},
              {"figure", figure_json(pair.figure)}};
    },
}};

}  // namespace
}  // namespace tvx::cli
