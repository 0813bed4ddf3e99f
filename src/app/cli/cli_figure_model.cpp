// figure-model: the plot editor's model of a figure document, its layers after a list of edits,
// and the edited document.
#include <fstream>
#include <nlohmann/json.hpp>

#include "app/cli/cli.h"
#include "app/cli/cli_load.h"
#include "core/gzip_file.h"
#include "core/json_limited.h"
#include "figures/editor_presets.h"
#include "figures/figure_model.h"

namespace tvx::cli {
namespace {

using ped::FigureModel;

// An absent value becomes an explicit null, so the key is in the printed entry either way.
nlohmann::json opt(const std::optional<std::string>& s) { return s ? nlohmann::json(*s) : nlohmann::json(nullptr); }

// Summarises the model as it stands and changes nothing. The positions printed here are also the
// ones the edits accept: the place of an entry in "series" is the N of group=N, and the place of a
// label in "categories" is the index the category operations take.
nlohmann::json layers(const FigureModel& m) {
  nlohmann::json out;
  // The list is assigned before the loop fills it, so a figure without panels prints [] and not
  // null. The other lists below do the same.
  auto& panels = out["panels"] = nlohmann::json::array();
  for (const auto& p : m.panels)
    panels.push_back({{"index", p.index},
                      {"kind", p.kind},
                      {"label", p.label()},
                      {"xaxis", opt(p.xaxis)},
                      {"yaxis", opt(p.yaxis)},
                      {"domain", p.domain},
                      {"title", m.panel_title(p.index)},
                      {"display_name", m.panel_display_name(p.index)},
                      {"legend", opt(p.legend)},
                      {"traces", p.trace_indices}});
  auto& axes = out["axes"] = nlohmann::json::array();
  for (const auto& a : m.axes)
    axes.push_back({{"key", a.key},
                    {"ref", a.ref},
                    {"panel", a.panel},
                    {"kind", a.kind},
                    {"title", a.title},
                    {"display_name", m.axis_display_name(a)},
                    {"categories", a.categories}});
  auto& series = out["series"] = nlohmann::json::array();
  // A series can consist of several traces, each with its own role. The members carry the trace's
  // index in the figure, and visibility is asked of the model by that index.
  for (const auto& g : m.series) {
    nlohmann::json members = nlohmann::json::array();
    for (const auto& t : g.traces)
      members.push_back({{"index", t.index}, {"role", t.role}, {"visible", m.trace_visible(t.index)}});
    series.push_back({{"key", g.key},
                      {"name", g.name},
                      {"color", opt(g.color)},
                      {"alpha", g.alpha},
                      {"legend", g.legend},
                      {"in_legend", g.in_legend},
                      {"panel", g.panel},
                      {"main", g.main().index},
                      {"roles", g.roles()},
                      {"members", members}});
  }
  if (m.categories) {
    const auto& c = *m.categories;
    nlohmann::json colors = nlohmann::json::array();
    // A category without a colour of its own adds a null instead of being skipped, which keeps the
    // later colours at their positions.
    for (const auto& h : c.colors) colors.push_back(opt(h));
    out["categories"] = {{"trace", c.trace_index},    {"kind", c.kind},   {"axis", opt(c.axis_key)},
                         {"labels", c.labels},        {"colors", colors}, {"alphas", c.alphas},
                         {"horizontal", c.horizontal}};
  } else {
    out["categories"] = nullptr;
  }
  out["data_labels"] = {
      {"traces", m.data_label_traces}, {"shown", m.data_labels_shown()}, {"numeric", m.data_labels_numeric()}};
  auto& anns = out["annotations"] = nlohmann::json::array();
  for (const auto& a : m.annotations)
    anns.push_back({{"index", a.index}, {"text", a.text}, {"panel", a.panel ? nlohmann::json(*a.panel) : nullptr}});
  auto& shapes = out["shapes"] = nlohmann::json::array();
  for (const auto& s : m.shapes) shapes.push_back({{"index", s.index}, {"description", s.description}});
  auto& scales = out["colorscales"] = nlohmann::json::array();
  for (const auto& s : m.colorscales)
    scales.push_back({{"trace", s.trace_index}, {"location", s.location}, {"has_text", s.has_text}});
  // Null says that the model holds no error bars at all, while can_recompute belongs to bars that
  // exist.
  out["error_bars"] = m.error_bars ? nlohmann::json{{"traces", m.error_bars->trace_indices},
                                                    {"can_recompute", m.error_bars->can_recompute}}
                                   : nlohmann::json(nullptr);
  out["legends"] = m.legends;
  out["title"] = m.title_text();
  return out;
}

// KEY=VALUE arguments of one operation; a value that reads as JSON is taken as JSON, else as text.
using Params = std::map<std::string, nlohmann::json>;

// Lets the command line pass typed values without extra syntax: alpha=0.5 gives a number,
// visible=true a boolean, and order=[1,0] a list. Text such as Control or #ff0000 does not parse
// as JSON and is kept as written. To keep a value that does parse as exact text, give it JSON
// quotes.
nlohmann::json value_of(const std::string& text) {
  try {
    return parse_json_limited<nlohmann::json>(text);
  } catch (const nlohmann::json::exception&) {
    return text;
  }
}

// Typed access to the parameters of one operation. The readers go through need, so a missing key
// or a wrong type becomes a UsageError that names the operation. The map is held by reference and
// must outlive the reader.
struct OpReader {
  std::string op;
  const Params& p;
  const nlohmann::json* get(const std::string& key) const {
    const auto it = p.find(key);
    return it == p.end() ? nullptr : &it->second;
  }
  // A key given as null counts as present, because get returns a pointer to the stored JSON null.
  // Only a key that was not given fails here.
  const nlohmann::json& need(const std::string& key) const {
    const auto* v = get(key);
    if (!v) throw UsageError(op + " needs " + key + "=VALUE");
    return *v;
  }
  // Undoes the typing of value_of where text is wanted: name=12 was stored as the number 12 and
  // comes back as "12".
  std::string text(const std::string& key) const {
    const auto& v = need(key);
    return v.is_string() ? v.get<std::string>() : v.dump();
  }
  double number(const std::string& key) const {
    const auto& v = need(key);
    if (!v.is_number()) throw UsageError(op + ": " + key + " must be a number");
    return v.get<double>();
  }
  bool flag(const std::string& key) const {
    const auto& v = need(key);
    if (!v.is_boolean()) throw UsageError(op + ": " + key + " must be true or false");
    return v.get<bool>();
  }
  // The maybe_ readers forgive only absence. A key that is present with the wrong type still
  // throws, so size=big is an error and not an unset size.
  std::optional<double> maybe_number(const std::string& key) const {
    return get(key) ? std::optional<double>(number(key)) : std::nullopt;
  }
  std::optional<std::string> maybe_text(const std::string& key) const {
    return get(key) ? std::optional<std::string>(text(key)) : std::nullopt;
  }
  std::optional<bool> maybe_flag(const std::string& key) const {
    return get(key) ? std::optional<bool>(flag(key)) : std::nullopt;
  }
  // group=N (position) or group=NAME (the first series of that name).
  std::size_t group(const FigureModel& m) const {
    // The position is tried first and the name second. With three series, group=1 is the second
    // one, while group=2020 is out of range and is looked up as the name "2020". A series whose
    // name is a small number can be reached with JSON quotes, as in group="1", because a string
    // skips the position test.
    const auto& v = need("group");
    if (v.is_number_integer() && v.get<long>() >= 0 && static_cast<std::size_t>(v.get<long>()) < m.series.size())
      return static_cast<std::size_t>(v.get<long>());
    const std::string name = v.is_string() ? v.get<std::string>() : v.dump();
    for (std::size_t i = 0; i < m.series.size(); ++i)
      if (m.series[i].name == name) return i;
    throw UsageError(op + ": no series group " + name);
  }
  // Reads index as a position in the category labels. With three labels 0, 1 and 2 pass, and so
  // does 2.0. The range is tested before the cast to long, so the cast sees only values that fit;
  // 1.5 is then refused because it truncates to 1 and no longer equals itself.
  std::size_t category(const FigureModel& m) const {
    if (!m.categories) throw UsageError(op + ": the figure has no per-category colours");
    const double i = number("index");
    if (i < 0 || i >= static_cast<double>(m.categories->labels.size()) || i != static_cast<long>(i))
      throw UsageError(op + ": index out of range");
    return static_cast<std::size_t>(i);
  }
  // Passes on the hex form found by the colour parser, not the text as typed. Opacity is a
  // separate parameter, alpha, in the operations that take one.
  std::string hex() const {
    const std::string c = text("color");
    const auto parsed = ped::parse_color(std::string_view(c));
    if (!parsed.hex) throw UsageError(op + ": '" + c + "' is not a colour");
    return *parsed.hex;
  }
};

// Runs one edit by name. Parameters are looked up by key, so their order on the command line does
// not matter, and a key the operation does not read has no effect. A bad parameter or an unknown
// name throws, which ends the whole command before an output document is written.
void apply_op(FigureModel& m, const std::string& op, const Params& params) {
  const OpReader r{op, params};
  if (op == "set_series_color") {
    // Without alpha the model receives nullopt, so it can tell an opacity that was not given from
    // one that was.
    m.set_series_color(r.group(m), r.hex(), r.maybe_number("alpha"));
  } else if (op == "set_series_name") {
    m.set_series_name(r.group(m), r.text("name"));
  } else if (op == "set_series_visible") {
    m.set_series_visible(r.group(m), r.flag("visible"));
  } else if (op == "set_role_visible") {
    m.set_role_visible(r.group(m), r.text("role"), r.flag("visible"));
  } else if (op == "move_series") {
    m.move_series(r.group(m), static_cast<int>(r.number("delta")));
  } else if (op == "apply_palette") {
    // The palette code reports a bad argument as std::invalid_argument, which is turned into the
    // driver's own error type here. The preset branch does the same.
    try {
      m.apply_palette(ped::palette(r.text("key")));
    } catch (const std::invalid_argument& e) {
      throw UsageError(e.what());
    }
  } else if (op == "apply_bw_styles") {
    ped::apply_bw_styles(m);
  } else if (op == "set_category_color") {
    // Unlike set_series_color, a missing alpha is replaced here: the category becomes fully opaque
    // (1.0).
    m.set_category_color(r.category(m), r.hex(), r.maybe_number("alpha").value_or(1.0));
  } else if (op == "rename_category") {
    m.rename_category(r.category(m), r.text("label"));
  } else if (op == "set_axis_category_order") {
    const auto& order = r.need("order");
    if (!order.is_array()) throw UsageError(op + ": order must be a JSON list of texts");
    std::vector<std::string> o;
    // Entries that are not strings are written out as text, so order=[2019,2020] names the
    // categories "2019" and "2020".
    for (const auto& v : order) o.push_back(v.is_string() ? v.get<std::string>() : v.dump());
    m.set_axis_category_order(r.text("axis"), o);
  } else if (op == "reorder_pie") {
    const auto& order = r.need("order");
    if (!order.is_array() || !m.categories || m.categories->kind != "pie" ||
        order.size() != m.categories->labels.size())
      throw UsageError(op + ": order must list every slice position of the pie once");
    std::vector<int> o;
    // Together with the size test above, range and repeat checks prove that the list is a
    // permutation. For four slices [2,0,1,3] passes, while [0,0,1,2] stops at the second 0. The
    // range test must stay ahead of the lookup in seen, which would otherwise be indexed out of
    // bounds.
    std::vector<bool> seen(order.size(), false);
    for (const auto& v : order) {
      if (!v.is_number_integer() || v.get<long>() < 0 || static_cast<std::size_t>(v.get<long>()) >= order.size() ||
          seen[static_cast<std::size_t>(v.get<long>())])
        throw UsageError(op + ": order must list every slice position of the pie once");
      seen[static_cast<std::size_t>(v.get<long>())] = true;
      o.push_back(static_cast<int>(v.get<long>()));
    }
    m.reorder_pie(o);
  } else if (op == "set_data_labels_visible") {
    m.set_data_labels_visible(r.flag("visible"));
  } else if (op == "set_data_label_format") {
    const auto& d = r.need("decimals");
    // The word auto is not JSON, so it arrives as text and clears the fixed number of decimals by
    // passing nullopt. Only integers from 0 to 3 are taken otherwise; 2.0 is stored as a float and
    // is refused.
    if (d.is_string() && d.get<std::string>() == "auto") m.set_data_label_format(std::nullopt);
    else if (d.is_number_integer() && d.get<long>() >= 0 && d.get<long>() <= 3)
      m.set_data_label_format(static_cast<int>(d.get<long>()));
    else throw UsageError(op + ": decimals must be 0 to 3 or auto");
  } else if (op == "set_data_label_position") {
    m.set_data_label_position(r.text("position"));
  } else if (op == "set_data_label_font") {
    m.set_data_label_font(r.maybe_number("size"), r.maybe_text("color"));
  } else if (op == "set_error_bars") {
    // Settings that were not given reach the model as nullopt, so one call can carry any subset of
    // them.
    m.set_error_bars(r.maybe_flag("visible"), r.maybe_number("thickness"), r.maybe_number("width"),
                     r.maybe_text("color"));
  } else if (op == "recompute_error_bars") {
    m.recompute_error_bars(r.text("kind"));
  } else if (op == "set_title") {
    const auto align = r.maybe_text("align");
    if (align && *align != "left" && *align != "center" && *align != "right")
      throw UsageError(op + ": align must be left, center or right");
    m.set_title(r.maybe_text("text"), r.maybe_number("size"), r.maybe_flag("bold"), align, r.maybe_text("subtitle"),
                r.maybe_text("color"));
  } else if (op == "scale_fonts") {
    const double f = r.number("factor");
    // Written as a negated comparison so that NaN would be refused along with zero and negative
    // factors.
    if (!(f > 0)) throw UsageError(op + ": factor must be above 0");
    m.scale_fonts(f);
  } else if (op == "preset") {
    try {
      ped::apply_preset(m, r.text("key"));
    } catch (const std::invalid_argument& e) {
      throw UsageError(e.what());
    }
  } else if (op == "refresh") {
    m.refresh();
  } else {
    throw UsageError("unknown operation '" + op + "'");
  }
}

const CliRegistration figure_model{{
    "figure-model",
    "figure-model IN.json [--op NAME [KEY=VALUE ...]]... [--preset NAME] [--palette KEY] [--out OUT.json]",
    "the plot editor's layers of a figure document after edits, and the edited document",
    [](const std::vector<std::string>& argv) -> nlohmann::json {
      // Works in two passes. The whole command line is first turned into steps, then the document
      // is read and the steps run in the order given. A malformed argument is therefore reported
      // before any file is opened, but an operation's name and parameters are checked only when
      // its step runs.
      std::string in, out;
      struct Step {
        std::string op;
        Params params;
      };
      std::vector<Step> steps;
      for (std::size_t i = 0; i < argv.size(); ++i) {
        const std::string& a = argv[i];
        // Takes the next argument, whatever it looks like, and moves the loop index past it so
        // that the loop does not read it again.
        const auto value = [&]() -> std::string {
          if (i + 1 >= argv.size()) throw UsageError(a + " needs a value");
          return argv[++i];
        };
        if (a == "--op") {
          steps.push_back({value(), {}});
        } else if (a == "--preset") {
          // The key is stored directly as text and does not pass through value_of, so a name that
          // reads as a number stays as typed.
          steps.push_back({"preset", {{"key", value()}}});
        } else if (a == "--palette") {
          steps.push_back({"apply_palette", {{"key", value()}}});
        } else if (a == "--out") {
          out = value();
        } else if (a.rfind("--", 0) == 0) {
          // This test comes before the one for '=', so --out=FILE is refused here: the options of
          // this command take their value as a separate argument.
          throw UsageError("figure-model: unknown option " + a);
        } else if (a.find('=') != std::string::npos && !steps.empty() && steps.back().op != "preset" &&
                   !(steps.back().op == "apply_palette" && steps.back().params.count("key"))) {
          // The pair belongs to the latest --op, and a repeated key keeps its last value. The
          // split is at the first '=', so text=a=b sets text to "a=b". Before the first step, or
          // right after --preset NAME or --palette KEY, an argument with '=' is not a parameter
          // and can be the input path.
          const auto eq = a.find('=');
          steps.back().params[a.substr(0, eq)] = value_of(a.substr(eq + 1));
        } else if (in.empty()) {
          in = a;
        } else {
          throw UsageError("figure-model: unexpected argument '" + a + "'");
        }
      }
      if (in.empty()) throw UsageError("figure-model needs an input document");
      FigureModel m(read_document(in));
      for (const Step& s : steps) {
        apply_op(m, s.op, s.params);
        // The editor derives the layers again after every change, as here.
        m.refresh();
      }
      // Reached only when every step has succeeded. The input was read in full beforehand, so OUT
      // may name the same file.
      if (!out.empty()) write_file_atomically(out, m.fig().dump(1) + "\n");
      nlohmann::json result = layers(m);
      // Counts --preset and --palette as well as --op, since each of them adds a step.
      result["operations"] = steps.size();
      if (!out.empty()) result["output"] = out;
      return result;
    },
}};

}  // namespace
}  // namespace tvx::cli
