#pragma once
// Figure documents (the plotly.js figure schema: `data` traces and a `layout`) drawn to pictures.
// Every function is reentrant: several threads may render at once. A document the renderer cannot
// accept raises FigureError whose message starts with the path of the offending value
// ("data[2].type: unknown trace type 'foo'"); output files are written whole or not at all.
#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

namespace tvx::render {

class FigureError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

enum class Format { png, svg, pdf, jpeg, webp };

// "png", "svg", "pdf", "jpeg"/"jpg", "webp" from a file name's extension, any case.
// Throws FigureError for any other extension.
Format format_from_path(const std::string& path);
std::string format_name(Format f);

// A figure document in either JSON type: the figure builders' (keys in the order written) or the
// plain one (a document read from a file). The renderer reads it where it lies; it must outlive the
// call.
class FigureRef {
 public:
  // Templates, so that a braced document cannot pass: it would be read one brace level down (as
  // an array). Write json{{"data", ...}} instead.
  template <class J, std::enable_if_t<std::is_same_v<J, nlohmann::json>, int> = 0>
  FigureRef(const J& doc) : plain_(&doc) {}  // NOLINT: a document converts
  template <class J, std::enable_if_t<std::is_same_v<J, nlohmann::ordered_json>, int> = 0>
  FigureRef(const J& doc) : ordered_(&doc) {}  // NOLINT: a document converts
  const nlohmann::json* plain() const { return plain_; }
  const nlohmann::ordered_json* ordered() const { return ordered_; }

 private:
  const nlohmann::json* plain_ = nullptr;
  const nlohmann::ordered_json* ordered_ = nullptr;
};

// A picture's size in layout pixels.
struct PageSize {
  double width = 0;
  double height = 0;
};

// How a figure is drawn: at `scale` (1 = the layout's width and height in pixels) and, with `size`,
// laid out at that size instead of the layout's `width` and `height` (a picture fitted to its pane).
struct RenderOptions {
  // NOLINTNEXTLINE: a scale alone converts (render_png(fig, 2.0))
  RenderOptions(double scale = 1.0, std::optional<PageSize> size = std::nullopt) : scale(scale), size(size) {}
  double scale;
  std::optional<PageSize> size;
  // With `size`: the layout's own width and height are still checked as `validate` checks them,
  // so that a picture fitted to a pane fails where the document itself could not be drawn.
  bool check_layout_size = false;
  // Reads the document as its JSON text would read back: numbers that are not finite as null (the
  // text has no other spelling for them), whole numbers that are not negative as unsigned.
  bool text_round_trip = false;
  // A legend that the picture would cut (a vertical legend beside a plot area too narrow to make
  // room for it, say) is laid out instead in rows across the foot of the picture, under the axis
  // labels, the plot area giving up the height it takes; one that still does not fit (an entry
  // wider than the picture, or too many rows for the height) is left out. For small pictures
  // whose document was laid out for another size, such as the Data Summary's.
  bool legends_inside = false;
  // A title that the picture would cut (wider than the picture, or higher than the top margin) is
  // made a little smaller (to 90 %) where that keeps it on one line, else broken into lines at its
  // blanks that fit the picture's width, made smaller (to 70 % of its size at the least) where two
  // lines at a smaller size read better than more lines; the top margin grows for its lines as far
  // as the plot area can give. A word wider than the picture at the smallest size is broken after
  // its punctuation, else anywhere; a picture too low for the title at its smallest leaves it out.
  // For small pictures whose document was laid out for another size.
  bool titles_inside = false;
};

// The options of a picture drawn into a fixed area of a window (a pane, the figure beside a
// result): at that size, its legends and title kept inside.
inline RenderOptions picture_in_area(PageSize size) {
  RenderOptions options{1.0, size};
  options.legends_inside = true;
  options.titles_inside = true;
  return options;
}

// Checks the document as every rendering does (schema, sizes) without drawing it; throws FigureError
// naming the path of the offending value. Save uses it before it keeps an edited figure.
void validate(FigureRef fig);

// What the renderer has done in this process, for tests that count the work a caller asks of it:
// documents read into their resolved form (each validation and each picture reads one once, its
// traces where they lie).
struct ResolveCounts {
  std::uint64_t resolves = 0;
};
ResolveCounts resolve_counts();

// PNG bytes of the figure.
std::string render_png(FigureRef fig, const RenderOptions& options = {});

// The picture in any format, as bytes in memory.
std::string render_bytes(FigureRef fig, Format format, const RenderOptions& options = {});

// Straight (not premultiplied) RGBA pixels, rows top to bottom, 4 bytes per pixel with no gap
// between rows (what a Tk photo image takes), drawn without any encoding.
struct Pixels {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba;
  int stride() const { return width * 4; }  // bytes from one row to the next
};
Pixels render_pixels(FigureRef fig, const RenderOptions& options = {});
// PNG bytes of pixels (a picture resampled after rendering, say).
std::string png_from_pixels(const Pixels& px);
// Pixels of PNG bytes; throws FigureError for bytes that are no PNG.
Pixels pixels_from_png(const std::string& png);

struct RenderInfo {
  Format format = Format::png;
  int width = 0;  // pixels (for PDF and SVG: the page size in pixels at this scale)
  int height = 0;
};

// Writes the picture to `path`, the format taken from its extension. The file is written to a
// temporary name beside it and moved into place, so a failure leaves no half-written file.
RenderInfo render_to_file(FigureRef fig, const std::string& path, const RenderOptions& options = {});

}  // namespace tvx::render
