/*
 * Turns PlainValue trees into CBOR bytes and back, checks such bytes as they arrive in pieces, and
 * compares or describes values. encode_plain walks the tree with a Writer; when arrays are shared,
 * the body is written first while an ArrayTable collects the arrays, and the table is then placed
 * in front of it. decode_plain runs a Reader that loads the table, resolves references against it
 * and builds figures last, using PlainStreamCheck to find where each one ends. Writer and Reader
 * must agree on tags and on the order of the keys of columns and tables.
 */
#include "core/plain_codec.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <thread>

#include <fmt/format.h>
#include <bit>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <new>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <tuple>
#include <unordered_map>
#include <unordered_set>

#include "core/encoding.h"
#include "core/number_format.h"
#include "core/run_indexed.h"

namespace tvx {

namespace {

using ojson = nlohmann::ordered_json;

constexpr std::uint64_t kTagSelfDescribe = plain_tag::kSelfDescribe;
constexpr std::uint64_t kTagDate = plain_tag::kDate;
constexpr std::uint64_t kTagUint8Array = plain_tag::kUint8Array;
constexpr std::uint64_t kTagSint64LE = plain_tag::kSint64LE;
constexpr std::uint64_t kTagFloat64LE = plain_tag::kFloat64LE;
constexpr std::uint64_t kTagVarRef = plain_tag::kVarRef;
constexpr std::uint64_t kTagRecord = plain_tag::kRecord;
constexpr std::uint64_t kTagColumn = plain_tag::kColumn;
constexpr std::uint64_t kTagTable = plain_tag::kTable;
constexpr std::uint64_t kTagDateTime = plain_tag::kDateTime;
constexpr std::uint64_t kTagFigure = plain_tag::kFigure;
constexpr std::uint64_t kTagArrayTable = plain_tag::kArrayTable;
constexpr std::uint64_t kTagArrayRef = plain_tag::kArrayRef;
constexpr std::uint64_t kTagTextArray = plain_tag::kTextArray;
// Arrays of at least this many floats inside a figure are written as one typed array.
constexpr std::size_t kMinTypedFloats = 8;

// The Reader also copies these bytes straight into vectors with memcpy, so both directions rely on
// the order of bytes in memory.
static_assert(std::endian::native == std::endian::little, "typed arrays are written little-endian");

// ---------------------------------------------------------------- writing

const char* typed_array_kind(std::uint64_t tag) {
  switch (tag) {
    case kTagFloat64LE: return "float64";
    case kTagSint64LE: return "int64";
    case kTagUint8Array: return "uint8";
    case kTagTextArray: return "texts";
    default: return "unknown";
  }
}

// The table of arrays of a payload written with shared arrays: each distinct array (by kind and
// bytes) once, in the order of first use.
class ArrayTable {
 public:
  explicit ArrayTable(std::size_t min_length) : min_length_(min_length) {}

  // encode_plain passes a minimum of at least 1, so an empty array is never shared and stays where
  // it is used.
  bool wanted(std::size_t length) const { return length >= min_length_; }

  // The index of the array, added when it is new. The table refers to the caller's bytes, which
  // must stay until the payload is written, or takes over `owned` (holding the same bytes).
  std::uint64_t index_of(std::uint64_t tag, std::string_view bytes, std::string* owned) {
    // The tag is part of the identity: eight zero bytes as int64 and as float64 become two
    // entries, because a reference is checked against the kind its reader expects. The hash only
    // narrows the search, and the comparison of tag and bytes below decides.
    const std::size_t h = std::hash<std::string_view>{}(bytes) ^ (tag * 0x9E3779B97F4A7C15ULL);
    auto [first, last] = index_.equal_range(h);
    for (auto it = first; it != last; ++it) {
      const Entry& e = entries_[it->second];
      if (e.tag == tag && e.bytes == bytes) return it->second;
    }
    if (owned) {
      // `bytes` may be a view of `*owned`, so it is pointed at the kept string after the move.
      // Each string is held by a unique_ptr because a short string keeps its characters inside the
      // object, and growing a plain vector of strings would move them away from under the views in
      // entries_.
      kept_.push_back(std::make_unique<std::string>(std::move(*owned)));
      bytes = *kept_.back();
    }
    entries_.push_back({tag, bytes});
    index_.emplace(h, entries_.size() - 1);
    // Entries are only appended, so an index that has been handed out stays right for the rest of
    // the write.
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
    // An address stands for its contents only while the object lives unchanged, so the value being
    // encoded must not be altered or freed before the write ends.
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
  // The copy can be repeated at a later place in the body because the references inside it are
  // table indexes, which do not depend on position.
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

// Gives the progress weight of one leaf. A table of 2 columns with 10 rows and no row labels
// weighs 1 + 11 + 11 = 23, since each column counts its 10 values plus 1. An empty pointer weighs
// 1. Scalars and containers weigh 0, so Writer::value makes no progress call for them.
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
  // The address is the identity used to notice repeats. An empty pointer gives null just as a
  // scalar does, so neither is entered in a set of seen objects.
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
  // This walk has to visit what Writer::value visits and skip repeats by the same rule, otherwise
  // the share told during the write would end short of 1 or reach it too early.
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
  // The insertion is the test: it fails for an object already in the set. Without a set, every
  // occurrence is counted in full, as it is then also written in full.
  if (const void* object = leaf_object(v); object && seen && !seen->insert(object).second) return 0;
  return leaf_weight(v);
}

// The share written so far, told to the caller's progress.
struct WriteProgress {
  // Only a reference to the caller's function is held, so the options must outlive the write.
  const std::function<void(double)>& tell;
  std::size_t total = 1, done = 0;
  // With a total of 40, adding 10 and then 20 tells 0.25 and then 0.75. The total must not be 0,
  // which encode_plain ensures by raising it to at least 1.
  void add(std::size_t weight) {
    done += weight;
    tell(std::min(1.0, static_cast<double>(done) / static_cast<double>(total)));
  }
};

// Builds a run of CBOR items in `out` by appending alone. A container's head announces its number
// of items before they are written, and nothing checks that the number is met, so a method that
// adds or drops an item must change the head with it. encode_plain uses one Writer, or two when
// arrays are shared, and column() makes a short-lived one for the texts of a shared array.
class Writer {
 public:
  std::string out;
  ArrayTable* arrays = nullptr;             // when set, long arrays go into the table
  WriteProgress* progress = nullptr;        // when set, told of each column, table and figure written
  std::unordered_set<const void*> weighed;  // the objects whose weight the progress has counted

  // Writes the major type in the top three bits and the argument in its shortest form. Below 24
  // the argument sits in the first byte; otherwise the low bits hold 24 to 27 for 1, 2, 4 or 8
  // bytes that follow, highest first. head(4, 500) gives 0x99 0x01 0xF4: major 4 with code 25,
  // then 500 in two bytes.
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
    // A negative number is stored as -1 - v under major type 1, so -1 is stored as 0 and -500 as
    // 499. Adding 1 before the sign is turned keeps the lowest int64 in range, where a plain -v
    // would overflow.
    if (v >= 0) head(0, static_cast<std::uint64_t>(v));
    else head(1, static_cast<std::uint64_t>(-(v + 1)));
  }
  // Doubles take the full eight bytes even when fewer would do, because the Reader refuses half
  // and single precision. Copying the bits keeps the sign of a negative zero.
  void real(double d) {
    out += static_cast<char>(0xFB);
    put_be(std::bit_cast<std::uint64_t>(d), 8);
  }
  // The head counts bytes, not characters, so a text with accents announces more than its visible
  // length.
  void text(std::string_view s) {
    head(3, s.size());
    out += s;
  }
  // Takes the whole byte, major type 7 included: 0xF4 is false, 0xF5 true, 0xF6 null and 0xF7
  // undefined, which stands for Missing here.
  void simple(unsigned char b) { out += static_cast<char>(b); }
  void tag(std::uint64_t t) { head(6, t); }
  // Writes a vector that belongs to the value being encoded. A long one is looked up by address
  // first, and only when that fails are its bytes hashed and compared; either way a reference is
  // written. A short one, or any when there is no table, is written in place.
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
      // No address is remembered here. The buffer may be freed after the call, and its address
      // could come back with other numbers in it, which would then be taken for this array.
      // `bytes` is passed as the view and as the string to take over, and index_of looks it up
      // before moving it.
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
  // A reference is the tag followed by a plain unsigned index into the table at the front of the
  // data.
  void array_ref(std::uint64_t index) {
    tag(kTagArrayRef);
    head(0, index);
  }

