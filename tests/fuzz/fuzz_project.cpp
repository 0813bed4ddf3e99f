// Any bytes given as a project payload are refused with a message, or give a project that
// encodes and decodes again to the same bytes. Bytes that begin as a gzip stream are read as a
// whole project file is: unpacked piece by piece under a bound, followed as they arrive.
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <string_view>

#include "analysis/project_state.h"
#include "core/plain_codec.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  std::string payload;
  try {
    if (size >= 2 && data[0] == 0x1F && data[1] == 0x8B) {
      std::istringstream in{std::string(bytes)};
      payload = tvx::read_project_payload(in, size, std::size_t{1} << 24);
      bytes = payload;
    }
    const tvx::ProjectState s = tvx::decode_project(bytes);
    const std::string once = tvx::encode_project(s);
    if (tvx::encode_project(tvx::decode_project(once)) != once) std::abort();
  } catch (const tvx::ProjectFormatError&) {
  } catch (const tvx::DecodeError&) {
  }
  return 0;
}
