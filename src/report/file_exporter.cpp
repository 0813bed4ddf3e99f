// The descriptives and statistics reports.
#include "report/file_exporter.h"

#include <fmt/format.h>
#include <spdlog/spdlog.h>
#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <exception>
#include <filesystem>
#include <mutex>
#include <nlohmann/json.hpp>

#include "core/cpu_count.h"
#include "core/i18n.h"
#include "core/log.h"
#include "core/number_format.h"
#include "core/owned_temp_folder.h"
#include "core/run_indexed.h"
#include "render/render.h"

namespace tvx::report {

namespace fs = std::filesystem;

namespace {

// Turns analysis results into .docx reports with pictures. An export makes a private folder, has
// writer_ draw the figures into it as PNG files, copies them into a Document together with the
// headings, texts and tables, and saves. The descriptives and statistics exports draw through
// run_indexed and build the document only after all pictures of that file are done, so the
// Document is touched by one thread. They report failures in an ExportOutcome, while the combined
// plots export throws. A temporary folder that could not be created is remembered by the
// constructor and raised when an export starts.
std::tm local_now() {
  const std::time_t t = std::time(nullptr);
  std::tm out{};
  localtime_r(&t, &out);
  return out;
}

// strftime returns 0 when the result does not fit in the buffer, which gives an empty string here.
std::string strftime_text(const std::tm& t, const char* format) {
  char buf[64];
  const std::size_t n = std::strftime(buf, sizeof buf, format, &t);
  return std::string(buf, n);
}

// A folder of this export's own under the temporary folder, removed with everything in it when
// the export ends (also after a failure). The folders of exports whose program was killed while
// they ran go first.
class ExportFolder {
 public:
  // Both calls must use the same prefix, since a folder left behind by a killed export is looked
  // for under it.
  explicit ExportFolder(const std::string& parent) {
    remove_stale_owned_folders(parent, "export-");
    try {
      path_ = make_owned_temp_folder(parent, "export-").string();
    } catch (const std::exception& e) {
      throw std::runtime_error("cannot create a folder for the pictures: " + std::string(e.what()));
    }
  }
  // An exception leaving a destructor would end the program, so a failed removal is ignored.
  ~ExportFolder() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  // A copy would delete the folder while the other object still uses it.
  ExportFolder(const ExportFolder&) = delete;
  ExportFolder& operator=(const ExportFolder&) = delete;
  std::string file(const std::string& name) const { return (fs::path(path_) / name).string(); }

 private:
  std::string path_;
};

// Calls the caller's progress function one at a time, from whichever thread finished a step.
class Steps {
 public:
  // Keeps a reference, so the caller's function must outlive this object.
  explicit Steps(const ProgressFn& fn) : fn_(fn) {}
  void step() {
    if (!fn_) return;
    // The lock is held during the call, so the progress function must not lead back into step() on
    // this object; the mutex is not recursive.
    std::lock_guard lock(mutex_);
    fn_();
  }