  void value(const PlainValue& v);
  void column(const Column& c);
  void table(const Table& t);
  void json(const ojson& j);
};

// Writes a map of three to five entries in the order kind, name, values, null, labels. The Reader
// takes the first three by position, so their order is part of the format. A Mixed column writes
// no mask, since its cells can be Missing themselves.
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
    // Dates and datetimes are stored as their integers and told apart by the kind text alone. An
    // int column and a date column with equal numbers therefore share one table entry.
    case ValueKind::DateTime: typed_array(kTagSint64LE, c.int_data()); break;
    case ValueKind::Float: typed_array(kTagFloat64LE, c.float_data()); break;
    case ValueKind::Bool: typed_array(kTagUint8Array, c.bool_data()); break;
    case ValueKind::Text:
      if (arrays && arrays->wanted(c.size())) {
        // The key is the address of the vector object, as the texts do not lie in one block whose
        // start could stand for them.
        const ArrayTable::Place place{&c.text_data(), c.size(), kTagTextArray};
        if (const std::uint64_t* index = arrays->known(place)) {
          array_ref(*index);
          break;
        }
        // A Writer of its own encodes the texts as a complete CBOR array, head included. These
        // bytes become the table entry, and encode_plain later copies them behind the tag as they
        // are.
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
        // Each cell is wrapped as a PlainValue so that the ordinary scalar code writes it. Cells
        // weigh nothing, so this does not disturb the progress.
        std::visit([this](const auto& x) { value(PlainValue(x)); }, cell);
      }
      break;
  }
  if (has_null_mask) {
    text("null");
    // The mask goes through the same path as the values, so equal masks of several columns can
    // share one entry too.
    typed_array(kTagUint8Array, c.null_mask());
  }
  if (c.row_labels()) {
    text("labels");
    column(*c.row_labels());
  }
}

// Writes the keys rows, columns, data, attrs and, when present, labels, in the order table_body
// demands. The row count is written on its own because a table without columns has no column to
// tell it.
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
  // The columns are written directly and not through value(), so the progress counts the table
  // once as a whole instead of adding its columns a second time.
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

