/*
 * Converts a tab's state between nlohmann JSON and the PlainValue tree by walking both
 * recursively. The way out is lenient: a state that is not an object becomes an empty map. The way
 * back is strict and throws ProjectFormatError on a non-text key, a repeated key or an unknown
 * kind of value.
 */
#include "workspace/tab_state_plain.h"

#include <limits>

#include "analysis/project_records.h"

namespace tvx::gui {

namespace {

PlainValue to_plain(const nlohmann::json& j) {
  switch (j.type()) {
    case nlohmann::json::value_t::null:
    case nlohmann::json::value_t::discarded: return PlainNull{};
    case nlohmann::json::value_t::boolean: return j.get<bool>();
    case nlohmann::json::value_t::number_integer: return j.get<std::int64_t>();
    // The parser stores non-negative whole numbers as unsigned, so 42 arrives here and leaves as a
    // signed 42. Above the signed maximum the value becomes a double, which keeps its size but may
    // lose the last digits.
    case nlohmann::json::value_t::number_unsigned: {
      const auto u = j.get<std::uint64_t>();
      if (u <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
        return static_cast<std::int64_t>(u);
      return static_cast<double>(u);
    }
    case nlohmann::json::value_t::number_float: return j.get<double>();
    case nlohmann::json::value_t::string: return j.get<std::string>();
    case nlohmann::json::value_t::binary: return PlainBytes{std::string(j.get_binary().begin(), j.get_binary().end())};
    case nlohmann::json::value_t::array: {
      PlainList out;
      for (const auto& e : j) out.push_back(to_plain(e));
      return out;
    }
    case nlohmann::json::value_t::object: {
      PlainMap out;
      for (const auto& [k, v] : j.items()) out.emplace_back(PlainValue(k), to_plain(v));
      return out;
    }
  }
  return PlainNull{};
}

nlohmann::json from_plain(const PlainValue& v, const std::string& key) {
  if (v.is<PlainNull>()) return nullptr;
  if (v.is<bool>()) return v.as<bool>();
  if (v.is<std::int64_t>()) return v.as<std::int64_t>();
  if (v.is<double>()) return v.as<double>();
  if (v.is<std::string>()) return v.as<std::string>();
  if (v.is<PlainBytes>()) {
    const std::string& b = v.as<PlainBytes>().bytes;
    return nlohmann::json::binary(std::vector<std::uint8_t>(b.begin(), b.end()));
  }
  if (v.is<PlainList>()) {
    nlohmann::json out = nlohmann::json::array();
    // The same `key` goes down to every depth, so an error names the stored entry, not the nested
    // position.
    for (const PlainValue& e : v.as<PlainList>()) out.push_back(from_plain(e, key));
    return out;
  }
  if (v.is<PlainMap>()) {
    nlohmann::json out = nlohmann::json::object();
    for (const auto& [k, e] : v.as<PlainMap>()) {
      if (!k.is<std::string>()) throw ProjectFormatError(key + ": a key of the tab state is not a text");
      // PlainMap is a sequence of pairs and can hold a key twice. Without this test the assignment
      // below would silently keep the later value.
      if (out.contains(k.as<std::string>()))
        throw ProjectFormatError(key + ": the key '" + k.as<std::string>() + "' appears twice");
      out[k.as<std::string>()] = from_plain(e, key);
    }
    return out;
  }
  throw ProjectFormatError(key + ": a value of a kind the tab state cannot hold");
}

}  // namespace

PlainMap tab_state_to_plain(const nlohmann::json& state) {
  // as<PlainMap>() below needs a map, which to_plain builds for objects alone.
  if (!state.is_object()) return {};
  return to_plain(state).as<PlainMap>();
}

nlohmann::json tab_state_from_plain(const PlainMap& state, const std::string& key) {
  return from_plain(PlainValue(state), key);
}

}  // namespace tvx::gui