 private:
  const ProgressFn& fn_;
  std::mutex mutex_;
};

// Frees disk space early. A file that stays behind is still covered by the removal of the
// ExportFolder.
void remove_quietly(const std::string& path) {
  std::error_code ec;
  fs::remove(path, ec);
}

// Runs over the row-labelled layout: a header row of `first_header` and the column names, then per
// row its label and its values, all centred, header and labels bold at 12 pt.
void add_row_labelled_table(Document& doc, const tvx::Table& t, const std::string& first_header, bool round) {
  // One more row and column than the data: value (i, j) lands in cell (i + 1, j + 1).
  Table& out = doc.add_table(t.rows() + 1, t.cols() + 1, "TableGrid");
  out.cell(0, 0).set_text(first_header, true, false, 12, Align::center);
  for (std::size_t j = 0; j < t.cols(); ++j)
    out.cell(0, j + 1).set_text(t.column_labels().at(j), true, false, 12, Align::center);
  for (std::size_t i = 0; i < t.rows(); ++i) {
    out.cell(i + 1, 0).set_text(value_to_text(t.row_label(i)), true, false, 12, Align::center);
    for (std::size_t j = 0; j < t.cols(); ++j) {
      // Tied to rounding, so a table of counts shown unrounded keeps its numbers even if a column
      // happens to be labelled "p".
      const bool p_col = round && detail::is_p_value_column(t.column_labels().at(j));
      std::string text = detail::cell_text(t.cell(i, j), round);
      if (p_col) {
        // Tests the unrounded value: 0.0007 would round to 0.001 but is shown as "<0.001", while
        // exactly 0.001 stays "0.001". NaN is not finite and keeps its own text.
        const double p = t.column(j).as_double(i);
        if (std::isfinite(p) && p < 0.001) text = "<0.001";
      }
      out.cell(i + 1, j + 1).set_text(std::move(text), false, false, {}, Align::center);
    }
  }
}

// A plain table: a header row of the column names (centred, bold, 12 pt), then the values centred.
void add_plain_table(Document& doc, const tvx::Table& t, std::size_t max_rows) {
  // Rows beyond max_rows are left out, and the document does not mention them.
  const std::size_t n = std::min(t.rows(), max_rows);
  Table& out = doc.add_table(n + 1, t.cols(), "TableGrid");
  for (std::size_t j = 0; j < t.cols(); ++j)
    out.cell(0, j).set_text(t.column_labels().at(j), true, false, 12, Align::center);
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t j = 0; j < t.cols(); ++j) {
      std::string text = detail::cell_text(t.cell(i, j), true);
      // The same p-value rule as in add_row_labelled_table; the two have to be changed together.
      if (detail::is_p_value_column(t.column_labels().at(j))) {
        const double p = t.column(j).as_double(i);
        if (std::isfinite(p) && p < 0.001) text = "<0.001";
      }
      out.cell(i + 1, j).set_text(std::move(text), false, false, {}, Align::center);
    }
}

// Tells whether row labels are mere counting and can be left out: no labels at all, or integers
// with one constant step other than 0. So 0, 1, 2 and 5, 3, 1 qualify, while 0, 1, 3 and 4, 4 do
// not. A single integer label qualifies too.
bool is_range_index(const RowLabels& labels) {
  if (!labels) return true;
  if (labels->kind() != ValueKind::Int || labels->has_nulls()) return false;
  const auto& v = labels->int_data();
  if (v.size() < 2) return true;
  const std::int64_t step = v[1] - v[0];
  if (step == 0) return false;
  for (std::size_t i = 2; i < v.size(); ++i)
    if (v[i] - v[i - 1] != step) return false;
  return true;
}

// The contingency table with a "Sum" column of row totals and a "Sum" row of column totals.
tvx::Table with_sums(const tvx::Table& t) {
  const std::size_t r = t.rows();
  const std::size_t c = t.cols();
  // If each column holds integers, the totals are written as integers too; otherwise all columns
  // become floating point.
  bool all_int = true;
  for (std::size_t j = 0; j < c; ++j) all_int = all_int && t.column(j).kind() == ValueKind::Int;
  // Indexed by column first, then row. The extra column c collects the row totals and the extra
  // row r the column totals.
  std::vector<std::vector<double>> cells(c + 1, std::vector<double>(r + 1, 0.0));
  for (std::size_t j = 0; j < c; ++j)
    for (std::size_t i = 0; i < r; ++i) {
      const double x = t.column(j).as_double(i);
      // Each value is added to its column total, its row total and the grand total in one pass.
      // Columns (1, 2) and (3, 4) give column totals 3 and 7, row totals 4 and 6, and 10 in the
      // corner.
      cells[j][i] = x;
      cells[j][r] += x;
      cells[c][i] += x;
      cells[c][r] += x;
    }
  tvx::Table out;
  for (std::size_t j = 0; j <= c; ++j) {
    const std::string label = j < c ? t.column_labels().at(j) : "Sum";
    if (all_int) {
      std::vector<std::int64_t> v;
      for (double x : cells[j]) v.push_back(static_cast<std::int64_t>(std::llround(x)));
      out.add_column(label, Column::ints(std::move(v)));
    } else {
      out.add_column(label, Column::floats(cells[j]));
    }
  }
  std::vector<Value> labels;
  for (std::size_t i = 0; i < r; ++i) labels.push_back(t.row_label(i));
  // The data has r + 1 rows by now, so the labels need this last one to match.
  labels.emplace_back(std::string("Sum"));
  out.set_row_labels(std::make_shared<const Column>(Column::from_values(labels)));
  return out;
}

// Any one of the three opens the pairwise section, so its heading and description can appear
// without a table below them.
bool has_pairwise_field(const StatAnalysis& s) {
  return s.pairwise_table.has_value() || s.pairwise_test.has_value() || s.posthoc_context.has_value();
}

// Only the first name of the slot is used; a slot without names gives an empty text.
std::string slot_name(const std::optional<Slot>& slot) {
  const auto names = StatAnalysis::slot_names(slot);
  return names.empty() ? std::string() : names.front();
}

// The explanation above a pairwise table: the test's own text naming the procedure shown (the
// general text for a test without one).
std::string pairwise_description(const StatAnalysis& s) { return s.pairwise_description(); }

// The heading of a result's picture: the kind of its figure, as the lists of figure kinds name it.
std::string picture_heading(const StatAnalysis& s) {
  return s.fig_type && !s.fig_type->empty() ? *s.fig_type : tr("doc_bar_plot");
}

// Every result but the first starts a new page: its heading breaks the page before it. A break
// written after each result instead (a paragraph holding only the break) lands on a page of its
// own whenever the result fills its page, which word processors show as a blank page, and after
// the last result it leaves one at the end.
void add_statistics_result(Document& doc, const StatAnalysis& s, const std::string* picture, bool new_page) {
  // A result without a test is looked up under the empty name from here on.
  const std::string test = s.test.value_or("");
  doc.add_heading(tr("doc_results_prefix") + " " + shown_test_name(test) + ": " + s.describe_variables(), 1)
      .page_break_before = new_page;
  // Sets the alignment explicitly, so these texts do not depend on what the style says.
  const auto left = [&](std::string text) { doc.add_paragraph(std::move(text)).align = Align::left; };
  if (const std::string note = s.data_changed_note(); !note.empty()) left(note);
  left(StatAnalysis::TEST_EXPLANATION[test]);
  doc.add_heading(tr("doc_detailed_results"), 2);
  left(s.result_text);

  if (has_pairwise_field(s)) {
    doc.add_heading(tr("doc_pairwise_table"), 2);
    left(pairwise_description(s));
    if (s.pairwise_table) {
      // The table comes in two forms: a single one, headed by the name in slot v1, or a map with
      // one table per category, headed by its key.
      if (const auto* t = std::get_if<tvx::Table>(&*s.pairwise_table)) {
        doc.add_heading(tr("doc_category", {{"label", slot_name(s.v1)}}), 3);
        add_row_labelled_table(doc, *t, "Group", true);
      } else {
        for (const auto& [label, t] : std::get<TableMap>(*s.pairwise_table)) {
          doc.add_heading(tr("doc_category", {{"label", label}}), 3);
          add_row_labelled_table(doc, t, "Group", true);
        }
      }
    }
  }
  // Writes nothing, not even the heading, when the tables are missing or the map is empty. Each
  // table is cut at 250 rows.
  const auto km_tables = [&](const std::optional<TableMap>& tables, const char* heading, const char* desc,
                             const char* title) {
    if (!tables || tables->empty()) return;
    doc.add_heading(tr(heading), 2);
    left(tr(desc));
    for (const auto& [key, t] : *tables) add_df_table_to_doc(doc, &t, tr(title, {{"key", key}}), true, 250);
  };
  km_tables(s.survival_tables, "doc_km_survival_tables", "doc_km_survival_desc", "doc_survival_table");
  km_tables(s.event_tables, "doc_km_event_tables", "doc_km_event_desc", "doc_event_table");
  if (s.summary_table) {
    doc.add_heading(tr("doc_summary"), 3);
    // Passing the table's own row count means that nothing is cut.
    add_plain_table(doc, *s.summary_table, s.summary_table->rows());
  }
  if (s.anova_analysis) {
    doc.add_heading(tr("doc_anova_analysis"), 2);
    add_row_labelled_table(doc, *s.anova_analysis, "Analysis", true);
  }
  if (s.contingency_table) {
    doc.add_heading(tr("doc_contingency_table"), 2);
    // Rounding is off here, so integer counts and the added sums are shown as plain numbers.
    add_row_labelled_table(doc, with_sums(*s.contingency_table), "Group", false);
  }
  if (picture) {
    doc.add_heading(picture_heading(s), 2);
    // Letter portrait with 1 inch margins leaves 6.5 inches for text, so this width fits.
    doc.add_picture(*picture, 5.5);
  }
  doc.add_heading(tr("doc_report_summary"), 2);
  left(s.report_text.value_or(""));
}

}  // namespace

