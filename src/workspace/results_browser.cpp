#include "workspace/results_browser.h"

#include <algorithm>
#include <cmath>

#include "workspace/result_view_model.h"

namespace tvx::gui {

namespace {

// Decodes one UTF-8 sequence at s[i]; malformed bytes come back as themselves (one byte).
char32_t decode(const std::string& s, std::size_t& i) {
  const auto c = static_cast<unsigned char>(s[i]);
  auto cont = [&](std::size_t k) { return i + k < s.size() && (static_cast<unsigned char>(s[i + k]) & 0xC0) == 0x80; };
  if (c < 0x80) return i += 1, c;
  if ((c & 0xE0) == 0xC0 && cont(1)) {
    const char32_t r = ((c & 0x1F) << 6) | (static_cast<unsigned char>(s[i + 1]) & 0x3F);
    return i += 2, r;
  }
  if ((c & 0xF0) == 0xE0 && cont(1) && cont(2)) {
    const char32_t r = ((c & 0x0F) << 12) | ((static_cast<unsigned char>(s[i + 1]) & 0x3F) << 6) |
                       (static_cast<unsigned char>(s[i + 2]) & 0x3F);
    return i += 3, r;
  }
  if ((c & 0xF8) == 0xF0 && cont(1) && cont(2) && cont(3)) {
    const char32_t r = ((c & 0x07) << 18) | ((static_cast<unsigned char>(s[i + 1]) & 0x3F) << 12) |
                       ((static_cast<unsigned char>(s[i + 2]) & 0x3F) << 6) | (static_cast<unsigned char>(s[i + 3]) & 0x3F);
    return i += 4, r;
  }
  return i += 1, 0xDC00 + c;  // a lone surrogate marks a stray byte, written back unchanged
}

void encode(char32_t c, std::string& out) {
  if (c >= 0xDC80 && c <= 0xDCFF) return out.push_back(static_cast<char>(c - 0xDC00));
  if (c < 0x80) return out.push_back(static_cast<char>(c));
  if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    return out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
  if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    return out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
  out.push_back(static_cast<char>(0xF0 | (c >> 18)));
  out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
  out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
  out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
}

char32_t lower(char32_t c) {
  if (c >= 'A' && c <= 'Z') return c + 32;
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 32;              // Latin-1 (not ×)
  if (c >= 0x100 && c <= 0x137 && c % 2 == 0) return c + 1;             // Latin Extended-A pairs
  if (c >= 0x139 && c <= 0x148 && c % 2 == 1) return c + 1;
  if (c >= 0x14A && c <= 0x177 && c % 2 == 0) return c + 1;
  if (c == 0x178) return 0xFF;
  if (c >= 0x179 && c <= 0x17E && c % 2 == 1) return c + 1;
  if (c >= 0x391 && c <= 0x3AB && c != 0x3A2) return c + 32;            // Greek
  if (c >= 0x410 && c <= 0x42F) return c + 32;                          // Cyrillic
  if (c >= 0x400 && c <= 0x40F) return c + 80;
  if (c == 0x1E9E) return 0xDF;                                         // capital sharp s
  return c;
}

}  // namespace

std::string search_lower(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) encode(lower(decode(text, i)), out);
  return out;
}

const std::array<TestFilter, 9>& test_filters() {
  static const std::array<TestFilter, 9> f{{
      {"btn_chi_squared", "Chi-Squared", StatAnalysis::TEST_CHISQUARE},
      {"btn_mann_whitney", "Mann-Whitney", StatAnalysis::TEST_MANNWHITNEYUTEST},
      {"btn_ttest", "T-Test", StatAnalysis::TEST_TTEST},
      {"btn_anova", "ANOVA", StatAnalysis::TEST_ANOVA},
      {"btn_kruskal_wallis", "Kruskal-Wallis", StatAnalysis::TEST_KRUSKALWALLIS},
      {"btn_pearson", "Pearson", StatAnalysis::TEST_PEARSONCORRELATION},
      {"btn_spearman", "Spearman", StatAnalysis::TEST_SPEARMANCORRELATION},
      {"btn_multivar_linear", "MLR", StatAnalysis::TEST_MULTIPLELINEARREG},
      {"btn_multivar_logistic", "MLgR", StatAnalysis::TEST_MULTIPLELOGREG},
  }};
  return f;
}

