/*
 * Turns marked-up text into measured lines of styled pieces and draws them as positioned runs on a
 * canvas. layout_text walks the tags with a stack of styles, collects the pieces and measures each
 * through text_width; draw_text then only does arithmetic on the stored widths and offsets, so a
 * block has to be laid out before it is drawn. Measuring goes through one Pango context per
 * thread, which also caches font descriptions and widths. The width cache depends on the font
 * cache, since its keys contain the addresses of the descriptions.
 */
#include "render/text.h"

#include <pango/pangocairo.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <regex>
#include <unordered_map>

#include "core/utf8.h"

namespace tvx::render {
namespace {

// Pango's default cairo font map is per thread, so each rendering thread measures with its own
// context; nothing here is shared between threads.
struct Measurer {
  // The measurer owns one reference to the context and one to the layout, both released in the
  // destructor.
  PangoContext* context = nullptr;
  PangoLayout* layout = nullptr;
  // Owns the descriptions. They are freed only with the measurer, so pointers handed out stay
  // valid until the thread ends.
  std::unordered_map<std::string, PangoFontDescription*> fonts;
  // Widths of texts already measured, by font and text: figures repeat the same tick labels and
  // cell texts many times, and shaping is the dear part of measuring.
  std::unordered_map<std::string, double> widths;
  Measurer() {
    // Pango keeps ownership of the default font map, so it is not released here.
    PangoFontMap* map = pango_cairo_font_map_get_default();
    context = pango_font_map_create_context(map);
    cairo_font_options_t* opts = cairo_font_options_create();
    // Metric hinting would round glyph advances to whole pixels; without it widths stay fractional
    // and scale evenly with the font size.
    cairo_font_options_set_hint_metrics(opts, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_hint_style(opts, CAIRO_HINT_STYLE_NONE);
    pango_cairo_context_set_font_options(context, opts);
    // The context keeps its own copy of the options, so they can be destroyed at once.
    cairo_font_options_destroy(opts);
    layout = pango_layout_new(context);
  }
  ~Measurer() {
    for (auto& [k, d] : fonts) pango_font_description_free(d);
    g_object_unref(layout);
    g_object_unref(context);
  }
  // A copy would free the same descriptions and Pango objects a second time.
  Measurer(const Measurer&) = delete;
  Measurer& operator=(const Measurer&) = delete;
};

Measurer& measurer() {
  // Built on a thread's first use and destroyed when that thread ends.
  thread_local Measurer m;
  return m;
}

}  // namespace

// Shared with the Cairo back end: a Pango description of a font spec.
PangoFontDescription* font_description(const FontSpec& f) {
  // The result belongs to the calling thread's cache: callers must neither free it nor hand it to
  // another thread that may outlive this one.
  Measurer& m = measurer();
  // A bold Arial of size 12 has the key "Arial|12.000000b". Every field that shapes the
  // description has to appear here, or two different fonts would share one.
  std::string key = f.family + "|" + std::to_string(f.size) + (f.bold ? "b" : "") + (f.italic ? "i" : "");
  auto it = m.fonts.find(key);
  if (it != m.fonts.end()) return it->second;
  PangoFontDescription* d = pango_font_description_new();
  std::string fam;
  // Quotes are CSS syntax, not part of a family name; commas stay, since Pango reads a
  // comma-separated list of families itself.
  for (char c : f.family)
    if (c != '"' && c != '\'') fam += c;
  pango_font_description_set_family(d, fam.empty() ? "sans-serif" : fam.c_str());
  // An absolute size is in device units, not points, so it does not depend on a resolution. Pango
  // counts in units of 1/1024: size 12 becomes 12288.
  pango_font_description_set_absolute_size(d, f.size * PANGO_SCALE);
  pango_font_description_set_weight(d, f.bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
  pango_font_description_set_style(d, f.italic ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
  m.fonts.emplace(key, d);
  return d;
}

double text_width(std::string_view text, const FontSpec& font) {
  if (text.empty()) return 0;
  Measurer& m = measurer();
  PangoFontDescription* desc = font_description(font);
  // The address stands for the font: equal specs get the same cached description. It has a fixed
  // length, so the text can follow without a separator.
  std::string key(reinterpret_cast<const char*>(&desc), sizeof desc);
  key.append(text);
  if (auto it = m.widths.find(key); it != m.widths.end()) return it->second;
  pango_layout_set_font_description(m.layout, desc);
  pango_layout_set_text(m.layout, text.data(), static_cast<int>(text.size()));
  PangoRectangle logical;
  // The logical rectangle, unlike the ink rectangle, counts leading and trailing blanks, which
  // pieces set side by side need.
  pango_layout_get_extents(m.layout, nullptr, &logical);
  const double w = static_cast<double>(logical.width) / PANGO_SCALE;
  // Bounded: a long-running program measures many different texts.
  if (m.widths.size() > 20000) m.widths.clear();
  m.widths.emplace(std::move(key), w);
  return w;
}

// Line breaks alone leave a block empty, while a blank counts as text.
bool TextBlock::empty() const {
  for (const auto& l : lines)
    for (const auto& p : l.pieces)
      if (!p.text.empty()) return false;
  return true;
}

namespace {

// The formatting in force at one point of the markup. dy is the shift from the line's baseline,
// negative upwards, and adds up through nested sup and sub.
struct Style {
  FontSpec font;
  Color color;
  double dy = 0;
};

// One `<span style="...">` declaration list applied to a style.
void apply_css(Style& s, std::string_view css, double base_size) {
  std::size_t pos = 0;
  while (pos < css.size()) {
    std::size_t end = css.find(';', pos);
    if (end == std::string_view::npos) end = css.size();
    std::string_view decl = css.substr(pos, end - pos);
    // Moved on before any continue, so a declaration without a colon is skipped and the loop still
    // advances.
    pos = end + 1;
    const auto colon = decl.find(':');
    if (colon == std::string_view::npos) continue;
    auto trim = [](std::string_view v) {
      while (!v.empty() && std::isspace(static_cast<unsigned char>(v.front()))) v.remove_prefix(1);
      while (!v.empty() && std::isspace(static_cast<unsigned char>(v.back()))) v.remove_suffix(1);
      return v;
    };
    std::string name(trim(decl.substr(0, colon)));
    std::string value(trim(decl.substr(colon + 1)));
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (name == "color") {
      // A colour that cannot be parsed leaves the inherited one in place.
      if (auto c = parse_color(value)) s.color = *c;
    } else if (name == "font-weight") {
      // Words such as "normal" read as 0 and so turn bold off, while "700" turns it on.
      s.font.bold = value == "bold" || value == "bolder" || std::atoi(value.c_str()) >= 600;
    } else if (name == "font-style") {
      s.font.italic = value == "italic" || value == "oblique";
    } else if (name == "font-size") {
      const double v = std::atof(value.c_str());
      // Only the leading number is read: "14px" gives 14, and "150%" with a base size of 12 gives
      // 18. Zero, negative or unreadable sizes keep the inherited one.
      if (v > 0) s.font.size = value.find('%') != std::string::npos ? base_size * v / 100 : v;
    } else if (name == "font-family") {
      s.font.family = value;
    }
  }
}

}  // namespace

// Replaces named and numeric character references by their UTF-8 text. Whatever is unknown,
// malformed or unterminated is kept as written.
std::string decode_entities(std::string_view s) {
  static const std::unordered_map<std::string, unsigned long> named = {
      {"amp", '&'},      {"lt", '<'},       {"gt", '>'},      {"quot", '"'},    {"apos", '\''},
      {"nbsp", 0xA0},    {"mu", 0x3BC},     {"times", 0xD7},  {"plusmn", 0xB1}, {"deg", 0xB0},
      {"minus", 0x2212}, {"ndash", 0x2013}, {"mdash", 0x2014}};
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '&') {
      const auto semi = s.find(';', i);
      // At most nine characters may stand between the ampersand and the semicolon, so a plain
      // ampersand is not paired with a distant semicolon.
      if (semi != std::string_view::npos && semi - i <= 10) {
        std::string_view ent = s.substr(i + 1, semi - i - 1);
        unsigned long cp = 0;
        bool ok = false;
        if (!ent.empty() && ent[0] == '#') {
          std::string num(ent.substr(1));
          char* end = nullptr;
          if (!num.empty() && (num[0] == 'x' || num[0] == 'X')) cp = std::strtoul(num.c_str() + 1, &end, 16);
          else cp = std::strtoul(num.c_str(), &end, 10);
          // The digits must run to the end of the reference and give a code from 1 to 0x10FFFF.
          // "&#x3BC;" passes with 956; "&#12z;" fails and stays as text.
          ok = end && *end == '\0' && num.size() > 0 && cp > 0 && cp < 0x110000;
        } else {
          auto it = named.find(std::string(ent));
          if (it != named.end()) {
            cp = it->second;
            ok = true;
          }
        }
        if (ok) {
          utf8::append(out, static_cast<char32_t>(cp));
          // The loop's increment then steps past the semicolon. Decoded text is not scanned again,
          // so "&amp;lt;" gives "&lt;".
          i = semi;
          continue;
        }
      }
    }
    out += s[i];
  }
  return out;
}

TextBlock layout_text(std::string_view markup, const FontSpec& font, const Color& color, bool newline_breaks) {
  if (newline_breaks && markup.find_first_of("\r\n") != std::string_view::npos) {
    std::string src;
    for (std::size_t i = 0; i < markup.size(); ++i) {
      if (markup[i] == '\r' || markup[i] == '\n') {
        // A carriage return followed by a line feed counts as one break, not two.
        if (markup[i] == '\r' && i + 1 < markup.size() && markup[i + 1] == '\n') ++i;
        src += "<br>";
      } else {
        src += markup[i];
      }
    }
    // No newline is left in src, so this goes only one level deep.
    return layout_text(src, font, color, false);
  }
  TextBlock block;
  // The base size sets the line spacing in draw_text, whatever sizes the pieces have.
  block.size = font.size;
  // At least one line exists from here on, which add_text relies on when it takes the last one.
  block.lines.emplace_back();
  std::vector<Style> stack{{font, color, 0}};
  // plotly.js turns newlines into blanks; only <br> breaks a line.
  std::string src(markup);
  for (char& c : src)
    if (c == '\n' || c == '\r') c = ' ';
  // A letter must follow the bracket or slash directly, so the "<" in "a < b" stays text.
  static const std::regex tag_re(R"(<(/?)([a-zA-Z]+)((?:\s[^<>]*)?)/?>)");
  // The closing quote must match the opening one, so a double-quoted style may contain a family
  // name in single quotes.
  static const std::regex style_re(R"(style\s*=\s*(["'])(.*?)\1)", std::regex::icase);
  auto add_text = [&](std::string_view raw) {
    if (raw.empty()) return;
    // Entities are decoded only after the tags have been split off, so "&lt;b&gt;" shows as a
    // literal tag and does not turn bold on.
    std::string t = decode_entities(raw);
    if (t.empty()) return;
    const Style& st = stack.back();
    TextLine& line = block.lines.back();
    if (!line.pieces.empty()) {
      TextPiece& last = line.pieces.back();
      // Text in an unchanged style joins the previous piece, so it is measured and drawn as one
      // run.
      if (last.font.bold == st.font.bold && last.font.italic == st.font.italic && last.font.size == st.font.size &&
          last.font.family == st.font.family && last.color == st.color && last.dy == st.dy) {
        last.text += t;
        return;
      }
    }
    TextPiece p;
    p.text = std::move(t);
    p.font = st.font;
    p.color = st.color;
    p.dy = st.dy;
    line.pieces.push_back(std::move(p));
  };
  if (src.find('<') == std::string::npos) {
    // No markup: one run (the common case for tick labels and cell texts).
    add_text(src);
    for (auto& line : block.lines) {
      for (auto& p : line.pieces) {
        p.width = text_width(p.text, p.font);
        line.width += p.width;
      }
      block.width = std::max(block.width, line.width);
    }
    return block;
  }
  // The matches and cursor point into src, which must not change until the last piece of text has
  // been added.
  auto it = std::cregex_iterator(src.data(), src.data() + src.size(), tag_re);
  const char* cursor = src.data();
  for (; it != std::cregex_iterator(); ++it) {
    const auto& m = *it;
    add_text(std::string_view(cursor, static_cast<std::size_t>(m[0].first - cursor)));
    cursor = m[0].second;
    const bool closing = m[1].length() > 0;
    std::string name = m[2].str();
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // A break leaves the stack alone, so an open style carries on into the next line.
    if (name == "br") {
      block.lines.emplace_back();
      continue;
    }
    const bool known = name == "b" || name == "i" || name == "em" || name == "sup" || name == "sub" || name == "span" ||
                       name == "a" || name == "s" || name == "u";
    if (!known) {
      // Not markup plotly.js knows: shown as written.
      add_text(std::string_view(m[0].first, static_cast<std::size_t>(m[0].second - m[0].first)));
      continue;
    }
    if (closing) {
      // The base style at the bottom is never popped, so a stray closing tag does no more than end
      // nothing.
      if (stack.size() > 1) stack.pop_back();
      continue;
    }
    // Tags without an effect here, such as s and u, still push a copy, so that their closing tag
    // removes their own entry and not an outer style.
    Style s = stack.back();
    if (name == "b") s.font.bold = true;
    else if (name == "i" || name == "em") s.font.italic = true;
    else if (name == "sup") {
      // The shift uses the size before it shrinks. From size 10, sup gives a dy of -4.2 and size
      // 7; a second sup inside adds -2.94, for -7.14.
      s.dy -= 0.6 * s.font.size * 0.7;
      s.font.size *= 0.7;
    } else if (name == "sub") {
      s.dy += 0.3 * s.font.size * 0.7;
      s.font.size *= 0.7;
    } else if (name == "span" || name == "a") {
      std::smatch sm;
      const std::string attrs = m[3].str();
      // The match refers into attrs, hence the named string. Percentages are taken of the
      // surrounding size, passed by value before any declaration changes it.
      if (std::regex_search(attrs, sm, style_re)) apply_css(s, sm[2].str(), s.font.size);
    }
    stack.push_back(s);
  }
  add_text(std::string_view(cursor, static_cast<std::size_t>(src.data() + src.size() - cursor)));
  for (auto& line : block.lines) {
    double x = 0;
    for (auto& p : line.pieces) {
      p.x = x;
      p.width = text_width(p.text, p.font);
      x += p.width;
    }
    line.width = x;
    block.width = std::max(block.width, x);
  }
  return block;
}

// h and v place the whole block relative to the point (x, y), while align places each line within
// the block's width.
void draw_text(Canvas& canvas, const TextBlock& block, double x, double y, HAlign h, VAlign v, HAlign align,
               double angle) {
  const double lh = kLineSpacing * block.size;
  const double height = block.height();
  double left = x;
  if (h == HAlign::center) left = x - block.width / 2;
  else if (h == HAlign::right) left = x - block.width;
  double top = y;
  if (v == VAlign::middle) top = y - height / 2;
  else if (v == VAlign::bottom) top = y - height;
  for (std::size_t i = 0; i < block.lines.size(); ++i) {
    const TextLine& line = block.lines[i];
    double lx = left;
    // In a block 100 wide, a line of 60 moves right by 20 when centred and by 40 when
    // right-aligned.
    if (align == HAlign::center) lx = left + (block.width - line.width) / 2;
    else if (align == HAlign::right) lx = left + block.width - line.width;
    // The middle of line i lies half a line height below its top; the last term goes from there to
    // the baseline.
    const double baseline = top + lh * static_cast<double>(i) + lh / 2 + kMidShift * block.size;
    for (const auto& p : line.pieces) {
      if (p.text.empty()) continue;
      TextRun run;
      run.text = p.text;
      run.font = p.font;
      run.color = p.color;
      // Positions are worked out as if unrotated; the angle and the anchor point go along with
      // each run, leaving the rotation to the canvas.
      run.x = lx + p.x;
      run.y = baseline + p.dy;
      run.angle = angle;
      run.px = x;
      run.py = y;
      canvas.text(run);
    }
  }
}

}  // namespace tvx::render
