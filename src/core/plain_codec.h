#pragma once
// The encoding of plain data: CBOR (RFC 8949) with the standard tags where they exist (self-
// described stream, RFC 8943 dates, RFC 8746 typed arrays) and a few of our own. The decoder is
// strict: definite lengths only, valid UTF-8, known tags only, nothing after the one item. An item
// may come with a table of shared arrays (EncodeOptions::share_arrays); the decoder resolves the
// references, refusing one outside the table or to an array of another kind, and a table with an
// array that nothing uses.
#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>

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
};

std::string encode_plain(const PlainValue& value, const EncodeOptions& options = {});
// Throws DecodeError naming what is wrong and where.
PlainValue decode_plain(std::string_view bytes, const DecodeLimits& limits = {});

// Human-readable form of a value tree, for test failures and debugging.
std::string describe_plain(const PlainValue& value);

}  // namespace tvx
