#pragma once
// The .docx reports of the work tabs: the descriptives report (one landscape document, per
// variable a table of its statistics beside its figure) and the statistics report (per result a
// page; at most 100 results per file, the files named after the chosen path and the date).
//
// Both run on the calling worker thread; their pictures are rendered by a pool of threads, each
// export in a folder of its own under the temporary folder (removed when the export ends), so two
// exports running at once never touch each other's pictures. They never throw: the outcome says
// whether the files were written, with the status text the tabs show.
#include <cstddef>
#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "analysis/stat_analysis.h"
#include "analysis/statvar.h"
#include "figures/combined_plot.h"
#include "figures/figure.h"
#include "report/docx_document.h"

namespace tvx::report {

// One step of progress. Called from the picture threads and the calling thread, never by two at
// once; the caller counts two steps per item (one per picture task, one per placed item).
using ProgressFn = std::function<void()>;

// Writes a figure as a PNG file at a scale. The default is the figure renderer.
using PictureWriter = std::function<void(const FigureJson& figure, const std::string& path, double scale)>;

struct ExportOutcome {
  bool ok = false;
  // "Document saved as {output_file}", "Documents saved next to '{output_base_path}'", or on
  // failure "Error Saving file: {e}" / "Error saving files: {e}".
  std::string status;
  std::vector<std::string> files;  // the files written, in order (also those saved before a failure)
};

// One variable of the descriptives report.
struct DescriptiveEntry {
  std::string entry_name;                                         // shown in the heading
  std::vector<std::pair<std::string, std::string>> stats_labels;  // label -> value as text, in order
  std::shared_ptr<const FigureJson> desc_figure;                  // none: no picture
};

// The values of get_stats_labels() as texts (numbers in the shared number form).
std::vector<std::pair<std::string, std::string>> stats_labels_text(const Statvar::StatLabels& labels);
// The entry of one variable: its name, its statistics and its current figure.
DescriptiveEntry descriptive_entry(Statvar& variable);

class FileExporter {
 public:
  // `type` is recorded as "docx", the only kind written. Creates `temp_dir` when missing; a
  // folder that cannot be made makes every export fail with the reason.
  explicit FileExporter(std::string type = "docx", std::string temp_dir = "temp_images");

  ExportOutcome export_descriptive_data(const std::vector<DescriptiveEntry>& entries, const ProgressFn& progress,
                                        const std::string& output_file = "descriptives.docx") const;

  // Results are read, not changed. An empty list writes nothing and is not a success.
  ExportOutcome export_statistics_to_docx(const std::vector<std::shared_ptr<StatAnalysis>>& stats,
                                          const ProgressFn& progress,
                                          const std::string& output_base_path = "stats_report",
                                          std::size_t max_stats_per_file = 100) const;

  // One page per combined figure: its title (or mode), how it was made, its sources as bullets
  // and its picture. Returns `output_path`; any failure is thrown to the caller, and a failed
  // save leaves no file behind.
  std::string export_combined_plots_to_docx(const std::vector<std::shared_ptr<pcomb::CombinedPlot>>& plots,
                                            const std::string& output_path) const;

  const std::string& type() const { return type_; }
  const std::string& temp_dir() const { return temp_dir_; }
  int max_workers() const { return max_workers_; }

  // For tests: the picture writer, the thread count and the clock that dates the file names.
  void set_picture_writer(PictureWriter w) { writer_ = std::move(w); }
  void set_max_workers(int n) { max_workers_ = n < 1 ? 1 : n; }
  void set_clock(std::function<std::tm()> now) { now_ = std::move(now); }

 private:
  std::string type_;
  std::string temp_dir_;
  std::string temp_dir_error_;
  int max_workers_;
  PictureWriter writer_;
  std::function<std::tm()> now_;
};

// The default picture writer: the figure renderer.
void render_picture(const FigureJson& figure, const std::string& path, double scale);

// The files of a statistics report: for attempts 1 to 9999 the stem "{base}_{date}" (attempt 1)
// or "{base}_{date}_{attempt}", whose files are "{stem}.docx" for one file and
// "{stem}_part_{k}.docx" for several; the first attempt none of whose files exists is taken.
// When all are taken, the stem "{base}_{date_time}", which is also checked: none when its files
// exist too. No files for no results.
std::optional<std::vector<std::string>> statistics_file_names(const std::string& base, std::size_t n_results,
                                                              std::size_t max_per_file, const std::string& date,
                                                              const std::string& date_time,
                                                              const std::function<bool(const std::string&)>& exists);

// Table writers shared by the reports.
// Outer borders 1.5 pt, inside borders 0.75 pt.
void set_table_borders(Table& table);
// A 1.5 pt line under every cell of the row.
void set_header_row_border(Table& table, std::size_t row);
// A result table under a level-3 heading: nothing for an absent or empty table; the row labels as
// leading column when `include_index` and they are named or not a plain 0, 1, 2, ... run; at most
// `max_rows` rows; numbers rounded to 3 decimals.
void add_df_table_to_doc(Document& doc, const tvx::Table* table, const std::string& title, bool include_index = true,
                         std::size_t max_rows = 250);

namespace detail {
// A cell as the reports write it: numbers rounded to 3 decimals when `round`, in the shared
// number form; a missing cell "nan".
std::string cell_text(const Value& v, bool round);
// Whether a column holds p-values, which are written "<0.001" below 0.001 instead of rounding to 0.
bool is_p_value_column(const std::string& label);
}  // namespace detail

}  // namespace tvx::report
