#include "core/rtf_reader.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "core/encoding.h"

namespace tvx {

namespace {

// Destinations whose text is not part of the body.
constexpr std::array<std::string_view, 48> kSkippedDestinations = {
    "fonttbl",   "colortbl",     "stylesheet", "info",
    "pict",      "header",       "headerl",    "headerr",
    "headerf",   "footer",       "footerl",    "footerr",
    "footerf",   "object",       "themedata",  "colorschememapping",
    "datastore", "latentstyles", "listtable",  "listoverridetable",
    "rsidtbl",   "generator",    "xmlnstbl",   "mmathPr",
    "pgdsctbl",  "filetbl",      "revtbl",     "fldinst",
    "footnote",  "annotation",   "atnid",      "atnauthor",
    "bkmkstart", "bkmkend",      "nonshppict", "shppict",
    "shpinst",   "listtext",     "pntext",     "sp",
    "sn",        "sv",           "xe",         "tc",
    "userprops", "docvar",       "template",   "fname"};

constexpr std::int64_t kParamOutOfRange = std::int64_t{1} << 40;

struct GroupState {
  bool skip = false;
  int uc = 1;  // fallback characters after \uN
  bool in_table = false;
};

class RtfConverter {
 public:
  RtfConverter(std::string_view src, const std::string& name) : s_(src), name_(name) {}

  RtfText run() {
    std::size_t i = 0;
    // Optional byte-order mark and leading white space, then "{\rtf".
    if (s_.substr(0, 3) == "\xEF\xBB\xBF") i = 3;
    while (i < s_.size() && (s_[i] == ' ' || s_[i] == '\t' || s_[i] == '\r' || s_[i] == '\n')) ++i;
    if (s_.substr(i, 5) != "{\\rtf") fail("the file is not an RTF document (it does not begin with {\\rtf)");
    stack_.push_back({});  // the state outside every group
    while (i < s_.size()) {
      const char c = s_[i];
      if (c == '{') {
        flush_bytes();
        stack_.push_back(stack_.back());
        skip_chars_ = 0;
        ++i;
      } else if (c == '}') {
        flush_bytes();
        if (stack_.size() <= 1) fail("the RTF is damaged: a '}' closes no group");
        stack_.pop_back();
        skip_chars_ = 0;
        ++i;
        if (stack_.size() == 1) {
          // The document group is closed; whatever follows is not part of it.
          break;
        }
      } else if (c == '\\') {
        i = control(i + 1);
      } else if (c == '\r' || c == '\n') {
        ++i;  // line breaks in the source are not text
      } else {
        // One UTF-8 character of text.
        std::size_t len = 1;
        const auto b = static_cast<unsigned char>(c);
        if (b >= 0xF0) len = 4;
        else if (b >= 0xE0) len = 3;
        else if (b >= 0xC0) len = 2;
        len = std::min(len, s_.size() - i);
        if (skip_chars_ > 0) {
          --skip_chars_;
        } else {
          flush_bytes();
          emit(s_.substr(i, len));
        }
        i += len;
      }
    }
    flush_bytes();
    if (stack_.size() != 1) fail("the RTF is damaged: its braces do not balance");
    return {std::move(out_), std::move(rows_)};
  }

 private:
  [[noreturn]] void fail(const std::string& reason) const { throw ReadError("Cannot read '" + name_ + "': " + reason); }

  GroupState& st() { return stack_.back(); }

  void emit(std::string_view text) {
    if (st().skip) return;
    if (pending_tab_) {
      out_.push_back('\t');
      pending_tab_ = false;
    }
    out_.append(text);
  }
  void emit_cp(std::uint32_t cp) {
    if (st().skip) return;
    std::string t;
    append_utf8(t, cp);
    emit(t);
  }
  void line_end() {
    if (st().skip) return;
    out_.push_back('\n');
    line_start_ = out_.size();
  }

  // Bytes of \'hh in a UTF-8 document code page are gathered and decoded together.
  void flush_bytes() {
    if (bytes_.empty()) return;
    std::string b;
    b.swap(bytes_);
    if (is_valid_utf8(b)) emit(b);
    else
      for (std::size_t k = 0; k < b.size(); ++k) emit_cp(0xFFFD);
  }

  static int hex(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  }

  static bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

