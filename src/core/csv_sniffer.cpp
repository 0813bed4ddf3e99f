#include "core/csv_sniffer.h"

#include <algorithm>
#include <array>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace tvx {

namespace {

bool is_word(unsigned char c) {
  // Non-ASCII bytes belong to letters here: a delimiter is always an ASCII character.
  return c >= 0x80 || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}
bool is_quote(unsigned char c) { return c == '"' || c == '\''; }
// A character that may stand between fields.
bool is_delim_char(unsigned char c) { return !is_word(c) && c != '\n' && !is_quote(c); }

// Counts kept in first-seen order, so that ties go to the earliest, as a person reading the
// file from the top would decide.
template <class K>
struct Tally {
  std::vector<std::pair<K, int>> items;
  void add(K k) {
    for (auto& [key, n] : items)
      if (key == k) {
        ++n;
        return;
      }
    items.emplace_back(k, 1);
  }
  K best() const {
    auto it =
        std::max_element(items.begin(), items.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
    return it->first;
  }
  int count(K k) const {
    for (const auto& [key, n] : items)
      if (key == k) return n;
    return 0;
  }
};

// Stage one: quoted fields tell the delimiter by what stands next to their quotes. Four shapes are
// tried in turn, the first that occurs anywhere decides:
//   1. D Q ... Q D  (a quoted field between two equal delimiters)
//   2. Q ... Q D    (a quoted field at the start of a line)
//   3. D Q ... Q    (a quoted field at the end of a line)
//   4. Q ... Q      (a whole line quoted: tells the quote, not the delimiter)
// Each quoted field ends at the first closing quote that has the required neighbour (the field may
// span lines). Failed searches are remembered per (quote, neighbour), so the scan stays linear.
std::optional<char> guess_from_quotes(const std::string& s) {
  const std::size_t n = s.size();
  auto ch = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  auto line_start = [&](std::size_t i) { return i == 0 || s[i - 1] == '\n'; };

  for (int shape = 1; shape <= 4; ++shape) {
    Tally<char> delims;
    int matches = 0;
    // For each (quote, neighbour) the position from which no closing quote was found.
    std::array<std::array<std::size_t, 257>, 2> no_close_from;
    for (auto& a : no_close_from) a.fill(std::string::npos);

    // The first k >= from with s[k] == q whose next character satisfies the shape; npos if none.
    auto find_close = [&](unsigned char q, int key, std::size_t from, auto&& next_ok) {
      std::size_t& memo = no_close_from[q == '"' ? 0 : 1][static_cast<std::size_t>(key)];
      if (memo != std::string::npos && from >= memo) return std::string::npos;
      for (std::size_t k = from; k < n; ++k)
        if (ch(k) == q && next_ok(k + 1)) return k;
      memo = from;
      return std::string::npos;
    };

    std::size_t p = 0;
    while (p < n) {
      std::size_t q_at, end = std::string::npos;
      char delim = 0;
      if (shape == 1 || shape == 3) {
        if (!is_delim_char(ch(p))) {
          ++p;
          continue;
        }
        const std::size_t sp = (p + 1 < n && s[p + 1] == ' ') ? 1 : 0;
        q_at = p + 1 + sp;
        if (q_at >= n || !is_quote(ch(q_at))) {
          ++p;
          continue;
        }
        const unsigned char d = ch(p), q = ch(q_at);
        std::size_t k;
        if (shape == 1) k = find_close(q, d, q_at + 1, [&](std::size_t j) { return j < n && ch(j) == d; });
        else k = find_close(q, 256, q_at + 1, [&](std::size_t j) { return j >= n || s[j] == '\n'; });
        if (k != std::string::npos) {
          delim = static_cast<char>(d);
          end = shape == 1 ? k + 2 : k + 1;
        }
      } else {
        if (!is_quote(ch(p)) || !line_start(p)) {
          ++p;
          continue;
        }
        const unsigned char q = ch(p);
        std::size_t k;
        if (shape == 2) k = find_close(q, 256, p + 1, [&](std::size_t j) { return j < n && is_delim_char(ch(j)); });
        else k = find_close(q, 256, p + 1, [&](std::size_t j) { return j >= n || s[j] == '\n'; });
        if (k != std::string::npos) {
          if (shape == 2) delim = s[k + 1];
          end = shape == 2 ? k + 2 : k + 1;
        }
      }
      if (end == std::string::npos) {
        ++p;
        continue;
      }
      ++matches;
      if (delim) delims.add(delim);
      p = end;
    }
    if (matches > 0) {
      if (delims.items.empty()) return std::nullopt;
      return delims.best();
    }
  }
  return std::nullopt;
}

// Stage two: a delimiter occurs the same number of times on (nearly) every line. Lines are taken
// ten at a time; for each character the most common per-line count (its mode) is weighed by how
// many lines agree with it minus how many do not. A character whose mode holds on at least 90 % of
// the lines read so far is a candidate; one candidate decides, several are resolved by the usual
// preference (comma, tab, semicolon, space, colon).
std::optional<char> guess_from_frequencies(const std::string& s, bool truncated) {
  std::vector<std::string_view> lines;
  std::size_t b = 0;
  for (std::size_t i = 0; i <= s.size(); ++i) {
    if (i == s.size() || s[i] == '\n') {
      if (i > b) lines.emplace_back(s.data() + b, i - b);
      b = i + 1;
    }
  }
  if (truncated && lines.size() > 1 && !s.empty() && s.back() != '\n') lines.pop_back();
  if (lines.empty()) return std::nullopt;

  std::vector<unsigned char> candidates;
  for (int c = 0; c < 127; ++c)
    if (is_delim_char(static_cast<unsigned char>(c)) && c != '\r') candidates.push_back(static_cast<unsigned char>(c));

  // Per character: (count per line -> number of lines), in first-seen order.
  std::array<Tally<int>, 128> freq;
  struct Mode {
    int count_per_line = 0;
    int weight = 0;
    bool set = false;
  };
  std::array<Mode, 128> modes{};
  std::vector<std::pair<unsigned char, Mode>> delims;

  const std::size_t chunk = std::min<std::size_t>(10, lines.size());
  std::size_t start = 0, end = chunk;
  int iteration = 0;
  while (start < lines.size()) {
    ++iteration;
    for (std::size_t li = start; li < std::min(end, lines.size()); ++li) {
      std::array<int, 128> counts{};
      for (unsigned char c : lines[li])
        if (c < 128) ++counts[c];
      for (unsigned char c : candidates) freq[c].add(counts[c]);
    }
    for (unsigned char c : candidates) {
      const auto& items = freq[c].items;
      if (items.empty() || (items.size() == 1 && items[0].first == 0)) continue;
      if (items.size() > 1) {
        auto best = std::max_element(items.begin(), items.end(),
                                     [](const auto& x, const auto& y) { return x.second < y.second; });
        int others = 0;
        for (auto it = items.begin(); it != items.end(); ++it)
          if (it != best) others += it->second;
        modes[c] = {best->first, best->second - others, true};
      } else {
        modes[c] = {items[0].first, items[0].second, true};
      }
    }
    const double total = static_cast<double>(std::min(chunk * static_cast<std::size_t>(iteration), lines.size()));
    double consistency = 1.0;
    const double threshold = 0.9;
    while (delims.empty() && consistency >= threshold) {
      for (unsigned char c : candidates) {
        const Mode& m = modes[c];
        if (!m.set || m.count_per_line <= 0 || m.weight <= 0) continue;
        if (m.weight / total >= consistency) delims.emplace_back(c, m);
      }
      consistency -= 0.01;
    }
    if (delims.size() == 1) return static_cast<char>(delims[0].first);
    start = end;
    end += chunk;
  }
  if (delims.empty()) return std::nullopt;
  for (char pref : {',', '\t', ';', ' ', ':'})
    for (const auto& [c, m] : delims)
      if (c == static_cast<unsigned char>(pref)) return pref;
  // Nothing preferred: the candidate with the highest (count per line, weight, character).
  auto best = std::max_element(delims.begin(), delims.end(), [](const auto& x, const auto& y) {
    return std::tie(x.second.count_per_line, x.second.weight, x.first) <
           std::tie(y.second.count_per_line, y.second.weight, y.first);
  });
  return static_cast<char>(best->first);
}

}  // namespace

std::optional<char> sniff_delimiter(std::string_view sample, bool truncated) {
  // Line ends become "\n", as a text-mode read would give them.
  std::string s;
  s.reserve(sample.size());
  for (std::size_t i = 0; i < sample.size(); ++i) {
    if (sample[i] == '\r') {
      s.push_back('\n');
      if (i + 1 < sample.size() && sample[i + 1] == '\n') ++i;
    } else {
      s.push_back(sample[i]);
    }
  }
  if (auto d = guess_from_quotes(s)) return d;
  return guess_from_frequencies(s, truncated);
}

namespace {

// The number of fields of a line split at `sep`; a space splits at runs of blanks, ignoring
// those around the line.
std::size_t fields_of(std::string_view line, char sep) {
  if (sep != ' ') return static_cast<std::size_t>(std::count(line.begin(), line.end(), sep)) + 1;
  std::size_t n = 0;
  bool in_field = false;
  for (const char c : line) {
    const bool blank = c == ' ';
    if (!blank && !in_field) ++n;
    in_field = !blank;
  }
  return n;
}

}  // namespace

std::optional<char> even_split_separator(std::string_view sample, char used, bool truncated) {
  std::vector<std::string_view> lines;
  std::size_t b = 0;
  for (std::size_t i = 0; i <= sample.size(); ++i) {
    if (i < sample.size() && sample[i] != '\n' && sample[i] != '\r') continue;
    std::string_view line = sample.substr(b, i - b);
    b = i + 1;
    while (!line.empty() && line.back() == ' ') line.remove_suffix(1);
    while (!line.empty() && line.front() == ' ') line.remove_prefix(1);
    if (!line.empty()) lines.push_back(line);
  }
  // A cut sample's last line may be cut too.
  if (truncated && !lines.empty()) lines.pop_back();
  if (lines.size() < 2) return std::nullopt;
  for (const char sep : {'\t', ';', '|', ',', ' ', ':'}) {
    if (sep == used) continue;
    const std::size_t n = fields_of(lines.front(), sep);
    if (n < 2) continue;
    if (std::all_of(lines.begin(), lines.end(), [&](std::string_view l) { return fields_of(l, sep) == n; })) return sep;
  }
  return std::nullopt;
}

}  // namespace tvx
