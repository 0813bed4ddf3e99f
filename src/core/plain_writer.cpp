#include <algorithm>
#include <bit>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <variant>
#include <vector>

#include "core/plain_codec.h"
#include "core/plain_codec_detail.h"

namespace tvx {

namespace {

using namespace plain_detail;

// Arrays of at least this many floats inside a figure are written as one typed array.
constexpr std::size_t kMinTypedFloats = 8;

// The table of arrays of a payload written with shared arrays: each distinct array (by kind and
// bytes) once, in the order of first use.
class ArrayTable {
 public:
  explicit ArrayTable(std::size_t min_length) : min_length_(min_length) {}

  bool wanted(std::size_t length) const { return length >= min_length_; }

  // The index of the array, added when it is new. The table refers to the caller's bytes, which
  // must stay until the payload is written, or takes over `owned` (holding the same bytes).
  std::uint64_t index_of(std::uint64_t tag, std::string_view bytes, std::string* owned) {
    const std::size_t h = std::hash<std::string_view>{}(bytes) ^ (tag * 0x9E3779B97F4A7C15ULL);
    auto [first, last] = index_.equal_range(h);
    for (auto it = first; it != last; ++it) {
      const Entry& e = entries_[it->second];
      if (e.tag == tag && e.bytes == bytes) return it->second;
    }
    if (owned) {
      kept_.push_back(std::make_unique<std::string>(std::move(*owned)));
      bytes = *kept_.back();
    }
    entries_.push_back({tag, bytes});
    index_.emplace(h, entries_.size() - 1);
    return entries_.size() - 1;
  }

  struct Entry {
    std::uint64_t tag;
    std::string_view bytes;  // the caller's memory, alive until the payload is written
  };
  const std::vector<Entry>& entries() const { return entries_; }

  // The same memory (a column or figure met again through another result) is the same array: its
  // index is found by address, without hashing its bytes again.
  struct Place {
    const void* at;
    std::size_t length;
    std::uint64_t tag;
    bool operator==(const Place&) const = default;
  };
  struct PlaceHash {
    std::size_t operator()(const Place& p) const {
      return std::hash<const void*>{}(p.at) ^ (p.length * 0x9E3779B97F4A7C15ULL) ^ p.tag;
    }
  };
  const std::uint64_t* known(const Place& p) const {
    const auto it = places_.find(p);
    return it == places_.end() ? nullptr : &it->second;
  }
  void remember(const Place& p, std::uint64_t index) { places_.emplace(p, index); }

  // A figure document met again (results copied from one another share theirs) is written as the
  // bytes it gave the first time: its arrays are in the table already.
  const std::string* figure(const void* doc) const {
    const auto it = figures_.find(doc);
    return it == figures_.end() ? nullptr : &it->second;
  }
  void keep_figure(const void* doc, std::string_view bytes) { figures_.emplace(doc, std::string(bytes)); }

