#pragma once
// What one edit changed in a figure document, kept in place of a copy of the document. Applied to
// the document it was made against, a patch turns it into the other one byte for byte: the same
// values in the same JSON types (800 and 800.0 differ, as do 0 and -0.0), and the keys of every
// object in the same order, so the document written afterwards is the same text. An RFC 6902 diff
// does not keep that: its "add" puts a key back at the end of its object, and it takes 800 and
// 800.0 for one value.
//
// Applying a patch also turns it into the patch back: it hands over the values it holds and keeps
// the ones it took out. One patch is therefore an undo step that becomes its redo step and back.
#include <cstddef>
#include <memory>

#include "figures/figure.h"

namespace tvx::ped {

class DocumentPatch {
 public:
  DocumentPatch();
  ~DocumentPatch();
  DocumentPatch(DocumentPatch&&) noexcept;
  DocumentPatch& operator=(DocumentPatch&&) noexcept;

  // The change from `from` to `to`, holding copies of the parts of `to` that differ. Arrays are
  // compared by their common beginning and end, so an element changed, added or removed costs
  // that element; values that are the same are read, never copied. In a short array of maps or
  // arrays (the traces, the shapes) an element found whole at another place is held as a move:
  // a trace moved up costs its position, not its data.
  static DocumentPatch between(const FigureJson& from, const FigureJson& to);

  bool empty() const;
  // Another patch that does the same (it holds its own copies of this patch's values), for a
  // second document equal to the first: the editor moves its working and its committed document
  // with one step each.
  DocumentPatch copy() const;
  // Turns `doc` into the other document and this patch into the one back. Precondition: `doc` is
  // the document this patch leads from (the `from` it was made with, or what the last
  // application of it produced); on any other document the result is undefined.
  void apply(FigureJson& doc);
  // The memory the patch holds: its values and its own records.
  std::size_t held_bytes() const;

  struct Node;

 private:
  std::unique_ptr<Node> root_;
};

// The same document in the sense above: equal types, equal bits of every number, keys in order.
bool same_document(const FigureJson& a, const FigureJson& b);
// The memory a JSON value takes: its own record and everything it owns.
std::size_t json_bytes(const FigureJson& v);

}  // namespace tvx::ped