// Writes a figure's document node by node. Members keep the order of the ordered_json, which
// json_equal also relies on.
void Writer::json(const ojson& j) {
  switch (j.type()) {
    case ojson::value_t::null: simple(0xF6); break;
    case ojson::value_t::boolean: simple(j.get<bool>() ? 0xF5 : 0xF4); break;
    case ojson::value_t::number_integer: integer(j.get<std::int64_t>()); break;
    // Written without a detour through int64, so values above the signed range survive.
    case ojson::value_t::number_unsigned: head(0, j.get<std::uint64_t>()); break;
    case ojson::value_t::number_float: real(j.get<double>()); break;
    case ojson::value_t::string: text(j.get_ref<const std::string&>()); break;
    case ojson::value_t::array: {
      // Long runs of floats (a figure's data) go as one typed array: a copy of memory instead
      // of one item per number.
      const bool floats = j.size() >= kMinTypedFloats &&
                          std::all_of(j.begin(), j.end(), [](const ojson& e) { return e.is_number_float(); });
      // One integer or null among the numbers keeps the array in the form of single items, so that
      // each element comes back with its own type. So does a length of 7, one below the limit.
      if (floats) {
        // The numbers are gathered in a string, not a vector of doubles, so that the array table
        // can take the buffer over without another copy.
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

// Writes a value by its alternative, calling itself for what lists, maps and records contain.
// Columns, tables and figures have a writing of their own, and they are the leaves that move the
// progress.
void Writer::value(const PlainValue& v) {
  struct V {
    Writer& w;
    void operator()(PlainNull) { w.simple(0xF6); }
    // Null and Missing are different values and get different bytes, so the Reader can give back
    // the one that was written.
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
      // Pairs are written in the order in which the map holds them; nothing is sorted, so maps
      // with equal pairs in another order give other bytes.
      w.head(5, m.size());
      for (const auto& [k, e] : m) {
        w.value(k);
        w.value(e);
      }
    }
    void operator()(const PlainRecord& r) {
      w.tag(kTagRecord);
      // A record is an array of two items, the type name and a map of its fields.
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
      // An empty pointer has no form in the data, so the whole encoding ends with an exception.
      // The half-written buffer is dropped with its Writer.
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
      // The bytes kept from the first writing start after the figure tag, which has already been
      // written above. Adding the tag to them as well would nest one figure in another.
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
  // Told after the item is written, so the share never runs ahead of the bytes. A container adds
  // nothing of its own, because its leaves have reported during the visit.
  if (const std::size_t weight = leaf_weight(v)) progress->add(weight);
}

// ---------------------------------------------------------------- reading

struct Head {
  int major;
  int info;
  // The value, length, count or tag number of the head. For a double it holds the 64 bits of the
  // number, and for other simple values it stays 0 while info tells which one it is.
  std::uint64_t arg;
};

// Decodes one document by recursive descent, with pos_ as the cursor into in_. A method called
// with a Head goes on from the byte after it. With an await function in_ spans the whole expected
// data, of which only the part before ready_ may be touched, so a read must go through need()
// first. Columns, figures and table entries met again are shared instead of built twice.
class Reader {
 public:
  Reader(std::string_view in, const DecodeLimits& lim, const AwaitBytes* await = nullptr)
      : in_(in), lim_(lim), await_(await), ready_(await ? in.data() : in.data() + in.size()) {}

  // The item; a memory allocation that fails says where, not what the allocator said.
  PlainValue top() {
    try {
      return top_item();
    } catch (const std::bad_alloc&) {
      fail("the data need more memory than is available");
    } catch (const std::length_error&) {
      fail("the data need more memory than is available");
    }
  }

 private:
  PlainValue top_item() {
    Head h = head();
    // The self-describing tag is optional: when the first head is something else, reading starts
    // again at byte 0.
    if (h.major != 6 || h.arg != kTagSelfDescribe) pos_ = 0;
    const std::size_t start = pos_;
    // A look ahead for the array table. If the item is anything else, the cursor goes back and the
    // item is read as an ordinary value at depth 1.
    h = head();
    if (h.major == 6 && h.arg == kTagArrayTable) return finish(with_table());
    pos_ = start;
    return finish(value(1));
  }

  struct Shared {
    std::uint64_t tag;
    std::string_view bytes;
    // Set when a reference is resolved, so that with_table can refuse an array that nothing refers
    // to.
    bool used = false;
  };

  std::string_view in_;
  std::size_t pos_ = 0;
  const DecodeLimits& lim_;
  // While the bytes are still arriving: how to wait for more, and where those that have end.
  const AwaitBytes* await_;
  const char* ready_;
  bool defer_figures_ = false;
  std::vector<Shared> table_;
  // The kind and the name belong to the key because one array of integers can serve as an int
  // column and as a date column, or under two names.
  struct SharedColumnKey {
    std::uint64_t array;
    std::string kind;
    std::string name;
    bool operator<(const SharedColumnKey& o) const {
      return std::tie(array, kind, name) < std::tie(o.array, o.kind, o.name);
    }
  };
  std::map<SharedColumnKey, ColumnPtr> shared_columns_;
  // Figures read so far by their bytes: results copied from one another hold the same figure,
  // read once and shared (the documents are immutable).
  struct ReadFigure {
    FigureDoc doc;
    std::size_t depth;  // where it was read: deeper down, the same bytes are read again
  };
  std::unordered_map<std::string_view, ReadFigure> shared_figures_;
  // Figures over the shared arrays whose documents are built after the rest has been read, on
  // several threads: their bytes are checked where they stand, their documents filled in before
  // the item is handed out.
  struct LaterFigure {
    std::size_t start;
    std::size_t depth;
    // This is the very object the value tree already points to. Until build_later_figures has
    // filled it in, it is an empty document, so nothing may look inside it before that.
    std::shared_ptr<ojson> doc;
  };
  std::vector<LaterFigure> later_;
  // The texts of each text array of the table, until a column takes them.
  std::vector<std::optional<std::vector<std::string>>> prebuilt_texts_;

  // Builds the later figures, each by a reader of its own over the same bytes. The error of the
  // first figure in the bytes that fails is the one a reading in order would have stopped at.
  void build_later_figures(bool in_parallel) {
    if (later_.empty()) return;
    // Each figure gets a row of its own. Neighbouring bits of one vector<bool> share memory, so
    // threads writing into a common one would disturb each other.
    std::vector<std::vector<bool>> used(later_.size());
    const auto build = [&](std::size_t i, std::size_t) {
      Reader sub(in_, lim_, await_);
      // The figure's bytes had all arrived when figure() measured it, so with this mark the new
      // reader has no need to wait for them.
      sub.ready_ = ready_;
      // Only views are copied here, not the arrays. The copy lets each thread mark its entries as
      // used without touching the table of the others.
      sub.table_ = table_;
      sub.pos_ = later_[i].start;
      *later_[i].doc = sub.json(later_[i].depth);
      used[i].resize(table_.size());
      for (std::size_t k = 0; k < table_.size(); ++k) used[i][k] = sub.table_[k].used;
    };
    // Between 1 and 8 threads. hardware_concurrency may answer 0 when it does not know, and the
    // lower bound turns that into 1.
    const int threads = in_parallel ? static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, 8u)) : 1;
    run_indexed(later_.size(), threads, build, {}, ErrorRule::RunAllRethrowLowest);
    // The marks of the figures are joined with those of the columns here, as with_table checks
    // afterwards that no array was left unused.
    for (std::size_t i = 0; i < later_.size(); ++i) {
      for (std::size_t k = 0; k < used[i].size(); ++k)
        if (used[i][k]) table_[k].used = true;
    }
    later_.clear();
  }

  // Reads the pair of array table and item. Numeric arrays stay views into the input, while text
  // arrays are also turned into strings at once. The item is then read with its figures put off,
  // the figures are built, and last of all the table is checked for unused arrays.
  PlainValue with_table() {
    const Head pair = head();
    if (pair.major != 4 || pair.arg != 2) fail("array table and item expected");
    const Head t = head();
    if (t.major != 4) fail("array table expected");
    // An entry is taken to need at least 3 bytes, so a count above a third of the remaining bytes
    // is refused before any memory is set aside for it.
    const std::size_t n = count(t, 3);
    table_.reserve(ahead(n, 3));
    for (std::size_t i = 0; i < n; ++i) {
      const Head tg = head();
      if (tg.major == 6 && tg.arg == kTagTextArray) {
        // Checked here once; a column that refers to it reads it again from these bytes.
        const std::size_t start = pos_;
        const Head a = head();
        if (a.major != 4) fail(fmt::format("array {} of the array table is not an array of texts", i));
        // Made into texts while the rest may still be arriving: the column that refers to the
        // array first takes them instead of reading them again.
        std::vector<std::string> texts;
        texts.reserve(ahead(count(a, 1), 1));
        for (std::size_t k = 0, m = count(a, 1); k < m; ++k) texts.emplace_back(text_view());
        // The view starts at the head of the array, after its tag, so column_body can later read
        // it as if it were the values of a column written in place.
        table_.push_back({tg.arg, in_.substr(start, pos_ - start)});
        // The list runs parallel to table_ but reaches only as far as the last text array. Numeric
        // arrays in between get an empty place, and an index past the end means the same.
        prebuilt_texts_.resize(table_.size());
        prebuilt_texts_.back() = std::move(texts);
        continue;
      }
      if (tg.major != 6 || (tg.arg != kTagFloat64LE && tg.arg != kTagSint64LE && tg.arg != kTagUint8Array))
        fail(fmt::format("array {} of the array table is not a typed array", i));
      const Head b = head();
      if (b.major != 2) fail(fmt::format("array {} of the array table has no byte string", i));
      std::string_view bytes = raw(b);
      // Int64 and float64 arrays need whole groups of 8 bytes: 24 bytes are three numbers, 20 are
      // refused. Bytes of a uint8 array can have any length.
      if (tg.arg != kTagUint8Array && bytes.size() % 8)
        fail(fmt::format("array {} of the array table has a broken length", i));
      table_.push_back({tg.arg, bytes});
    }
    defer_figures_ = true;
    PlainValue v;
    try {
      v = value(1);
    } catch (const DecodeError&) {
      // A figure before the fault may hold an earlier one.
      build_later_figures(false);
      // Reached only when the figures put off so far were built without error. Otherwise the error
      // of the earlier figure has already replaced this one.
      throw;
    }
    // This has to come before the check below, because references inside figures are marked as
    // used only while the figures are built.
    build_later_figures(true);
    for (std::size_t i = 0; i < table_.size(); ++i)
      if (!table_[i].used) fail(fmt::format("array {} of the array table is not used", i));
    return v;
  }

  // The shared array that a reference (its tag already read) points to, of the kind `want_tag`.
  std::string_view shared(std::uint64_t want_tag) { return table_[shared_index(want_tag)].bytes; }

  // Reads the index after a reference tag, checks its range and kind, and marks the entry as used.
  // Comparing in 64 bits before the cast keeps a huge index from being cut down to one that fits.
  std::size_t shared_index(std::uint64_t want_tag) {
    const Head h = head();
    if (h.major != 0) fail("array reference expected");
    if (h.arg >= table_.size())
      fail(table_.empty()
               ? std::string("an array reference without an array table")
               : fmt::format("array reference {} is outside the array table of {} arrays", h.arg, table_.size()));
    Shared& e = table_[static_cast<std::size_t>(h.arg)];
    if (e.tag != want_tag)
      fail(fmt::format("array reference {} is to an array of {}, where {} was expected", h.arg, typed_array_kind(e.tag),
                       typed_array_kind(want_tag)));
    e.used = true;
    return static_cast<std::size_t>(h.arg);
  }

  PlainValue finish(PlainValue v) {
    if (pos_ != in_.size()) fail("unexpected data after the end of the item");
    return v;
  }

  [[noreturn]] void fail(const std::string& what) const {
    throw DecodeError(fmt::format("{} (at byte {})", what, pos_));
  }

  std::size_t remaining() const { return in_.size() - pos_; }

  // The next n bytes (within in_) have arrived.
  void need(std::size_t n) {
    // The caller must have checked that n bytes lie within in_. If they reach past ready_, await_
    // is given the address needed and returns the new end of what has arrived. Without an await
    // function ready_ starts at the end of in_, so the null pointer is never called.
    const char* end = in_.data() + pos_ + n;
    if (end > ready_) ready_ = (*await_)(end);
  }

  std::uint8_t byte() {
    if (pos_ >= in_.size()) fail("truncated data");
    need(1);
    return static_cast<std::uint8_t>(in_[pos_++]);
  }

  // Joins n bytes, highest first: 0x01 0xF4 gives 1 * 256 + 244 = 500. n must not exceed 8.
  std::uint64_t be(int n) {
    if (remaining() < static_cast<std::size_t>(n)) fail("truncated data");
    need(static_cast<std::size_t>(n));
    std::uint64_t v = 0;
    for (int i = 0; i < n; ++i) v = (v << 8) | static_cast<std::uint8_t>(in_[pos_++]);
    return v;
  }

  Head head() {
    const std::uint8_t b = byte();
    Head h{b >> 5, b & 0x1F, 0};
    // Major type 7 has no length. A simple value is held in info itself, code 27 is followed by
    // the bits of a double, and the other codes from 24 up are refused.
    if (h.major == 7) {
      if (h.info == 27) h.arg = be(8);
      else if (h.info == 25 || h.info == 26) fail("half and single precision floats are not used");
      else if (h.info >= 24) fail("unsupported simple value");
      return h;
    }
    if (h.info < 24) h.arg = static_cast<std::uint64_t>(h.info);
    else if (h.info == 24) h.arg = be(1);
    else if (h.info == 25) h.arg = be(2);
    else if (h.info == 26) h.arg = be(4);
    else if (h.info == 27) h.arg = be(8);
    else fail("indefinite or reserved length");
    return h;
  }

  std::size_t count(const Head& h, std::size_t min_item_bytes) {
    // Dividing what remains, instead of multiplying the claim, cannot overflow. With 10 bytes left
    // a map may claim at most 5 pairs of 2 bytes, so a claim of 6 ends here rather than in a long
    // loop.
    if (h.arg > remaining() / min_item_bytes) fail("truncated data: a length exceeds the remaining data");
    return static_cast<std::size_t>(h.arg);
  }

  // Room to set aside for a container that claims n items of at least `min_item_bytes` each: no
  // more than the bytes that have arrived can hold, so memory follows the data, not a claim.
  std::size_t ahead(std::size_t n, std::size_t min_item_bytes) const {
    // While a column reads its texts from the array table, in_ is that array, all of it there.
    const auto at = reinterpret_cast<std::uintptr_t>(ready_), from = reinterpret_cast<std::uintptr_t>(in_.data());
    const std::size_t ready = at >= from && at - from <= in_.size() ? at - from : in_.size();
    // A list that claims 1000000 items while 4000 bytes after the cursor have arrived gets room
    // for 4000 at one byte each. The container grows from there if the rest really comes.
    return std::min(n, ready > pos_ ? (ready - pos_) / min_item_bytes : 0);
  }

  // Returns a view into the input without a copy; whoever keeps the text or bytes must copy them,
  // as the caller's buffer may not outlast the decoding.
  std::string_view raw(const Head& h) {
    const std::size_t n = count(h, 1);
    need(n);
    std::string_view s = in_.substr(pos_, n);
    pos_ += n;
    return s;
  }

  // A text, checked, where it stands in the bytes.
  std::string_view text_view() {
    const Head h = head();
    if (h.major != 3) fail("text expected");
    std::string_view s = raw(h);
    if (!is_valid_utf8(s)) fail("text is not valid UTF-8");
    return s;
  }

  std::string read_text() { return std::string(text_view()); }

  // The counterpart of Writer::integer. Under major type 1 an argument n means -n - 1, so 499
  // gives -500. The largest argument allowed, INT64_MAX, gives exactly the lowest int64, and one
  // more would overflow.
  std::int64_t to_int(const Head& h) {
    if (h.major == 0) {
      if (h.arg > static_cast<std::uint64_t>(INT64_MAX)) fail("integer out of range");
      return static_cast<std::int64_t>(h.arg);
    }
    if (h.major == 1) {
      if (h.arg > static_cast<std::uint64_t>(INT64_MAX)) fail("integer out of range");
      return -static_cast<std::int64_t>(h.arg) - 1;
    }
    fail("integer expected");
  }

  std::int64_t read_int() { return to_int(head()); }

  // Accepts the array in place or as a reference to the table, both only with the wanted tag, and
  // returns a vector of its own. The bytes are copied because they may start at any address in the
  // input, while a vector of T needs its alignment.
  template <class T>
  std::vector<T> typed(std::uint64_t want_tag) {
    const Head t = head();
    std::string_view s;
    if (t.major == 6 && t.arg == kTagArrayRef) {
      s = shared(want_tag);
    } else {
      if (t.major != 6 || t.arg != want_tag) fail("typed array expected");
      const Head b = head();
      if (b.major != 2) fail("typed array without byte string");
      s = raw(b);
    }
    if (s.size() % sizeof(T)) fail("typed array of a broken length");
    std::vector<T> v(s.size() / sizeof(T));
    // The data pointer of an empty vector may be null, which memcpy does not accept even for zero
    // bytes.
    if (!s.empty()) std::memcpy(v.data(), s.data(), s.size());
    return v;
  }

  void check_depth(std::size_t depth) const {
    if (depth > lim_.max_depth) fail("data nested too deeply");
  }

  // Reads one item and what it contains. Each nested call passes depth + 1, so the limit stops
  // deeply nested input before the recursion uses up the stack.
  PlainValue value(std::size_t depth) {
    check_depth(depth);
    const Head h = head();
    switch (h.major) {
      case 0:
      case 1: return to_int(h);
      case 2: return PlainBytes{std::string(raw(h))};
      case 3: {
        std::string_view s = raw(h);
        if (!is_valid_utf8(s)) fail("text is not valid UTF-8");
        return std::string(s);
      }
      case 4: {
        const std::size_t n = count(h, 1);
        PlainList l;
        l.reserve(ahead(n, 1));
        for (std::size_t i = 0; i < n; ++i) l.push_back(value(depth + 1));
        return l;
      }
      case 5: {
        const std::size_t n = count(h, 2);
        PlainMap m;
        m.reserve(ahead(n, 2));
        // Keys are compared by their encoded bytes, which needs no ordering among the value types
        // and keeps the integer 1 apart from the double 1.0.
        std::set<std::string> seen;
        for (std::size_t i = 0; i < n; ++i) {
          const std::size_t key_start = pos_;
          PlainValue k = value(depth + 1);
          // Containers, columns, tables and figures are refused as keys. This is checked once the
          // key has been read, since a tag alone does not show what follows it.
          if (k.is<PlainList>() || k.is<PlainMap>() || k.is<PlainRecord>() || k.is<ColumnPtr>() || k.is<TablePtr>() ||
              k.is<FigureDoc>())
            fail("a map key must be a plain scalar");
          if (!seen.insert(std::string(in_.substr(key_start, pos_ - key_start))).second) fail("duplicate map key");
          m.emplace_back(std::move(k), value(depth + 1));
        }
        return m;
      }
      case 6: return tagged(h.arg, depth);
      case 7:
        switch (h.info) {
          case 20: return false;
          case 21: return true;
          case 22: return PlainNull{};
          case 23: return Missing{};
          case 27: return std::bit_cast<double>(h.arg);
          default: fail("unsupported simple value");
        }
    }
    fail("unknown data item");
  }

  // Reads the content that belongs to a tag whose head has just been read. An unknown tag is an
  // error and not skipped, so data with a new kind of item are refused instead of being misread.
  PlainValue tagged(std::uint64_t tag, std::size_t depth) {
    switch (tag) {
      case kTagDate: return Date{read_int()};
      case kTagDateTime: return DateTime{read_int()};
      case kTagVarRef: {
        const Head h = head();
        if (h.major != 0) fail("variable reference expected");
        return VarRef{h.arg};
      }
      case kTagRecord: {
        const Head a = head();
        if (a.major != 4 || a.arg != 2) fail("record expected");
        PlainRecord r;
        r.type = read_text();
        const Head m = head();
        if (m.major != 5) fail("record fields expected");
        const std::size_t n = count(m, 2);
        for (std::size_t i = 0; i < n; ++i) {
          std::string name = read_text();
          // Field names must be unique, because PlainRecord::field returns the first match and
          // would hide a second one.
          for (const auto& f : r.fields)
            if (f.first == name) fail("duplicate field '" + name + "' in record " + r.type);
          r.fields.emplace_back(std::move(name), value(depth + 1));
        }
        return r;
      }
      case kTagColumn: return column_ptr(depth);
      case kTagTable: return std::make_shared<const Table>(table_body(depth));
      case kTagFigure: return figure(depth + 1);
      // A reference needs a reader that knows which kind of array it expects. Here none is known,
      // so it is refused; columns and figures read theirs themselves.
      case kTagArrayRef: fail("an array reference outside a column or figure");
      case kTagArrayTable: fail("an array table inside the data");
      default: fail(fmt::format("unknown tag {}", tag));
    }
  }

  // Without an array table the document is read on the spot. With one, the item's length is found
  // first by PlainStreamCheck; its bytes then serve as the key for sharing, and the building is
  // left to build_later_figures.
  FigureDoc figure(std::size_t depth) {
    if (table_.empty()) return std::make_shared<const ojson>(json(depth));
    const std::size_t start = pos_;
    PlainStreamCheck item(lim_);
    std::size_t length = 0;
    // The item's bytes as far as they have arrived, then more as they come, until it ends.
    for (;;) {
      const std::size_t ready = static_cast<std::size_t>(ready_ - in_.data());
      // Only bytes not yet looked at are passed on, since the check keeps its state between calls.
      // It stops by itself at the end of the item, even when more bytes have arrived.
      if (ready > start + length) length += item.consume(in_.substr(start + length, ready - start - length));
      if (item.complete() || start + length >= in_.size()) break;
      // need() counts from the cursor, so the cursor is moved to the end of what was checked to
      // wait for one more byte. It goes back to the start of the item after the loop.
      pos_ = start + length;
      need(1);
    }
    pos_ = start;
    if (!item.complete()) fail("truncated data");
    const std::string_view bytes = in_.substr(start, length);
    // A known document is reused only at the same depth or nearer the top. The first reading
    // respects the nesting limit from its own depth, but the same bytes further down could exceed
    // it, so there they are built again.
    if (const auto it = shared_figures_.find(bytes); it != shared_figures_.end() && depth <= it->second.depth) {
      pos_ = start + length;
      return it->second.doc;
    }
    if (defer_figures_) {
      auto later = std::make_shared<ojson>();
      later_.push_back({start, depth, later});
      // The cursor skips the figure as if it had been read, and the pointer returned is the one
      // filled in later. Copies found further on receive the same pointer through shared_figures_.
      pos_ = start + length;
      shared_figures_.try_emplace(bytes, ReadFigure{later, depth});
      return later;
    }
    FigureDoc doc = std::make_shared<const ojson>(json(depth));
    shared_figures_.try_emplace(bytes, ReadFigure{doc, depth});
    return doc;
  }

  // A column that is only a name and a shared array is read once: the next column of the same
  // kind, name and array is the same (immutable) column object.
  ColumnPtr column_ptr(std::size_t depth) {
    // Looks ahead for the form of three entries whose values are a reference, which rules out a
    // mask and row labels. If the form does not fit, or no such column is known yet, the cursor
    // returns here and column_body reads everything again with its full checks.
    const std::size_t start = pos_;
    std::optional<SharedColumnKey> key;
    if (!table_.empty()) {
      const Head m = head();
      if (m.major == 5 && m.arg == 3 && read_text() == "kind") {
        std::string kind = read_text();
        if (read_text() == "name") {
          std::string name = read_text();
          if (read_text() == "values") {
            const Head t = head();
            if (t.major == 6 && t.arg == kTagArrayRef) {
              const Head i = head();
              if (i.major == 0 && i.arg < table_.size()) key = SharedColumnKey{i.arg, std::move(kind), std::move(name)};
            }
          }
        }
      }
      if (key) {
        // On a match the cursor already stands after the index, which is the end of a column of
        // three entries, so it is not set back. The array was marked as used when the column was
        // first read.
        if (const auto it = shared_columns_.find(*key); it != shared_columns_.end()) return it->second;
      }
      pos_ = start;
    }
    auto c = std::make_shared<const Column>(column_body(depth));
    // Entered only after column_body has accepted the column, so a key found in the map stands for
    // checked data.
    if (key) shared_columns_.emplace(std::move(*key), c);
    return c;
  }

  // Reads the map after the column tag. Kind, name and values must come first and in this order,
  // while the mask and the labels may follow in either order.
  Column column_body(std::size_t depth) {
    check_depth(depth);
    const Head m = head();
    if (m.major != 5 || m.arg < 3 || m.arg > 5) fail("column expected");
    if (read_text() != "kind") fail("column without kind");
    const std::string kind = read_text();
    if (read_text() != "name") fail("column without name");
    const std::string name = read_text();
    if (read_text() != "values") fail("column without values");
    Column c;
    if (kind == "int" || kind == "date" || kind == "datetime") {
      auto v = typed<std::int64_t>(kTagSint64LE);
      c = kind == "int"    ? Column::ints(std::move(v))
          : kind == "date" ? Column::dates(std::move(v))
                           : Column::datetimes(std::move(v));
    } else if (kind == "float") {
      c = Column::floats(typed<double>(kTagFloat64LE));
    } else if (kind == "bool") {
      auto v = typed<std::uint8_t>(kTagUint8Array);
      for (auto& b : v)
        if (b > 1) fail("boolean column holds a value other than 0 and 1");
      c = Column::bools(std::move(v));
    } else if (kind == "text") {
      const std::size_t at = pos_;
      const Head first = head();
      std::string_view saved_in;
      std::size_t saved_pos = 0;
      bool taken = false;
      if (first.major == 6 && first.arg == kTagArrayRef) {
        // The values are a reference. The first column to use a text array takes the strings made
        // in with_table. Later ones find them gone and read the bytes of the table entry again, by
        // pointing in_ and pos_ at it for a while.
        const std::size_t index = shared_index(kTagTextArray);
        if (index < prebuilt_texts_.size() && prebuilt_texts_[index]) {
          c = Column::texts(std::move(*prebuilt_texts_[index]));
          prebuilt_texts_[index].reset();
          taken = true;
        } else {
          // Read the shared texts in place, then go on after the reference.
          saved_in = in_;
          saved_pos = pos_;
          in_ = table_[index].bytes;
          pos_ = 0;
        }
      } else {
        // The values stand here in place, so the head just read is given back to the common code
        // below.
        pos_ = at;
      }
      if (!taken) {
        const Head h = head();
        if (h.major != 4) fail("text column values expected");
        const std::size_t n = count(h, 1);
        std::vector<std::string> v;
        v.reserve(ahead(n, 1));
        for (std::size_t i = 0; i < n; ++i) v.push_back(read_text());
        c = Column::texts(std::move(v));
      }
      // A view that is not empty means that in_ was switched to a table entry. Both are put back
      // so that reading goes on after the reference.
      if (!saved_in.empty()) {
        in_ = saved_in;
        pos_ = saved_pos;
      }
    } else if (kind == "mixed") {
      const Head h = head();
      if (h.major != 4) fail("mixed column values expected");
      const std::size_t n = count(h, 1);
      std::vector<Value> v;
      v.reserve(ahead(n, 1));
      for (std::size_t i = 0; i < n; ++i) v.push_back(cell(depth + 1));
      c = Column::mixed(std::move(v));
    } else {
      fail("unknown column kind '" + kind + "'");
    }
    std::size_t extra = static_cast<std::size_t>(m.arg) - 3;
    std::vector<std::uint8_t> mask;
    RowLabels labels;
    while (extra--) {
      const std::string key = read_text();
      // An empty mask and empty labels also mean that the key has not come yet, so a repeated one
      // falls through to the error. A Mixed column may not have a mask.
      if (key == "null" && mask.empty() && c.kind() != ValueKind::Mixed) {
        mask = typed<std::uint8_t>(kTagUint8Array);
        if (mask.size() != c.size()) fail("column missing mask of the wrong length");
      } else if (key == "labels" && !labels) {
        const Head t = head();
        if (t.major != 6 || t.arg != kTagColumn) fail("row labels expected");
        // Labels are a full column that could have labels again, so they count as a level deeper
        // and the depth limit ends such a chain.
        labels = std::make_shared<const Column>(column_body(depth + 1));
        if (labels->size() != c.size()) fail("row labels of the wrong length");
      } else {
        fail("unexpected column key '" + key + "'");
      }
    }
    if (!mask.empty()) {
      // Rebuild with the mask through the kind's own builder.
      switch (c.kind()) {
        case ValueKind::Int: c = Column::ints(c.int_data(), mask); break;
        case ValueKind::Date: c = Column::dates(c.int_data(), mask); break;
        case ValueKind::DateTime: c = Column::datetimes(c.int_data(), mask); break;
        case ValueKind::Float: c = Column::floats(c.float_data(), mask); break;
        case ValueKind::Bool: c = Column::bools(c.bool_data(), mask); break;
        case ValueKind::Text: c = Column::texts(c.text_data(), mask); break;
        // Not reached with a mask, as the key loop refuses one for this kind; it completes the
        // switch.
        case ValueKind::Mixed: break;
      }
    }
    // Name and labels are set last because rebuilding with the mask replaces the whole column and
    // would lose them.
    c.set_name(name);
    c.set_row_labels(std::move(labels));
    return c;
  }

  // Takes exactly what plain_scalar can turn into a cell. Null is not among it: an absent cell is
  // written as Missing.
  Value cell(std::size_t depth) {
    if (std::optional<Value> cell = plain_scalar(value(depth))) return std::move(*cell);
    fail("a table cell must be a scalar");
  }

  // Reads the map after the table tag with its keys in the Writer's order. Each data column and
  // the row labels must have as many entries as the row count says, so a table that is returned is
  // rectangular.
  Table table_body(std::size_t depth) {
    check_depth(depth);
    const Head m = head();
    if (m.major != 5 || (m.arg != 4 && m.arg != 5)) fail("table expected");
    Table t;
    if (read_text() != "rows") fail("table without row count");
    const std::int64_t rows = read_int();
    if (rows < 0) fail("negative row count");
    // Set before any column is added, so that a table with no columns keeps its number of rows.
    t.set_row_count(static_cast<std::size_t>(rows));
    if (read_text() != "columns") fail("table without column labels");
    const Head cl = head();
    if (cl.major != 4) fail("column labels expected");
    std::vector<std::string> labels;
    for (std::size_t i = 0, n = count(cl, 1); i < n; ++i) labels.push_back(read_text());
    if (read_text() != "data") fail("table without data");
    const Head d = head();
    if (d.major != 4 || d.arg != labels.size()) fail("one data column per column label expected");
    for (std::size_t i = 0; i < labels.size(); ++i) {
      const Head tg = head();
      if (tg.major != 6 || tg.arg != kTagColumn) fail("table column expected");
      // Read with column_body and not column_ptr, because the column is moved into the table and
      // not held by a shared pointer.
      Column c = column_body(depth + 1);
      if (c.size() != static_cast<std::size_t>(rows)) fail("table column of the wrong length");
      t.add_column(labels[i], std::move(c));
    }
    if (read_text() != "attrs") fail("table without attributes");
    const Head a = head();
    if (a.major != 5) fail("table attributes expected");
    for (std::size_t i = 0, n = count(a, 2); i < n; ++i) {
      std::string key = read_text();
      if (t.attrs().count(key)) fail("duplicate table attribute");
      t.attrs()[key] = cell(depth + 1);
    }
    // With five entries the last one has to be the row labels; with four the map ends after the
    // attributes.
    if (m.arg == 5) {
      if (read_text() != "labels") fail("unexpected table key");
      const Head tg = head();
      if (tg.major != 6 || tg.arg != kTagColumn) fail("row labels expected");
      auto rl = std::make_shared<const Column>(column_body(depth + 1));
      if (rl->size() != static_cast<std::size_t>(rows)) fail("row labels of the wrong length");
      t.set_row_labels(std::move(rl));
    }
    return t;
  }

  // Reads a figure's document, a narrower language than value(): text keys only, no Missing, and
  // float64 as the only typed array. What does not fit leaves the switch and meets the error at
  // the end.
  ojson json(std::size_t depth) {
    check_depth(depth);
    const Head h = head();
    switch (h.major) {
      // Kept unsigned so that the full 64-bit range fits. A non-negative number written from a
      // signed one therefore comes back as unsigned, which json_equal allows for.
      case 0: return h.arg;
      case 1: return to_int(h);
      case 2: {
        std::string_view s = raw(h);
        return ojson::binary(std::vector<std::uint8_t>(s.begin(), s.end()));
      }
      case 3: {
        std::string_view s = raw(h);
        if (!is_valid_utf8(s)) fail("text is not valid UTF-8");
        return std::string(s);
      }
      case 4: {
        ojson a = ojson::array();
        const std::size_t n = count(h, 1);
        // Room for the items that have arrived, so that the array never holds twice its items.
        a.get_ref<ojson::array_t&>().reserve(ahead(n, 1));
        for (std::size_t i = 0; i < n; ++i) a.push_back(json(depth + 1));
        return a;
      }
      case 5: {
        ojson o = ojson::object();
        const std::size_t n = count(h, 2);
        // Room for every member first: the map's entries have constant keys, so growing it
        // copies the values (a trace's arrays) instead of moving them.
        o.get_ref<ojson::object_t&>().reserve(ahead(n, 2));
        for (std::size_t i = 0; i < n; ++i) {
          std::string k = read_text();
          if (o.contains(k)) fail("duplicate key '" + k + "' in a figure");
          o[k] = json(depth + 1);
        }
        return o;
      }
      case 6: {
        std::string_view s;
        if (h.arg == kTagArrayRef) {
          s = shared(kTagFloat64LE);
        } else {
          if (h.arg != kTagFloat64LE) break;
          const Head b = head();
          if (b.major != 2) fail("typed array without byte string");
          s = raw(b);
        }
        if (s.size() % sizeof(double)) fail("typed array of a broken length");
        ojson a = ojson::array();
        // Straight into the array's vector: a figure over a million rows holds millions.
        auto& values = a.get_ref<ojson::array_t&>();
        values.reserve(s.size() / sizeof(double));
        for (std::size_t i = 0; i < s.size(); i += sizeof(double)) {
          double d;
          // Copied byte by byte in effect, since the number may start at an address that a double
          // could not be read from.
          std::memcpy(&d, s.data() + i, sizeof d);
          values.emplace_back(d);
        }
        return a;
      }
      case 7:
        switch (h.info) {
          case 20: return false;
          case 21: return true;
          case 22: return nullptr;
          case 27: return std::bit_cast<double>(h.arg);
          default: break;
        }
        break;
      default: break;
    }
    fail("a figure holds a value that is not JSON data");
  }
};

// Compares documents by meaning: a NaN equals a NaN, and 0.0 equals -0.0. Objects must have the
// same keys in the same order, as both are walked side by side.
bool json_equal(const ojson& a, const ojson& b) {
  if (a.is_number_float() && b.is_number_float()) {
    const double x = a.get<double>(), y = b.get<double>();
    return x == y || (std::isnan(x) && std::isnan(y));
  }
  if (a.type() != b.type()) {
    // Signed and unsigned are different types in the JSON library, but a signed 5 returns from the
    // data as an unsigned 5 and has to count as equal. An integer and a float are never equal
    // here.
    if (a.is_number_integer() && b.is_number_integer()) return a == b;
    return false;
  }
  if (a.is_array()) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
      if (!json_equal(a[i], b[i])) return false;
    return true;
  }
  if (a.is_object()) {
    if (a.size() != b.size()) return false;
    auto ia = a.begin();
    auto ib = b.begin();
    for (; ia != a.end(); ++ia, ++ib)
      if (ia.key() != ib.key() || !json_equal(ia.value(), ib.value())) return false;
    return true;
  }
  return a == b;
}

}  // namespace

// Gives the value as a table cell, or nothing when a cell cannot hold it. That is so for null,
// bytes, variable references, containers, columns, tables and figures.
std::optional<Value> plain_scalar(const PlainValue& v) {
  if (v.is<Missing>()) return Value(Missing{});
  if (v.is<std::int64_t>()) return Value(v.as<std::int64_t>());
  if (v.is<double>()) return Value(v.as<double>());
  if (v.is<bool>()) return Value(v.as<bool>());
  if (v.is<std::string>()) return Value(v.as<std::string>());
  if (v.is<Date>()) return Value(v.as<Date>());
  if (v.is<DateTime>()) return Value(v.as<DateTime>());
  return std::nullopt;
}

// The pointer leads into this record and holds only as long as its fields are not changed. Null
// means that there is no such field.
const PlainValue* PlainRecord::field(const std::string& name) const {
  for (const auto& [k, v] : fields)
    if (k == name) return &v;
  return nullptr;
}

// The order of the fields counts: the same fields in another order make a different record.
bool operator==(const PlainRecord& a, const PlainRecord& b) {
  if (a.type != b.type || a.fields.size() != b.fields.size()) return false;
  for (std::size_t i = 0; i < a.fields.size(); ++i)
    if (a.fields[i].first != b.fields[i].first || !plain_equal(a.fields[i].second, b.fields[i].second)) return false;
  return true;
}

// Compares contents after the kinds match, so the integer 1 and the double 1.0 differ. Doubles are
// compared by their bits, which keeps 0.0 and -0.0 apart, except that all NaN are equal. This is
// stricter than json_equal, which takes the two zeros as the same.
bool plain_equal(const PlainValue& a, const PlainValue& b) {
  if (a.index() != b.index()) return false;
  if (a.is<double>()) {
    const double x = a.as<double>(), y = b.as<double>();
    return std::bit_cast<std::uint64_t>(x) == std::bit_cast<std::uint64_t>(y) || (std::isnan(x) && std::isnan(y));
  }
  if (a.is<PlainList>()) {
    const auto &x = a.as<PlainList>(), &y = b.as<PlainList>();
    if (x.size() != y.size()) return false;
    for (std::size_t i = 0; i < x.size(); ++i)
      if (!plain_equal(x[i], y[i])) return false;
    return true;
  }
  if (a.is<PlainMap>()) {
    const auto &x = a.as<PlainMap>(), &y = b.as<PlainMap>();
    if (x.size() != y.size()) return false;
    for (std::size_t i = 0; i < x.size(); ++i)
      if (!plain_equal(x[i].first, y[i].first) || !plain_equal(x[i].second, y[i].second)) return false;
    return true;
  }
  // Two columns at different addresses are equal when their contents are. The pointers are
  // followed without a test, so both must be set; the same holds for tables and figures below.
  if (a.is<ColumnPtr>()) return *a.as<ColumnPtr>() == *b.as<ColumnPtr>();
  if (a.is<TablePtr>()) return *a.as<TablePtr>() == *b.as<TablePtr>();
  if (a.is<FigureDoc>()) return json_equal(*a.as<FigureDoc>(), *b.as<FigureDoc>());
  // The remaining kinds use their own comparison. Records come back to plain_equal through the
  // operator above.
  return static_cast<const PlainVariant&>(a) == static_cast<const PlainVariant&>(b);
}

// Without sharing, the value is written straight behind the self-describing tag. With sharing, the
// body needs a buffer of its own: the table stands before it in the data but is complete only
// after the last value has been written.
std::string encode_plain(const PlainValue& value, const EncodeOptions& options) {
  std::optional<WriteProgress> progress;
  std::unordered_set<const void*> seen;
  // The total is found by a walk of its own before the write. The set is passed only when arrays
  // are shared, as only then do repeats cost nothing.
  if (options.progress)
    progress.emplace(WriteProgress{
        options.progress, std::max<std::size_t>(total_weight(value, options.share_arrays ? &seen : nullptr), 1)});
  if (!options.share_arrays) {
    Writer w;
    w.progress = progress ? &*progress : nullptr;
    w.tag(kTagSelfDescribe);
    w.value(value);
    if (progress) options.progress(1.0);
    // A member of a local object is not moved by a plain return, so without the move the whole
    // text would be copied.
    return std::move(w.out);
  }
  ArrayTable arrays(std::max<std::size_t>(options.min_shared_length, 1));
  Writer body;
  body.arrays = &arrays;
  body.progress = progress ? &*progress : nullptr;
  body.value(value);
  std::size_t table_bytes = 0;
  // An entry needs a tag and a length, each a head of at most 9 bytes, so 20 covers both. The 32
  // below leave room for the opening heads. The sum only saves reallocation, and the result does
  // not depend on it.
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
      // The entry already begins with its own array head. Numeric entries hold bare bytes and get
      // a byte string head from typed_bytes.
      w.out += e.bytes;
    } else {
      w.typed_bytes(e.tag, e.bytes);
    }
  }
  w.out += body.out;
  if (progress) options.progress(1.0);
  return std::move(w.out);
}

