/*
 * Decodes one CBOR item into a PlainValue by recursive descent: the methods read from a shared
 * cursor and leave it just past what they read. The first bytes choose between two paths, a bare
 * item or a table of shared arrays followed by an item that refers to them. On the second path the
 * table is read first, figures are only measured and noted, and their documents are filled in
 * before the result is returned. Faults in the data end in a DecodeError that gives the cursor's
 * position. While bytes are still arriving, a read first waits for those it needs.
 */
#include <algorithm>
#include <bit>
#include <cstring>
#include <map>
#include <memory>
#include <new>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <vector>

#include <fmt/format.h>

#include "core/cpu_count.h"
#include "core/encoding.h"
#include "core/plain_codec.h"
#include "core/plain_codec_detail.h"
#include "core/run_indexed.h"
#include "core/utf8.h"

namespace tvx {

namespace {

using namespace plain_detail;

// Words for the message about a reference of the wrong kind. The table is filled only with the
// four tags named here, so its entries do not reach the default.
const char* typed_array_kind(std::uint64_t tag) {
  switch (tag) {
    case kTagFloat64LE: return "float64";
    case kTagSint64LE: return "int64";
    case kTagUint8Array: return "uint8";
    case kTagTextArray: return "texts";
    default: return "unknown";
  }
}

// A key or a name as a message quotes it: its first characters only, however long it is.
std::string key_quoted(std::string_view key) {
  constexpr std::size_t kQuoted = 40;
  const std::size_t cut = utf8::prefix_bytes(key, kQuoted);
  // A name cut short ends in dots before the quote and a whole one does not, so the message shows
  // which it is.
  return "'" + std::string(key.substr(0, cut)) + (cut < key.size() ? "...'" : "'");
}

// For major 7 with info 27, arg holds the raw bits of a double. For the other major 7 heads that
// pass it stays 0, and info alone says which value is meant.
struct Head {
  int major;
  int info;
  std::uint64_t arg;
};

class Reader {
 public:
  // Without await, ready_ starts at the end of the input, so need() never touches the null await_.
  // With it, ready_ starts at the first byte and the first read waits. The input, the limits and
  // await are not copied and must outlive the reader.
  Reader(std::string_view in, const DecodeLimits& lim, const AwaitBytes* await = nullptr)
      : in_(in), lim_(lim), await_(await), ready_(await ? in.data() : in.data() + in.size()) {}

  // The item; a memory allocation that fails says where, not what the allocator said.
  PlainValue top() {
    // A container can refuse a size with length_error before it tries to allocate, so both
    // exceptions become the same DecodeError.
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
    // The self-describe tag is optional. Any other first head belongs to the item itself, so the
    // cursor goes back to read it again.
    if (h.major != 6 || h.arg != kTagSelfDescribe) pos_ = 0;
    const std::size_t start = pos_;
    h = head();
    if (h.major == 6 && h.arg == kTagArrayTable) return finish(with_table());
    // The head just read is the item's own, and value() must see it from its first byte. The top
    // item has depth 1.
    pos_ = start;
    return finish(value(1));
  }

  // The bytes are a view of the input. For a typed array they are the content of its byte string;
  // for a text array they start at the array's own head, so the ordinary code can read it again.
  struct Shared {
    std::uint64_t tag;
    std::string_view bytes;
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
  // The kind is part of the key because int, date and datetime columns can all refer to the same
  // int64 array, and the name because it is stored in the column.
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
  // The keys are views of the input, so a lookup compares the encoded figures themselves without
  // copying them.
  std::unordered_map<std::string_view, ReadFigure> shared_figures_;
  // Figures over the shared arrays whose documents are built after the rest has been read, on
  // several threads: their bytes are checked where they stand, their documents filled in before
  // the item is handed out.
  struct LaterFigure {
    std::size_t start;
    std::size_t depth;
    std::shared_ptr<ojson> doc;
  };
  std::vector<LaterFigure> later_;
  // The texts of each text array of the table, until a column takes them.
  std::vector<std::optional<std::vector<std::string>>> prebuilt_texts_;

