// torvenix-cli figure FILE VAR [--group G] [--type TYPE] [--kind KIND] [--width W] [--height H]
// [--plot-types]: the figure of one variable of a data file as the descriptives run draws it (or in
// another kind its type can be drawn in), printed as a figure document with the kind drawn. --type
// retypes the variable first, as the Data Summary's type change does; --group draws the variable
// against a grouping variable as a grouped pane does; --plot-types prints the kinds the plot editor
// offers for that figure instead of the figure.
#include <cmath>
#include <nlohmann/json.hpp>

#include "analysis/plot_type_offer.h"
#include "analysis/statvar.h"
#include "app/cli/cli.h"
#include "app/cli/cli_load.h"
#include "figures/figure.h"
#include "workspace/grouped_desc_proxy.h"
#include "workspace/variable_pane_model.h"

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

// The grouped figure of `var` against the grouping variable `group_name`, as a grouped pane draws
// it, or in --kind through the grouped figure holder.
nlohmann::json grouped(const Args& a, const LoadedFile& file, const std::shared_ptr<Statvar>& var,
                       const std::string& group_name, int width, int height) {
  const std::shared_ptr<Statvar> group = lookup_variable(file.parsed, group_name);
  if (!group)
    throw UsageError(with_load_warnings(
        "unknown grouping variable '" + group_name + "' (the file has: " + variable_names(file.parsed) + ")", file));
  std::optional<FigurePair> pair = gui::pane::grouped_figure(*var, *group, width, height, "#000000");
  if (!pair) throw std::runtime_error("the grouped figure of '" + var->name + "' could not be drawn");
  if (const std::string* kind = a.option("kind")) {
    const gui::GroupedDescProxy proxy(var, group, pair->figure, pair->kind);
    pair = proxy.generate_plot_for_type(*kind, width, height);
  }
  nlohmann::json doc = {{"file", a.positional[0]},
                        {"variable", var->name},
                        {"group", group->name},
                        {"type", var->type},
                        {"fig_type", pair->kind}};
  if (a.has_flag("plot-types")) {
    doc["plot_types"] = available_plot_types(grouped_plot_type_holder(*var, pair->kind));
    return doc;
  }
  doc["width"] = width;
  doc["height"] = height;
  doc["figure"] = figure_json(pair->figure);
  return doc;
}

const CliRegistration figure_reg{{
    "figure",
    "figure FILE VAR [--group G] [--type TYPE] [--kind KIND] [--width W] [--height H] [--plot-types]",
    "the figure of one variable (VAR by its cleaned name): the default of its type, or KIND; with --group the "
    "grouped figure against G; --plot-types prints the kinds the plot editor offers for it instead",
    [](const std::vector<std::string>& argv) -> nlohmann::json {
      const Args a = parse_args(argv, {"type", "kind", "width", "height", "group"}, {"plot-types"});
      if (a.positional.size() != 2) throw UsageError("figure takes a FILE and a variable name");
      const int width = pixels(a, "width", kDefaultWidth);
      const int height = pixels(a, "height", kDefaultHeight);
      // Every variable is typed and described, as the descriptives run leaves them.
      const LoadedFile file = load_variables(a.positional[0]);
      for (const auto& v : file.parsed.variables) v->generate_descriptives();
      const std::shared_ptr<Statvar> var = lookup_variable(file.parsed, a.positional[1]);
      if (!var)
        throw UsageError(with_load_warnings(
            "unknown variable '" + a.positional[1] + "' (the file has: " + variable_names(file.parsed) + ")", file));
      if (const std::string* type = a.option("type")) {
        if (!is_variable_type(*type)) throw UsageError("unknown variable type '" + *type + "'");
        change_variable_type(*var, *type);
      }
      if (const std::string* g = a.option("group")) return grouped(a, file, var, *g, width, height);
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
        pair = {*var->figure(), *var->fig_type()};
        outliers = var->has_outliers();
      }
      if (a.has_flag("plot-types")) {
        PlotTypeHolder drawn = plot_type_holder(*var);
        drawn.fig_type = pair.kind;
        return {{"file", a.positional[0]},
                {"variable", var->name},
                {"type", var->type},
                {"fig_type", pair.kind},
                {"plot_types", available_plot_types(drawn)}};
      }
      return {{"file", a.positional[0]},  {"variable", var->name},
              {"type", var->type},        {"fig_type", pair.kind},
              {"width", width},           {"height", height},
              {"has_outliers", outliers}, {"figure", figure_json(pair.figure)}};
    },
}};

}  // namespace
}  // namespace tvx::cli
