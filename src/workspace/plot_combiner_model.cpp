/*
 * Keeps an ordered list of picked row keys and turns it into a combined figure, which stays
 * pending until it is saved into a collection owned by the caller. A change of rows, ticks or mode
 * ends in one recompute that marks, grades and prunes the picks and then tells the view. Build,
 * rebuild, re-render and thumbnail work follows one path: copy or share the inputs, count the job
 * as outstanding, render on a worker, and post a closure that installs the result. That closure
 * checks whether its figure is still the pending one or still in the collection, because the user
 * may have saved or deleted it meanwhile. Rows have to be loaded before a saved tab state is
 * applied, since picks without a row are discarded.
 */
#include "workspace/plot_combiner_model.h"

#include <algorithm>
#include <cmath>
#include <set>

#include "analysis/combiner_sources.h"
#include "analysis/stat_analysis.h"
#include "core/i18n.h"
#include "core/log.h"
#include "workspace/variable_pane_model.h"

namespace tvx::gui {

namespace {

// Inner blanks stay, so "  a b " gives "a b"; a text of blanks alone gives an empty string.
std::string trim(const std::string& s) {
  const auto b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return {};
  const auto e = s.find_last_not_of(" \t\r\n");
  return s.substr(b, e - b + 1);
}

// The fraction is cut off, not rounded: 959.7 reads "959". A missing or non-numeric entry reads
// "?", so the status line can still be put together.
std::string size_text(const FigureJson& layout, const char* key) {
  const auto it = layout.find(key);
  if (it == layout.end() || !it->is_number()) return "?";
  return std::to_string(static_cast<long>(it->get<double>()));
}

// A variable row's key holds the Data Summary's source label in the interface language of the
// moment it was stored ("desc|Descriptive|age#0"): the same key with the label in the language in
// use, so that a tick outlives a change of language (and a project saved in the other one).
std::string picker_key_in_current_language(const std::string& key) {
  // In "desc|Descriptive|age#0" the bars stand at 4 and 16, so the label is the 11 characters
  // between them. A bar inside the variable's name does no harm, as the search stops at the second
  // one.
  const std::size_t first = key.find('|');
  if (first == std::string::npos || std::string_view(key.data(), first) != pcomb::SOURCE_DESC) return key;
  const std::size_t second = key.find('|', first + 1);
  if (second == std::string::npos) return key;
  const auto label =
      in_current_language(std::string_view(key).substr(first + 1, second - first - 1), {"pcomb_src_descriptive"});
  // A label that is not recognised leaves the key as it was; it then matches a row only if that
  // row carries the very same label.
  return label ? key.substr(0, first + 1) + *label + key.substr(second) : key;
}

}  // namespace

// The options are cleaned here and not where they are set, because options() hands out a reference
// that callers may write anything into. The build and the saved tab state both go through this
// map, so both get columns within 1..6 and a known palette.
nlohmann::ordered_json CombineOptions::to_json() const {
  return {{"title", trim(title)},
          {"columns", std::clamp(columns, 1, 6)},
          {"share_x", share_x},
          {"share_y", share_y},
          {"subplot_titles", subplot_titles},
          {"show_legend", show_legend},
          {"palette", pcomb::is_palette(palette) ? palette : std::string(pcomb::DEFAULT_PALETTE)},
          {"keep_annotations", keep_annotations},
          {"secondary_y", secondary_y}};
}

int parse_columns(const std::string& text) {
  const std::string t = trim(text);
  if (t.empty()) return 2;
  // One leading sign is skipped for the digit check but stays in the text: "-3" passes the check
  // and is then clamped to 1, while a sign alone counts as no number and gives 2.
  std::size_t i = t[0] == '-' || t[0] == '+' ? 1 : 0;
  if (i == t.size()) return 2;
  // Any other character rejects the whole text, so "3.5" and "4 x" give 2 instead of the leading
  // digit that stoi would accept.
  for (std::size_t j = i; j < t.size(); ++j)
    if (t[j] < '0' || t[j] > '9') return 2;
  // std::stoi throws when the value does not fit an int, so longer digit strings are settled here
  // by their sign and at most six digits reach it.
  if (t.size() - i > 6) return t[0] == '-' ? 1 : 6;  // far outside 1..6 either way
  return std::clamp(std::stoi(t), 1, 6);
}

std::string palette_for_label(const std::string& label) {
  for (const auto& key : pcomb::palette_keys())
    if (pcomb::palette_label(key) == label) return key;
  return std::string(pcomb::DEFAULT_PALETTE);
}

// Renders at full size first and resamples afterwards, so the layout of the figure does not depend
// on the box. Errors from the renderer are passed on to the caller; the jobs below catch them on
// the worker.
Picture render_within(const FigureJson& figure, int max_w, int max_h, WithPng with_png) {
  Picture pic;
  pic.pixels = render::render_pixels(figure, 1.0);
  const int w = pic.pixels.width, h = pic.pixels.height;
  if ((w > max_w || h > max_h) && w > 0 && h > 0) {
    // The smaller ratio wins, so both sides fit and the proportions hold: 600 x 300 in a box of
    // 300 x 210 gives min(0.5, 0.7) = 0.5 and thus 300 x 150.
    const double k = std::min(static_cast<double>(max_w) / w, static_cast<double>(max_h) / h);
    // The cast rounds down, and a very flat picture could end with a side of 0: 4000 x 2 shrunk by
    // 0.075 would be 300 x 0, so each side is kept at 1 or more.
    const int nw = std::max(1, static_cast<int>(w * k)), nh = std::max(1, static_cast<int>(h * k));
    pane::Image img{w, h, std::move(pic.pixels.rgba)};
    img = pane::lanczos_resize(img, nw, nh);
    pic.pixels = {img.width, img.height, std::move(img.rgba)};
  }
  // Encoded after the shrinking, so the PNG has the size that is shown, not the size that was
  // rendered.
  if (with_png == WithPng::yes) pic.png = render::png_from_pixels(pic.pixels);
  return pic;
}

// The collection is held by reference and must outlive the model; saving and deleting change the
// caller's own list.
PlotCombinerModel::PlotCombinerModel(CombinedPlots& plots, CombinerJobs jobs, std::function<void()> on_changed)
    : plots_(plots),
      jobs_(std::move(jobs)),
      on_changed_(std::move(on_changed)),
      filter_(tr("pcomb_all_sources")),
      status_(tr("pcomb_preview_hint")) {}

// Closures already posted test this flag before they touch the model.
PlotCombinerModel::~PlotCombinerModel() { *alive_ = false; }

// --- Picker --------------------------------------------------------------------------------

void PlotCombinerModel::refresh(const StatvarList& desc_vars, const std::vector<std::shared_ptr<StatAnalysis>>& qstats,
                                const std::vector<std::shared_ptr<StatAnalysis>>& cstats) {
  // Rows stand in a fixed order: descriptive variables, then qstats, then cstats. The table and
  // the source labels in the filter box follow it.
  std::vector<pcomb::Row> rows =
      pcomb::build_rows(holder_views(desc_vars), pcomb::SOURCE_DESC, tr("nav_desc_title"), tr("pcomb_src_descriptive"));
  for (auto* list : {&qstats, &cstats}) {
    // The address of the list tells which of the two is being read, and with it the source id and
    // the label.
    const bool quick = list == &qstats;
    auto more = pcomb::build_rows(holder_views(*list), quick ? pcomb::SOURCE_QSTAT : pcomb::SOURCE_CSTAT,
                                  tr(quick ? "nav_qstat_title" : "nav_cstat_title"));
    for (auto& r : more) rows.push_back(std::move(r));
  }
  set_rows(std::move(rows));
}

void PlotCombinerModel::set_rows(std::vector<pcomb::Row> rows) {
  rows_ = std::move(rows);
  std::set<std::string> keys;
  for (const auto& r : rows_) keys.insert(r.key);
  // Picks whose row has gone are dropped before the grading, so the first pick handed on as the
  // overlay base always names an existing row. The order of the remaining picks is kept.
  std::erase_if(selection_, [&](const std::string& k) { return !keys.count(k); });
  const auto values = filter_values();
  // A filter value that no longer occurs would leave the table empty, so it falls back to the
  // entry for all sources.
  if (std::find(values.begin(), values.end(), filter_) == values.end()) filter_ = tr("pcomb_all_sources");
  recompute();
}

// The entry for all sources comes first, then the source labels in the order of the rows, then the
// test names, sorted and without repeats by the set.
std::vector<std::string> PlotCombinerModel::filter_values() const {
  std::vector<std::string> out = {tr("pcomb_all_sources")};
  // The search starts after the first entry, so a source label is compared with other source
  // labels and not with the entry for all sources.
  for (const auto& r : rows_)
    if (std::find(out.begin() + 1, out.end(), r.source_label) == out.end()) out.push_back(r.source_label);
  std::set<std::string> tests;
  for (const auto& r : rows_) tests.insert(shown_test_name(r.test));
  out.insert(out.end(), tests.begin(), tests.end());
  return out;
}

// A value that is not on offer selects all sources. Ticks and grades do not depend on the filter,
// so the view is told directly and nothing is recomputed.
void PlotCombinerModel::set_filter(const std::string& value) {
  const auto values = filter_values();
  filter_ = std::find(values.begin(), values.end(), value) != values.end() ? value : tr("pcomb_all_sources");
  if (on_rows_changed) on_rows_changed();
}

// The results are indices into the full row list, the same numbers that click_pick and the cell
// texts take, not positions in the filtered table. They go stale when set_rows replaces the rows.
std::vector<std::size_t> PlotCombinerModel::shown_rows() const {
  std::vector<std::size_t> out;
  const bool all = filter_.empty() || filter_ == tr("pcomb_all_sources");
  for (std::size_t i = 0; i < rows_.size(); ++i)
    if (all || shown_test_name(rows_[i].test) == filter_ || rows_[i].source_label == filter_) out.push_back(i);
  return out;
}

void PlotCombinerModel::click_pick(std::size_t row) {
  if (row >= rows_.size()) return;
  const pcomb::Row& r = rows_[row];
  // Unticking is tried before the selectable test, so a ticked row can be removed whatever its
  // grade. A new tick goes to the end, which makes the list the order of picking.
  const auto at = std::find(selection_.begin(), selection_.end(), r.key);
  if (at != selection_.end()) selection_.erase(at);
  else if (r.selectable()) selection_.push_back(r.key);
  else return;
  recompute();
}

// Rows ticked earlier keep their place and number, and new ones follow in table order. Whether a
// row is selectable is judged by the grades from before the call, as the grading runs once at the
// end.
void PlotCombinerModel::select_shown() {
  for (std::size_t i : shown_rows()) {
    const pcomb::Row& r = rows_[i];
    if (r.selectable() && std::find(selection_.begin(), selection_.end(), r.key) == selection_.end())
      selection_.push_back(r.key);
  }
  recompute();
}

// Ticks on rows hidden by the filter stay.
void PlotCombinerModel::clear_shown() {
  for (std::size_t i : shown_rows()) std::erase(selection_, rows_[i].key);
  recompute();
}

void PlotCombinerModel::set_mode(const std::string& mode) {
  if (!pcomb::is_mode(mode)) return;
  mode_ = mode;
  recompute();
}

void PlotCombinerModel::recompute() {
  // The flags on the rows are derived from the selection list and must be set before the grading,
  // which reads the rows.
  for (auto& r : rows_) r.selected = std::find(selection_.begin(), selection_.end(), r.key) != selection_.end();
  // The base of an overlay is the first pick, wherever it stands in the table: the source the
  // overlay is built on.
  pcomb::grade_rows(rows_, mode_, selection_.empty() ? nullptr : &selection_.front());
  // The list is brought back in line with the rows after grading: a key stays only if its row
  // exists and still carries the selected flag.
  std::erase_if(selection_, [&](const std::string& k) {
    return std::none_of(rows_.begin(), rows_.end(), [&](const pcomb::Row& r) { return r.key == k && r.selected; });
  });
  if (on_rows_changed) on_rows_changed();
}

std::string PlotCombinerModel::test_text(std::size_t row) const { return shown_test_name(rows_.at(row).test); }

// The number is the place in the order of picking, counted from 1, so in overlay mode "☑ 1" marks
// the base.
std::string PlotCombinerModel::pick_text(std::size_t row) const {
  const pcomb::Row& r = rows_.at(row);
  const auto at = std::find(selection_.begin(), selection_.end(), r.key);
  if (at != selection_.end()) return "☑ " + std::to_string(at - selection_.begin() + 1);
  if (!r.selectable()) return "—";
  return "☐";
}

// The order of the tests matters: a ticked row reads as picked even when it is not selectable, and
// the overlay grades come last.
std::string PlotCombinerModel::row_colour(std::size_t row) const {
  const pcomb::Row& r = rows_.at(row);
  if (r.selected) return "picked";
  if (!r.selectable()) return "red";
  if (mode_ == pcomb::MODE_OVERLAY) return r.status == pcomb::STATUS_YELLOW ? "yellow" : "green";
  return "plain";
}

std::string PlotCombinerModel::overlay_mark(std::size_t row) const {
  if (mode_ != pcomb::MODE_OVERLAY) return {};
  const std::string& s = rows_.at(row).status;
  return s == pcomb::STATUS_GREEN ? "✓" : s == pcomb::STATUS_YELLOW ? "!" : s == pcomb::STATUS_RED ? "✗" : "";
}

std::string PlotCombinerModel::note(std::size_t row) const {
  const pcomb::Row& r = rows_.at(row);
  std::vector<std::string> parts;
  // The reason belongs to the overlay grading, so grid mode leaves it out; the note about a
  // picture applies in both modes.
  if (mode_ == pcomb::MODE_OVERLAY && !r.reason.empty() && !r.reason_text().empty()) parts.push_back(r.reason_text());
  if (pcomb::placed_as_picture(r.profile)) parts.push_back(tr("pcomb_note_as_image"));
  std::string out;
  for (const auto& p : parts) out += (out.empty() ? "" : " · ") + p;
  return out;
}

std::string PlotCombinerModel::summary() const {
  if (rows_.empty()) return tr("pcomb_summary_empty");
  const int n = static_cast<int>(selection_.size());
  if (mode_ == pcomb::MODE_OVERLAY) return tr("pcomb_summary_overlay", {{"n", n}});
  // The grid is never wider than the number of picks: 2 picks with 3 columns set give 2 columns
  // and 1 row. No picks give 0 by 0, which also avoids a division by zero.
  const int cols = n == 0 ? 0 : std::min(std::clamp(options_.columns, 1, 6), n);
  // Division rounded up: 5 picks in 3 columns give (5 + 2) / 3 = 2 rows.
  const int rows = cols == 0 ? 0 : (n + cols - 1) / cols;
  return tr("pcomb_summary_grid", {{"n", n}, {"rows", rows}, {"cols", cols}});
}

bool PlotCombinerModel::build_enabled() const { return !selection_.empty() && !busy_; }

// --- Jobs ----------------------------------------------------------------------------------

void PlotCombinerModel::deliver(std::function<void()> install) {
  std::weak_ptr<bool> alive = alive_;
  jobs_.post([alive, install = std::move(install)] {
    // The flag is looked at when the posted function runs, not when it is posted, so a model
    // destroyed in between gets no install call.
    const auto a = alive.lock();
    if (a && *a) install();
  });
}

void PlotCombinerModel::set_busy(bool on, const std::string& status) {
  // A busy status names work under way: once it ends without a status of its own, the line goes
  // back to what it said before, never left saying the work still runs.
  if (on && !busy_) status_before_busy_ = status_;
  // Taken before busy_ is overwritten; a call that turns busy off when it was off already leaves
  // the status line alone.
  const bool ended = busy_ && !on;
  busy_ = on;
  if (!status.empty()) status_ = status;
  else if (ended) status_ = status_before_busy_;
  if (on_busy_changed) on_busy_changed();
  if (on_rows_changed) on_rows_changed();
}

void PlotCombinerModel::notice(CombinerNotice::Kind kind, std::string text) {
  if (on_notice) on_notice({kind, std::move(text)});
}

// A failing callback is logged and swallowed, because the change it reports has already been made
// and the caller still has work to finish.
void PlotCombinerModel::changed() {
  if (!on_changed_) return;
  try {
    on_changed_();
  } catch (const std::exception& e) {
    module_log<"plot_combiner">()->debug("plot combiner: the change callback failed: {}", e.what());
  }
}

bool PlotCombinerModel::build_preview() {
  std::vector<const pcomb::Row*> picked;
  // Walking the selection on the outside puts the sources in the order of picking, not of the
  // table; for an overlay the first one is the base.
  for (const auto& key : selection_)
    for (const auto& r : rows_)
      if (r.key == key) picked.push_back(&r);
  if (picked.empty()) {
    notice(CombinerNotice::Kind::error, tr("pcomb_msg_nothing_selected"));
    return false;
  }
  // Tested after the empty case, so an empty selection gets its notice even while a job runs.
  if (busy_) return false;
  FigureJson opts = options_.to_json();
  // Already trimmed by to_json, so a title of blanks counts as empty and gets the default name for
  // the mode.
  std::string title = opts["title"].get<std::string>();
  if (title.empty())
    title = tr("pcomb_default_title",
               {{"mode", tr(mode_ == pcomb::MODE_OVERLAY ? "pcomb_mode_overlay" : "pcomb_mode_grid")}});
  // The copies of the live figures are taken here, on the Tk thread: the worker reads only them.
  std::vector<pcomb::SourceFigure> sources;
  try {
    for (const pcomb::Row* r : picked) sources.push_back(pcomb::SourceFigure::from_row(*r));
  } catch (const std::exception& e) {
    module_log<"plot_combiner">()->error("plot combiner: a source could not be copied: {}", e.what());
    notice(CombinerNotice::Kind::error, tr("pcomb_msg_failed", {{"error", e.what()}}));
    return false;
  }
  set_busy(true, tr("pcomb_status_building", {{"n", static_cast<int>(sources.size())}}));
  // Raised before the job starts and lowered in the posted closure, so the count covers the whole
  // way there and back.
  ++outstanding_;
  std::string mode = mode_;
  // Worked out here, so the worker gets plain numbers and does not read the scale.
  const auto box = preview_box();
  jobs_.run("plot combiner build", [this, mode, sources = std::move(sources), opts, title, box]() mutable {
    std::shared_ptr<pcomb::CombinedPlot> plot;
    std::optional<Picture> pic;
    std::string error;
    try {
      plot = std::make_shared<pcomb::CombinedPlot>(mode, std::move(sources), opts, title);
      pic = render_within(*plot->figure(), box.first, box.second, WithPng::no);
    } catch (const std::exception& e) {
      error = e.what();
      module_log<"plot_combiner">()->error("plot combiner: build failed: {}", error);
    }
    deliver([this, plot, pic = std::move(pic), error]() mutable {
      --outstanding_;
      // After a failed build the earlier pending figure and its preview stay as they were.
      if (!error.empty()) {
        set_busy(false);
        notice(CombinerNotice::Kind::error, tr("pcomb_msg_failed", {{"error", error}}));
        return;
      }
      // Set before busy ends: the busy listener may ask save_enabled(), which needs both a pending
      // figure and an idle model.
      pending_ = plot;
      preview_ = std::move(pic);
      set_busy(false, built_status(*plot));
      if (on_preview_changed) on_preview_changed();
    });
  });
  return true;
}

void PlotCombinerModel::save_pending(const std::string& title_text) {
  if (!pending_) return;
  const std::string typed = trim(title_text);
  pending_->retitle(typed);
  // The pending slot is emptied before the listeners run, so they find no figure left to save.
  PlotPtr saved = std::move(pending_);
  pending_.reset();
  preview_.reset();
  // Has to come before request_thumbnail, which ignores figures that are not in the collection.
  plots_.push_back(saved);
  status_ = tr("pcomb_status_saved", {{"title", saved->title()}});
  if (on_preview_changed) on_preview_changed();
  if (on_busy_changed) on_busy_changed();
  if (on_cards_changed) on_cards_changed();
  request_thumbnail(saved);
  changed();
}

// --- Saved collection ----------------------------------------------------------------------

bool PlotCombinerModel::holds(const PlotPtr& plot) const {
  // Compares pointers, so two figures with equal content still count as different.
  return std::find(plots_.begin(), plots_.end(), plot) != plots_.end();
}

std::string PlotCombinerModel::count_line() const {
  if (plots_.empty()) return tr("pcomb_saved_none");
  return tr("pcomb_saved_count", {{"n", static_cast<int>(plots_.size())}});
}

std::string PlotCombinerModel::card_title(const pcomb::CombinedPlot& p) {
  return p.title().empty() ? p.mode_label() : p.title();
}

std::string PlotCombinerModel::card_subtitle(const pcomb::CombinedPlot& p) {
  return tr("pcomb_card_subtitle", {{"mode", p.mode_label()},
                                    {"n", static_cast<int>(p.sources().size())},
                                    {"created", p.created() ? pcomb::format_created(*p.created()) : std::string()}});
}

// The pointer leads into the map and is valid until this figure's entry is erased; entries of
// other figures do not affect it.
const render::Pixels* PlotCombinerModel::thumbnail(const PlotPtr& plot) const {
  const auto it = thumbs_.find(plot.get());
  return it == thumbs_.end() ? nullptr : &it->second;
}

void PlotCombinerModel::request_thumbnail(const PlotPtr& plot) {
  if (!plot || !holds(plot)) return;
  // Numbered even when a cached picture is used, so that a render still under way becomes
  // outdated. If request 4 is running when 5 is made, the result of 4 finds 5 in the map and is
  // dropped.
  const std::uint64_t request = ++next_request_;
  thumb_request_[plot.get()] = request;
  if (plot->thumbnail_png()) {
    // A cached thumbnail (from the project file) is decoded here: no job.
    try {
      thumbs_[plot.get()] = render::pixels_from_png(*plot->thumbnail_png());
    } catch (const std::exception& e) {
      module_log<"plot_combiner">()->debug("plot combiner: a cached thumbnail could not be read: {}", e.what());
      thumbs_.erase(plot.get());
    }
    if (on_card_changed) on_card_changed(plot);
    return;
  }
  if (!plot->figure()) return;
  ++outstanding_;
  // The worker shares the figure: the record replaces it, never changes it.
  const auto box = thumb_box();
  jobs_.run("plot combiner thumbnail", [this, plot, request, figure = plot->figure(), box] {
    std::optional<Picture> pic;
    try {
      pic = render_within(*figure, box.first, box.second);
    } catch (const std::exception& e) {
      module_log<"plot_combiner">()->error("plot combiner: thumbnail failed: {}", e.what());
    }
    deliver([this, plot, request, pic = std::move(pic)]() mutable {
      --outstanding_;
      // Dropped for a deleted figure, and when a newer request was made meanwhile.
      if (!pic || !holds(plot) || thumb_request_[plot.get()] != request) return;
      // The PNG goes into the record, where a later request finds it and decodes it without a job;
      // the pixels serve the card at once.
      plot->set_thumbnail(std::move(pic->png));
      thumbs_[plot.get()] = std::move(pic->pixels);
      if (on_card_changed) on_card_changed(plot);
    });
  });
}

void PlotCombinerModel::after_edit(const PlotPtr& plot) {
  if (!plot || !plot->figure()) return;
  if (plot != pending_) {
    if (!holds(plot)) return;
    // The old picture goes first, so the card does not show the figure from before the edit while
    // the new one renders.
    thumbs_.erase(plot.get());
    request_thumbnail(plot);
    return;
  }
  ++outstanding_;
  const pcomb::SharedFigure figure = plot->figure();  // shared with the worker, as above
  const auto box = preview_box();
  // The pending figure redraws as a busy job, unless one (a rebuild begun before the editor
  // opened) is busy already: that one ends the busy state.
  const bool took_busy = !busy_;
  if (took_busy) set_busy(true, tr("pcomb_status_rendering"));
  jobs_.run("plot combiner re-render", [this, plot, figure = std::move(figure), box, took_busy] {
    std::optional<Picture> pic;
    std::string error;
    try {
      pic = render_within(*figure, box.first, box.second, WithPng::no);
    } catch (const std::exception& e) {
      error = e.what();
      module_log<"plot_combiner">()->error("plot combiner: re-render failed: {}", error);
    }
    deliver([this, plot, pic = std::move(pic), error, took_busy]() mutable {
      --outstanding_;
      // The figure may have been saved, or replaced by another build, while the job ran; its
      // picture must then not become the preview.
      const bool current = plot == pending_;
      // The status names the figure as the editor left it (its title may be new).
      const std::string status = current ? built_status(*plot) : std::string();
      // The job that took the busy state ends it even when its figure is no longer pending. The
      // status is empty in that case, so set_busy puts the earlier line back.
      if (took_busy) set_busy(false, status);
      else if (!status.empty()) status_ = status;
      if (!current) return;
      if (!pic) {
        notice(CombinerNotice::Kind::error, tr("pcomb_msg_failed", {{"error", error}}));
        return;
      }
      preview_ = std::move(pic);
      if (on_preview_changed) on_preview_changed();
    });
  });
}

std::string PlotCombinerModel::built_status(const pcomb::CombinedPlot& plot) {
  const FigureJson empty = FigureJson::object();
  // Points at an empty object until a real layout is found, so a figure without one shows "?" for
  // both sizes.
  const FigureJson* layout = &empty;
  if (const pcomb::SharedFigure& fig = plot.figure(); fig && fig->is_object())
    if (const auto it = fig->find("layout"); it != fig->end() && it->is_object()) layout = &*it;
  return tr("pcomb_status_built", {{"title", plot.title()},
                                   {"mode", plot.mode_label()},
                                   {"n", static_cast<int>(plot.sources().size())},
                                   {"w", size_text(*layout, "width")},
                                   {"h", size_text(*layout, "height")}});
}

void PlotCombinerModel::edit_saved(const PlotPtr& plot) {
  if (plot && plot != pending_ && holds(plot)) changed();
}

bool PlotCombinerModel::rebuild(const PlotPtr& plot) {
  if (busy_ || !plot || !holds(plot)) return false;
  // The live figures are copied here; the worker shares the record's sources (which the record
  // replaces, never changes) and copies them there.
  pcomb::RebuildLookup lookup = rebuild_lookup(rows_);
  set_busy(true, tr("pcomb_status_rebuilding", {{"title", plot->title()}}));
  ++outstanding_;
  // The captures are evaluated here, before the worker starts, so mode, sources, options and title
  // are those at the time of the click.
  jobs_.run(
      "plot combiner rebuild", [this, plot, lookup = std::move(lookup), mode = plot->mode(),
                                sources = plot->shared_sources(), options = plot->options(), title = plot->title()]() {
        std::optional<pcomb::RebuildOutcome> outcome;
        std::string error;
        try {
          outcome = pcomb::CombinedPlot::rebuilt(mode, *sources, options, title, lookup);
        } catch (const std::exception& e) {
          error = e.what();
          module_log<"plot_combiner">()->error("plot combiner: rebuild failed: {}", error);
        }
        deliver([this, plot, outcome = std::move(outcome), error]() mutable {
          --outstanding_;
          if (!error.empty()) {
            set_busy(false);
            notice(CombinerNotice::Kind::error, tr("pcomb_msg_failed", {{"error", error}}));
            return;
          }
          set_busy(false, tr("pcomb_status_rebuilt", {{"title", plot->title()}}));
          // Read before the outcome is moved into the record, because the notice below still needs
          // both counts.
          const int refreshed = outcome->refreshed, missing = outcome->missing;
          // A figure deleted during the rebuild gets nothing installed, yet the notice with the
          // counts is still sent.
          if (holds(plot)) {
            plot->install(std::move(*outcome));
            thumbs_.erase(plot.get());
            if (on_card_changed) on_card_changed(plot);
            request_thumbnail(plot);
            changed();
          }
          notice(CombinerNotice::Kind::info, tr("pcomb_msg_rebuilt", {{"refreshed", refreshed}, {"missing", missing}}));
        });
      });
  return true;
}

void PlotCombinerModel::delete_plot(const PlotPtr& plot) {
  const auto it = std::find(plots_.begin(), plots_.end(), plot);
  if (it == plots_.end()) return;
  plots_.erase(it);
  // Both maps are keyed by address, and a figure created later may get the same one; a leftover
  // entry would show it the picture of the deleted figure.
  thumbs_.erase(plot.get());
  thumb_request_.erase(plot.get());
  if (on_cards_changed) on_cards_changed();
  changed();
}

// --- Tab state -----------------------------------------------------------------------------

void PlotCombinerModel::set_ui_scale(double scale) {
  // Zero, negative, infinite and NaN scales are ignored and the last good one stays, so the boxes
  // keep a usable size.
  if (std::isfinite(scale) && scale > 0) ui_scale_ = scale;
}

std::pair<int, int> PlotCombinerModel::preview_box() const {
  // A scale of 1.5 gives 1440 x 960; the lower bound of 1 keeps a tiny scale from giving an empty
  // box.
  return {std::max(1, static_cast<int>(PREVIEW_W * ui_scale_)), std::max(1, static_cast<int>(PREVIEW_H * ui_scale_))};
}

std::pair<int, int> PlotCombinerModel::thumb_box() const {
  return {std::max(1, static_cast<int>(THUMB_W * ui_scale_)), std::max(1, static_cast<int>(THUMB_H * ui_scale_))};
}

nlohmann::json PlotCombinerModel::get_state() const {
  // The picks are stored in their order, so the numbering and the overlay base come back with
  // them. The pending figure is not part of this state.
  return {{"mode", mode_}, {"options", nlohmann::json(options_.to_json())}, {"selected", selection_}};
}

// Takes each entry only if it has the expected type, so a damaged or partial state still loads. A
// missing or unknown mode leaves the current one in place.
void PlotCombinerModel::set_state(const nlohmann::json& state) {
  if (!state.is_object()) return;
  if (const auto m = state.find("mode"); m != state.end() && m->is_string() && pcomb::is_mode(m->get<std::string>()))
    mode_ = m->get<std::string>();
  // Must live as long as opts, which refers either to this object or into the given state.
  const nlohmann::json empty = nlohmann::json::object();
  const auto o = state.find("options");
  const nlohmann::json& opts = o != state.end() && o->is_object() ? *o : empty;
  const auto flag = [&](const char* key, bool fallback) {
    const auto it = opts.find(key);
    return it != opts.end() && it->is_boolean() ? it->get<bool>() : fallback;
  };
  CombineOptions next;
  if (const auto t = opts.find("title"); t != opts.end() && t->is_string()) next.title = trim(t->get<std::string>());
  if (const auto c = opts.find("columns"); c != opts.end()) {
    // Clamped as a 64-bit number before the cast: 4294967298 becomes 6, whereas narrowing it to an
    // int first could give 2. A number with a fraction is no integer here and leaves the default
    // of 2.
    if (c->is_number_integer()) next.columns = static_cast<int>(std::clamp<std::int64_t>(c->get<std::int64_t>(), 1, 6));
    else if (c->is_string()) next.columns = parse_columns(c->get<std::string>());
  }
  next.share_x = flag("share_x", false);
  next.share_y = flag("share_y", false);
  next.subplot_titles = flag("subplot_titles", true);
  next.show_legend = flag("show_legend", true);
  next.keep_annotations = flag("keep_annotations", false);
  next.secondary_y = flag("secondary_y", false);
  // Unlike the other options, a missing or unknown palette keeps the one in use and does not
  // return to the default.
  next.palette = options_.palette;
  if (const auto p = opts.find("palette");
      p != opts.end() && p->is_string() && pcomb::is_palette(p->get<std::string>()))
    next.palette = p->get<std::string>();
  options_ = next;
  selection_.clear();
  if (const auto s = state.find("selected"); s != state.end() && s->is_array()) {
    for (const auto& k : *s) {
      if (!k.is_string()) continue;
      const std::string key = picker_key_in_current_language(k.get<std::string>());
      // Keys are checked against the rows loaded now, so a state applied before refresh or
      // set_rows loses its picks.
      const bool exists = std::any_of(rows_.begin(), rows_.end(), [&](const pcomb::Row& r) { return r.key == key; });
      // Two stored keys that differ only in the language of the label become the same key here, so
      // repeats are dropped and the first place counts.
      if (exists && std::find(selection_.begin(), selection_.end(), key) == selection_.end()) selection_.push_back(key);
    }
  }
  recompute();
}

}  // namespace tvx::gui