PlainValue decode_plain(std::string_view bytes, const DecodeLimits& limits) {
  if (bytes.empty()) throw DecodeError("no data");
  return Reader(bytes, limits).top();
}

// `bytes` covers the whole expected length, though parts of it may not have arrived yet. The
// Reader asks `await` before it touches those, and keeps a pointer to it for the length of this
// call.
PlainValue decode_plain(std::string_view bytes, const DecodeLimits& limits, const AwaitBytes& await) {
  if (bytes.empty()) throw DecodeError("no data");
  return Reader(bytes, limits, &await).top();
}

// A record or a column is two containers (its pair or map and its fields) where the decoder
// counts one level: the check allows twice the depth, so that it never refuses what decodes.
PlainStreamCheck::PlainStreamCheck(const DecodeLimits& limits, std::optional<std::uint64_t> total, PlainShape* shape)
    : max_depth_(2 * limits.max_depth + 2), total_(total), shape_(shape) {}

void PlainStreamCheck::fail(const char* what) const { throw DecodeError(fmt::format("{} (at byte {})", what, pos_)); }

// consume() takes fewer bytes than it got only when the item ended before them, so what is left
// over is surplus.
void PlainStreamCheck::feed(std::string_view bytes) {
  if (consume(bytes) < bytes.size()) fail("unexpected data after the end of the item");
}

