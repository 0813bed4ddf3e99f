// The figure's title: where it is drawn, and, for pictures that keep it inside, broken into lines
// (and made smaller within a floor) where the picture is too narrow for it.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/utf8.h"
#include "render/figure.h"
#include "render/paint_parts.h"
#include "render/resolve_stages.h"

namespace tvx::render::detail {

Rect PlacedTitle::box() const {
  auto box_of = [](const TextBlock& b, double x, double y, HAlign h, VAlign v) {
    const double left = h == HAlign::center ? x - b.width / 2 : h == HAlign::right ? x - b.width : x;
    const double top = v == VAlign::middle ? y - b.height() / 2 : v == VAlign::bottom ? y - b.height() : y;
    return Rect{left, top, b.width, b.height()};
  };
  Rect r = box_of(title, x, y, h, v);
  if (subtitle.empty()) return r;
  const Rect s = box_of(subtitle, x, sub_y, h, sub_v);
  const double l = std::min(r.x, s.x), t = std::min(r.y, s.y);
  return {l, t, std::max(r.right(), s.right()) - l, std::max(r.bottom(), s.bottom()) - t};
}

std::optional<PlacedTitle> place_title(const Figure& fig) {
  const std::string text = fig.title_fit ? fig.title_fit->text : fig.layout.title_text("title");
  if (text.empty()) return std::nullopt;
  Obj t = fig.layout.title_obj("title");
  Color col = fig.font_color;
  FontSpec base = fig.font;
  base.size = fig.font.size * 1.4;
  FontSpec f = t.font("font", base, col);
  if (fig.title_fit) f.size = fig.title_fit->size;
  PlacedTitle p;
  p.title = layout_text(text, f, col);
  const double x = t.num("x", 0.5);
  const std::string xref = t.choice("xref", "container", {"container", "paper"});
  const std::string yref = t.choice("yref", "container", {"container", "paper"});
  std::string xa = t.choice("xanchor", "auto", {"auto", "left", "center", "right"});
  std::string ya = t.choice("yanchor", "auto", {"auto", "top", "middle", "bottom"});
  const double px = xref == "paper" ? fig.plot.x + x * fig.plot.w : x * fig.width;
  double py;
  if (const auto y = t.opt_num("y")) {
    py = yref == "paper" ? fig.plot.y + (1 - *y) * fig.plot.h : (1 - *y) * fig.height;
    if (ya == "auto") ya = *y >= 2.0 / 3 ? "top" : *y <= 1.0 / 3 ? "bottom" : "middle";
  } else {
    // plotly.js: in the middle of the top margin.
    py = yref == "paper" ? fig.plot.y - 0 : fig.margin.t / 2;
    if (ya == "auto") ya = yref == "paper" ? "bottom" : "middle";
    p.in_top_margin = yref == "container";
  }
  if (xa == "auto") xa = x < 1.0 / 3 ? "left" : x > 2.0 / 3 ? "right" : "center";
  Obj pad = t.obj("pad");
  const double dx = xa == "left" ? pad.num("l", 0) : xa == "right" ? -pad.num("r", 0) : 0;
  const double dy = ya == "top" ? pad.num("t", 0) : ya == "bottom" ? -pad.num("b", 0) : 0;
  p.x = px + dx;
  p.h = halign_of(xa);
  // The subtitle: a smaller line under the title in the title's colour (its own font when given).
  Obj sub = t.obj("subtitle");
  const std::string sub_text = fig.title_fit ? fig.title_fit->subtitle : sub.str("text");
  if (sub_text.empty()) {
    // A multi-line title grows upwards from a middle anchor, as plotly.js shifts it. A title of
    // one line in the top margin's middle has its baseline there, as plotly.js writes it.
    const auto yv = t.get("y");
    const bool baseline_mid = (!yv || (yv->is_string() && yv->get<std::string>() == "auto")) &&
                              t.str("yanchor", "auto") == "auto" && yref == "container" && p.title.lines.size() == 1;
    const double shift = baseline_mid ? -kMidShift * f.size : 0;
    p.y = py + dy + shift;
    p.v = valign_of(ya);
    return p;
  }
  FontSpec sf = f;
  sf.size = f.size * 0.7;
  sf.bold = false;
  Color sub_col = col;
  sf = sub.font("font", sf, sub_col);
  p.subtitle = layout_text(sub_text, sf, sub_col);
  const double gap = 0.25 * sf.size;
  if (ya == "bottom") {
    p.sub_y = py + dy;
    p.sub_v = VAlign::bottom;
    p.y = py + dy - p.subtitle.height() - gap;
    p.v = VAlign::bottom;
    return p;
  }
  // Title and subtitle together take the title's place.
  const double total = p.title.height() + gap + p.subtitle.height();
  const double top = ya == "top" ? py + dy : ya == "middle" ? py + dy - total / 2 : py + dy - total;
  p.y = top;
  p.v = VAlign::top;
  p.sub_y = top + p.title.height() + gap;
  p.sub_v = VAlign::top;
  return p;
}

void draw_title(Canvas& c, const Figure& fig) {
  const std::optional<PlacedTitle> p = place_title(fig);
  if (!p) return;
  draw_text(c, p->title, p->x, p->y, p->h, p->v, p->h);
  if (!p->subtitle.empty()) draw_text(c, p->subtitle, p->x, p->sub_y, p->h, p->sub_v, p->h);
}

namespace {

// A title's text in pieces that may stand at the start of a line: a word (with any markup inside
// it) and what stands before it on the same line, the blanks that a line break replaces or a
// break of the text's own that always stays.
struct TitleWord {
  std::string before;
  std::string text;
  bool own_break = false;
};

bool title_blank(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }

// The end of a tag that starts at `i` (one past its '>'), or npos when '<' starts no tag.
std::size_t tag_end(std::string_view s, std::size_t i) {
  if (i + 1 >= s.size() || !(std::isalpha(static_cast<unsigned char>(s[i + 1])) || s[i + 1] == '/'))
    return std::string_view::npos;
  const std::size_t close = s.find_first_of("<>", i + 1);
  return close != std::string_view::npos && s[close] == '>' ? close + 1 : std::string_view::npos;
}

bool is_break_tag(std::string_view tag) {
  std::string name;
  for (char c : tag.substr(1))
    if (std::isalpha(static_cast<unsigned char>(c)))
      name += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    else if (!name.empty() || c != '/') break;
  return name == "br" && tag[1] != '/';
}

std::vector<TitleWord> title_words(std::string_view s) {
  std::vector<TitleWord> words;
  TitleWord cur;
  auto flush = [&] {
    if (!cur.text.empty() || cur.own_break) words.push_back(cur);
    cur = TitleWord{};
  };
  for (std::size_t i = 0; i < s.size();) {
    if (s[i] == '<') {
      if (const std::size_t end = tag_end(s, i); end != std::string_view::npos) {
        const std::string_view tag = s.substr(i, end - i);
        if (is_break_tag(tag)) {
          flush();
          cur.before = std::string(tag);
          cur.own_break = true;
        } else {
          cur.text += tag;
        }
        i = end;
        continue;
      }
    }
    if (title_blank(s[i])) {
      std::size_t j = i;
      while (j < s.size() && title_blank(s[j])) ++j;
      if (cur.text.empty()) {
        cur.before += s.substr(i, j - i);
      } else {
        flush();
        cur.before = std::string(s.substr(i, j - i));
      }
      i = j;
      continue;
    }
    cur.text += s[i++];
  }
  // Blanks at the end show nothing and are no place for a line to start.
  flush();
  return words;
}

// A word too long for a line in pieces: after its dashes, underscores, slashes and full stops,
// or (`anywhere`) after each character; markup and entities stay whole.
std::vector<TitleWord> word_pieces(const TitleWord& w, bool anywhere) {
  std::vector<TitleWord> out;
  TitleWord cur;
  cur.before = w.before;
  cur.own_break = w.own_break;
  const std::string_view s = w.text;
  auto cut = [&] {
    if (cur.text.empty()) return;
    out.push_back(cur);
    cur = TitleWord{};
  };
  for (std::size_t i = 0; i < s.size();) {
    std::size_t end = i + 1;
    if (s[i] == '<') {
      if (const std::size_t e = tag_end(s, i); e != std::string_view::npos) {
        cur.text += s.substr(i, e - i);
        i = e;
        continue;
      }
    } else if (s[i] == '&') {
      const std::size_t semi = s.find(';', i);
      if (semi != std::string_view::npos && semi - i <= 10 &&
          s.substr(i + 1, semi - i - 1).find_first_of(" <&") == std::string_view::npos)
        end = semi + 1;
    } else {
      while (end < s.size() && utf8::is_continuation(static_cast<unsigned char>(s[end]))) ++end;
    }
    cur.text += s.substr(i, end - i);
    const char c = s[i];
    i = end;
    if (anywhere || c == '-' || c == '_' || c == '/' || c == '.') cut();
  }
  // Markup closing the word stays with its last piece.
  if (!cur.text.empty()) {
    if (out.empty() || cur.text.front() != '<' || tag_end(cur.text, 0) != cur.text.size()) out.push_back(cur);
    else out.back().text += cur.text;
  }
  return out;
}

struct Wrapped {
  std::string text;
  TextBlock block;
  bool fits = false;  // every line within the room
};

class TitleWrapper {
 public:
  TitleWrapper(const FontSpec& font, const Color& color, double room) : font_(font), color_(color), room_(room) {}

