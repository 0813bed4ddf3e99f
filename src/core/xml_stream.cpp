#include "core/xml_stream.h"

#include <algorithm>
#include <charconv>
#include <cstring>

#include "core/encoding.h"

namespace tvx {

namespace {

// Pieces are read this large; one tag or text may grow the buffer up to the cap below.
constexpr std::size_t kXmlChunk = std::size_t{1} << 18;
// No element of a data part comes near: a cell's text is at most 32,767 characters.
constexpr std::size_t kMaxXmlToken = std::size_t{16} << 20;
// Worksheets nest some six levels.
constexpr std::size_t kMaxXmlDepth = 1024;

bool is_xml_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

std::string_view local_part(std::string_view qualified) {
  const std::size_t colon = qualified.rfind(':');
  return colon == std::string_view::npos ? qualified : qualified.substr(colon + 1);
}

// Character references and the five predefined entities; any other "&name;" stays as it is, as
// it does for a reader that knows no document type. Line ends become "\n"; in attributes white
// space becomes a blank, as the format's attribute-value normalisation asks.
std::string decode_xml(std::string_view raw, bool attribute) {
  std::string out;
  out.reserve(raw.size());
  for (std::size_t i = 0; i < raw.size(); ++i) {
    const char c = raw[i];
    if (c == '\r') {
      if (i + 1 < raw.size() && raw[i + 1] == '\n') ++i;
      out += attribute ? ' ' : '\n';
      continue;
    }
    if (attribute && (c == '\n' || c == '\t')) {
      out += ' ';
      continue;
    }
    if (c != '&') {
      out += c;
      continue;
    }
    const std::size_t semi = raw.find(';', i + 1);
    if (semi == std::string_view::npos || semi - i > 12) {
      out += c;
      continue;
    }
    const std::string_view ref = raw.substr(i + 1, semi - i - 1);
    std::string_view plain;
    if (ref == "lt") plain = "<";
    else if (ref == "gt") plain = ">";
    else if (ref == "amp") plain = "&";
    else if (ref == "quot") plain = "\"";
    else if (ref == "apos") plain = "'";
    if (!plain.empty()) {
      out += plain;
      i = semi;
      continue;
    }
    if (ref.size() >= 2 && ref[0] == '#') {
      const bool hex = ref[1] == 'x';
      const std::string_view digits = ref.substr(hex ? 2 : 1);
      std::uint32_t cp = 0;
      const auto [p, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), cp, hex ? 16 : 10);
      if (!digits.empty() && ec == std::errc() && p == digits.data() + digits.size()) {
        if (cp == 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
        append_utf8(out, cp);
        i = semi;
        continue;
      }
    }
    out += c;
  }
  return out;
}

}  // namespace

XmlStream::XmlStream(Fill fill) : fill_(std::move(fill)) {}

bool XmlStream::more() {
  if (eof_) return false;
  if (buf_.size() - pos_ > kMaxXmlToken) fail("a tag or text is longer than 16 MiB", pos_);
  consumed_ += pos_;
  buf_.erase(0, pos_);
  pos_ = 0;
  const std::size_t old = buf_.size();
  buf_.resize(old + kXmlChunk);
  const std::size_t got = fill_(buf_.data() + old, kXmlChunk);
  buf_.resize(old + got);
  if (got == 0) eof_ = true;
  return got > 0;
}

void XmlStream::fail(const std::string& what, std::size_t at) const { throw XmlStreamError{what, consumed_ + at}; }

// Where `what` starts at or after `from` (an index into buf_), reading pieces as needed; npos at
// the end of the input. Indices are kept relative to pos_, which a read moves to 0.
std::size_t XmlStream::find_in_buffer(std::string_view what, std::size_t from) {
  std::size_t rel = from - pos_;
  while (true) {
    const std::size_t at = buf_.find(what, pos_ + rel);
    if (at != std::string::npos) return at;
    if (buf_.size() - pos_ >= what.size()) rel = std::max(rel, buf_.size() - pos_ - what.size() + 1);
    if (!more()) return std::string::npos;
  }
}

void XmlStream::skip_past(std::string_view terminator, const char* what) {
  const std::size_t at = find_in_buffer(terminator, pos_);
  if (at == std::string::npos) fail(std::string("the part ends inside ") + what, buf_.size());
  pos_ = at + terminator.size();
}

// Where the '>' that ends the tag or declaration at pos_ stands, relative to pos_: the first one
// outside quoted values, looked for from `from`. A '<' outside them is refused, and in a
// declaration a '[' too: it opens an internal subset, entities of its own, which are not read.
// A document type is read so by its grammar, its quoted literals holding any character.
std::size_t XmlStream::end_outside_quotes(std::size_t from, bool declaration) {
  const char* what = declaration ? "a declaration" : "a tag";
  std::size_t rel = from;
  char quote = 0;
  while (true) {
    if (pos_ + rel >= buf_.size()) {
      if (!more()) fail(std::string("the part ends inside ") + what, buf_.size());
      continue;
    }
    const char c = buf_[pos_ + rel];
    if (quote) {
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '>') {
      return rel;
    } else if (c == '<') {
      fail(std::string("a '<' inside ") + what, pos_ + rel);
    } else if (c == '[' && declaration) {
      fail("a document type with its own declarations is not read", pos_);
    }
    ++rel;
  }
}

bool XmlStream::has_attribute(std::string_view local_name) const {
  for (const Attribute& a : attributes_)
    if (a.local == local_name) return true;
  return false;
}

std::string XmlStream::attribute(std::string_view local_name) const {
  for (const Attribute& a : attributes_)
    if (a.local == local_name) return decode_xml(a.raw, true);
  return {};
}

std::string XmlStream::text() const { return text_is_cdata_ ? text_raw_ : decode_xml(text_raw_, false); }

XmlStream::Event XmlStream::next() {
  ended_ = false;
  if (pending_end_) {
    pending_end_ = false;
    ended_ = true;
    end_name_ = std::move(open_.back());
    open_.pop_back();
    local_ = local_part(end_name_);
    return Event::end;
  }
  if (!started_) {
    started_ = true;
    while (buf_.size() < 3 && more()) {
    }
    if (buf_.starts_with("\xEF\xBB\xBF")) pos_ = 3;
  }
  while (true) {
    if (pos_ >= buf_.size() && !more()) {
      if (!open_.empty()) fail("the part ends inside the element '" + open_.back() + "'", buf_.size());
      if (!root_seen_) fail("the part holds no element", buf_.size());
      return Event::done;
    }
    if (buf_[pos_] != '<') {
      const std::size_t lt = find_in_buffer("<", pos_);
      const std::size_t end = lt == std::string::npos ? buf_.size() : lt;
      const std::string_view raw(buf_.data() + pos_, end - pos_);
      if (open_.empty()) {
        if (!std::all_of(raw.begin(), raw.end(), is_xml_space)) fail("text outside the root element", pos_);
        pos_ = end;
        continue;
      }
      text_raw_.assign(raw);
      text_is_cdata_ = false;
      pos_ = end;
      return Event::text;
    }
    // At least the longest opening we tell apart ("<![CDATA[") when the input has it.
    while (buf_.size() - pos_ < 9 && more()) {
    }
    const std::string_view head(buf_.data() + pos_, std::min<std::size_t>(9, buf_.size() - pos_));
    if (head.starts_with("<?")) {
      skip_past("?>", "a processing instruction");
      continue;
    }
    if (head.starts_with("<!--")) {
      skip_past("-->", "a comment");
      continue;
    }
    if (head.starts_with("<![CDATA[")) {
      const std::size_t close = find_in_buffer("]]>", pos_ + 9);
      if (close == std::string::npos) fail("the part ends inside a CDATA section", buf_.size());
      if (open_.empty()) fail("text outside the root element", pos_);
      text_raw_.assign(buf_.data() + pos_ + 9, close - pos_ - 9);
      text_is_cdata_ = true;
      pos_ = close + 3;
      return Event::text;
    }
    if (head.starts_with("<!")) {
      pos_ += end_outside_quotes(2, true) + 1;
      continue;
    }
    if (head.starts_with("</")) {
      const std::size_t gt = find_in_buffer(">", pos_);
      if (gt == std::string::npos) fail("the part ends inside a closing tag", buf_.size());
      std::string_view name(buf_.data() + pos_ + 2, gt - pos_ - 2);
      while (!name.empty() && is_xml_space(name.back())) name.remove_suffix(1);
      if (open_.empty() || open_.back() != name) fail("start-end tags mismatch", pos_);
      end_name_ = std::move(open_.back());
      open_.pop_back();
      local_ = local_part(end_name_);
      pos_ = gt + 1;
      ended_ = true;
      return Event::end;
    }
    // A start tag ends at the first '>' outside a quoted attribute value.
    const std::size_t rel = end_outside_quotes(1, false);
    return start_tag(pos_ + rel);
  }
}

XmlStream::Event XmlStream::start_tag(std::size_t gt) {
  const std::size_t at = pos_;
  tag_.assign(buf_.data() + pos_ + 1, gt - pos_ - 1);
  pos_ = gt + 1;
  bool self_closing = false;
  if (!tag_.empty() && tag_.back() == '/') {
    self_closing = true;
    tag_.pop_back();
  }
  const std::string_view t(tag_);
  std::size_t i = 0;
  while (i < t.size() && !is_xml_space(t[i])) ++i;
  const std::string_view name = t.substr(0, i);
  if (name.empty() || name.find_first_of("\"'=&") != std::string_view::npos) fail("an invalid element name", at);
  attributes_.clear();
  while (true) {
    while (i < t.size() && is_xml_space(t[i])) ++i;
    if (i >= t.size()) break;
    const std::size_t b = i;
    while (i < t.size() && t[i] != '=' && !is_xml_space(t[i])) ++i;
    const std::string_view aname = t.substr(b, i - b);
    while (i < t.size() && is_xml_space(t[i])) ++i;
    if (aname.empty() || i >= t.size() || t[i] != '=') fail("an attribute without a value", at);
    ++i;
    while (i < t.size() && is_xml_space(t[i])) ++i;
    if (i >= t.size() || (t[i] != '"' && t[i] != '\'')) fail("an attribute value without quotes", at);
    const char q = t[i];
    const std::size_t close = t.find(q, i + 1);
    if (close == std::string_view::npos) fail("an attribute value without its closing quote", at);
    for (const Attribute& a : attributes_)
      if (a.qualified == aname) fail("the attribute '" + std::string(aname) + "' is given twice", at);
    attributes_.push_back({aname, local_part(aname), t.substr(i + 1, close - i - 1)});
    i = close + 1;
  }
  if (open_.empty() && root_seen_) fail("a second root element", at);
  if (open_.size() >= kMaxXmlDepth) fail("elements nest deeper than 1024 levels", at);
  root_seen_ = true;
  open_.emplace_back(name);
  local_ = local_part(name);
  pending_end_ = self_closing;
  return Event::start;
}

}  // namespace tvx