// Follows the items without building them and returns how many bytes belonged to the item. A piece
// may end anywhere, since the state lives in members: skip_ counts the rest of a text, head_need_
// the rest of a head. For 0x82 0x01 0x62 and then "ab", the first piece leaves skip_ at 2 and the
// second completes the text and the array.
std::size_t PlainStreamCheck::consume(std::string_view bytes) {
  std::size_t i = 0;
  while (i < bytes.size()) {
    if (skip_) {
      const std::uint64_t take = std::min<std::uint64_t>(skip_, bytes.size() - i);
      if (key_capture_) key_.append(bytes.data() + i, static_cast<std::size_t>(take));
      skip_ -= take;
      i += static_cast<std::size_t>(take);
      pos_ += take;
      if (!skip_) {
        // The captured key is marked ready before item_read() moves on, so the next item can be
        // judged by it.
        key_ready_ = key_capture_;
        key_capture_ = false;
        item_read();
      }
      continue;
    }
    if (done_) return i;
    const auto b = static_cast<unsigned char>(bytes[i++]);
    ++pos_;
    if (head_need_) {
      head_[head_len_++] = b;
      if (--head_need_ == 0) head_read();
      continue;
    }
    head_at_ = pos_ - 1;
    head_[0] = b;
    head_len_ = 1;
    const int major = b >> 5, info = b & 0x1F;
    if (major == 7) {
      // The simple values the decoder takes: false, true, null, undefined and doubles.
      if (info == 27) head_need_ = 8;
      else if (info < 20 || info > 23) fail("unsupported simple value");
    } else if (info >= 28) {
      fail("indefinite or reserved length");
    } else if (info >= 24) {
      // Codes 24, 25, 26 and 27 give 1, 2, 4 and 8 more bytes.
      head_need_ = 1 << (info - 24);
    }
    if (!head_need_) head_read();
  }
  return i;
}

