// Any bytes given as a project payload are refused with a message, or give a project that
// encodes and decodes again to the same bytes.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "analysis/project_state.h"
#include "core/plain_codec.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  try {
    const tvx::ProjectState s = tvx::decode_project(bytes);
    const std::string once = tvx::encode_project(s);
    if (tvx::encode_project(tvx::decode_project(once)) != once) std::abort();
  } catch (const tvx::ProjectFormatError&) {
  } catch (const tvx::DecodeError&) {
  }
  return 0;
}