namespace detail {

std::string cell_text(const Value& v, bool round) {
  if (round) {
    if (const auto* d = std::get_if<double>(&v)) {
      // Infinity and NaN skip the trip through decimal text below.
      if (!std::isfinite(*d)) return python_repr(*d);
      // Rounded to 3 decimals from its shortest decimal text, then shown in the shared form,
      // so 0.0005 -> "0.001" and 2.0 -> "2.0".
      const double r = std::stod(format_number(*d, ".3f"));
      // Comparing with 0.0 also catches negative zero: -0.0002 becomes "-0.000", is read back as
      // -0.0, and is shown without the sign.
      return python_repr(r == 0.0 ? 0.0 : r);
    }
  }
  return value_to_text(v);
}

// An exact, case-sensitive match. A table whose p column has another name needs that name added
// here, or its small values appear rounded to zero instead of as "<0.001".
bool is_p_value_column(const std::string& label) {
  return label == "P-Value" || label == "Raw P" || label == "p-value" || label == "PR(>F)" || label == "p-unc" ||
         label == "p";
}

}  // namespace detail

// Keeps the order of the labels, which becomes the row order in the report. Doubles are not
// rounded here.
std::vector<std::pair<std::string, std::string>> stats_labels_text(const Statvar::StatLabels& labels) {
  std::vector<std::pair<std::string, std::string>> out;
  out.reserve(labels.size());
  for (const auto& [label, value] : labels) {
    std::string text;
    if (const auto* s = std::get_if<std::string>(&value)) text = *s;
    else if (const auto* d = std::get_if<double>(&value)) text = python_repr(*d);
    else text = std::to_string(std::get<std::int64_t>(value));
    out.emplace_back(label, std::move(text));
  }
  return out;
}