// Asks the shape about the item whose head has just been read; refuses it where it cannot stand.
int PlainStreamCheck::place_of(int major, std::uint64_t arg) {
  // A tag's content is judged by the place of the tag. Any other item is judged by its container's
  // place and by the number of items finished there, so in a map keys have even numbers and values
  // odd ones.
  int parent = PlainShape::kTop;
  std::uint64_t index = 0;
  const Open* in = nullptr;
  const bool tag_content = tag_place_.has_value();
  if (tag_place_) {
    parent = *tag_place_;
    tag_place_.reset();
  } else if (!open_.empty()) {
    in = &open_.back();
    parent = in->place;
    index = in->total - in->left;
  }
  // Inside a part that the shape leaves open, everything below is open as well, so the shape is
  // not asked again.
  if (parent == PlainShape::kAny) return PlainShape::kAny;
  std::optional<std::string_view> before;
  // The text read just before is passed on only if it stood in the same container, which for a map
  // value is its key. It is cleared at once, so it serves a single item.
  if (in && index > 0 && key_ready_ && key_depth_ == open_.size()) before = key_;
  key_ready_ = false;
  const PlainShape::Step step = shape_->item(
      parent, index, before, {major, head_[0] & 0x1F, arg, head_at_, 2 * open_.size() + (tag_content ? 1 : 0)});
  if (!step.refusal.empty()) throw ShapeError(fmt::format("{} (at byte {})", step.refusal, head_at_));
  if (in && major == 3 && arg <= PlainShape::kMaxKey) {
    key_.clear();
    // A text with content is ready when its last byte has been skipped. An empty one has no bytes
    // to wait for and is ready now.
    key_capture_ = arg > 0;
    key_ready_ = arg == 0;
    key_depth_ = open_.size();
  }
  return step.place;
}

