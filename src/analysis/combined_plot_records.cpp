// Records of the combined figures: CombinedPlot with its SourceFigure and FigureProfile records.
// A field that a stored record lacks takes the record's default; a field of the wrong kind
// refuses the whole file.
#include <nlohmann/json.hpp>

#include "analysis/project_records.h"

namespace tvx {

namespace {

using nlohmann::ordered_json;

// The figure is referred to, not copied: the record must not outlive its owner.
PlainValue figure_ref(const FigureJson& doc) {
  return FigureDoc(std::shared_ptr<const ordered_json>(std::shared_ptr<const void>(), &doc));
}

// A shared figure is shared with the record, which may then outlive its owner.
PlainValue figure_ref(const pcomb::SharedFigure& doc) {
  return doc ? PlainValue(FigureDoc(doc)) : PlainValue(PlainNull{});
}

std::string text_field(RecordReader& r, const char* field, std::string fallback = {}) {
  const PlainValue* v = r.optional(field);
  if (!v) return fallback;
  if (!v->is<std::string>()) r.fail(field, "a text was expected");
  return v->as<std::string>();
}

const FigureDoc& figure_field(RecordReader& r, const char* field) {
  const PlainValue* v = r.optional(field);
  if (!v || !v->is<FigureDoc>() || !v->as<FigureDoc>() || !v->as<FigureDoc>()->is_object())
    r.fail(field, "a figure document was expected");
  return v->as<FigureDoc>();
}

PlainRecord profile_record(const pcomb::FigureProfile& p) {
  PlainList types;
  for (const auto& t : p.trace_types) types.emplace_back(t);
  return {"FigureProfile",
          {{"kind", p.kind},
           {"x_type", p.x_type},
           {"y_type", p.y_type},
           {"x_title", p.x_title},
           {"y_title", p.y_title},
           {"trace_types", types},
           {"has_colorbar", p.has_colorbar}}};
}

pcomb::FigureProfile read_profile_record(const PlainValue& value) {
  RecordReader r(value, "FigureProfile");
  pcomb::FigureProfile p;
  p.kind = text_field(r, "kind", std::string(pcomb::KIND_XY));
  p.x_type = text_field(r, "x_type");
  p.y_type = text_field(r, "y_type");
  p.x_title = text_field(r, "x_title");
  p.y_title = text_field(r, "y_title");
  if (const PlainValue* v = r.optional("trace_types")) {
    if (!v->is<PlainList>()) r.fail("trace_types", "a list of texts was expected");
    for (const PlainValue& t : v->as<PlainList>()) {
      if (!t.is<std::string>()) r.fail("trace_types", "a list of texts was expected");
      p.trace_types.push_back(t.as<std::string>());
    }
  }
  if (const PlainValue* v = r.optional("has_colorbar")) {
    if (!v->is<bool>()) r.fail("has_colorbar", "a boolean was expected");
    p.has_colorbar = v->as<bool>();
  }
  r.finish();
  return p;
}

// A source's record, which keeps `owner` (the sources it is one of) alive.
PlainRecord source_record(const pcomb::SourceFigure& s, const pcomb::SharedSources& owner) {
  return {"SourceFigure",
          {{"key", s.key},
           {"label", s.label},
           {"test", s.test},
           {"variables", s.variables},
           {"plot_type", s.plot_type},
           {"figure", FigureDoc(std::shared_ptr<const ordered_json>(owner, &s.figure))},
           {"profile", profile_record(s.profile)}}};
}

pcomb::SourceFigure read_source_record(const PlainValue& value) {
  RecordReader r(value, "SourceFigure");
  pcomb::SourceFigure s;
  s.key = text_field(r, "key");
  s.label = text_field(r, "label");
  s.test = text_field(r, "test");
  s.variables = text_field(r, "variables");
  s.plot_type = text_field(r, "plot_type");
  // A source is its figure: without one there is nothing to combine.
  s.figure = *figure_field(r, "figure");
  if (const PlainValue* p = r.optional("profile")) {
    s.profile = read_profile_record(*p);
  } else {
    try {
      s.profile = pcomb::profile(s.figure);
    } catch (const std::exception& e) {
      r.fail("figure", std::string("not a figure document: ") + e.what());
    }
  }
  r.finish();
  return s;
}

}  // namespace

PlainRecord combined_plot_record(const pcomb::CombinedPlot& p) {
  // The record shares the figure and the sources with the plot: it may outlive the plot.
  const pcomb::SharedSources& held = p.shared_sources();
  PlainList sources;
  for (const auto& s : *held) sources.emplace_back(source_record(s, held));
  const auto& thumbnail = p.thumbnail_png();
  PlainRecord rec{"CombinedPlot",
                  {{"mode", p.mode()},
                   {"sources", sources},
                   {"options", figure_ref(p.options())},
                   {"title", p.title()},
                   {"fig_type", p.fig_type()},
                   {"figure", figure_ref(p.figure())},
                   {"thumbnail_png", thumbnail ? PlainValue(PlainBytes{*thumbnail}) : PlainValue(PlainNull{})},
                   {"created", p.created() ? PlainValue(DateTime{*p.created()}) : PlainValue(PlainNull{})}}};
  return rec;
}

std::shared_ptr<pcomb::CombinedPlot> read_combined_plot_record(const PlainValue& value) {
  RecordReader r(value, "CombinedPlot");
  pcomb::StoredCombinedPlot p;
  p.mode = text_field(r, "mode", std::string(pcomb::MODE_GRID));
  if (!pcomb::is_mode(p.mode)) r.fail("mode", "Unknown combine mode: '" + p.mode + "'");
  if (const PlainValue* v = r.optional("sources")) {
    if (!v->is<PlainList>()) r.fail("sources", "a list of sources was expected");
    for (const PlainValue& s : v->as<PlainList>()) p.sources.push_back(read_source_record(s));
  }
  if (const PlainValue* v = r.optional("options")) {
    if (!v->is<FigureDoc>() || !v->as<FigureDoc>() || !v->as<FigureDoc>()->is_object())
      r.fail("options", "a map of options was expected");
    p.options = *v->as<FigureDoc>();  // kept as stored: the builders take defaults for what is missing
  }
  p.title = text_field(r, "title");
  p.fig_type = text_field(r, "fig_type", std::string(pcomb::FIG_TYPE_GRID));
  if (const PlainValue* v = r.optional("figure"); v && !v->is<PlainNull>()) p.figure = figure_field(r, "figure");
  if (const PlainValue* v = r.optional("thumbnail_png"); v && !v->is<PlainNull>()) {
    if (!v->is<PlainBytes>()) r.fail("thumbnail_png", "PNG bytes were expected");
    p.thumbnail_png = v->as<PlainBytes>().bytes;
  }
  if (const PlainValue* v = r.optional("created"); v && !v->is<PlainNull>()) {
    if (!v->is<DateTime>()) r.fail("created", "a date and time was expected");
    p.created = v->as<DateTime>().micros;
  }
  r.finish();
  return std::make_shared<pcomb::CombinedPlot>(pcomb::CombinedPlot::restored(std::move(p)));
}

}  // namespace tvx
