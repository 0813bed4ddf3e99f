#include "core/json_limited.h"

#include <string>

namespace tvx {

namespace {

std::string too_deep_text(std::size_t max_depth) {
  return "the JSON document nests objects and arrays deeper than " + std::to_string(max_depth) + " levels";
}

// The parser's own value builder with a depth count in front of it: the parser drives any
// handler from a loop with an explicit stack, so the count is all that stands between a deep
// document and the recursive code that would meet its value.
template <class J>
class DepthLimitedBuilder : public nlohmann::detail::json_sax_dom_parser<J> {
  using Base = nlohmann::detail::json_sax_dom_parser<J>;

 public:
  DepthLimitedBuilder(J& result, std::size_t max_depth) : Base(result, true), max_depth_(max_depth) {}

  bool start_object(std::size_t n) {
    enter();
    return Base::start_object(n);
  }
  bool end_object() {
    --depth_;
    return Base::end_object();
  }
  bool start_array(std::size_t n) {
    enter();
    return Base::start_array(n);
  }
  bool end_array() {
    --depth_;
    return Base::end_array();
  }

 private:
  void enter() {
    if (++depth_ > max_depth_) throw JsonTooDeep(max_depth_);
  }

  std::size_t max_depth_;
  std::size_t depth_ = 0;
};

}  // namespace

JsonTooDeep::JsonTooDeep(std::size_t max_depth) : nlohmann::json::exception(0, too_deep_text(max_depth).c_str()) {}

template <class J>
J parse_json_limited(std::string_view text, std::size_t max_depth) {
  J result;
  DepthLimitedBuilder<J> builder(result, max_depth);
  J::sax_parse(text.begin(), text.end(), &builder);
  return result;
}

template nlohmann::json parse_json_limited<nlohmann::json>(std::string_view, std::size_t);
template nlohmann::ordered_json parse_json_limited<nlohmann::ordered_json>(std::string_view, std::size_t);

}  // namespace tvx