void PlainStreamCheck::head_read() {
  const int major = head_[0] >> 5;
  std::uint64_t arg = head_[0] & 0x1F;
  if (head_len_ > 1) {
    arg = 0;
    for (int k = 1; k < head_len_; ++k) arg = (arg << 8) | head_[k];
  }
  head_len_ = 0;
  if (shape_) place_ = place_of(major, arg);
  // Without a known total there is no limit from the remaining bytes, and the highest number
  // stands for that.
  const std::uint64_t left = total_ ? (*total_ > pos_ ? *total_ - pos_ : 0) : UINT64_MAX;
  switch (major) {
    case 2:
    case 3:
      if (arg > left) fail("truncated data: a length exceeds the remaining data");
      if (arg == 0) item_read();
      else skip_ = arg;
      return;
    case 4:
      if (arg > left) fail("truncated data: a length exceeds the remaining data");
      if (arg == 0) item_read();
      else open(arg, false);
      return;
    case 5:
      // Each pair needs at least two bytes. Even without a total, the halved limit keeps arg * 2
      // below from overflowing.
      if (arg > left / 2) fail("truncated data: a length exceeds the remaining data");
      if (arg == 0) item_read();
      else open(arg * 2, true);
      return;
    case 6:
      // The item that follows is the tag's content.
      if (shape_) tag_place_ = place_;
      return;
    default: item_read(); return;
  }
}

