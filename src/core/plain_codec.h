#pragma once
// The encoding of plain data: CBOR (RFC 8949) with the standard tags where they exist (self-
// described stream, RFC 8943 dates, RFC 8746 typed arrays) and a few of our own. The decoder is
// strict: definite lengths only, valid UTF-8, known tags only, nothing after the one item. An item
// may come with a table of shared arrays (EncodeOptions::share_arrays); the decoder resolves the
// references, refusing one outside the table or to an array of another kind, and a table with an
// array that nothing uses.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/plain_value.h"

namespace tvx {

// The tags of the encoding, for code that follows its items (PlainShape). The private block sits
// in the first-come range of the CBOR tag registry.
namespace plain_tag {
inline constexpr std::uint64_t kSelfDescribe = 55799;
inline constexpr std::uint64_t kDate = 100;         // days since 1970-01-01 (RFC 8943)
inline constexpr std::uint64_t kUint8Array = 64;    // RFC 8746
inline constexpr std::uint64_t kSint64LE = 79;      // RFC 8746
inline constexpr std::uint64_t kFloat64LE = 86;     // RFC 8746
inline constexpr std::uint64_t kBase = 0x74760000;  // "tv"
inline constexpr std::uint64_t kVarRef = kBase + 1;
inline constexpr std::uint64_t kRecord = kBase + 2;
inline constexpr std::uint64_t kColumn = kBase + 3;
inline constexpr std::uint64_t kTable = kBase + 6;
inline constexpr std::uint64_t kDateTime = kBase + 7;  // microseconds since 1970-01-01 00:00
inline constexpr std::uint64_t kFigure = kBase + 8;
// [table, item]: the item may refer to the typed arrays of the table by their index.
inline constexpr std::uint64_t kArrayTable = kBase + 9;
inline constexpr std::uint64_t kArrayRef = kBase + 10;
// In the table of shared arrays: the texts of a text column, as an array of text strings.
inline constexpr std::uint64_t kTextArray = kBase + 11;
}  // namespace plain_tag

class DecodeError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// An item refused by a PlainShape: well formed, but not what its place may hold.
class ShapeError : public DecodeError {
 public:
  using DecodeError::DecodeError;
};

struct DecodeLimits {
  std::size_t max_depth = 200;
};

struct EncodeOptions {
  // Write each distinct long array (a data column's numbers or texts, a figure's numbers) once,
  // into a table at the start, and refer to it by index wherever it occurs.
  bool share_arrays = false;
  std::size_t min_shared_length = 64;
  // Told the share of the item written, from 0 to 1, each time one of its columns, tables or
  // figures has been (each weighed by its count of values), and 1 at the end.
  std::function<void(double done)> progress{};
};

std::string encode_plain(const PlainValue& value, const EncodeOptions& options = {});
// Throws DecodeError naming what is wrong and where.
PlainValue decode_plain(std::string_view bytes, const DecodeLimits& limits = {});

// For decoding bytes while they are still arriving (a file being unpacked on another thread):
// called with a point inside `bytes` that the decoder must read up to, it waits until the bytes
// before it have arrived and returns how far they reach (at least that point). It throws to stop
// the decoding when they never will.
using AwaitBytes = std::function<const char*(const char* end)>;
// As decode_plain, with `bytes` holding the item's full length of which only what `await`
// reports may be read.
PlainValue decode_plain(std::string_view bytes, const DecodeLimits& limits, const AwaitBytes& await);

// What each place of an item may hold, for a check that knows the item's shape (a project file's
// payload): told each item's head before any of its content, it returns the place the item makes
// for what it holds, or refuses it. Place 0 holds anything and is not asked about again. A shape
// may keep state across the items of one check (one shape object per check).
class PlainShape {
 public:
  static constexpr int kAny = 0;
  // Where the top item stands.
  static constexpr int kTop = -1;
  struct Head {
    int major;
    int info;
    std::uint64_t arg;     // the length, the number, or for major 6 the tag
    std::uint64_t at = 0;  // the byte where the item begins
    // Its nesting: twice the containers open around it, and one more for a tag's content.
    std::size_t depth = 0;
  };
  struct Step {
    Step(int at = kAny, std::string refused = {}) : place(at), refusal(std::move(refused)) {}
    int place;
    std::string refusal;  // set: the item cannot stand here, and this says what it is
  };
  virtual ~PlainShape() = default;
  // The `index`-th item in `parent` (the place of the container or tag it stands in; in a map the
  // keys and values count in turn). `before` holds the item just before it in the same container
  // when that is a text of at most kMaxKey bytes: for a map's value, its key.
  virtual Step item(int parent, std::uint64_t index, std::optional<std::string_view> before, const Head& head) = 0;
  static constexpr std::size_t kMaxKey = 64;
};

// Follows an encoded item while its bytes arrive (a file being unpacked) and throws DecodeError
// as soon as they cannot be the start of one well-formed item within the limits, or go on after
// its end; with `total` known, also as soon as a length reaches beyond it. Accepts everything
// decode_plain accepts, so the whole item is still decoded after it: this only refuses early.
class PlainStreamCheck {
 public:
  // With `shape`, also as soon as an item cannot stand where it is, before its content is read.
  explicit PlainStreamCheck(const DecodeLimits& limits = {}, std::optional<std::uint64_t> total = std::nullopt,
                            PlainShape* shape = nullptr);
  void feed(std::string_view bytes);
  // As feed, but stops at the end of the item: returns how many of the bytes belong to it.
  std::size_t consume(std::string_view bytes);
  bool complete() const { return done_; }

 private:
  void head_read();
  void item_read();
  void open(std::uint64_t items, bool map);
  int place_of(int major, std::uint64_t arg);
  [[noreturn]] void fail(const char* what) const;

  struct Open {
    std::uint64_t left;   // items still to come
    std::uint64_t total;  // items in all (keys and values of a map counted apart)
    int place;            // of the container, as the shape named it
    bool map;
  };
  std::size_t max_depth_;
  std::optional<std::uint64_t> total_;
  PlainShape* shape_;
  std::vector<Open> open_;
  std::optional<int> tag_place_;  // a tag's place, for the item it tags
  int place_ = PlainShape::kAny;  // of the item whose head was read last
  std::uint64_t pos_ = 0;
  std::uint64_t head_at_ = 0;  // where the item whose head is being read begins
  std::uint64_t skip_ = 0;     // bytes of a string still to come
  // A short text while it is read, and once read, for the place of the item after it in the same
  // container (a map's value after its key, a record's fields after its type's name).
  std::string key_;
  bool key_capture_ = false, key_ready_ = false;
  std::size_t key_depth_ = 0;
  unsigned char head_[9]{};
  int head_len_ = 0;
  int head_need_ = 0;
  bool done_ = false;
};

// Human-readable form of a value tree, for test failures and debugging.
std::string describe_plain(const PlainValue& value);

}  // namespace tvx