// Gathers what the export needs, so export_descriptive_data works from the entry and never touches
// the Statvar.
DescriptiveEntry descriptive_entry(Statvar& variable) {
  DescriptiveEntry e;
  e.entry_name = variable.name;
  e.stats_labels = stats_labels_text(variable.get_stats_labels());
  e.desc_figure = variable.figure();
  return e;
}

// The constructor installs this as writer_. The descriptives export draws at scale 1, the other
// two at scale 2.
void render_picture(const FigureJson& figure, const std::string& path, double scale) {
  render::render_to_file(figure, path, scale);
}

// The type argument is ignored and type_ is set to "docx". Two CPUs are left free where possible:
// 8 usable ones give 6 workers, while 2 still give 1.
FileExporter::FileExporter(std::string /*type*/, std::string temp_dir)
    : type_("docx"),
      temp_dir_(std::move(temp_dir)),
      max_workers_(std::max(1, static_cast<int>(usable_cpu_count()) - 2)),
      writer_(render_picture),
      now_(local_now) {
  std::error_code ec;
  fs::create_directories(temp_dir_, ec);
  // Stored rather than thrown, so an exporter can be constructed even without a usable folder.
  if (ec) temp_dir_error_ = "cannot create the folder '" + temp_dir_ + "': " + ec.message();
}

