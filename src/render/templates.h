#pragma once
// The named looks as plotly.js templates, for handing a document to plotly.js so that it draws
// what our renderer draws: plotly.js itself knows no template names.
#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>

namespace tvx::render {

// The template object (a `layout` and per-type `data` defaults, as `layout.template` takes it) of
// the look the renderer gives the name: "plotly" (also the look of a document that names none),
// "plotly_white", "simple_white", "none", and the names it draws as one of these. No value for a
// name the renderer refuses.
std::optional<nlohmann::json> template_document(std::string_view name);

}  // namespace tvx::render