 private:
  std::size_t min_length_;
  std::vector<Entry> entries_;
  std::unordered_multimap<std::size_t, std::uint64_t> index_;
  std::vector<std::unique_ptr<std::string>> kept_;
  std::unordered_map<Place, std::uint64_t, PlaceHash> places_;
  std::unordered_map<const void*, std::string> figures_;
};

// The weight of a column, a table or a figure: the values it holds (a figure's traces' arrays,
// read one level deep), at least 1. Writing takes about as long per value for each.
std::size_t column_weight(const Column& c) { return c.size() + (c.row_labels() ? c.row_labels()->size() : 0) + 1; }

std::size_t leaf_weight(const PlainValue& v) {
  if (const auto* c = std::get_if<ColumnPtr>(&static_cast<const PlainVariant&>(v))) return *c ? column_weight(**c) : 1;
  if (const auto* t = std::get_if<TablePtr>(&static_cast<const PlainVariant&>(v))) {
    if (!*t) return 1;
    std::size_t n = 1;
    for (const auto& c : (*t)->columns()) n += column_weight(c);
    return n;
  }
  if (const auto* f = std::get_if<FigureDoc>(&static_cast<const PlainVariant&>(v))) {
    std::size_t n = 1;
    if (!*f || !(*f)->is_object()) return n;
    const auto data = (*f)->find("data");
    if (data == (*f)->end() || !data->is_array()) return n;
    for (const auto& trace : *data)
      if (trace.is_object())
        for (const auto& [k, member] : trace.items())
          if (member.is_array()) n += member.size();
    return n;
  }
  return 0;
}

// The object behind a column, table or figure leaf, or none.
const void* leaf_object(const PlainValue& v) {
  const auto& var = static_cast<const PlainVariant&>(v);
  if (const auto* c = std::get_if<ColumnPtr>(&var)) return c->get();
  if (const auto* t = std::get_if<TablePtr>(&var)) return t->get();
  if (const auto* f = std::get_if<FigureDoc>(&var)) return f->get();
  return nullptr;
}

// The weight of everything in `v`. With `seen` (a writer that shares arrays), a column, table or
// figure met again counts nothing: it is written as a reference to its first writing, at once,
// and counting it again made a save's bar leap ahead there after crawling through the first
// writings (a project's results copied from one another share their figures and columns).
std::size_t total_weight(const PlainValue& v, std::unordered_set<const void*>* seen) {
  const auto& var = static_cast<const PlainVariant&>(v);
  if (const auto* l = std::get_if<PlainList>(&var)) {
    std::size_t n = 0;
    for (const auto& e : *l) n += total_weight(e, seen);
    return n;
  }
  if (const auto* m = std::get_if<PlainMap>(&var)) {
    std::size_t n = 0;
    for (const auto& [k, e] : *m) n += total_weight(k, seen) + total_weight(e, seen);
    return n;
  }
  if (const auto* r = std::get_if<PlainRecord>(&var)) {
    std::size_t n = 0;
    for (const auto& [k, e] : r->fields) n += total_weight(e, seen);
    return n;
  }
  if (const void* object = leaf_object(v); object && seen && !seen->insert(object).second) return 0;
  return leaf_weight(v);
}

// The share written so far, told to the caller's progress.
struct WriteProgress {
  const std::function<void(double)>& tell;
  std::size_t total = 1, done = 0;
  void add(std::size_t weight) {
    done += weight;
    tell(std::min(1.0, static_cast<double>(done) / static_cast<double>(total)));
  }
};

class Writer {
 public:
  std::string out;
  ArrayTable* arrays = nullptr;             // when set, long arrays go into the table
  WriteProgress* progress = nullptr;        // when set, told of each column, table and figure written
  std::unordered_set<const void*> weighed;  // the objects whose weight the progress has counted

  void head(int major, std::uint64_t arg) {
    const auto m = static_cast<char>(major << 5);
    if (arg < 24) {
      out += static_cast<char>(m | static_cast<char>(arg));
      return;
    }
    const int n = arg <= 0xFF ? 1 : arg <= 0xFFFF ? 2 : arg <= 0xFFFFFFFFULL ? 4 : 8;
    char b[9];
    b[0] = static_cast<char>(m | (n == 1 ? 24 : n == 2 ? 25 : n == 4 ? 26 : 27));
    for (int i = 0; i < n; ++i) b[1 + i] = static_cast<char>((arg >> (8 * (n - 1 - i))) & 0xFF);
    out.append(b, static_cast<std::size_t>(n + 1));
  }
  void put_be(std::uint64_t v, int n) {
    char b[8];
    for (int i = 0; i < n; ++i) b[i] = static_cast<char>((v >> (8 * (n - 1 - i))) & 0xFF);
    out.append(b, static_cast<std::size_t>(n));
  }
  void integer(std::int64_t v) {
    if (v >= 0) head(0, static_cast<std::uint64_t>(v));
    else head(1, static_cast<std::uint64_t>(-(v + 1)));
  }
  void real(double d) {
    out += static_cast<char>(0xFB);
    put_be(std::bit_cast<std::uint64_t>(d), 8);
  }
  void text(std::string_view s) {
    head(3, s.size());
    out += s;
  }
  void simple(unsigned char b) { out += static_cast<char>(b); }
  void tag(std::uint64_t t) { head(6, t); }
  template <class T>
  void typed_array(std::uint64_t t, const std::vector<T>& v) {
    const std::string_view bytes(reinterpret_cast<const char*>(v.data()), v.size() * sizeof(T));
    if (arrays && arrays->wanted(v.size())) {
      const ArrayTable::Place place{v.data(), v.size(), t};
      if (const std::uint64_t* index = arrays->known(place)) {
        array_ref(*index);
        return;
      }
      const std::uint64_t index = arrays->index_of(t, bytes, nullptr);
      arrays->remember(place, index);
      array_ref(index);
      return;
    }
    typed_bytes(t, bytes);
  }
  // Bytes built only for this write (a figure's numbers): the table takes them over when they
  // are new to it.
  void temporary_typed_array(std::uint64_t t, std::string&& bytes, std::size_t length) {
    if (arrays && arrays->wanted(length)) {
      array_ref(arrays->index_of(t, bytes, &bytes));
      return;
    }
    typed_bytes(t, bytes);
  }
  void typed_bytes(std::uint64_t t, std::string_view bytes) {
    tag(t);
    bytes_item(bytes);
  }
  void bytes_item(std::string_view s) {
    head(2, s.size());
    out += s;
  }
  void array_ref(std::uint64_t index) {
    tag(kTagArrayRef);
    head(0, index);
  }