  // The words set into lines as wide as the room, each line taking as many as fit; a word wider
  // than the room stands alone on its line.
  Wrapped wrap(const std::vector<TitleWord>& words) const {
    std::vector<bool> breaks(words.size(), false);
    bool fits = true;
    std::size_t start = 0;
    for (std::size_t j = 0; j < words.size(); ++j) {
      if (j > 0 && words[j].own_break) start = j;
      else if (j > start && line_width(words, start, j) > room_) {
        breaks[j] = true;
        start = j;
      }
      if (j == start && line_width(words, j, j) > room_) fits = false;
    }
    Wrapped w;
    w.text = joined(words, 0, words.size(), breaks);
    w.block = layout_text(w.text, font_, color_);
    w.fits = fits;
    return w;
  }

  // As `wrap`, words too long for a line broken after their punctuation, then anywhere; such a
  // word starts a line of its own.
  Wrapped wrap_breaking_words(const std::vector<TitleWord>& words) const {
    std::vector<TitleWord> split;
    for (std::size_t i = 0; i < words.size(); ++i) {
      if (line_width(words, i, i) <= room_) {
        split.push_back(words[i]);
        continue;
      }
      std::vector<TitleWord> pieces = word_pieces(words[i], false);
      if (!split.empty() && !pieces.front().own_break) {
        pieces.front().before = "<br>";
        pieces.front().own_break = true;
      }
      for (const TitleWord& piece : pieces) {
        std::vector<TitleWord> one = split;
        one.push_back(piece);
        if (line_width(one, one.size() - 1, one.size() - 1) <= room_) {
          split.push_back(piece);
        } else {
          const std::vector<TitleWord> chars = word_pieces(piece, true);
          split.insert(split.end(), chars.begin(), chars.end());
        }
      }
    }
    return wrap(split);
  }