  // Builds the later figures, each by a reader of its own over the same bytes. The error of the
  // first figure in the bytes that fails is the one a reading in order would have stopped at.
  void build_later_figures(bool in_parallel) {
    if (later_.empty()) return;
    // A separate list of flags for each figure, written only by the task that builds it, so that
    // tasks do not write to table_ together. The flags are merged once all tasks have ended.
    std::vector<std::vector<bool>> used(later_.size());
    const auto build = [&](std::size_t i, std::size_t) {
      Reader sub(in_, lim_, await_);
      // The table and the figures noted here have arrived in full, so with this copy of ready_ the
      // sub-reader never has to wait.
      sub.ready_ = ready_;
      sub.table_ = table_;
      // Starts just past the figure's tag and at the depth noted there, so the nesting limit falls
      // as in a reading in place. The result goes into the document that the value tree already
      // points to.
      sub.pos_ = later_[i].start;
      *later_[i].doc = sub.json(later_[i].depth);
      used[i].resize(table_.size());
      for (std::size_t k = 0; k < table_.size(); ++k) used[i][k] = sub.table_[k].used;
    };
    const int threads = in_parallel ? static_cast<int>(std::min(usable_cpu_count(), 8u)) : 1;
    run_indexed(later_.size(), threads, build, {}, ErrorRule::RunAllRethrowLowest);
    for (std::size_t i = 0; i < later_.size(); ++i) {
      for (std::size_t k = 0; k < used[i].size(); ++k)
        if (used[i][k]) table_[k].used = true;
    }
    later_.clear();
  }

  // Reads the arrays, then the item, then the figures put off. The check for unused arrays has to
  // come last, since an array may be referred to by figures alone.
  PlainValue with_table() {
    const Head pair = head();
    if (pair.major != 4 || pair.arg != 2) fail("array table and item expected");
    const Head t = head();
    if (t.major != 4) fail("array table expected");
    // The smallest entry takes 3 bytes: a two-byte tag head (D8 40 for a uint8 array) and the head
    // of an empty byte string. With 30 bytes left, a claim of 11 arrays is refused.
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
        table_.push_back({tg.arg, in_.substr(start, pos_ - start)});
        // Keeps the index the same as in table_: typed arrays before this one get empty slots.
        // Typed arrays after the last text array get none, so users must check the size.
        prebuilt_texts_.resize(table_.size());
        prebuilt_texts_.back() = std::move(texts);
        continue;
      }
      if (tg.major != 6 || (tg.arg != kTagFloat64LE && tg.arg != kTagSint64LE && tg.arg != kTagUint8Array))
        fail(fmt::format("array {} of the array table is not a typed array", i));
      const Head b = head();
      if (b.major != 2) fail(fmt::format("array {} of the array table has no byte string", i));
      std::string_view bytes = raw(b);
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
      throw;
    }
    build_later_figures(true);
    for (std::size_t i = 0; i < table_.size(); ++i)
      if (!table_[i].used) fail(fmt::format("array {} of the array table is not used", i));
    return v;
  }

  // The shared array that a reference (its tag already read) points to, of the kind `want_tag`.
  std::string_view shared(std::uint64_t want_tag) { return table_[shared_index(want_tag)].bytes; }

  // Checks the range and kind of a reference and marks its array as used. It returns the index so
  // that a text column can find its prebuilt texts under the same number.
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

  // The item has been read while the argument was evaluated, so pos_ stands at its end and must be
  // the end of the input too.
  PlainValue finish(PlainValue v) {
    if (pos_ != in_.size()) fail("unexpected data after the end of the item");
    return v;
  }

  [[noreturn]] void fail(const std::string& what) const {
    throw DecodeError(fmt::format("{} (at byte {})", what, pos_));
  }

  // Each step forward is checked against the end first, so pos_ never passes it and the
  // subtraction cannot wrap.
  std::size_t remaining() const { return in_.size() - pos_; }

  // The next n bytes (within in_) have arrived.
  void need(std::size_t n) {
    // Callers have checked that n fits in in_. While in_ is an array of the table, its end lies no
    // further than ready_, so nothing waits.
    const char* end = in_.data() + pos_ + n;
    if (end > ready_) ready_ = (*await_)(end);
  }

  std::uint8_t byte() {
    if (pos_ >= in_.size()) fail("truncated data");
    need(1);
    return static_cast<std::uint8_t>(in_[pos_++]);
  }

