/*
 * Registers two commands over figure documents. The combine command checks the --set texts into an
 * options object, reads and profiles each input file in argument order, and hands everything to
 * one CombinedPlot, whose figure it returns with a profile, label and grade per source. The html
 * command turns a single document into a page on disk and returns just the path and size. Failures
 * of both are rethrown as UsageError, so the caller sees a message about its input.
 */
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "app/cli/cli.h"
#include "app/cli/cli_load.h"
#include "core/gzip_file.h"
#include "figures/combined_plot.h"
#include "figures/figure_page.h"
#include "figures/plot_combiner.h"
#include "render/render.h"

namespace tvx::cli {
namespace {

// One --set KEY=VALUE over the options, checked against the option's kind.
void set_option(FigureJson& opts, const std::string& assignment) {
  // Only the first '=' splits, so "k=a=b" gives key k and value "a=b". "k=" is accepted here with
  // an empty value, while "=v" has no key and is refused.
  const auto eq = assignment.find('=');
  if (eq == std::string::npos || eq == 0) throw UsageError("--set takes KEY=VALUE, not '" + assignment + "'");
  const std::string key = assignment.substr(0, eq), value = assignment.substr(eq + 1);
  // The defaults double as the schema: a key must exist there, and the JSON type of its default
  // decides how the text is read. opts receives just the overridden keys, and setting a key again
  // replaces its earlier value.
  const FigureJson& defaults = pcomb::default_options();
  const auto d = defaults.find(key);
  if (d == defaults.end()) throw UsageError("--set: unknown option '" + key + "'");
  if (d->is_boolean()) {
    if (value != "true" && value != "false") throw UsageError("--set " + key + ": true or false expected");
    opts[key] = value == "true";
  } else if (d->is_number()) {
    // used ends as the number of characters parsed, and 0 marks a failed or overflowing
    // conversion. "12px" parses as 12 with used 2 of 4 characters, so the size comparison below
    // refuses it.
    std::size_t used = 0;
    long n = 0;
    try {
      n = std::stol(value, &used);
    } catch (const std::exception&) {
      used = 0;
    }
    // columns=7 is refused, while 7 is fine for another numeric option, whose limit is 4000. Zero
    // and negative numbers fail for both.
    const long lo = 1, hi = key == "columns" ? 6 : 4000;
    if (used == 0 || used != value.size() || n < lo || n > hi)
      throw UsageError("--set " + key + ": a whole number from " + std::to_string(lo) + " to " + std::to_string(hi) +
                       " expected");
    opts[key] = n;
  } else if (key == "palette") {
    if (!pcomb::is_palette(value)) throw UsageError("--set palette: unknown palette '" + value + "'");
    opts[key] = value;
  } else {
    opts[key] = value;
  }
}

nlohmann::json profile_json(const pcomb::FigureProfile& p) {
  return {{"kind", p.kind},
          {"x_type", p.x_type},
          {"y_type", p.y_type},
          {"x_title", p.x_title},
          {"y_title", p.y_title},
          {"trace_types", p.trace_types},
          {"has_colorbar", p.has_colorbar}};
}

const CliRegistration combine{{
    "combine",
    "combine --mode grid|overlay [--title T] [--set KEY=VALUE ...] A.json B.json ...",
    "combine figure documents as a grid of panels or an overlay on shared axes",
    [](const std::vector<std::string>& argv) -> nlohmann::json {
      const Args a = parse_args(argv, {"mode", "title", "set"});
      const std::string* mode = a.option("mode");
      if (!mode) throw UsageError("combine needs --mode grid or --mode overlay");
      FigureJson opts = FigureJson::object();
      for (const std::string& s : a.all("set")) set_option(opts, s);
      std::vector<pcomb::SourceFigure> sources;
      for (const std::string& path : a.positional) {
        pcomb::SourceFigure s;
        s.figure = read_document(path);
        // For "out/a.b.json" the stem is "a.b", which serves as variables and label and gives the
        // key "file|a.b#0".
        s.variables = std::filesystem::path(path).stem().string();
        s.label = s.variables;
        s.key = "file|" + s.variables + "#0";
        // Profiling has its own handler so that the message can name the file at fault; the
        // handlers further down no longer know the path.
        try {
          s.profile = pcomb::profile(s.figure);
        } catch (const std::exception& e) {
          throw UsageError(path + ": not a figure document: " + e.what());
        }
        sources.push_back(std::move(s));
      }
      const std::string title = a.option("title") ? *a.option("title") : std::string();
      try {
        pcomb::CombinedPlot plot(*mode, std::move(sources), opts, title);
        nlohmann::json profiles = nlohmann::json::array(), grades = nlohmann::json::array(),
                       labels = nlohmann::json::array();
        // The loop reads the sources back from the plot because the local vector was moved into it
        // and must not be used again.
        for (std::size_t i = 0; i < plot.sources().size(); ++i) {
          const auto& s = plot.sources()[i];
          profiles.push_back(profile_json(s.profile));
          labels.push_back(s.label);
          // Grades compare with the first source, not the preceding one: for A, B, C they are A as
          // base, B against A and C against A. They are computed whatever the mode is.
          const auto [status, reason] = i == 0
                                            ? std::pair<std::string, std::string>{"green", "pcomb_reason_base"}
                                            : pcomb::overlay_compatibility(&plot.sources().front().profile, s.profile);
          grades.push_back({{"status", status}, {"reason", reason}});
        }
        return {{"mode", plot.mode()},
                {"fig_type", plot.fig_type()},
                {"figure", nlohmann::json(*plot.figure())},
                {"profiles", profiles},
                {"grades", grades},
                {"labels", labels}};
      } catch (const render::FigureError& e) {
        throw UsageError(std::string("The combined figure could not be built: ") + e.what());
      } catch (const std::invalid_argument& e) {
        throw UsageError(e.what());
      }
    },
}};

const CliRegistration html{{
    "html",
    "html IN.json OUT.html",
    "write a figure document as a self-contained HTML page drawn by plotly.js",
    [](const std::vector<std::string>& argv) -> nlohmann::json {
      const Args a = parse_args(argv, {});
      if (a.positional.size() != 2) throw UsageError("html takes an input document and an output file");
      const FigureJson fig = read_document(a.positional[0]);
      try {
        // The page is built completely in memory before the output is touched, so a
        // FigurePageError raised while building it leaves an existing file as it was.
        const std::string page = figure_page_html(fig, read_plotly_bundle());
        write_file_atomically(a.positional[1], page);
        return {{"output", a.positional[1]}, {"bytes", page.size()}};
      } catch (const FigurePageError& e) {
        throw UsageError(e.what());
      }
    },
}};

}  // namespace
}  // namespace tvx::cli