// On success, progress is called twice per entry, once after its picture and once after its
// section, so 3 entries give 6 calls. Entries without a figure count as well.
ExportOutcome FileExporter::export_descriptive_data(const std::vector<DescriptiveEntry>& entries,
                                                    const ProgressFn& progress, const std::string& output_file) const {
  ExportOutcome outcome;
  try {
    if (!temp_dir_error_.empty()) throw std::runtime_error(temp_dir_error_);
    ExportFolder folder(temp_dir_);
    Steps steps(progress);
    // Pictures first, in parallel; the document is built in entry order once all are done.
    std::vector<std::optional<std::string>> pictures(entries.size());
    run_indexed(
        entries.size(), max_workers_,
        [&](std::size_t i, std::size_t) {
          if (entries[i].desc_figure) {
            const std::string path = folder.file(fmt::format("desc_{}.png", i));
            writer_(*entries[i].desc_figure, path, 1.0);
            // Each task writes only its own element and its own file, both chosen by i, so no lock
            // is needed.
            pictures[i] = path;
          }
          steps.step();
        },
        {}, ErrorRule::RunAllRethrowLowest);

    Document doc;
    // Landscape Letter with half-inch margins leaves 10 inches, which the two layout columns share
    // at 5 inches each. That is also the width given to the picture below.
    doc.section.landscape = true;
    doc.section.margin_top = doc.section.margin_bottom = doc.section.margin_left = doc.section.margin_right =
        TWIPS_PER_INCH / 2;
    doc.normal_font = "Times New Roman";
    doc.normal_size_pt = 12;
    // Replaces the heading's run to set 20 pt directly; the paragraph keeps its heading style.
    doc.add_heading(tr("doc_descriptives"), 1).items.front() = Run{tr("doc_descriptives"), false, false, 20.0};
    for (std::size_t i = 0; i < entries.size(); ++i) {
      const DescriptiveEntry& e = entries[i];
      Paragraph& h = doc.add_heading({}, 2);
      // Leaves the sized run added next as the paragraph's sole content.
      h.items.clear();
      h.items.emplace_back(Run{tr("doc_variable", {{"name", e.entry_name}}), false, false, 15.0});
      h.align = Align::center;

      // This outer table has no borders and only places things side by side: the statistics on the
      // left, the picture on the right.
      Table& layout = doc.add_table(1, 2);
      Table& stats = layout.cell(0, 0).add_table(e.stats_labels.size() + 1, 2, "TableGrid");
      set_table_borders(stats);
      stats.cell(0, 0).set_text(tr("doc_metric"), true);
      stats.cell(0, 1).set_text(tr("doc_value"), true);
      set_header_row_border(stats, 0);
      for (std::size_t r = 0; r < e.stats_labels.size(); ++r) {
        stats.cell(r + 1, 0).set_text(e.stats_labels[r].first, false, true);
        stats.cell(r + 1, 1).set_text(e.stats_labels[r].second);
      }
      if (pictures[i]) {
        layout.cell(0, 1).first_paragraph().add_picture(*pictures[i], 5.0);
        // The Document holds the PNG bytes by now, so the file is no longer needed.
        remove_quietly(*pictures[i]);
      }
      doc.add_paragraph();
      steps.step();
    }
    const SaveOutcome saved = doc.save(output_file);
    // Thrown so that a failed save takes the same way out as any other error, through the catch
    // below.
    if (!saved) throw std::runtime_error(saved.error);
    module_log<"exporter">()->info("FileExporter.export_descriptive_data: document saved as '{}'", output_file);
    outcome.ok = true;
    outcome.status = "Document saved as " + output_file;
    outcome.files.push_back(output_file);
  } catch (const std::exception& e) {
    module_log<"exporter">()->error("FileExporter.export_descriptive_data: failed to save '{}': {}", output_file,
                                    e.what());
    outcome.ok = false;
    outcome.status = std::string("Error Saving file: ") + e.what();
  }
  return outcome;
}