  // The first byte is the most significant: 01 2C gives 1 * 256 + 44 = 300. The length is checked
  // before waiting, as bytes beyond the end would never arrive.
  std::uint64_t be(int n) {
    if (remaining() < static_cast<std::size_t>(n)) fail("truncated data");
    need(static_cast<std::size_t>(n));
    std::uint64_t v = 0;
    for (int i = 0; i < n; ++i) v = (v << 8) | static_cast<std::uint8_t>(in_[pos_++]);
    return v;
  }

  // The top 3 bits are the major type, the low 5 the info. The byte 19 is major 0 with info 25, so
  // two bytes follow and 19 01 2C is the number 300, while 05 is the number 5 by itself. Infos 28
  // to 31 are refused, and with them indefinite lengths.
  Head head() {
    const std::uint8_t b = byte();
    Head h{b >> 5, b & 0x1F, 0};
    // Every info below 24 passes here; value() and json() each decide which of them they accept.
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

  // Dividing the bytes left cannot overflow, as multiplying a claim near 2^64 would. With 9 bytes
  // left and 2 bytes per map entry, at most 4 entries pass.
  std::size_t count(const Head& h, std::size_t min_item_bytes) {
    if (h.arg > remaining() / min_item_bytes) fail("truncated data: a length exceeds the remaining data");
    return static_cast<std::size_t>(h.arg);
  }

  // Room to set aside for a container that claims n items of at least `min_item_bytes` each: no
  // more than the bytes that have arrived can hold, so memory follows the data, not a claim.
  std::size_t ahead(std::size_t n, std::size_t min_item_bytes) const {
    // While a column reads its texts from the array table, in_ is that array, all of it there.
    const auto at = reinterpret_cast<std::uintptr_t>(ready_), from = reinterpret_cast<std::uintptr_t>(in_.data());
    // If 100 bytes have arrived, pos_ is 40 and an item takes 2 bytes, a claim of 1000 items gets
    // room for 30. The container then grows as the rest is read.
    const std::size_t ready = at >= from && at - from <= in_.size() ? at - from : in_.size();
    return std::min(n, ready > pos_ ? (ready - pos_) / min_item_bytes : 0);
  }

  // The result is a view of the input, so whatever goes into the decoded value has to be copied
  // from it.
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

  // Major 1 stores n for the value -1 - n: 0 means -1, and INT64_MAX gives INT64_MIN. Negating
  // first and subtracting afterwards keeps each step in range.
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

  // Takes an array written in place or a reference into the table; either way the caller gets a
  // vector of its own.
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
    // The bytes may start at any address, so they are copied and not read through a pointer to T.
    // An empty vector may have a null data(), which memcpy must not be given.
    if (!s.empty()) std::memcpy(v.data(), s.data(), s.size());
    return v;
  }

