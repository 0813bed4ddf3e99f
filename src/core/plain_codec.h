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
#include <vector>

#include "core/plain_value.h"

namespace tvx {

class DecodeError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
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
  std::function<void(double done)> progress;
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

// Follows an encoded item while its bytes arrive (a file being unpacked) and throws DecodeError
// as soon as they cannot be the start of one well-formed item within the limits, or go on after
// its end; with `total` known, also as soon as a length reaches beyond it. Accepts everything
// decode_plain accepts, so the whole item is still decoded after it: this only refuses early.
class PlainStreamCheck {
 public:
  explicit PlainStreamCheck(const DecodeLimits& limits = {}, std::optional<std::uint64_t> total = std::nullopt);
  void feed(std::string_view bytes);
  // As feed, but stops at the end of the item: returns how many of the bytes belong to it.
  std::size_t consume(std::string_view bytes);
  bool complete() const { return done_; }

 private:
  void head_read();
  void item_read();
  void open(std::uint64_t items);
  [[noreturn]] void fail(const char* what) const;

  std::size_t max_depth_;
  std::optional<std::uint64_t> total_;
  std::vector<std::uint64_t> open_;  // items still to come in each open array or map
  std::uint64_t pos_ = 0;
  std::uint64_t skip_ = 0;  // bytes of a string still to come
  unsigned char head_[9]{};
  int head_len_ = 0;
  int head_need_ = 0;
  bool done_ = false;
};

// Human-readable form of a value tree, for test failures and debugging.
std::string describe_plain(const PlainValue& value);

}  // namespace tvx
