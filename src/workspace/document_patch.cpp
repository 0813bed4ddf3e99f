#include "workspace/document_patch.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

namespace tvx::ped {

using J = FigureJson;

// One value's change. Exactly one of three forms, or none (nothing changed here):
// - `replace`: the value is swapped whole with `value` (another type, another scalar);
// - an object's: edits of the members it keeps (`member_keys`, `members`) and, when its keys
//   change, the key order it ends with (`order`) and the values of the keys it gains (`added`);
// - an array's: edits of elements in place (`element_index`, `elements`, all before `at`) and,
//   when its length changes, `removed` elements from `at` replaced by `inserted`;
// - an array's whose elements moved (`permute`): element i of the other array is element
//   `pick[i]` of this one, or, where `pick[i]` is `FRESH`, the next of `inserted`.
struct DocumentPatch::Node {
  bool replace = false;
  J value;

  std::vector<std::string> member_keys;
  std::vector<Node> members;
  bool reorder = false;
  std::vector<std::string> order;
  std::vector<std::string> added_keys;
  std::vector<J> added;

  std::vector<std::size_t> element_index;
  std::vector<Node> elements;
  bool splice = false;
  std::size_t at = 0, removed = 0;
  std::vector<J> inserted;

  static constexpr std::size_t FRESH = static_cast<std::size_t>(-1);
  bool permute = false;
  std::vector<std::size_t> pick;

  bool empty() const { return !replace && members.empty() && !reorder && elements.empty() && !splice && !permute; }
};

namespace {

bool scalar(const J& v) { return !v.is_object() && !v.is_array(); }

bool same_scalar(const J& a, const J& b) {
  switch (a.type()) {
    case J::value_t::number_float: {
      // Bits, not values: -0.0 and 0.0 are written differently.
      const double* x = a.get_ptr<const J::number_float_t*>();
      const double* y = b.get_ptr<const J::number_float_t*>();
      return std::memcmp(x, y, sizeof *x) == 0;
    }
    case J::value_t::discarded:
    case J::value_t::null: return true;
    default: return a == b;
  }
}

bool same_value(const J& a, const J& b) {
  if (a.type() != b.type()) return false;
  if (a.is_object()) {
    if (a.size() != b.size()) return false;
    for (auto i = a.begin(), k = b.begin(); i != a.end(); ++i, ++k)
      if (i.key() != k.key() || !same_value(*i, *k)) return false;
    return true;
  }
  if (a.is_array()) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
      const J& x = a[i];
      const J& y = b[i];
      if (x.type() != y.type() || !(scalar(x) ? same_scalar(x, y) : same_value(x, y))) return false;
    }
    return true;
  }
  return same_scalar(a, b);
}

void patch_between(const J& a, const J& b, DocumentPatch::Node& n);

void replace_whole(const J& b, DocumentPatch::Node& n) {
  n = DocumentPatch::Node{};
  n.replace = true;
  n.value = b;
}

void object_between(const J& a, const J& b, DocumentPatch::Node& n) {
  bool same_keys = a.size() == b.size();
  for (auto i = a.begin(), k = b.begin(); same_keys && i != a.end(); ++i, ++k) same_keys = i.key() == k.key();
  for (auto k = b.begin(); k != b.end(); ++k) {
    const auto i = a.find(k.key());
    if (i == a.end()) {
      n.added_keys.push_back(k.key());
      n.added.push_back(*k);
      continue;
    }
    DocumentPatch::Node c;
    patch_between(*i, *k, c);
    if (c.empty()) continue;
    n.member_keys.push_back(k.key());
    n.members.push_back(std::move(c));
  }
  if (!same_keys) {
    n.reorder = true;
    for (auto k = b.begin(); k != b.end(); ++k) n.order.push_back(k.key());
  }
}

// Whether elements changed in place cost more as records than the array does whole (a column
// recomputed): then the array is held whole.
bool cheaper_whole(const DocumentPatch::Node& n, std::size_t elements) {
  return n.elements.size() * sizeof(DocumentPatch::Node) > elements * sizeof(J) + sizeof(DocumentPatch::Node);
}

// The elements at `from`..`to` of both arrays, compared in place. Each element is read once:
// a document of a million points is compared on every edit.
void elements_between(const J& a, const J& b, std::size_t from, std::size_t to, DocumentPatch::Node& n) {
  for (std::size_t i = from; i < to; ++i) {
    const J& x = a[i];
    const J& y = b[i];
    if (x.type() == y.type() && scalar(x) && same_scalar(x, y)) continue;
    DocumentPatch::Node c;
    patch_between(x, y, c);
    if (c.empty()) continue;
    n.element_index.push_back(i);
    n.elements.push_back(std::move(c));
    if (cheaper_whole(n, b.size())) return replace_whole(b, n);
  }
}

