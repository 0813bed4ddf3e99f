/*
 * Turns column headers into names of ASCII letters, digits and underscores, and remembers which
 * names are taken. clean() first calls base_name(), which touches no shared state, then picks a
 * free suffix and registers the name under the mutex. The registry is a map for look-up plus a
 * vector for the order; both must change together under that lock.
 */
#include "analysis/name_cleaner.h"

#include <algorithm>

namespace tvx {

NameCleaner& NameCleaner::instance() {
  static NameCleaner cleaner;
  return cleaner;
}

std::string NameCleaner::base_name(const std::string& header) {
  // White space at both ends, as Python's str.strip() sees it for the usual characters.
  auto is_space = [](unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r') || (c >= 0x1C && c <= 0x1F); };
  std::size_t b = 0, e = header.size();
  for (;;) {
    if (b < e && is_space(static_cast<unsigned char>(header[b]))) ++b;
    else if (e - b >= 2 && header.compare(b, 2, "\xC2\xA0") == 0) b += 2;  // no-break space
    else break;
  }
  for (;;) {
    if (e > b && is_space(static_cast<unsigned char>(header[e - 1]))) --e;
    else if (e - b >= 2 && header.compare(e - 2, 2, "\xC2\xA0") == 0) e -= 2;
    else break;
  }
  std::string out;
  out.reserve(e - b);
  for (std::size_t i = b; i < e;) {
    const auto c = static_cast<unsigned char>(header[i]);
    const bool keep = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
    // A non-ASCII character is one "_" whatever its length in bytes.
    std::size_t len = 1;
    if (c >= 0xC0) {
      len = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
      // Only continuation bytes that are really there are consumed, so a cut-off sequence cannot
      // swallow the next letter: the bytes E2 82 41 give "_A".
      std::size_t k = 1;
      while (k < len && i + k < e && (static_cast<unsigned char>(header[i + k]) & 0xC0) == 0x80) ++k;
      len = k;
    }
    const char ch = keep ? static_cast<char>(c) : '_';
    if (!(ch == '_' && !out.empty() && out.back() == '_')) out.push_back(ch);
    i += len;
  }
  if (!out.empty() && out[0] >= '0' && out[0] <= '9') out = "var_" + out;
  return out;
}

std::string NameCleaner::clean(const std::string& header) {
  const std::string base = base_name(header);
  std::lock_guard lock(mutex_);
  std::string candidate = base;
  // Search and registration share one lock, or two threads could take the same name. The loop also
  // steps over names that headers brought themselves: after "Age_2" and "Age", a second "Age"
  // becomes "Age_3".
  for (int counter = 2; used_.count(candidate); ++counter) candidate = base + "_" + std::to_string(counter);
  used_.emplace(candidate, header);
  order_.emplace_back(candidate, header);
  return candidate;
}

void NameCleaner::clear_used() {
  std::lock_guard lock(mutex_);
  used_.clear();
  order_.clear();
}

bool NameCleaner::remove_used(const std::string& name) {
  std::lock_guard lock(mutex_);
  if (!used_.erase(name)) return false;
  // clean() never registers a name twice, so at most one entry goes.
  order_.erase(std::remove_if(order_.begin(), order_.end(), [&](const auto& p) { return p.first == name; }),
               order_.end());
  return true;
}

bool NameCleaner::is_used(const std::string& name) const {
  std::lock_guard lock(mutex_);
  return used_.count(name) > 0;
}

std::vector<std::pair<std::string, std::string>> NameCleaner::used() const {
  std::lock_guard lock(mutex_);
  return order_;
}

}  // namespace tvx
