// Any bytes given to the project-file decoder are refused cleanly or decode to a value that
// encodes and decodes again to the same value; what the decoder takes, the check that follows a
// payload while it is unpacked takes too, in any pieces.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/gzip_file.h"
#include "core/plain_codec.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  try {
    const tvx::PlainValue v = tvx::decode_plain(bytes);
    const tvx::PlainValue again = tvx::decode_plain(tvx::encode_plain(v));
    if (!tvx::plain_equal(v, again)) std::abort();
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
    (void)tvx::gzip_decompress(bytes, 1 << 20);
  } catch (const std::runtime_error&) {
  }
  return 0;
}