void array_between(const J& a, const J& b, DocumentPatch::Node& n) {
  const std::size_t na = a.size(), nb = b.size();
  if (na == nb) return elements_between(a, b, 0, na, n);
  // Another length: the common beginning and end stay, the middle is edited in place as far as
  // both have it, and the rest is cut out or put in.
  const std::size_t shorter = std::min(na, nb);
  std::size_t head = 0;
  while (head < shorter && same_value(a[head], b[head])) ++head;
  std::size_t tail = 0;
  while (tail < shorter - head && same_value(a[na - 1 - tail], b[nb - 1 - tail])) ++tail;
  const std::size_t mid_a = na - head - tail, mid_b = nb - head - tail, common = std::min(mid_a, mid_b);
  elements_between(a, b, head, head + common, n);
  if (n.replace) return;
  n.splice = true;
  n.at = head + common;
  n.removed = mid_a - common;
  n.inserted.assign(b.begin() + static_cast<std::ptrdiff_t>(n.at),
                    b.begin() + static_cast<std::ptrdiff_t>(n.at + mid_b - common));
}

std::size_t node_bytes(const DocumentPatch::Node& n);

// Moves are looked for among the elements of short arrays of maps or arrays (traces, shapes,
// annotations), and only when the patch made in place holds more than this.
constexpr std::size_t kMoveLookupElements = 1024;
constexpr std::size_t kMoveLookupBytes = 1024;

bool has_containers(const J& a) {
  return std::any_of(a.begin(), a.end(), [](const J& e) { return e.is_object() || e.is_array(); });
}

// `b` as elements of `a` taken from other places, each element of `a` used at most once; what
// `a` does not have whole is held whole.
void moves_between(const J& a, const J& b, DocumentPatch::Node& n) {
  const std::size_t na = a.size(), nb = b.size();
  std::vector<std::size_t> pick(nb, DocumentPatch::Node::FRESH);
  std::vector<bool> used(na, false);
  for (std::size_t i = 0; i < std::min(na, nb); ++i)
    if (same_value(a[i], b[i])) {
      pick[i] = i;
      used[i] = true;
    }
  for (std::size_t i = 0; i < nb; ++i) {
    if (pick[i] != DocumentPatch::Node::FRESH) continue;
    for (std::size_t j = 0; j < na; ++j)
      if (!used[j] && a[j].type() == b[i].type() && a[j].size() == b[i].size() && same_value(a[j], b[i])) {
        pick[i] = j;
        used[j] = true;
        break;
      }
    if (pick[i] == DocumentPatch::Node::FRESH) n.inserted.push_back(b[i]);
  }
  n.permute = true;
  n.pick = std::move(pick);
}

void patch_between(const J& a, const J& b, DocumentPatch::Node& n) {
  if (a.type() != b.type()) return replace_whole(b, n);
  if (a.is_object()) return object_between(a, b, n);
  if (!a.is_array()) {
    if (!same_scalar(a, b)) replace_whole(b, n);
    return;
  }
  array_between(a, b, n);
  if (n.empty() || std::max(a.size(), b.size()) > kMoveLookupElements || !has_containers(b)) return;
  const std::size_t in_place = node_bytes(n);
  if (in_place <= kMoveLookupBytes) return;
  DocumentPatch::Node moved;
  moves_between(a, b, moved);
  if (node_bytes(moved) < in_place) n = std::move(moved);
}

void apply_node(J& doc, DocumentPatch::Node& n);

void apply_object(J& doc, DocumentPatch::Node& n) {
  if (n.reorder) {
    std::vector<std::string> old_order;
    old_order.reserve(doc.size());
    for (auto it = doc.begin(); it != doc.end(); ++it) old_order.push_back(it.key());
    const std::unordered_set<std::string> kept(n.order.begin(), n.order.end());
    std::vector<std::string> gone_keys;
    std::vector<J> gone;
    for (auto it = doc.begin(); it != doc.end(); ++it)
      if (!kept.count(it.key())) {
        gone_keys.push_back(it.key());
        gone.push_back(std::move(*it));
      }
    J out = J::object();
    for (const std::string& k : n.order) {
      const auto a = std::find(n.added_keys.begin(), n.added_keys.end(), k);
      if (a != n.added_keys.end()) out[k] = std::move(n.added[static_cast<std::size_t>(a - n.added_keys.begin())]);
      else out[k] = std::move(*doc.find(k));
    }
    doc = std::move(out);
    n.order = std::move(old_order);
    n.added_keys = std::move(gone_keys);
    n.added = std::move(gone);
  }
  for (std::size_t i = 0; i < n.members.size(); ++i) apply_node(*doc.find(n.member_keys[i]), n.members[i]);
}