// Pictures are drawn one after another on the calling thread. The pointers in `plots` are
// dereferenced unchecked, so none may be null.
std::string FileExporter::export_combined_plots_to_docx(const std::vector<std::shared_ptr<pcomb::CombinedPlot>>& plots,
                                                        const std::string& output_path) const {
  if (!temp_dir_error_.empty()) throw std::runtime_error(temp_dir_error_);
  ExportFolder folder(temp_dir_);
  Document doc;
  doc.add_heading(tr("pcomb_doc_title"), 0);
  for (std::size_t i = 0; i < plots.size(); ++i) {
    const pcomb::CombinedPlot& p = *plots[i];
    doc.add_heading(p.title().empty() ? p.mode_label() : p.title(), 1);
    doc.add_paragraph(
        tr("pcomb_doc_made_with", {{"mode", p.mode_label()}, {"n", static_cast<int>(p.sources().size())}}));
    doc.add_heading(tr("pcomb_doc_sources"), 2);
    std::string lines = p.describe_sources();
    // One bullet per line: "a\nb" gives two. An empty description gives none, because the loop is
    // not entered.
    for (std::size_t at = 0; !lines.empty();) {
      const std::size_t end = lines.find('\n', at);
      doc.add_paragraph(lines.substr(at, end == std::string::npos ? std::string::npos : end - at), "ListBullet");
      if (end == std::string::npos) break;
      at = end + 1;
    }
    if (p.figure()) {
      const std::string path = folder.file(fmt::format("combined_{}.png", i));
      writer_(*p.figure(), path, 2.0);
      // 6.5 inches is the full text width of the default portrait page.
      doc.add_picture(path, 6.5);
      remove_quietly(path);
    }
    doc.add_page_break();
  }
  const SaveOutcome saved = doc.save(output_path);
  if (!saved) throw std::runtime_error(saved.error);
  module_log<"exporter">()->info("FileExporter.export_combined_plots_to_docx: saved '{}' ({} plots)", output_path,
                                 plots.size());
  return output_path;
}

// Picks names that are all unused, with the file check passed in by the caller. No results give an
// empty list; nullopt means that every candidate was taken.
std::optional<std::vector<std::string>> statistics_file_names(const std::string& base, std::size_t n_results,
                                                              std::size_t max_per_file, const std::string& date,
                                                              const std::string& date_time,
                                                              const std::function<bool(const std::string&)>& exists) {
  if (n_results == 0) return std::vector<std::string>{};
  const std::size_t per = std::max<std::size_t>(1, max_per_file);
  // Rounds up: 25 results at 10 per file give (25 + 9) / 10 = 3 files.
  const std::size_t n_files = (n_results + per - 1) / per;
  const auto files_of = [&](const std::string& stem) {
    std::vector<std::string> files;
    if (n_files == 1) files.push_back(stem + ".docx");
    else
      for (std::size_t k = 1; k <= n_files; ++k) files.push_back(fmt::format("{}_part_{}.docx", stem, k));
    return files;
  };
  // The whole set must be free, so the parts of one export share a stem and do not mix with those
  // of an earlier one.
  const auto free = [&](const std::vector<std::string>& files) {
    return std::none_of(files.begin(), files.end(), exists);
  };
  // The first attempt carries no number, the second ends in "_2", and so on. The variant with the
  // time of day comes last and is checked like the others.
  for (int attempt = 1; attempt <= 9999; ++attempt) {
    const std::string stem =
        attempt == 1 ? fmt::format("{}_{}", base, date) : fmt::format("{}_{}_{}", base, date, attempt);
    auto files = files_of(stem);
    if (free(files)) return files;
  }
  auto files = files_of(base + "_" + date_time);
  if (free(files)) return files;
  return std::nullopt;
}