  void value(const PlainValue& v);
  void column(const Column& c);
  void table(const Table& t);
  void json(const ojson& j);
};

void Writer::column(const Column& c) {
  tag(kTagColumn);
  const bool has_null_mask = c.kind() != ValueKind::Mixed && c.has_nulls();
  head(5, 3 + (has_null_mask ? 1 : 0) + (c.row_labels() ? 1 : 0));
  text("kind");
  text(value_kind_name(c.kind()));
  text("name");
  text(c.name());
  text("values");
  switch (c.kind()) {
    case ValueKind::Int:
    case ValueKind::Date:
    case ValueKind::DateTime: typed_array(kTagSint64LE, c.int_data()); break;
    case ValueKind::Float: typed_array(kTagFloat64LE, c.float_data()); break;
    case ValueKind::Bool: typed_array(kTagUint8Array, c.bool_data()); break;
    case ValueKind::Text:
      if (arrays && arrays->wanted(c.size())) {
        const ArrayTable::Place place{&c.text_data(), c.size(), kTagTextArray};
        if (const std::uint64_t* index = arrays->known(place)) {
          array_ref(*index);
          break;
        }
        Writer texts;
        texts.head(4, c.size());
        for (const auto& s : c.text_data()) texts.text(s);
        std::string bytes = std::move(texts.out);
        const std::uint64_t index = arrays->index_of(kTagTextArray, bytes, &bytes);
        arrays->remember(place, index);
        array_ref(index);
        break;
      }
      head(4, c.size());
      for (const auto& s : c.text_data()) text(s);
      break;
    case ValueKind::Mixed:
      head(4, c.size());
      for (const auto& cell : c.mixed_data()) {
        std::visit([this](const auto& x) { value(PlainValue(x)); }, cell);
      }
      break;
  }
  if (has_null_mask) {
    text("null");
    typed_array(kTagUint8Array, c.null_mask());
  }
  if (c.row_labels()) {
    text("labels");
    column(*c.row_labels());
  }
}

void Writer::table(const Table& t) {
  tag(kTagTable);
  head(5, 4 + (t.row_labels() ? 1 : 0));
  text("rows");
  integer(static_cast<std::int64_t>(t.rows()));
  text("columns");
  head(4, t.cols());
  for (const auto& l : t.column_labels()) text(l);
  text("data");
  head(4, t.cols());
  for (const auto& c : t.columns()) column(c);
  text("attrs");
  head(5, t.attrs().size());
  for (const auto& [k, v] : t.attrs()) {
    text(k);
    std::visit([this](const auto& x) { value(PlainValue(x)); }, v);
  }
  if (t.row_labels()) {
    text("labels");
    column(*t.row_labels());
  }
}

void Writer::json(const ojson& j) {
  switch (j.type()) {
    case ojson::value_t::null: simple(0xF6); break;
    case ojson::value_t::boolean: simple(j.get<bool>() ? 0xF5 : 0xF4); break;
    case ojson::value_t::number_integer: integer(j.get<std::int64_t>()); break;
    case ojson::value_t::number_unsigned: head(0, j.get<std::uint64_t>()); break;
    case ojson::value_t::number_float: real(j.get<double>()); break;
    case ojson::value_t::string: text(j.get_ref<const std::string&>()); break;
    case ojson::value_t::array: {
      // Long runs of floats (a figure's data) go as one typed array: a copy of memory instead
      // of one item per number.
      const bool floats = j.size() >= kMinTypedFloats &&
                          std::all_of(j.begin(), j.end(), [](const ojson& e) { return e.is_number_float(); });
      if (floats) {
        std::string v(j.size() * sizeof(double), '\0');
        char* at = v.data();
        for (const auto& e : j) {
          const double d = e.get_ref<const ojson::number_float_t&>();
          std::memcpy(at, &d, sizeof d);
          at += sizeof d;
        }
        temporary_typed_array(kTagFloat64LE, std::move(v), j.size());
        break;
      }
      head(4, j.size());
      for (const auto& e : j) json(e);
      break;
    }
    case ojson::value_t::object:
      head(5, j.size());
      for (auto it = j.begin(); it != j.end(); ++it) {
        text(it.key());
        json(it.value());
      }
      break;
    case ojson::value_t::binary:
      bytes_item(std::string_view(reinterpret_cast<const char*>(j.get_binary().data()), j.get_binary().size()));
      break;
    case ojson::value_t::discarded: simple(0xF6); break;
  }
}

void Writer::value(const PlainValue& v) {
  struct V {
    Writer& w;
    void operator()(PlainNull) { w.simple(0xF6); }
    void operator()(Missing) { w.simple(0xF7); }
    void operator()(bool b) { w.simple(b ? 0xF5 : 0xF4); }
    void operator()(std::int64_t i) { w.integer(i); }
    void operator()(double d) { w.real(d); }
    void operator()(const std::string& s) { w.text(s); }
    void operator()(const PlainBytes& b) { w.bytes_item(b.bytes); }
    void operator()(Date d) {
      w.tag(kTagDate);
      w.integer(d.days);
    }
    void operator()(DateTime t) {
      w.tag(kTagDateTime);
      w.integer(t.micros);
    }
    void operator()(const PlainList& l) {
      w.head(4, l.size());
      for (const auto& e : l) w.value(e);
    }
    void operator()(const PlainMap& m) {
      w.head(5, m.size());
      for (const auto& [k, e] : m) {
        w.value(k);
        w.value(e);
      }
    }
    void operator()(const PlainRecord& r) {
      w.tag(kTagRecord);
      w.head(4, 2);
      w.text(r.type);
      w.head(5, r.fields.size());
      for (const auto& [k, e] : r.fields) {
        w.text(k);
        w.value(e);
      }
    }
    void operator()(VarRef r) {
      w.tag(kTagVarRef);
      w.head(0, r.id);
    }
    void operator()(const ColumnPtr& c) {
      if (!c) throw std::invalid_argument("encode_plain: empty column pointer");
      w.column(*c);
    }
    void operator()(const TablePtr& t) {
      if (!t) throw std::invalid_argument("encode_plain: empty table pointer");
      w.table(*t);
    }
    void operator()(const FigureDoc& f) {
      if (!f) throw std::invalid_argument("encode_plain: empty figure pointer");
      w.tag(kTagFigure);
      if (!w.arrays) {
        w.json(*f);
        return;
      }
      if (const std::string* bytes = w.arrays->figure(f.get())) {
        w.out += *bytes;
        return;
      }
      const std::size_t start = w.out.size();
      w.json(*f);
      w.arrays->keep_figure(f.get(), std::string_view(w.out).substr(start));
    }
  };
  std::visit(V{*this}, static_cast<const PlainVariant&>(v));
  if (!progress) return;
  // Counted as total_weight counts: an object met again weighs nothing when arrays are shared.
  if (const void* object = leaf_object(v); object && arrays && !weighed.insert(object).second) return;
  if (const std::size_t weight = leaf_weight(v)) progress->add(weight);
}

}  // namespace

std::string encode_plain(const PlainValue& value, const EncodeOptions& options) {
  std::optional<WriteProgress> progress;
  std::unordered_set<const void*> seen;
  if (options.progress)
    progress.emplace(WriteProgress{
        options.progress, std::max<std::size_t>(total_weight(value, options.share_arrays ? &seen : nullptr), 1)});
  if (!options.share_arrays) {
    Writer w;
    w.progress = progress ? &*progress : nullptr;
    w.tag(kTagSelfDescribe);
    w.value(value);
    if (progress) options.progress(1.0);
    return std::move(w.out);
  }
  ArrayTable arrays(std::max<std::size_t>(options.min_shared_length, 1));
  Writer body;
  body.arrays = &arrays;
  body.progress = progress ? &*progress : nullptr;
  body.value(value);
  std::size_t table_bytes = 0;
  for (const auto& e : arrays.entries()) table_bytes += e.bytes.size() + 20;
  Writer w;
  w.out.reserve(table_bytes + body.out.size() + 32);
  w.tag(kTagSelfDescribe);
  w.tag(kTagArrayTable);
  w.head(4, 2);
  w.head(4, arrays.entries().size());
  for (const auto& e : arrays.entries()) {
    if (e.tag == kTagTextArray) {
      w.tag(e.tag);
      w.out += e.bytes;
    } else {
      w.typed_bytes(e.tag, e.bytes);
    }
  }
  w.out += body.out;
  if (progress) options.progress(1.0);
  return std::move(w.out);
}

}  // namespace tvx
