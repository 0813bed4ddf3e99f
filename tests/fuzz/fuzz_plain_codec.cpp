// Any bytes given to the project-file decoder are refused cleanly or decode to a value that
// encodes and decodes again to the same value, with its long arrays shared or not; what the
// decoder takes, the check that follows a payload while it is unpacked takes too, in any pieces.
// The same check with the project's shape refuses with a message or passes, whatever the bytes.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "analysis/project_shape.h"
#include "core/gzip_file.h"
#include "core/plain_codec.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  try {
    const tvx::PlainValue v = tvx::decode_plain(bytes);
    const tvx::PlainValue again = tvx::decode_plain(tvx::encode_plain(v));
    if (!tvx::plain_equal(v, again)) std::abort();
    const tvx::PlainValue shared =
        tvx::decode_plain(tvx::encode_plain(v, {.share_arrays = true, .min_shared_length = 2}));
    if (!tvx::plain_equal(v, shared)) std::abort();
    try {
      tvx::PlainStreamCheck check(tvx::DecodeLimits{}, bytes.size());
      for (std::size_t at = 0; at < bytes.size(); at += 7) check.feed(bytes.substr(at, 7));
      if (!check.complete()) std::abort();
    } catch (const tvx::DecodeError&) {
      std::abort();
    }
  } catch (const tvx::DecodeError&) {
  }
  try {
    tvx::ProjectShape shape;
    tvx::PlainStreamCheck check(tvx::DecodeLimits{}, bytes.size(), &shape);
    for (std::size_t at = 0; at < bytes.size(); at += 5) check.feed(bytes.substr(at, 5));
    if (shape.memory() > shape.bound() && check.complete()) std::abort();
  } catch (const tvx::DecodeError&) {
  }
  try {
    (void)tvx::gzip_decompress(bytes, 1 << 20);
  } catch (const std::runtime_error&) {
  }
  return 0;
}