void apply_array(J& doc, DocumentPatch::Node& n) {
  for (std::size_t i = 0; i < n.elements.size(); ++i) apply_node(doc[n.element_index[i]], n.elements[i]);
  if (!n.splice) return;
  auto& arr = doc.get_ref<J::array_t&>();
  const auto from = arr.begin() + static_cast<std::ptrdiff_t>(n.at);
  const auto to = from + static_cast<std::ptrdiff_t>(n.removed);
  std::vector<J> taken(std::make_move_iterator(from), std::make_move_iterator(to));
  arr.erase(from, to);
  arr.insert(arr.begin() + static_cast<std::ptrdiff_t>(n.at), std::make_move_iterator(n.inserted.begin()),
             std::make_move_iterator(n.inserted.end()));
  n.removed = n.inserted.size();
  n.inserted = std::move(taken);
}

void apply_moves(J& doc, DocumentPatch::Node& n) {
  auto& arr = doc.get_ref<J::array_t&>();
  std::vector<std::size_t> back(arr.size(), DocumentPatch::Node::FRESH);
  std::vector<J> out;
  out.reserve(n.pick.size());
  std::size_t fresh = 0;
  for (std::size_t i = 0; i < n.pick.size(); ++i) {
    const std::size_t j = n.pick[i];
    if (j == DocumentPatch::Node::FRESH) {
      out.push_back(std::move(n.inserted[fresh++]));
      continue;
    }
    out.push_back(std::move(arr[j]));
    back[j] = i;
  }
  std::vector<J> left;
  for (std::size_t j = 0; j < arr.size(); ++j)
    if (back[j] == DocumentPatch::Node::FRESH) left.push_back(std::move(arr[j]));
  arr = std::move(out);
  n.pick = std::move(back);
  n.inserted = std::move(left);
}

void apply_node(J& doc, DocumentPatch::Node& n) {
  if (n.permute) return apply_moves(doc, n);
  if (n.replace) {
    std::swap(doc, n.value);
    return;
  }
  if (doc.is_object()) apply_object(doc, n);
  else if (doc.is_array()) apply_array(doc, n);
}

std::size_t string_bytes(const std::string& s) {
  // Short texts live inside the string object itself.
  return sizeof(std::string) + (s.capacity() > 15 ? s.capacity() + 1 : 0);
}

// What a value owns outside its own record.
std::size_t owned_bytes(const J& v) {
  switch (v.type()) {
    case J::value_t::string: return string_bytes(v.get_ref<const J::string_t&>());
    case J::value_t::array: {
      const auto& a = v.get_ref<const J::array_t&>();
      std::size_t n = sizeof(J::array_t) + a.capacity() * sizeof(J);
      for (const J& e : a) n += owned_bytes(e);
      return n;
    }
    case J::value_t::object: {
      const auto& o = v.get_ref<const J::object_t&>();
      std::size_t n = sizeof(J::object_t) + o.capacity() * sizeof(J::object_t::value_type);
      for (const auto& [k, e] : o) n += string_bytes(k) - sizeof(std::string) + owned_bytes(e);
      return n;
    }
    case J::value_t::binary: return sizeof(J::binary_t) + v.get_binary().capacity();
    default: return 0;
  }
}

std::size_t node_bytes(const DocumentPatch::Node& n) {
  std::size_t b = sizeof n + owned_bytes(n.value);
  for (const auto* keys : {&n.member_keys, &n.order, &n.added_keys}) {
    b += keys->capacity() * sizeof(std::string);
    for (const std::string& k : *keys) b += string_bytes(k) - sizeof(std::string);
  }
  for (const auto* kids : {&n.members, &n.elements}) {
    b += (kids->capacity() - kids->size()) * sizeof(DocumentPatch::Node);
    for (const auto& c : *kids) b += node_bytes(c);
  }
  b += (n.element_index.capacity() + n.pick.capacity()) * sizeof(std::size_t);
  for (const auto* values : {&n.added, &n.inserted}) {
    b += values->capacity() * sizeof(J);
    for (const J& v : *values) b += owned_bytes(v);
  }
  return b;
}

}  // namespace

DocumentPatch::DocumentPatch() = default;
DocumentPatch::~DocumentPatch() = default;
DocumentPatch::DocumentPatch(DocumentPatch&&) noexcept = default;
DocumentPatch& DocumentPatch::operator=(DocumentPatch&&) noexcept = default;

DocumentPatch DocumentPatch::between(const FigureJson& from, const FigureJson& to) {
  DocumentPatch p;
  auto n = std::make_unique<Node>();
  patch_between(from, to, *n);
  if (!n->empty()) p.root_ = std::move(n);
  return p;
}

bool DocumentPatch::empty() const { return !root_; }

DocumentPatch DocumentPatch::copy() const {
  DocumentPatch p;
  if (root_) p.root_ = std::make_unique<Node>(*root_);
  return p;
}

void DocumentPatch::apply(FigureJson& doc) {
  if (root_) apply_node(doc, *root_);
}

std::size_t DocumentPatch::held_bytes() const { return sizeof *this + (root_ ? node_bytes(*root_) : 0); }

bool same_document(const FigureJson& a, const FigureJson& b) { return same_value(a, b); }

std::size_t json_bytes(const FigureJson& v) { return sizeof v + owned_bytes(v); }

}  // namespace tvx::ped
