#pragma once
// The one way the program reads a JSON text it did not write in this run (settings, start-up
// configuration, figure documents, the update reply, the driver's inputs): a document whose
// objects and arrays nest deeper than a bound is refused before it becomes a value. nlohmann's
// parser keeps its own stack, but copying, printing and reading a value walk it recursively, so
// a value 100,000 levels deep would end the process on a full stack wherever it is used next.
#include <cstddef>
#include <string_view>

#include <nlohmann/json.hpp>

namespace tvx {

// Deeper than any document the program writes (figure documents nest about 8 levels) and far
// below what the stack of any thread we run bears.
inline constexpr std::size_t kJsonMaxDepth = 256;

// Thrown for a document nested too deep. It is a json::exception, so readers that already catch
// the parser's errors refuse it the same way, with this text as the reason.
class JsonTooDeep : public nlohmann::json::exception {
 public:
  explicit JsonTooDeep(std::size_t max_depth);
};

// `text` as a JSON value (J is nlohmann::json or nlohmann::ordered_json). Throws the parser's
// json::parse_error for malformed text and JsonTooDeep as soon as an object or array opens at a
// depth past max_depth (the outermost one is depth 1), before the rest is read.
template <class J>
J parse_json_limited(std::string_view text, std::size_t max_depth = kJsonMaxDepth);

extern template nlohmann::json parse_json_limited<nlohmann::json>(std::string_view, std::size_t);
extern template nlohmann::ordered_json parse_json_limited<nlohmann::ordered_json>(std::string_view, std::size_t);

}  // namespace tvx