ExportOutcome FileExporter::export_statistics_to_docx(const std::vector<std::shared_ptr<StatAnalysis>>& stats,
                                                      const ProgressFn& progress, const std::string& output_base_path,
                                                      std::size_t max_stats_per_file) const {
  ExportOutcome outcome;
  if (stats.empty()) {
    outcome.status = "No results to export.";
    return outcome;
  }
  try {
    if (!temp_dir_error_.empty()) throw std::runtime_error(temp_dir_error_);
    // Must be the same limit as in statistics_file_names; otherwise the slices below would not fit
    // the number of names.
    const std::size_t per = std::max<std::size_t>(1, max_stats_per_file);
    // Read once, so the date and the date with time come from the same moment.
    const std::tm now = now_();
    const auto names = statistics_file_names(output_base_path, stats.size(), per, strftime_text(now, "%Y%m%d"),
                                             strftime_text(now, "%Y%m%d_%H%M%S"), [](const std::string& p) {
                                               std::error_code ec;
                                               // This overload returns false on an error instead of
                                               // throwing. Such a path counts as free, and a real
                                               // problem with it comes up when saving.
                                               return fs::exists(p, ec);
                                             });
    if (!names) throw std::runtime_error("every file name for '" + output_base_path + "' is taken");
    ExportFolder folder(temp_dir_);
    Steps steps(progress);
    for (std::size_t k = 0; k < names->size(); ++k) {
      const std::size_t begin = k * per;
      // The last file takes what is left: with 25 results at 10 per file, the third begins at 20
      // and holds 5.
      const std::size_t n = std::min(per, stats.size() - begin);
      std::vector<std::optional<std::string>> pictures(n);
      run_indexed(
          n, max_workers_,
          [&](std::size_t i, std::size_t) {
            const StatAnalysis& s = *stats[begin + i];
            if (s.figure) {
              // Numbered within the current file, so names such as plot_0.png are used again for
              // the next one.
              const std::string path = folder.file(fmt::format("plot_{}.png", i));
              writer_(*s.figure_document(), path, 2.0);
              pictures[i] = path;
            }
            steps.step();
          },
          {}, ErrorRule::RunAllRethrowLowest);
      {
        // The enclosing block frees this Document, with the picture bytes it holds, before the
        // next file's pictures are drawn.
        Document doc;
        for (std::size_t i = 0; i < n; ++i) {
          add_statistics_result(doc, *stats[begin + i], pictures[i] ? &*pictures[i] : nullptr, i > 0);
          steps.step();
        }
        const std::string& file = (*names)[k];
        const SaveOutcome saved = doc.save(file);
        if (!saved) throw std::runtime_error(saved.error);
        module_log<"exporter">()->info("FileExporter.export_statistics_to_docx: saved '{}'", file);
        // Added after each successful save, so if a later file fails, the outcome still lists the
        // ones already written.
        outcome.files.push_back(file);
      }
      for (const auto& p : pictures)
        if (p) remove_quietly(*p);
    }
    outcome.ok = true;
    outcome.status = "Documents saved next to '" + output_base_path + "'";
  } catch (const std::exception& e) {
    module_log<"exporter">()->error("FileExporter.export_statistics_to_docx: failed for base '{}': {}",
                                    output_base_path, e.what());
    outcome.ok = false;
    outcome.status = std::string("Error saving files: ") + e.what();
  }
  return outcome;
}

void set_table_borders(Table& table) { table.report_borders = true; }

// The line under the row is heavier than the inside borders (1.5 pt against 0.75 pt). The row must
// exist, since cell() throws for an index out of range.
void set_header_row_border(Table& table, std::size_t row) {
  for (std::size_t c = 0; c < table.cols(); ++c) table.cell(row, c).bottom_border = true;
}

// A missing or empty table adds nothing, so no heading is left standing alone.
void add_df_table_to_doc(Document& doc, const tvx::Table* table, const std::string& title, bool include_index,
                         std::size_t max_rows) {
  if (!table || table->rows() == 0 || table->cols() == 0) return;
  tvx::Table t;
  const RowLabels& labels = table->row_labels();
  const bool index_named = labels && !labels->name().empty();
  // Row labels with a name are kept even if they merely count; unnamed ones are kept only if they
  // carry information.
  if (include_index && (index_named || !is_range_index(labels))) {
    std::vector<Value> idx;
    for (std::size_t i = 0; i < table->rows(); ++i) idx.push_back(table->row_label(i));
    // The labels become an ordinary first column, so add_plain_table formats them like the other
    // values.
    t.add_column(index_named ? labels->name() : "index", Column::from_values(idx));
  }
  for (std::size_t j = 0; j < table->cols(); ++j) t.add_column(table->column_labels().at(j), table->column(j));
  doc.add_heading(title, 3);
  add_plain_table(doc, t, max_rows);
}

}  // namespace tvx::report