  // Interprets the control word or symbol after a backslash at i; returns the next position.
  std::size_t control(std::size_t i) {
    if (i >= s_.size()) return i;
    const char c = s_[i];
    if (!is_letter(c)) {
      if (c == '\'') {
        const int h1 = i + 1 < s_.size() ? hex(s_[i + 1]) : -1;
        const int h2 = i + 2 < s_.size() ? hex(s_[i + 2]) : -1;
        if (h1 < 0 || h2 < 0) return i + 1;  // a damaged escape: ignored
        const auto byte = static_cast<unsigned char>(h1 * 16 + h2);
        if (skip_chars_ > 0) {
          --skip_chars_;
        } else if (codepage_ == 65001) {
          if (!st().skip) bytes_.push_back(static_cast<char>(byte));
        } else {
          const std::uint32_t cp = cp1252_to_unicode(byte);
          emit_cp(cp ? cp : byte);
        }
        return i + 3;
      }
      flush_bytes();
      if (skip_chars_ > 0 && (c == '\\' || c == '{' || c == '}' || c == '~' || c == '_')) {
        --skip_chars_;
        return i + 1;
      }
      switch (c) {
        case '\\':
        case '{':
        case '}': emit(std::string_view(&s_[i], 1)); break;
        case '~': emit_cp(0x00A0); break;
        case '_': emit("-"); break;
        case '*': st().skip = true; break;
        case '\n':
        case '\r': paragraph(); break;
        default: break;  // "\-" (optional hyphen), "\:" and the like: nothing to show
      }
      return i + 1;
    }
    flush_bytes();
    std::size_t j = i;
    // The format caps a word at 32 letters, but a longer one is still one word, unknown to us,
    // and none of its letters is text.
    while (j < s_.size() && is_letter(s_[j])) ++j;
    const std::string_view word = s_.substr(i, j - i);
    bool has_param = false;
    bool neg = false;
    std::int64_t param = 0;
    if (j < s_.size() && s_[j] == '-' && j + 1 < s_.size() && s_[j + 1] >= '0' && s_[j + 1] <= '9') {
      neg = true;
      ++j;
    }
    std::size_t digits = 0;
    while (j < s_.size() && s_[j] >= '0' && s_[j] <= '9') {
      if (digits < 10) param = param * 10 + (s_[j] - '0');
      ++digits;
      ++j;
      has_param = true;
    }
    // A parameter is a signed 16-bit number (some writers use 32 bits); longer digit runs stand
    // for a value no word takes, not for their first ten digits.
    if (digits > 10) param = kParamOutOfRange;
    if (neg) param = -param;
    if (j < s_.size() && s_[j] == ' ') ++j;  // the delimiting space belongs to the word
    return word_(word, has_param, param, j);
  }

  void paragraph() {
    // A paragraph end inside a table cell keeps the cell on its row.
    if (st().in_table) emit(" ");
    else line_end();
  }

  std::size_t word_(std::string_view w, bool has_param, std::int64_t param, std::size_t next) {
    if (std::find(kSkippedDestinations.begin(), kSkippedDestinations.end(), w) != kSkippedDestinations.end()) {
      st().skip = true;
      return next;
    }
    if (w == "bin") {
      // Raw binary data of the given length.
      const auto n = static_cast<std::size_t>(std::max<std::int64_t>(param, 0));
      return std::min(s_.size(), next + n);
    }
    if (w == "par" || w == "sect" || w == "page") paragraph();
    else if (w == "line") line_end();
    else if (w == "tab") emit("\t");
    else if (w == "cell" || w == "nestcell") {
      if (!st().skip) {
        if (pending_tab_) out_.push_back('\t');  // the previous cell was empty
        pending_tab_ = true;
      }
    } else if (w == "row" || w == "nestrow") {
      if (!st().skip) {
        pending_tab_ = false;
        out_.push_back('\n');
        rows_.append(out_, line_start_);
        line_start_ = out_.size();
      }
    } else if (w == "intbl") st().in_table = true;
    else if (w == "pard") st().in_table = false;
    else if (w == "uc") st().uc = static_cast<int>(std::clamp<std::int64_t>(param, 0, 16));
    else if (w == "u" && has_param) unicode(param);
    else if (w == "ansicpg" && has_param) codepage_ = param;
    else if (w == "emdash") emit_cp(0x2014);
    else if (w == "endash") emit_cp(0x2013);
    else if (w == "lquote") emit_cp(0x2018);
    else if (w == "rquote") emit_cp(0x2019);
    else if (w == "ldblquote") emit_cp(0x201C);
    else if (w == "rdblquote") emit_cp(0x201D);
    else if (w == "bullet") emit_cp(0x2022);
    else if (w == "emspace" || w == "enspace" || w == "qmspace") emit(" ");
    return next;
  }

  void unicode(std::int64_t n) {
    // The format writes code units above 32767 as negative numbers; writers that print them
    // unsigned are read alike. Anything outside both readings names no character.
    if (n < -32768 || n > 0xFFFF) n = 0xFFFD;
    if (n < 0) n += 65536;
    const auto cp = static_cast<std::uint32_t>(n);
    if (cp >= 0xD800 && cp <= 0xDBFF) {
      high_surrogate_ = cp;
    } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
      if (high_surrogate_) emit_cp(0x10000 + ((high_surrogate_ - 0xD800) << 10) + (cp - 0xDC00));
      else emit_cp(0xFFFD);
      high_surrogate_ = 0;
    } else {
      if (high_surrogate_) emit_cp(0xFFFD);
      high_surrogate_ = 0;
      emit_cp(cp);
    }
    skip_chars_ = st().uc;
  }

  std::string_view s_;
  const std::string& name_;
  std::vector<GroupState> stack_;
  std::string out_;
  std::string rows_;
  std::size_t line_start_ = 0;  // where the line being written began in out_
  std::string bytes_;
  std::int64_t codepage_ = 1252;
  int skip_chars_ = 0;
  std::uint32_t high_surrogate_ = 0;
  bool pending_tab_ = false;
};

}  // namespace

RtfText read_rtf(std::string_view rtf, const std::string& display_name) {
  return RtfConverter(rtf, display_name).run();
}

std::string rtf_to_text(std::string_view rtf, const std::string& display_name) {
  return read_rtf(rtf, display_name).text;
}

}  // namespace tvx