void PlainStreamCheck::open(std::uint64_t items, bool map) {
  if (open_.size() >= max_depth_) fail("data nested too deeply");
  // The number of items is stored twice: `left` counts down, while the total stays, so that
  // place_of can work out the position.
  open_.push_back({items, items, place_, map});
}

// A finished item may finish the containers around it. In [[1]] the 1 brings the inner array to 0,
// which closes it and counts as one item of the outer one, which closes too and ends the whole.
void PlainStreamCheck::item_read() {
  while (!open_.empty()) {
    if (--open_.back().left > 0) return;
    open_.pop_back();
  }
  done_ = true;
}

// Gives a short text for people to read, not one to parse: texts are quoted but not escaped. The
// list of 1, 2.0 and "a" becomes [1, 2.0, "a"]. Columns and tables are shown by size only, and an
// empty pointer is named as null, where encode_plain would throw.
std::string describe_plain(const PlainValue& v) {
  struct V {
    std::string operator()(PlainNull) const { return "null"; }
    std::string operator()(Missing) const { return "missing"; }
    std::string operator()(bool b) const { return b ? "true" : "false"; }
    std::string operator()(std::int64_t i) const { return std::to_string(i); }
    std::string operator()(double d) const { return python_repr(d); }
    std::string operator()(const std::string& s) const { return "\"" + s + "\""; }
    std::string operator()(const PlainBytes& b) const { return fmt::format("bytes({})", b.bytes.size()); }
    std::string operator()(Date d) const { return "date(" + format_date(d) + ")"; }
    std::string operator()(DateTime t) const { return "datetime(" + format_datetime(t) + ")"; }
    std::string operator()(const PlainList& l) const {
      std::string s = "[";
      for (std::size_t i = 0; i < l.size(); ++i) s += (i ? ", " : "") + describe_plain(l[i]);
      return s + "]";
    }
    std::string operator()(const PlainMap& m) const {
      std::string s = "{";
      for (std::size_t i = 0; i < m.size(); ++i)
        s += (i ? ", " : "") + describe_plain(m[i].first) + ": " + describe_plain(m[i].second);
      return s + "}";
    }
    std::string operator()(const PlainRecord& r) const {
      std::string s = r.type + "(";
      for (std::size_t i = 0; i < r.fields.size(); ++i)
        s += (i ? ", " : "") + r.fields[i].first + "=" + describe_plain(r.fields[i].second);
      return s + ")";
    }
    std::string operator()(VarRef r) const { return fmt::format("var#{}", r.id); }
    std::string operator()(const ColumnPtr& c) const {
      return c ? fmt::format("column({}, {}, {} rows)", c->name(), value_kind_name(c->kind()), c->size())
               : "column(null)";
    }
    std::string operator()(const TablePtr& t) const {
      return t ? fmt::format("table({}x{})", t->rows(), t->cols()) : "table(null)";
    }
    std::string operator()(const FigureDoc& f) const { return f ? "figure" + f->dump() : "figure(null)"; }
  };
  return std::visit(V{}, static_cast<const PlainVariant&>(v));
}

}  // namespace tvx
