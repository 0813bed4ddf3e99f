/*
 * Keeps a result's figure as a finished document or as a recipe to draw from, and holds recently
 * drawn documents in one process-wide cache. Storing a document clears the recipe and the reverse.
 * With a recipe, `document` first tries a weak pointer to the last drawing and draws again when
 * that has expired; the cache's strong reference is what keeps the weak one usable after the
 * readers let go. Each figure has its own mutex and the cache another, and the figure's is
 * released before the cache's is taken.
 */
#include "analysis/result_figure.h"

#include <deque>
#include <utility>

namespace tvx {

namespace {

// A handful of figures of ordinary size, and never more than this much memory: a result view,
// a report or the combiner's picker reads one figure after another, and a figure over a large
// table is better drawn again than kept.
struct RecentFigures {
  std::mutex mutex;
  std::deque<std::pair<std::shared_ptr<const FigureJson>, std::size_t>> kept;  // newest last
  std::size_t bytes = 0;
  std::size_t max_documents = 8;
  std::size_t max_bytes = std::size_t{256} << 20;

  // The caller must hold `mutex`. Drops from the oldest end until both limits hold: with 8
  // documents allowed, a ninth pushes out the first. A reader still holding a dropped document
  // keeps it alive.
  void trim() {
    while (!kept.empty() && (kept.size() > max_documents || bytes > max_bytes)) {
      bytes -= kept.front().second;
      kept.pop_front();
    }
  }
};

RecentFigures& recent_figures() {
  static RecentFigures recent;
  return recent;
}

}  // namespace

namespace figure_cache {

// Each nested value adds its own sizeof, and texts and keys add their capacity, so an array of
// 1000 numbers counts as 1001 times sizeof(FigureJson).
std::size_t approximate_bytes(const FigureJson& doc) {
  std::size_t bytes = sizeof(FigureJson);
  if (doc.is_string()) {
    bytes += doc.get_ref<const std::string&>().capacity();
  } else if (doc.is_array()) {
    // Numbers, the bulk of a large document, are counted without a call each.
    for (const auto& v : doc)
      bytes += v.is_number() || v.is_null() || v.is_boolean() ? sizeof(FigureJson) : approximate_bytes(v);
  } else if (doc.is_object()) {
    for (auto it = doc.begin(); it != doc.end(); ++it)
      bytes += sizeof(std::string) + it.key().capacity() + approximate_bytes(it.value());
  }
  return bytes;
}

void offer(const std::shared_ptr<const FigureJson>& doc) {
  if (!doc) return;
  RecentFigures& r = recent_figures();
  // Measured before locking, so that walking a large document does not hold up other users of the
  // cache.
  const std::size_t bytes = approximate_bytes(*doc);
  const std::lock_guard<std::mutex> lock(r.mutex);
  // An oversized document has to be turned away here: once appended, it would make `trim` drop all
  // the older ones and then itself.
  if (bytes > r.max_bytes || r.max_documents == 0) return;
  // Matched by pointer, not by content. A document offered again gives up its old place and its
  // bytes, then joins at the newest end, so it is counted once.
  for (auto it = r.kept.begin(); it != r.kept.end(); ++it)
    if (it->first == doc) {
      r.bytes -= it->second;
      r.kept.erase(it);
      break;
    }
  r.kept.emplace_back(doc, bytes);
  r.bytes += bytes;
  r.trim();
}

void clear() {
  RecentFigures& r = recent_figures();
  const std::lock_guard<std::mutex> lock(r.mutex);
  r.kept.clear();
  r.bytes = 0;
}

std::size_t size() {
  RecentFigures& r = recent_figures();
  const std::lock_guard<std::mutex> lock(r.mutex);
  return r.kept.size();
}

void set_limits(std::size_t documents, std::size_t bytes) {
  RecentFigures& r = recent_figures();
  const std::lock_guard<std::mutex> lock(r.mutex);
  r.max_documents = documents;
  r.max_bytes = bytes;
  r.trim();
}

std::pair<std::size_t, std::size_t> limits() {
  RecentFigures& r = recent_figures();
  const std::lock_guard<std::mutex> lock(r.mutex);
  return {r.max_documents, r.max_bytes};
}

}  // namespace figure_cache

ResultFigure::ResultFigure(const ResultFigure& other) {
  const std::lock_guard<std::mutex> lock(other.mutex_);
  own_ = other.own_;
  recipe_ = other.recipe_;
  drawn_ = other.drawn_;
}

ResultFigure& ResultFigure::operator=(const ResultFigure& other) {
  if (this == &other) return *this;
  // The state is copied out under the other's lock and stored under this one's, so the two locks
  // are not held together and a = b beside b = a on another thread cannot deadlock.
  std::shared_ptr<const FigureJson> own;
  std::shared_ptr<const FigureRecipe> recipe;
  std::weak_ptr<const FigureJson> drawn;
  {
    const std::lock_guard<std::mutex> lock(other.mutex_);
    own = other.own_;
    recipe = other.recipe_;
    drawn = other.drawn_;
  }
  const std::lock_guard<std::mutex> lock(mutex_);
  own_ = std::move(own);
  recipe_ = std::move(recipe);
  drawn_ = std::move(drawn);
  return *this;
}

ResultFigure& ResultFigure::operator=(FigureJson doc) {
  auto own = std::make_shared<const FigureJson>(std::move(doc));
  const std::lock_guard<std::mutex> lock(mutex_);
  own_ = std::move(own);
  recipe_.reset();
  drawn_.reset();
  return *this;
}

void ResultFigure::set_document(std::shared_ptr<const FigureJson> doc) {
  const std::lock_guard<std::mutex> lock(mutex_);
  own_ = std::move(doc);
  recipe_.reset();
  drawn_.reset();
}

ResultFigure& ResultFigure::operator=(std::nullopt_t) {
  reset();
  return *this;
}

bool ResultFigure::has_value() const {
  const std::lock_guard<std::mutex> lock(mutex_);
  return own_ || recipe_;
}

void ResultFigure::reset() {
  const std::lock_guard<std::mutex> lock(mutex_);
  own_.reset();
  recipe_.reset();
  drawn_.reset();
}

void ResultFigure::set_recipe(std::shared_ptr<const FigureRecipe> recipe, FigureJson first) {
  // The local strong pointer is needed because `drawn_` is weak: the drawing must survive until
  // `offer` below can keep it.
  auto drawn = std::make_shared<const FigureJson>(std::move(first));
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    own_.reset();
    recipe_ = std::move(recipe);
    drawn_ = drawn;
  }
  figure_cache::offer(drawn);
}

std::shared_ptr<const FigureRecipe> ResultFigure::recipe() const {
  const std::lock_guard<std::mutex> lock(mutex_);
  return recipe_;
}

std::shared_ptr<const FigureJson> ResultFigure::document(const Draw& draw) const {
  std::shared_ptr<const FigureJson> doc;
  {
    // Held while drawing, so a second reader waits for this drawing instead of making its own.
    const std::lock_guard<std::mutex> lock(mutex_);
    // A document of its own bypasses the cache, since `own_` already keeps it alive.
    if (own_) return own_;
    if (!recipe_) return nullptr;
    doc = drawn_.lock();
    if (!doc) {
      // `draw` runs with `mutex_` held, so it must not call back into this figure. If it throws,
      // `drawn_` stays expired and the next call draws afresh.
      doc = std::make_shared<const FigureJson>(draw(*recipe_));
      drawn_ = doc;
    }
  }
  // Offered after a reuse too, which makes this document the newest in the cache again.
  figure_cache::offer(doc);
  return doc;
}

}  // namespace tvx
