/*
 * Reads a figure document, has the renderer draw it into the named output file at an optional
 * scale, and prints the format and size the renderer reports. Bad arguments and figures the
 * renderer refuses both end as usage errors.
 */
#include <fstream>
#include <nlohmann/json.hpp>

#include "app/cli/cli.h"
#include "app/cli/cli_load.h"
#include "render/render.h"

namespace tvx::cli {
namespace {

const CliRegistration render_reg{{
    "render",
    "render IN.json OUT.png|svg|pdf|jpg|jpeg|webp [--scale S]",
    "draw a figure document into a picture file",
    [](const std::vector<std::string>& argv) -> nlohmann::json {
      const Args a = parse_args(argv, {"scale"});
      if (a.positional.size() != 2) throw UsageError("render takes an input document and an output file");
      double scale = 1;
      if (const std::string* s = a.option("scale")) {
        try {
          std::size_t used = 0;
          scale = std::stod(*s, &used);
          // stod accepts a number with text behind it, so the whole option must have been used:
          // "1.5" reads 3 of 3 characters, "2x" only 1 of 2.
          if (used != s->size()) throw std::invalid_argument("trailing");
        } catch (const std::exception&) {
          throw UsageError("--scale: not a number: " + *s);
        }
      }
      const nlohmann::json fig = read_document(a.positional[0]);
      // Only FigureError is turned into a usage error here; other exceptions pass through
      // unchanged.
      try {
        const render::RenderInfo info = render::render_to_file(fig, a.positional[1], scale);
        return {{"output", a.positional[1]},
                {"format", render::format_name(info.format)},
                {"width", info.width},
                {"height", info.height}};
      } catch (const render::FigureError& e) {
        throw UsageError(e.what());
      }
    },
}};

}  // namespace
}  // namespace tvx::cli