 private:
  // The words from `first` to `last` as one line, laid out after the words before it (whose markup
  // may set its style).
  double line_width(const std::vector<TitleWord>& words, std::size_t first, std::size_t last) const {
    std::string s = joined(words, 0, first, {});
    const bool styled = s.find('<') != std::string::npos;
    std::string line;
    for (std::size_t i = first; i <= last; ++i) line += (i == first ? std::string() : words[i].before) + words[i].text;
    const TextBlock b = layout_text(styled ? s + "<br>" + line : line, font_, color_);
    return b.lines.back().width;
  }
  static std::string joined(const std::vector<TitleWord>& words, std::size_t from, std::size_t to,
                            const std::vector<bool>& breaks) {
    std::string s;
    for (std::size_t i = from; i < to; ++i) {
      const bool broken = i < breaks.size() && breaks[i] && !words[i].own_break;
      s += broken ? "<br>" : words[i].before;
      s += words[i].text;
    }
    return s;
  }

  FontSpec font_;
  Color color_;
  double room_;
};

// The least plot area height a title grown into more lines leaves; the title is made smaller
// instead.
constexpr double kLeastPlotHeightBelowTitle = 64;
// Titles are made at most this much smaller, and never smaller than kLeastTitleSize.
constexpr double kTitleShrinkFloor = 0.7;
constexpr double kLeastTitleSize = 10;
// A title kept on one line is made at most this much smaller.
constexpr double kOneLineFloor = 0.9;

bool within_picture(const Rect& r, const Figure& fig) {
  constexpr double slack = 0.5;
  return r.x >= -slack && r.y >= -slack && r.right() <= fig.width + slack && r.bottom() <= fig.height + slack;
}

}  // namespace

bool keep_title_inside(Figure& fig, bool may_grow) {
  fig.title_fit.reset();
  const std::optional<PlacedTitle> placed = place_title(fig);
  if (!placed || within_picture(placed->box(), fig)) return false;
  // The room across the picture: a title at one side keeps as much from the other side as from
  // its own (at most 5 % of the width); a centred one keeps a few pixels from both.
  const double W = fig.width;
  double room = 0;
  if (placed->h == HAlign::center) {
    room = 2 * std::min(placed->x, W - placed->x) - 2 * std::clamp(0.02 * W, 2.0, 8.0);
  } else {
    const double own = placed->h == HAlign::left ? placed->x : W - placed->x;
    room = W - std::max(own, 0.0) - std::clamp(own, 2.0, 0.05 * W);
  }
  if (room < 1) return false;

  Obj t = fig.layout.title_obj("title");
  Color col = fig.font_color;
  FontSpec base = fig.font;
  base.size = fig.font.size * 1.4;
  const FontSpec given = t.font("font", base, col);
  Obj sub = t.obj("subtitle");
  const std::vector<TitleWord> words = title_words(fig.layout.title_text("title"));
  const std::vector<TitleWord> sub_words = title_words(sub.str("text"));
  // In the top margin's middle the title may take the margin's height, and more of the plot area
  // down to its least height; elsewhere only its width is fitted.
  const double margin_room = fig.margin.t;
  const double grown_room =
      may_grow ? fig.margin.t + std::max(0.0, fig.plot.h - kLeastPlotHeightBelowTitle) : fig.margin.t;

  struct Candidate {
    double size = 0;
    Wrapped title, subtitle;
    bool fits = false;  // every line as wide as the room at most
    std::size_t lines = 0;
    double need = 0;  // the top margin that holds it
  };
  auto fit_at = [&](double size, bool break_words) {
    Candidate c;
    c.size = size;
    FontSpec f = given;
    f.size = size;
    const TitleWrapper tw(f, col, room);
    c.title = break_words ? tw.wrap_breaking_words(words) : tw.wrap(words);
    c.fits = c.title.fits;
    c.lines = c.title.block.lines.size();
    if (!sub_words.empty()) {
      FontSpec sf = f;
      sf.size = f.size * 0.7;
      sf.bold = false;
      Color sub_col = col;
      sf = sub.font("font", sf, sub_col);
      const TitleWrapper sw(sf, sub_col, room);
      c.subtitle = break_words ? sw.wrap_breaking_words(sub_words) : sw.wrap(sub_words);
      c.fits = c.fits && c.subtitle.fits;
    }
    if (placed->in_top_margin) {
      // Placed about the margin's middle, the lines take as much above it as below it at most.
      fig.title_fit = TitleFit{c.title.text, c.subtitle.text, size};
      const Rect box = place_title(fig)->box();
      const double mid = fig.margin.t / 2;
      c.need = 2 * std::max(mid - box.y, box.bottom() - mid);
    }
    return c;
  };
  const double floor = std::min(given.size, std::max(kLeastTitleSize, kTitleShrinkFloor * given.size));
  std::vector<double> steps;
  for (double s = given.size; s > floor; s -= 1) steps.push_back(s);
  steps.push_back(floor);
  std::vector<std::optional<Candidate>> tried(steps.size());
  auto at = [&](std::size_t i) -> const Candidate& {
    if (!tried[i]) tried[i] = fit_at(steps[i], false);
    return *tried[i];
  };
  // In order: one line a little smaller (a title only just too wide); two lines at the largest
  // size that the top margin holds; as many lines as the largest size it holds needs; the size
  // that takes the least of the plot area; at last the floor with its long words broken.
  std::optional<Candidate> pick;
  for (std::size_t i = 0; i < steps.size() && steps[i] >= kOneLineFloor * given.size && !pick; ++i)
    if (const Candidate& c = at(i); c.fits && c.lines == 1 && c.need <= margin_room) pick = c;
  for (const std::size_t most_lines : {std::size_t{2}, std::numeric_limits<std::size_t>::max()})
    for (std::size_t i = 0; i < steps.size() && !pick; ++i)
      if (const Candidate& c = at(i); c.fits && c.lines <= most_lines && c.need <= margin_room) pick = c;
  if (!pick)
    for (std::size_t i = 0; i < steps.size(); ++i)
      if (const Candidate& c = at(i); c.fits && c.need <= grown_room && (!pick || c.need < pick->need)) pick = c;
  if (!pick) pick = fit_at(floor, true);
  if (pick->need > grown_room) {
    // Too low a picture for the title even at its smallest: it is left out, as a legend that
    // cannot be kept inside is; a picture this small shows its data first.
    fig.title_fit = TitleFit{};
    return false;
  }
  fig.title_fit = TitleFit{pick->title.text, pick->subtitle.text, pick->size};
  if (pick->need <= fig.margin.t) return false;
  // The top margin grows for the lines, as far as the plot area can give.
  fig.margin_given.t += std::ceil(pick->need - fig.margin.t);
  set_margins(fig);
  return true;
}

}  // namespace tvx::render::detail
