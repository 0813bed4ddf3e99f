#include "workspace/editor_core.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "analysis/editor_sources.h"
#include "analysis/stat_analysis.h"
#include "analysis/statvar.h"
#include "figures/combined_plot.h"
#include "figures/editor_markup.h"
#include "figures/editor_presets.h"
#include "figures/editor_sources.h"
#include "render/render.h"
#include "workspace/grouped_desc_proxy.h"

namespace tvx::ped {
namespace {

// The holder's figure, held while the editor copies it: a result may draw its figure only now.
std::shared_ptr<const FigureJson> holder_figure(const EditorHolder& h) {
  if (h.result) return h.result->figure_document();
  if (h.grouped) return h.grouped->figure();
  if (h.variable) return h.variable->figure();
  if (h.combined) return h.combined->figure();
  return nullptr;
}

std::optional<std::string> holder_kind(const EditorHolder& h) {
  if (h.result) return h.result->fig_type;
  if (h.grouped) return h.grouped->fig_type();
  if (h.variable) return h.variable->fig_type();
  if (h.combined) return h.combined->fig_type();
  return std::nullopt;
}

std::unique_ptr<FigureSource> source_for(const EditorHolder& h) {
  if (h.result) return std::make_unique<StatAnalysisSource>(*h.result);
  if (h.grouped) return std::make_unique<StatvarSource>(*h.grouped);
  if (h.variable) return std::make_unique<StatvarSource>(*h.variable);
  return std::make_unique<CombinedPlotSource>(*h.combined);
}

int whole_extent(const FigureJson& layout, const char* key, int fallback) {
  if (!layout.is_object()) return fallback;
  const auto it = layout.find(key);
  if (it == layout.end() || !it->is_number() || it->is_boolean()) return fallback;
  const double v = it->get<double>();
  if (!std::isfinite(v) || v == 0) return fallback;
  return static_cast<int>(std::trunc(v));
}

// The title text of a drawn figure, as FigureModel::title_text reads it.
std::string drawn_title(const FigureJson& fig) {
  if (!fig.is_object()) return "";
  const auto layout = fig.find("layout");
  if (layout == fig.end() || !layout->is_object()) return "";
  const auto title = layout->find("title");
  if (title == layout->end()) return "";
  const FigureJson& t = title->is_object() ? title->value("text", FigureJson()) : *title;
  return t.is_string() ? t.get<std::string>() : "";
}

}  // namespace

EditorCore::EditorCore(EditorHolder holder) : holder_(holder) {
  if (holder_.empty()) throw std::invalid_argument("Unsupported type for obj");
  std::shared_ptr<const FigureJson> fig = holder_figure(holder_);
  if (!fig || fig->is_null()) throw std::invalid_argument("The figure holder has no figure");
  source_ = source_for(holder_);
  kind_ = holder_kind(holder_);
  if (kind_ && kind_->empty()) kind_.reset();
  model_ = std::make_unique<FigureModel>(*fig, source_.get());
  ++document_copies_;
  // The model's document differs from the holder's when the model made a missing layout or data.
  // Every holder keeps its figure alive on its own (it replaces it, never changes it): the
  // editor shares it.
  if (!same_document(*fig, model_->fig())) {
    fig = std::make_shared<const FigureJson>(model_->fig());
    ++document_copies_;
  }
  opening_doc_ = std::move(fig);
  opening_kind_ = kind_;
  opening_title_ = model_->title_text();
  current_ = {model_->fig(), kind_};
  ++document_copies_;
  document_bytes_ = json_bytes(current_.doc);
}

EditorCore::~EditorCore() = default;

std::size_t EditorCore::history_budget() const { return std::max(2 * document_bytes_, HISTORY_FLOOR_BYTES); }

void EditorCore::push_undo(EditorStep s) {
  history_bytes_ += s.bytes;
  undo_.push_back(std::move(s));
  keep_within_bounds();
}

void EditorCore::keep_within_bounds() {
  while (undo_.size() > UNDO_LIMIT) {
    history_bytes_ -= undo_.front().bytes;
    undo_.pop_front();
  }
  // The one step left is kept whatever it holds: a switch from a large figure to a small one can
  // still be undone. Past an undo the document may be smaller than before: the farthest redo
  // steps go after the oldest undo steps.
  while (history_bytes_ > history_budget() && undo_.size() + redo_.size() > 1) {
    if (!undo_.empty()) {
      history_bytes_ -= undo_.front().bytes;
      undo_.pop_front();
    } else {
      history_bytes_ -= redo_.front().bytes;
      redo_.erase(redo_.begin());
    }
  }
}

void EditorCore::drop_redo() {
  for (const EditorStep& s : redo_) history_bytes_ -= s.bytes;
  redo_.clear();
}

void EditorCore::take_step(EditorStep& step) {
  step.patch.apply(current_.doc);
  std::swap(step.kind, current_.kind);
  step.bytes = sizeof step - sizeof step.patch + step.patch.held_bytes();
  if (step.kind && step.kind->capacity() > 15) step.bytes += step.kind->capacity() + 1;
  document_bytes_ = json_bytes(current_.doc);
}

void EditorCore::restore(EditorStep& step) {
  preview_.reset();
  style_.reset();
  // The working document is the committed one unless it was changed without a commit: then it
  // takes a copy of the committed one, as a commit would have made them equal.
  const bool in_step = same_document(model_->fig(), current_.doc);
  if (in_step) {
    DocumentPatch same = step.patch.copy();
    same.apply(model_->fig_mut());
  }
  take_step(step);
  if (in_step) {
    model_->refresh();
  } else {
    model_->replace(current_.doc);
    ++document_copies_;
  }
  kind_ = current_.kind;
}

void EditorCore::commit(bool structural) {
  preview_.reset();
  EditorStep step{DocumentPatch::between(current_.doc, model_->fig()), kind_};
  if (!step.patch.empty() || step.kind != current_.kind) {
    style_.reset();
    take_step(step);
    drop_redo();
    push_undo(std::move(step));
  }
  if (structural) model_->refresh();
}

void EditorCore::choose_style(const std::string& key) {
  const auto& keys = preset_keys();
  if (std::find(keys.begin(), keys.end(), key) == keys.end())
    throw std::invalid_argument("unknown preset '" + key + "'");
  if (style_ == key) return;
  style_ = key;
  preview_.reset();
}

void EditorCore::drop_style() {
  if (!style_) return;
  style_.reset();
  preview_.reset();
}

bool EditorCore::apply_style() {
  if (!style_) return false;
  FigureJson styled = styled_figure(*model_, *style_);
  style_.reset();
  model_->replace(std::move(styled));
  commit(true);
  return true;
}

std::shared_ptr<const FigureJson> EditorCore::preview_document() {
  if (auto shared = preview_.lock()) return shared;
  auto copy = style_ ? std::make_shared<const FigureJson>(styled_figure(*model_, *style_))
                     : std::make_shared<const FigureJson>(model_->fig());
  preview_ = copy;
  ++preview_copies_;
  return copy;
}

bool EditorCore::undo() {
  if (undo_.empty()) return false;
  EditorStep back = std::move(undo_.back());
  undo_.pop_back();
  history_bytes_ -= back.bytes;
  restore(back);
  history_bytes_ += back.bytes;
  redo_.push_back(std::move(back));
  keep_within_bounds();
  return true;
}

bool EditorCore::redo() {
  if (redo_.empty()) return false;
  EditorStep next = std::move(redo_.back());
  redo_.pop_back();
  history_bytes_ -= next.bytes;
  restore(next);
  push_undo(std::move(next));
  return true;
}

void EditorCore::reset() {
  // Reset is a step of its own even where it changes nothing, so that it can always be undone.
  EditorStep step{DocumentPatch::between(current_.doc, *opening_doc_), opening_kind_};
  restore(step);
  drop_redo();
  push_undo(std::move(step));
}

FigurePair EditorCore::draw_kind(const std::string& plot_type) const {
  const FigureSize size = layout_size(model_->fig());
  return holder_.result    ? holder_.result->generate_plot_for_type(plot_type, size.width, size.height)
         : holder_.grouped ? holder_.grouped->generate_plot_for_type(plot_type, size.width, size.height)
                           : holder_.variable->generate_plot_for_type(plot_type, size.width, size.height);
}

std::optional<std::string> EditorCore::own_title(const std::string& kind) {
  if (const auto it = own_titles_.find(kind); it != own_titles_.end()) return it->second;
  try {
    return own_titles_[kind] = drawn_title(draw_kind(kind).figure);
  } catch (const std::exception&) {
    return std::nullopt;  // the kind cannot be drawn again (its data changed): not known
  }
}

GeneralOverrides EditorCore::carried_overrides() {
  GeneralOverrides o = model_->general_overrides();
  const std::string title = model_->title_text();
  // A title is the user's when it is not the one the figure's kind draws by itself: typed in
  // this window, or saved from an earlier one, which the opening title alone cannot tell.
  std::optional<std::string> own;
  if (!holder_.combined && kind_) own = own_title(*kind_);
  if (title == own.value_or(opening_title_)) o.title.reset();
  return o;
}

void EditorCore::change_plot_type(const std::string& plot_type, bool keep_general) {
  if (holder_.combined) throw std::invalid_argument("A combined figure has no other plot types");
  // Drawn before anything changes, so a failure leaves the editor as it was.
  FigurePair drawn = draw_kind(plot_type);
  std::optional<GeneralOverrides> carried;
  if (keep_general) carried = carried_overrides();
  if (!drawn.kind.empty()) own_titles_[drawn.kind] = drawn_title(drawn.figure);
  model_->replace(std::move(drawn.figure));
  kind_ = drawn.kind.empty() ? std::optional<std::string>() : std::optional<std::string>(drawn.kind);
  if (carried) model_->apply_general_overrides(*carried);
  commit(true);
}

void EditorCore::regenerate_combined(const FigureJson& new_options) {
  if (!holder_.combined) throw std::invalid_argument("Only a combined figure can be laid out again");
  pcomb::CombinedPlot& plot = *holder_.combined;
  GeneralOverrides carried = carried_overrides();
  carried.width.reset();
  carried.height.reset();
  plot.regenerate_with(new_options);
  model_->replace(plot.figure() ? *plot.figure() : FigureJson::object());
  ++document_copies_;
  model_->apply_general_overrides(carried);
  commit(true);
}

void EditorCore::save() {
  // Checked where it lies; the holder then takes the one copy it keeps.
  const FigureJson& doc = model_->fig();
  render::validate(doc);
  if (holder_.result) {
    holder_.result->set_figure(doc, kind_);
  } else if (holder_.grouped || holder_.variable) {
    Statvar& v = holder_.grouped ? static_cast<Statvar&>(*holder_.grouped) : *holder_.variable;
    v.set_figure(std::make_shared<const nlohmann::ordered_json>(doc), kind_);
  } else {
    // The record keeps the title as typed (the layout's is escaped); its builds escape it.
    holder_.combined->set_figure(std::make_shared<const FigureJson>(doc), kind_, ped::entry_text(model_->title_text()));
  }
}

FigureSize layout_size(const FigureJson& fig) {
  FigureSize s;
  if (!fig.is_object()) return s;
  const auto it = fig.find("layout");
  if (it == fig.end()) return s;
  s.width = whole_extent(*it, "width", 800);
  s.height = whole_extent(*it, "height", 500);
  return s;
}

PreviewSize preview_size(const FigureJson& fig, int canvas_width, int canvas_height, const std::string& mode) {
  const FigureSize size = layout_size(fig);
  if (mode == "fit" && canvas_width > 50 && canvas_height > 50) {
    const double box_w = canvas_width - 4, box_h = canvas_height - 4;
    const double scale = std::min(box_w / size.width, box_h / size.height);
    const int w = std::max(200, static_cast<int>(std::trunc(size.width * scale)));
    const int h = std::max(150, static_cast<int>(std::trunc(size.height * scale)));
    return {w, h, "fit"};
  }
  return {size.width, size.height, "actual"};
}

PreviewPlacement place_preview(int canvas_width, int canvas_height, int image_width, int image_height) {
  PreviewPlacement p;
  p.region_width = std::max(canvas_width, image_width);
  p.region_height = std::max(canvas_height, image_height);
  p.x = (p.region_width - image_width) / 2;
  p.y = (p.region_height - image_height) / 2;
  return p;
}

TabBook::Step TabBook::sync(const std::vector<bool>& applies, bool build_mode) {
  Step step;
  for (std::size_t i = 0; i < added_.size(); ++i) {
    const bool on = i < applies.size() && applies[i];
    if (on && !added_[i]) {
      added_[i] = true;
      order_.push_back(i);
      step.added.push_back(i);
    } else if (on) {
      if (hidden_[i]) step.shown.push_back(i);
      hidden_[i] = false;
      if (!build_mode) stale_[i] = true;
    } else if (added_[i] && !hidden_[i]) {
      hidden_[i] = true;
      step.hidden.push_back(i);
    }
  }
  if (!selected_ || hidden_[*selected_]) {
    const auto shown = visible();
    selected_ = shown.empty() ? std::nullopt : std::optional<std::size_t>(shown.front());
  }
  return step;
}

std::vector<std::size_t> TabBook::visible() const {
  std::vector<std::size_t> out;
  for (std::size_t i : order_)
    if (!hidden_[i]) out.push_back(i);
  return out;
}

bool TabBook::select(std::size_t i) {
  selected_ = i;
  const bool was_stale = stale_.at(i);
  stale_[i] = false;
  return was_stale;
}

EditorWindowSize editor_window_size(int main_width, int main_height, int screen_width, int screen_height) {
  EditorWindowSize s;
  if (main_width > 1 && main_height > 1) {
    s.width = std::max(static_cast<int>(main_width * 0.92), 900);
    s.height = std::max(static_cast<int>(main_height * 0.88), 560);
  }
  if (screen_width > 1) s.width = std::min(s.width, screen_width);
  if (screen_height > 1) s.height = std::min(s.height, screen_height);
  s.min_width = std::min(s.width, 900);
  s.min_height = std::min(s.height, 560);
  return s;
}

bool compact_for_width(int width, bool current, int wide_need) {
  if (width <= 1) return current;
  return width < std::max(640, wide_need);
}

int fitted_tab_font_size(int base_size, int text_px, int fixed_px, int width) {
  if (width <= 1 || text_px <= 0 || text_px + fixed_px <= width) return base_size;
  const int room = width - fixed_px;
  if (room <= 0) return std::min(base_size, 8);
  // Text widths grow with the font size; one point less is kept for rounding in the measures.
  const int scaled = static_cast<int>(std::floor(static_cast<double>(base_size) * room / text_px)) - 1;
  return std::clamp(scaled, std::min(base_size, 8), base_size);
}

double clamp_figure_extent(double pixels) { return std::isfinite(pixels) ? std::clamp(pixels, 100.0, 6000.0) : 800.0; }
double clamp_export_scale(double scale) { return std::isfinite(scale) ? std::clamp(scale, 1.0, 8.0) : 2.0; }
double clamp_cell_size(double pixels) { return std::isfinite(pixels) ? std::clamp(pixels, 200.0, 2000.0) : 400.0; }

}  // namespace tvx::ped