  // Nested items are nested calls, so this limit also bounds the use of the stack. A depth equal
  // to max_depth still passes.
  void check_depth(std::size_t depth) const {
    if (depth > lim_.max_depth) fail("data nested too deeply");
  }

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
        std::set<std::string> seen;
        for (std::size_t i = 0; i < n; ++i) {
          const std::size_t key_start = pos_;
          PlainValue k = value(depth + 1);
          if (k.is<PlainList>() || k.is<PlainMap>() || k.is<PlainRecord>() || k.is<ColumnPtr>() || k.is<TablePtr>() ||
              k.is<FigureDoc>())
            fail("a map key must be a plain scalar");
          // The cursor stands between key and value, so this is the encoding of the key alone.
          // Comparing encodings keeps the integer 1 (01) and the double 1.0 (FB 3F F0 and six zero
          // bytes) apart as two keys.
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

  // Called with the cursor just past the tag's head. References and tables of arrays are refused
  // here because columns, figures and the top level read theirs themselves; a typed array standing
  // alone counts as an unknown tag.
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
          for (const auto& f : r.fields)
            if (f.first == name) fail("duplicate field " + key_quoted(name) + " in record " + key_quoted(r.type));
          r.fields.emplace_back(std::move(name), value(depth + 1));
        }
        return r;
      }
      case kTagColumn: return column_ptr(depth);
      case kTagTable: return std::make_shared<const Table>(table_body(depth));
      case kTagFigure: return figure(depth + 1);
      case kTagArrayRef: fail("an array reference outside a column or figure");
      case kTagArrayTable: fail("an array table inside the data");
      default: fail(fmt::format("unknown tag {}", tag));
    }
  }

  // Without a table the figure is read at once. With one, a PlainStreamCheck first finds where it
  // ends, so that a figure with the same bytes can be reused and a new one put off.
  FigureDoc figure(std::size_t depth) {
    if (table_.empty()) return std::make_shared<const ojson>(json(depth));
    const std::size_t start = pos_;
    PlainStreamCheck item(lim_);
    std::size_t length = 0;
    // The item's bytes as far as they have arrived, then more as they come, until it ends.
    for (;;) {
      // The length counts the bytes the check has taken, and only newer ones are passed to it. If
      // the item is not complete, need(1) waits for at least one byte past them, so each round
      // gets further.
      const std::size_t ready = static_cast<std::size_t>(ready_ - in_.data());
      if (ready > start + length) length += item.consume(in_.substr(start + length, ready - start - length));
      if (item.complete() || start + length >= in_.size()) break;
      pos_ = start + length;
      need(1);
    }
    pos_ = start;
    if (!item.complete()) fail("truncated data");
    const std::string_view bytes = in_.substr(start, length);
    // A figure read at depth 5 may be reused at depth 3, where its nesting stays within the limit,
    // but not at depth 7, where it might not.
    if (const auto it = shared_figures_.find(bytes); it != shared_figures_.end() && depth <= it->second.depth) {
      pos_ = start + length;
      return it->second.doc;
    }
    // The caller gets a document that is still null. It must not be looked into before
    // build_later_figures() has filled it.
    if (defer_figures_) {
      auto later = std::make_shared<ojson>();
      later_.push_back({start, depth, later});
      pos_ = start + length;
      // An entry for the same bytes from a smaller depth stays in place, as try_emplace does not
      // replace it.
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
    const std::size_t start = pos_;
    std::optional<SharedColumnKey> key;
    if (!table_.empty()) {
      // Looks ahead for a map of exactly three entries, which has neither mask nor row labels. If
      // a key or the reference is not as expected, key stays unset and column_body() reads the
      // column from its start, reporting any fault.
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
        // The reference just read is the end of such a column, so the cursor already stands right.
        // The array was marked as used when the first of these columns was read.
        if (const auto it = shared_columns_.find(*key); it != shared_columns_.end()) return it->second;
      }
      pos_ = start;
    }
    auto c = std::make_shared<const Column>(column_body(depth));
    if (key) shared_columns_.emplace(std::move(*key), c);
    return c;
  }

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
        // The first column to refer to a text array takes the texts made with the table and
        // empties the slot. A later column with another name reads them from the bytes again.
        const std::size_t index = shared_index(kTagTextArray);
        if (index < prebuilt_texts_.size() && prebuilt_texts_[index]) {
          c = Column::texts(std::move(*prebuilt_texts_[index]));
          prebuilt_texts_[index].reset();
          taken = true;
        } else {
          // Read the shared texts in place, then go on after the reference.
          saved_in = in_;
          // With in_ set to the array's bytes, the code below reads its head and texts just as for
          // a column written in place. Both in_ and pos_ must be put back to go on after the
          // reference.
          saved_pos = pos_;
          in_ = table_[index].bytes;
          pos_ = 0;
        }
      } else {
        // The head belongs to the text array itself and is read again below.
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
      // A non-empty saved_in marks that in_ was swapped; this works because decode_plain() refuses
      // empty input.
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
      fail("unknown column kind " + key_quoted(kind));
    }
    // The map has 3 to 5 entries, so this is 0 to 2 and cannot wrap.
    std::size_t extra = static_cast<std::size_t>(m.arg) - 3;
    std::vector<std::uint8_t> mask;
    RowLabels labels;
    while (extra--) {
      const std::string key = read_text();
      // The mask has one byte per row. For a mixed column the key is refused as unexpected.
      if (key == "null" && mask.empty() && c.kind() != ValueKind::Mixed) {
        mask = typed<std::uint8_t>(kTagUint8Array);
        if (mask.size() != c.size()) fail("column missing mask of the wrong length");
      } else if (key == "labels" && !labels) {
        const Head t = head();
        if (t.major != 6 || t.arg != kTagColumn) fail("row labels expected");
        // Row labels are a column and may have labels in turn; the added depth bounds such a
        // chain.
        labels = std::make_shared<const Column>(column_body(depth + 1));
        if (labels->size() != c.size()) fail("row labels of the wrong length");
      } else {
        fail("unexpected column key " + key_quoted(key));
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
        // Not reached, since the loop above takes no mask for a mixed column.
        case ValueKind::Mixed: break;
      }
    }
    // Name and labels are set last because the rebuild above replaces the whole column.
    c.set_name(name);
    c.set_row_labels(std::move(labels));
    return c;
  }

  // The item is decoded in full before it is refused, so a fault inside a nested one is reported
  // first.
  Value cell(std::size_t depth) {
    if (std::optional<Value> cell = plain_scalar(value(depth))) return std::move(*cell);
    fail("a table cell must be a scalar");
  }

  // The keys have a fixed order: rows, columns, data, attrs and, in a map of five, labels. The row
  // count comes first because the columns and labels are measured against it; it also gives a
  // table without columns its number of rows.
  Table table_body(std::size_t depth) {
    check_depth(depth);
    const Head m = head();
    if (m.major != 5 || (m.arg != 4 && m.arg != 5)) fail("table expected");
    Table t;
    if (read_text() != "rows") fail("table without row count");
    const std::int64_t rows = read_int();
    if (rows < 0) fail("negative row count");
    t.set_row_count(static_cast<std::size_t>(rows));
    if (read_text() != "columns") fail("table without column labels");
    const Head cl = head();
    if (cl.major != 4) fail("column labels expected");
    std::vector<std::string> labels;
    for (std::size_t i = 0, n = count(cl, 1); i < n; ++i) labels.push_back(read_text());
    if (read_text() != "data") fail("table without data");
    const Head d = head();
    // Labels and columns are paired by position, so the counts must agree before the loop.
    if (d.major != 4 || d.arg != labels.size()) fail("one data column per column label expected");
    for (std::size_t i = 0; i < labels.size(); ++i) {
      const Head tg = head();
      if (tg.major != 6 || tg.arg != kTagColumn) fail("table column expected");
      Column c = column_body(depth + 1);
      if (c.size() != static_cast<std::size_t>(rows)) fail("table column of the wrong length");
      t.add_column(labels[i], std::move(c));
    }
    if (read_text() != "attrs") fail("table without attributes");
    const Head a = head();
    if (a.major != 5) fail("table attributes expected");
    for (std::size_t i = 0, n = count(a, 2); i < n; ++i) {
      std::string key = read_text();
      // Tested before the assignment, which would silently replace the earlier value.
      if (t.attrs().count(key)) fail("duplicate table attribute");
      t.attrs()[key] = cell(depth + 1);
    }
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

  // The counterpart of value() for figures, with fewer kinds of item: dates, records and columns
  // end in the error at the bottom. A float64 array becomes an ordinary JSON array of numbers.
  ojson json(std::size_t depth) {
    check_depth(depth);
    const Head h = head();
    switch (h.major) {
      // Kept unsigned, so numbers up to 2^64 - 1 fit, while value() stops at INT64_MAX.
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
          if (o.contains(k)) fail("duplicate key " + key_quoted(k) + " in a figure");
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
        // The index counts bytes: 24 bytes are read at 0, 8 and 16. The length check above keeps
        // the last read inside the array.
        for (std::size_t i = 0; i < s.size(); i += sizeof(double)) {
          double d;
          std::memcpy(&d, s.data() + i, sizeof d);
          values.emplace_back(d);
        }
        return a;
      }
      case 7:
        // Info 23, which value() reads as Missing, has no JSON form and ends in the error below.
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

}  // namespace

PlainValue decode_plain(std::string_view bytes, const DecodeLimits& limits) {
  // The result owns its content and nothing in it points into the input, which need not outlive
  // this call.
  if (bytes.empty()) throw DecodeError("no data");
  return Reader(bytes, limits).top();
}

PlainValue decode_plain(std::string_view bytes, const DecodeLimits& limits, const AwaitBytes& await) {
  if (bytes.empty()) throw DecodeError("no data");
  // By the time this returns, the whole input has arrived, as the item must end exactly where the
  // input does.
  return Reader(bytes, limits, &await).top();
}

}  // namespace tvx
