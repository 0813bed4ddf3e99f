// Feeds arbitrary bytes to the depth-limited JSON reader with a small bound, so that nesting past
// it is reached quickly, and walks what it accepts in the recursive ways the program does (print,
// copy into the other value type). A json::exception is the expected answer to bad input.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/json_limited.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  try {
    const auto doc = tvx::parse_json_limited<nlohmann::ordered_json>(text, 16);
    const nlohmann::json copy(doc);
    (void)copy.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  } catch (const nlohmann::json::exception&) {
  }
  return 0;
}
