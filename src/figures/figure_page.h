#pragma once
// A figure as a self-contained HTML page drawn by plotly.js, for looking at it in a browser. The
// page loads nothing from the network: the plotly.js bundle is inlined. Its copy of the document
// is made to draw as our pictures do: named colour scales become our own stops, the default
// template is written in, non-finite numbers become null, the editor's private data is dropped.
// Every text from the document is escaped for the script it stands in.
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>

#include "figures/figure.h"

namespace tvx {

// A page that cannot be made or written; the message names the file or folder.
class FigurePageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The document as the page hands it to plotly.js.
FigureJson page_document(const FigureJson& figure);
// JSON text safe inside a <script> element: <, >, &, U+2028 and U+2029 written as \u escapes.
std::string script_json(const FigureJson& doc);

// The whole page around a plotly.js bundle.
std::string figure_page_html(const FigureJson& figure, std::string_view plotly_js, std::string_view title = {});

// The staged plotly.js bundle of the program folder (plotly/plotly.min.js). Throws
// FigurePageError naming the file when it is missing.
std::filesystem::path plotly_bundle_path();
std::string read_plotly_bundle();

// Our private folder for pages: $XDG_RUNTIME_DIR/torvenix, else torvenix-{uid} in the temporary
// folder; created owner-only. Throws FigurePageError when the folder is a link, another user's,
// or open to others.
std::filesystem::path private_page_folder();

// Writes the page of `figure` into the private folder under `name`, through a temporary file
// moved into place in one step (core/gzip_file.h: a link planted at the name is replaced, never
// written through), and returns its path.
std::filesystem::path write_figure_page(const FigureJson& figure, std::string_view name, std::string_view title = {});

}  // namespace tvx
