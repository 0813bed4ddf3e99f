/*
 * Turns what a user leaves in an editor control into a decision: a value to commit, nothing at
 * all, or a text to put back. Typed numbers pass through trimmed and read_decimal, while spin_text
 * goes the other way, from number to text. EntryCommit and SpinCommit remember the last committed
 * text and compare against it, so a repeated Return or focus loss commits nothing new. SwatchState
 * holds colour and alpha together because a commit hands on the pair.
 */
#include "workspace/editor_kit_state.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "core/number_format.h"

namespace tvx::ped {
namespace {

std::string_view trimmed(std::string_view s) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

}  // namespace

std::string spin_text(std::optional<double> value, std::string_view fmt) {
  if (!value) return {};
  if (!fmt.empty()) {
    // Only one conversion of a floating-point kind is allowed in the pattern.
    int conversions = 0;
    bool ok = true;
    for (std::size_t i = 0; i < fmt.size(); ++i) {
      if (fmt[i] != '%') continue;
      if (i + 1 < fmt.size() && fmt[i + 1] == '%') {
        ++i;
        continue;
      }
      std::size_t j = i + 1;
      while (j < fmt.size() && std::string_view("0123456789.-+ #").find(fmt[j]) != std::string_view::npos) ++j;
      // snprintf is given exactly one double, so a pattern that would read another argument must
      // fail here: "%5.2f" stops on 'f' and passes, while "%d", "%*f" and a lone trailing '%' do
      // not.
      if (j >= fmt.size() || std::string_view("fFeEgG").find(fmt[j]) == std::string_view::npos) ok = false;
      ++conversions;
      i = j;
    }
    if (ok && conversions == 1) {
      char buf[128];
      const std::string pattern(fmt);
      if (std::snprintf(buf, sizeof buf, pattern.c_str(), *value) >= 0) return buf;
    }
  }
  return python_repr(*value);
}

std::optional<double> read_decimal(std::string_view text) {
  std::string s(trimmed(text));
  if (s.empty()) return std::nullopt;
  // "1,5" reads as 1.5, while "1,234.5" becomes "1.234.5", where strtod stops at the second point
  // and the text is refused.
  std::replace(s.begin(), s.end(), ',', '.');
  char* end = nullptr;
  errno = 0;
  const double v = std::strtod(s.c_str(), &end);
  // The end check refuses trailing text such as "3 cm". A number too large for a double comes back
  // as infinity and is refused as well.
  if (end != s.c_str() + s.size() || !std::isfinite(v)) return std::nullopt;
  // strtod reads hexadecimal floats too; a field of the editor takes plain decimals only.
  if (s.find_first_of("xXpP") != std::string::npos) return std::nullopt;
  return v;
}

std::optional<std::string> EntryCommit::commit(const std::string& text) {
  if (text == last_) return std::nullopt;
  last_ = text;
  return text;
}

SpinCommit::Outcome SpinCommit::commit(std::string_view text) {
  const std::string t(trimmed(text));
  if (t == last_) return {};
  if (t.empty()) {
    last_.clear();
    return {Kind::no_value, 0, {}};
  }
  if (const auto v = read_decimal(t)) {
    last_ = t;
    return {Kind::number, *v, {}};
  }
  // last_ stays untouched, so typing the same bad text again reverts again.
  return {Kind::revert, 0, last_};
}

SwatchState::Commit SwatchState::choose(const std::optional<std::string>& chosen) {
  if (!chosen) return std::nullopt;
  color_ = chosen;
  return std::make_pair(*color_, alpha_);
}

SwatchState::Commit SwatchState::set_alpha(std::optional<double> alpha) {
  if (!alpha || !std::isfinite(*alpha)) return std::nullopt;
  // Stored before the colour check, so an alpha set while there is no colour goes out with the
  // next choose. For example, 1.7 is kept as 1.
  alpha_ = std::clamp(*alpha, 0.0, 1.0);
  if (!color_) return std::nullopt;
  return std::make_pair(*color_, alpha_);
}

void SwatchState::set(std::optional<std::string> color, std::optional<double> alpha) {
  color_ = std::move(color);
  if (alpha) alpha_ = *alpha;
}

std::string SwatchState::alpha_text() const { return python_repr(round_decimals(alpha_, 2)); }

}  // namespace tvx::ped
