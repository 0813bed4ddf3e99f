#include "figures/combined_plot.h"

#include <chrono>
#include <ctime>
#include <stdexcept>

#include "core/i18n.h"
#include "figures/plot_designer_data.h"

namespace tvx::pcomb {

LocalMicros local_now() {
  const auto now = std::chrono::system_clock::now();
  const std::time_t secs = std::chrono::system_clock::to_time_t(now);
  std::tm local{};
  localtime_r(&secs, &local);
  const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(now.time_since_epoch()).count() % 1'000'000;
  // The wall clock's fields read as if they were UTC: a naive local date-time.
  const std::time_t as_utc = timegm(&local);
  return static_cast<LocalMicros>(as_utc) * 1'000'000 + micros;
}

std::string format_created(LocalMicros t) { return figdata::iso_text(t - t % 60'000'000, false).substr(0, 16); }

namespace {

std::string checked_mode(std::string mode) {
  if (!is_mode(mode)) throw std::invalid_argument("Unknown combine mode: '" + mode + "'");
  return mode;
}

}  // namespace

CombinedPlot::CombinedPlot(std::string m, std::vector<SourceFigure> srcs, const FigureJson& opts, std::string t)
    : mode(checked_mode(std::move(m))), sources(std::move(srcs)), options(merged_options(opts)) {
  if (t.empty()) {
    const auto it = options.find("title");
    if (it != options.end() && it->is_string()) t = it->get<std::string>();
  }
  title = std::move(t);
  options["title"] = title;
  fig_type = std::string(mode == MODE_OVERLAY ? FIG_TYPE_OVERLAY : FIG_TYPE_GRID);
  created = local_now();
  regenerate();
}

CombinedPlot CombinedPlot::restored() { return CombinedPlot(); }

FigureJson CombinedPlot::made(std::string_view mode, std::vector<SourceFigure>& sources, FigureJson& options,
                              const std::string& title) {
  disambiguate_labels(sources);
  if (!options.is_object()) options = FigureJson::object();
  options["title"] = title;
  return build(mode, sources, options);
}

void CombinedPlot::regenerate() {
  std::vector<SourceFigure> srcs = sources;
  FigureJson opts = options;
  FigureJson fig = made(mode, srcs, opts, title);
  sources = std::move(srcs);
  options = std::move(opts);
  figure = std::move(fig);
  thumbnail_png.reset();
}

RebuildOutcome CombinedPlot::rebuilt(std::string_view mode, std::vector<SourceFigure> sources, FigureJson options,
                                     const std::string& title, const RebuildLookup& lookup) {
  RebuildOutcome out;
  for (SourceFigure& s : sources) {
    const auto it = lookup.find(s.key);
    if (it == lookup.end() || !it->second.figure.is_object()) {
      ++out.missing;
      continue;
    }
    FigureProfile prof;
    try {
      prof = profile(it->second.figure);
    } catch (const std::exception&) {
      ++out.missing;  // a figure that cannot be combined any more: kept as saved
      continue;
    }
    s.figure = it->second.figure;
    s.profile = std::move(prof);
    if (!it->second.fig_type.empty()) s.plot_type = it->second.fig_type;
    ++out.refreshed;
  }
  out.figure = made(mode, sources, options, title);
  out.sources = std::move(sources);
  return out;
}

void CombinedPlot::install(RebuildOutcome outcome) {
  sources = std::move(outcome.sources);
  options["title"] = title;
  figure = std::move(outcome.figure);
  thumbnail_png.reset();
}

void CombinedPlot::set_figure(FigureJson doc, const std::optional<std::string>& kind, const std::string& title_text) {
  figure = std::move(doc);
  if (kind) fig_type = *kind;
  if (!title_text.empty()) title = title_text;
  thumbnail_png.reset();
}

std::pair<int, int> CombinedPlot::rebuild(const RebuildLookup& lookup) {
  RebuildOutcome out = rebuilt(mode, sources, options, title, lookup);
  const std::pair<int, int> counts{out.refreshed, out.missing};
  install(std::move(out));
  return counts;
}

std::vector<std::string> CombinedPlot::source_keys() const {
  std::vector<std::string> out;
  for (const auto& s : sources) out.push_back(s.key);
  return out;
}

std::string CombinedPlot::describe_variables() const {
  std::string out;
  for (const auto& s : sources) {
    if (!out.empty()) out += "; ";
    out += s.label;
  }
  return out;
}

std::string CombinedPlot::describe_sources() const {
  std::string out;
  for (const auto& s : sources) {
    std::string line = s.label;
    if (!s.test.empty() && s.label.find(s.test) == std::string::npos) line += " — " + s.test;
    if (!s.plot_type.empty()) line += " — " + s.plot_type;
    if (!out.empty()) out += "\n";
    out += line;
  }
  return out;
}

std::string CombinedPlot::mode_label() const {
  return tr(mode == MODE_OVERLAY ? "pcomb_mode_overlay" : "pcomb_mode_grid");
}

}  // namespace tvx::pcomb
