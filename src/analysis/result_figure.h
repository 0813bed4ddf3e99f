#pragma once
// A result's figure. Either the result holds a document of its own (one the plot editor saved,
// one read from a project file, one a caller set), or it holds the recipe its run drew the figure
// from: the kind, the size, the text sizes and the fitted models, with the data columns the
// result already shares with its variables. A figure over a million rows is a document of
// hundreds of megabytes, so a result of a run keeps only the recipe, and the document is drawn
// when someone asks for it, kept while anyone holds it, and afterwards only in a small cache of
// the most recently drawn ones.
//
// The document is asked for through `document`; every reader holds the returned pointer while it
// reads. Readers on several threads may ask at once: one draws, the others wait for its drawing.
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "figures/figure.h"

namespace tvx {

struct FigureRecipe;  // stat_analysis.h

class ResultFigure {
 public:
  using Draw = std::function<FigureJson(const FigureRecipe&)>;

  ResultFigure() = default;
  ResultFigure(const ResultFigure& other);
  ResultFigure& operator=(const ResultFigure& other);
  // A document of its own, kept as it is.
  ResultFigure& operator=(FigureJson doc);
  ResultFigure& operator=(std::nullopt_t);
  // A document of its own, shared with whoever else holds it (a project being read).
  void set_document(std::shared_ptr<const FigureJson> doc);

  bool has_value() const;
  explicit operator bool() const { return has_value(); }
  void reset();

  // The figure is drawn from `recipe`; `first` is the drawing the run just made, offered to the
  // cache so that showing the new result does not draw it again.
  void set_recipe(std::shared_ptr<const FigureRecipe> recipe, FigureJson first);
  // The recipe, none when the result holds a document of its own or no figure.
  std::shared_ptr<const FigureRecipe> recipe() const;

  // The document: the result's own, else the one a reader still holds or the cache keeps, else
  // drawn now from the recipe with `draw`. None without a figure. A drawing that throws passes
  // the error on and keeps nothing.
  std::shared_ptr<const FigureJson> document(const Draw& draw) const;

 private:
  mutable std::mutex mutex_;
  std::shared_ptr<const FigureJson> own_;
  std::shared_ptr<const FigureRecipe> recipe_;
  mutable std::weak_ptr<const FigureJson> drawn_;
};

// The cache of the documents drawn last from recipes: at most a few, and together at most a
// budget of memory (a document larger than the whole budget is not kept at all).
namespace figure_cache {
// Bytes a document takes in memory, roughly: the values, keys and texts it holds.
std::size_t approximate_bytes(const FigureJson& doc);
// Keeps the document among the most recent ones, dropping the oldest beyond the limits.
void offer(const std::shared_ptr<const FigureJson>& doc);
// Drops every kept document (tests; a new project).
void clear();
// How many documents are kept.
std::size_t size();
// The limits: documents and bytes. Tests lower them.
void set_limits(std::size_t documents, std::size_t bytes);
std::pair<std::size_t, std::size_t> limits();
}  // namespace figure_cache

}  // namespace tvx
