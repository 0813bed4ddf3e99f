/*
 * Creates, rebuilds and edits combined figure records. Builds go through `made`, which rewrites
 * the labels and options it is given, so the record hands it copies and swaps the results in once
 * the build has returned. A build that throws therefore never reaches the swap. Replacing the
 * shared pointers, instead of writing through them, leaves other holders with the sources and
 * figure they had.
 */
#include "figures/combined_plot.h"

#include <atomic>
#include <chrono>
#include <ctime>
#include <stdexcept>

#include "core/i18n.h"
#include "figures/figure.h"
#include "figures/plot_designer_data.h"

namespace tvx::pcomb {

LocalMicros local_now() {
  const auto now = std::chrono::system_clock::now();
  const std::time_t secs = std::chrono::system_clock::to_time_t(now);
  std::tm local{};
  // The reentrant form fills a caller's buffer, so calls on several threads do not share a result.
  localtime_r(&secs, &local);
  const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(now.time_since_epoch()).count() % 1'000'000;
  // The wall clock's fields read as if they were UTC: a naive local date-time.
  const std::time_t as_utc = timegm(&local);
  // At UTC+2, 12:30 UTC has the local fields 14:30 and is stored as if it were 14:30 UTC. Such
  // values suit display, not comparison across time zones.
  return static_cast<LocalMicros>(as_utc) * 1'000'000 + micros;
}

// Cuts the time down to the whole minute, so 14:30:59 shows as 14:30, and keeps the 16 characters
// of date, hour and minute.
std::string format_created(LocalMicros t) { return figdata::iso_text(t - t % 60'000'000, false).substr(0, 16); }

namespace {

// Hands the mode back so that it can stand in the initializer list, where it throws before the
// sources are stored.
std::string checked_mode(std::string mode) {
  if (!is_mode(mode)) throw std::invalid_argument("Unknown combine mode: '" + mode + "'");
  return mode;
}

// Relaxed order is enough, because the number guards no other memory.
std::atomic<std::size_t> copied_figures{0};

// A copy of the sources, counted.
std::vector<SourceFigure> copied_sources(const std::vector<SourceFigure>& sources) {
  copied_figures.fetch_add(sources.size(), std::memory_order_relaxed);
  return sources;
}

}  // namespace

std::size_t figure_copies() { return copied_figures.load(std::memory_order_relaxed); }

CombinedPlot::CombinedPlot(std::string m, std::vector<SourceFigure> srcs, const FigureJson& opts, std::string t)
    : mode_(checked_mode(std::move(m))),
      sources_(std::make_shared<const std::vector<SourceFigure>>(std::move(srcs))),
      options_(merged_options(opts)) {
  // An explicit title wins over the one in the options. The result is written back so that both
  // agree.
  if (t.empty()) {
    const auto it = options_.find("title");
    if (it != options_.end() && it->is_string()) t = it->get<std::string>();
  }
  title_ = std::move(t);
  options_["title"] = title_;
  fig_type_ = std::string(mode_ == MODE_OVERLAY ? FIG_TYPE_OVERLAY : FIG_TYPE_GRID);
  created_ = local_now();
  // Comes last, since it reads the mode, sources, options and title set above.
  regenerate();
}

// Takes the options, figure type and creation time as stored, without merging in defaults or
// building.
CombinedPlot CombinedPlot::restored(StoredCombinedPlot stored) {
  CombinedPlot p;
  p.mode_ = checked_mode(std::move(stored.mode));
  p.sources_ = std::make_shared<const std::vector<SourceFigure>>(std::move(stored.sources));
  p.options_ = std::move(stored.options);
  p.title_ = std::move(stored.title);
  p.fig_type_ = std::move(stored.fig_type);
  p.figure_ = std::move(stored.figure);
  p.thumbnail_png_ = std::move(stored.thumbnail_png);
  p.created_ = stored.created;
  return p;
}

// Changes both `sources` and `options` in place, so callers pass copies of their own. Labels are
// made unique before the build because the overlay's legend shows them.
FigureJson CombinedPlot::made(std::string_view mode, std::vector<SourceFigure>& sources, FigureJson& options,
                              const std::string& title) {
  disambiguate_labels(sources);
  if (!options.is_object()) options = FigureJson::object();
  options["title"] = title;
  return build(mode, sources, options);
}

void CombinedPlot::take_figure(FigureJson fig) {
  figure_ = std::make_shared<const FigureJson>(std::move(fig));
  thumbnail_png_.reset();
}

// Null is not an object, so no option changes.
void CombinedPlot::regenerate() { regenerate_with(nullptr); }

void CombinedPlot::regenerate_with(const FigureJson& changed) {
  FigureJson opts = options_.is_object() ? options_ : FigureJson::object();
  // Replaces whole top-level values: a nested option is not merged member by member.
  if (changed.is_object())
    for (const auto& [k, v] : changed.items()) opts[k] = v;
  std::vector<SourceFigure> srcs = copied_sources(*sources_);
  FigureJson fig = made(mode_, srcs, opts, title_);
  sources_ = std::make_shared<const std::vector<SourceFigure>>(std::move(srcs));
  options_ = std::move(opts);
  take_figure(std::move(fig));
}

// Each source ends up either refreshed or missing, so the two counts add up to the number of
// sources. Of three, with one holder gone and one figure that cannot be profiled, the result is 1
// refreshed and 2 missing; those two are still drawn from their saved copies.
RebuildOutcome CombinedPlot::rebuilt(std::string_view mode, const std::vector<SourceFigure>& sources,
                                     FigureJson options, const std::string& title, const RebuildLookup& lookup) {
  RebuildOutcome out;
  std::vector<SourceFigure> srcs = copied_sources(sources);
  for (SourceFigure& s : srcs) {
    const auto it = lookup.find(s.key);
    if (it == lookup.end() || !it->second.figure.is_object()) {
      ++out.missing;
      continue;
    }
    // Profiled into a local first: if this throws, the source keeps its old figure and the profile
    // that matches it.
    FigureProfile prof;
    try {
      prof = profile(it->second.figure);
    } catch (const std::exception&) {
      ++out.missing;  // a figure that cannot be combined any more: kept as saved
      continue;
    }
    s.figure = it->second.figure;
    copied_figures.fetch_add(1, std::memory_order_relaxed);
    s.profile = std::move(prof);
    if (!it->second.fig_type.empty()) s.plot_type = it->second.fig_type;
    ++out.refreshed;
  }
  out.figure = made(mode, srcs, options, title);
  out.sources = std::move(srcs);
  return out;
}

// The mode, options and figure type stay the record's own; only the sources and figure come from
// the outcome.
void CombinedPlot::install(RebuildOutcome outcome) {
  sources_ = std::make_shared<const std::vector<SourceFigure>>(std::move(outcome.sources));
  options_["title"] = title_;
  take_figure(std::move(outcome.figure));
}

// A later regenerate builds from the sources and options again, so edits made in `doc` do not
// survive it.
void CombinedPlot::set_figure(SharedFigure doc, const std::optional<std::string>& kind, const std::string& title_text) {
  figure_ = std::move(doc);
  if (kind) fig_type_ = *kind;
  if (!title_text.empty()) title_ = title_text;
  thumbnail_png_.reset();
}

void CombinedPlot::retitle(const std::string& typed) {
  if (typed.empty() || typed == title_) return;
  title_ = typed;
  options_["title"] = typed;
  if (!figure_) return;
  // The document may be shared with copies of the record, so the new title goes into a fresh one.
  // Only the figure's text is escaped; the record keeps the title as typed.
  FigureJson fig = *figure_;
  copied_figures.fetch_add(1, std::memory_order_relaxed);
  fig["layout"]["title"]["text"] = escape_markup(typed);
  figure_ = std::make_shared<const FigureJson>(std::move(fig));
}

void CombinedPlot::set_thumbnail(std::string png) { thumbnail_png_ = std::move(png); }

std::pair<int, int> CombinedPlot::rebuild(const RebuildLookup& lookup) {
  RebuildOutcome out = rebuilt(mode_, *sources_, options_, title_, lookup);
  // Read before the outcome is moved into `install`.
  const std::pair<int, int> counts{out.refreshed, out.missing};
  install(std::move(out));
  return counts;
}

std::vector<std::string> CombinedPlot::source_keys() const {
  std::vector<std::string> out;
  for (const auto& s : *sources_) out.push_back(s.key);
  return out;
}

std::string CombinedPlot::describe_variables() const {
  std::string out;
  for (const auto& s : *sources_) {
    if (!out.empty()) out += "; ";
    out += s.label;
  }
  return out;
}

// One line per source. The test is left out when the label already contains it: "t-test of weight"
// with plot type "box" gives "t-test of weight — box".
std::string CombinedPlot::describe_sources() const {
  std::string out;
  for (const auto& s : *sources_) {
    std::string line = s.label;
    if (!s.test.empty() && s.label.find(s.test) == std::string::npos) line += " — " + s.test;
    if (!s.plot_type.empty()) line += " — " + s.plot_type;
    if (!out.empty()) out += "\n";
    out += line;
  }
  return out;
}

std::string CombinedPlot::mode_label() const {
  return tr(mode_ == MODE_OVERLAY ? "pcomb_mode_overlay" : "pcomb_mode_grid");
}

}  // namespace tvx::pcomb
