// torvenix-cli report-desc FILE OUT.docx writes the descriptives report of a data file's
// variables; torvenix-cli report-stats FILE --vars A,B,C OUT writes the statistics report of the
// automatically chosen test for every pair of the named variables, as Quick Statistics runs them.
// Both print the outcome; a report that could not be written ends with an error.
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "analysis/stat_analysis.h"
#include "app/cli/cli.h"
#include "app/cli/cli_load.h"
#include "report/file_exporter.h"

namespace tvx::cli {
namespace {

// The figure size of the Data Summary tab's pictures, and the aspect ratio of result figures.
constexpr double kDescHeight = 450;
constexpr double kDescWidth = 700;
constexpr int kResultWidth = 800;
constexpr double kAspectRatio = 0.6;

// Prints the outcome; a failed export is an error of the command.
nlohmann::json outcome_json(const report::ExportOutcome& r) {
  if (!r.ok) throw std::runtime_error(r.status);
  return {{"status", r.status}, {"files", r.files}};
}

std::string temp_dir_of(const Args& a) {
  const std::string* t = a.option("temp");
  return t ? *t : std::string("temp_images");
}

const CliRegistration desc_reg{{
    "report-desc",
    "report-desc FILE OUT.docx [--vars A,B,...] [--temp DIR]",
    "writes the descriptives report (statistics and figure of every variable, or of the named ones) as .docx",
    [](const std::vector<std::string>& argv) -> nlohmann::json {
      const Args a = parse_args(argv, {"vars", "temp"});
      if (a.positional.size() != 2) throw UsageError("report-desc takes FILE and OUT.docx");
      const LoadedFile file = load_variables(a.positional[0]);
      std::vector<std::shared_ptr<Statvar>> vars;
      if (const std::string* names = a.option("vars"))
        for (const auto& n : split_names(*names)) vars.push_back(find_variable(file, n));
      else vars = file.parsed.variables;
      std::vector<report::DescriptiveEntry> entries;
      for (const auto& v : vars) {
        v->generate_descriptives();
        try {
          v->draw_desc_plot(kDescHeight, kDescHeight / kDescWidth);
        } catch (const std::exception&) {
          v->set_figure(nullptr, std::nullopt);  // the entry is written without a picture
        }
        entries.push_back(report::descriptive_entry(*v));
      }
      const report::FileExporter exporter("docx", temp_dir_of(a));
      return outcome_json(exporter.export_descriptive_data(entries, nullptr, a.positional[1]));
    },
}};

const CliRegistration stats_reg{{
    "report-stats",
    "report-stats FILE --vars A,B,... OUT [--temp DIR]",
    "runs the automatically chosen test for every pair of the named variables and writes the statistics report "
    "(OUT without extension; files OUT_{date}.docx, at most 100 results each)",
    [](const std::vector<std::string>& argv) -> nlohmann::json {
      const Args a = parse_args(argv, {"vars", "temp"});
      if (a.positional.size() != 2) throw UsageError("report-stats takes FILE and OUT");
      const std::string* names = a.option("vars");
      if (!names) throw UsageError("report-stats needs --vars A,B,...");
      const LoadedFile file = load_variables(a.positional[0]);
      std::vector<std::shared_ptr<Statvar>> vars;
      for (const auto& n : split_names(*names)) {
        vars.push_back(find_variable(file, n));
        vars.back()->generate_descriptives();
      }
      if (vars.size() < 2) throw UsageError("report-stats needs at least two variables");
      std::vector<std::shared_ptr<StatAnalysis>> results;
      for (std::size_t i = 0; i < vars.size(); ++i)
        for (std::size_t j = i + 1; j < vars.size(); ++j) {
          auto s = std::make_shared<StatAnalysis>(vars[i], vars[j]);
          s->compile(kResultWidth, kAspectRatio);
          if (s->test && !s->test->empty()) results.push_back(std::move(s));
        }
      if (results.empty()) throw std::runtime_error("no test suits any pair of these variables");
      std::string base = a.positional[1];
      if (base.size() > 5 && base.compare(base.size() - 5, 5, ".docx") == 0) base.resize(base.size() - 5);
      const report::FileExporter exporter("docx", temp_dir_of(a));
      nlohmann::json out = outcome_json(exporter.export_statistics_to_docx(results, nullptr, base, 100));
      out["results"] = results.size();
      return out;
    },
}};

}  // namespace
}  // namespace tvx::cli