const std::array<TypeFilter, 3>& type_filters() {
  static const std::array<TypeFilter, 3> f{{
      {"btn_continuous", "Continuous", Statvar::TYPE_CONTINUOUS},
      {"btn_categorical", "Categorical", Statvar::TYPE_CATEGORICAL},
      {"btn_binary", "Binary", Statvar::TYPE_BINARY},
  }};
  return f;
}

std::shared_ptr<StatAnalysis> ResultsBrowser::current() const {
  if (!index_ || *index_ >= display_.size()) return nullptr;
  return display_[*index_];
}

bool ResultsBrowser::passes(const StatAnalysis& s) const {
  if (!type.empty()) {
    const auto types = s.variable_types();
    if (std::find(types.begin(), types.end(), type) == types.end()) return false;
  }
  if (!test.empty() && s.test.value_or("") != test) return false;
  if (significant_only && !is_significant(s.sig_p)) return false;
  if (!search.empty()) {
    const std::string needle = search_lower(search);
    if (search_lower(s.result_text).find(needle) != std::string::npos) return true;
    for (const auto& n : s.variable_names())
      if (search_lower(n).find(needle) != std::string::npos) return true;
    return false;
  }
  return true;
}

bool ResultsBrowser::refilter(bool reload) {
  const std::size_t before = display_.size();
  ResultList kept;
  for (const auto& s : all_stats)
    if (s && passes(*s)) kept.push_back(s);
  display_ = std::move(kept);
  const std::size_t n = display_.size();
  if (n == 0) {
    index_.reset();
    return before > 0;
  }
  if (reload || !index_ || before == 0) index_ = 0;
  else if (*index_ >= n) index_ = n - 1;
  return false;
}

void ResultsBrowser::init_show_index() {
  if (display_.empty()) index_.reset();
  else index_ = 0;
}

bool ResultsBrowser::move_forward() {
  if (!index_ || *index_ + 1 >= display_.size()) return false;
  ++*index_;
  return true;
}

bool ResultsBrowser::move_backward() {
  if (!index_ || *index_ == 0) return false;
  --*index_;
  return true;
}

void ResultsBrowser::clear() {
  all_stats.clear();
  display_.clear();
  index_.reset();
}

std::string ResultsBrowser::nav_label() const {
  if (!index_) return "";
  return "Statistic " + std::to_string(*index_ + 1) + " / " + std::to_string(display_.size()) +
         "  |  Search: " + (search.empty() ? std::string("All") : search) + "  |  Type: " + type_label +
         "  |  Test: " + test_label + "  |  Sig. only: " + (significant_only ? "Yes" : "No");
}

std::array<double, 2> ResultsBrowser::thumb() const {
  if (!index_ || display_.empty()) return {0.0, 1.0};
  const double n = static_cast<double>(display_.size());
  return {static_cast<double>(*index_) / n, static_cast<double>(*index_ + 1) / n};
}

std::optional<std::array<double, 2>> ResultsBrowser::drag(double f) {
  if (!index_ || display_.empty()) return std::nullopt;
  const double n = static_cast<double>(display_.size());
  const double step = 1.0 / n;
  const double start = std::min((n - 1) * step, std::max(0.0, f));
  const double end = std::max(step, std::min(1.0, f + step));
  drag_pos_ = start;
  return std::array<double, 2>{start, end};
}

bool ResultsBrowser::release() {
  if (display_.empty()) return false;
  const double n = static_cast<double>(display_.size());
  const double pos = std::floor(drag_pos_ * n);
  index_ = static_cast<std::size_t>(std::min(n - 1, std::max(0.0, pos)));
  drag_pos_ = 0;
  return true;
}

}  // namespace tvx::gui
