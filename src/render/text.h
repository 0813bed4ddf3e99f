#pragma once
// Figure texts: the schema's small markup (<b>, <i>, <br>, <sup>, <sub>, <span style=...>, <a>)
// and its entities, measured with Pango and laid out as lines of single-font runs that every
// back end can draw.
#include <string>
#include <string_view>
#include <vector>

#include "render/canvas.h"

namespace tvx::render {

// Height of one text line as a multiple of the font size, where the baseline of a single line
// sits below its middle, and the height of capitals (all as plotly.js lays out SVG text).
inline constexpr double kLineSpacing = 1.3;
inline constexpr double kMidShift = 0.35;
inline constexpr double kCapShift = 0.70;

struct TextPiece {
  std::string text;
  FontSpec font;
  Color color;
  double x = 0;   // from the start of the line
  double dy = 0;  // baseline shift (positive = down)
  double width = 0;
};

struct TextLine {
  std::vector<TextPiece> pieces;
  double width = 0;
};

struct TextBlock {
  std::vector<TextLine> lines;
  double size = 12;  // the base font size
  double width = 0;
  double height() const { return static_cast<double>(lines.size()) * kLineSpacing * size; }
  bool empty() const;
};

// Width in pixels of plain text (no markup) in one font.
double text_width(std::string_view text, const FontSpec& font);

// Decodes entities (&amp; &lt; &gt; &quot; &#39; &nbsp; &#NN; &#xNN; and a few named ones).
std::string decode_entities(std::string_view s);

// Parses and measures a text with markup. Newlines read as blanks, as plotly.js shows them,
// unless `newline_breaks`: then they break the line like <br>.
TextBlock layout_text(std::string_view markup, const FontSpec& font, const Color& color, bool newline_breaks = false);

enum class HAlign { left, center, right };
enum class VAlign { top, middle, bottom };

// Draws a block with its anchor point at (x, y): `h` and `v` say which point of the block's box
// that is; `align` aligns the lines inside the box; `angle` turns it around the anchor.
void draw_text(Canvas& canvas, const TextBlock& block, double x, double y, HAlign h, VAlign v, HAlign align,
               double angle = 0);

}  // namespace tvx::render
