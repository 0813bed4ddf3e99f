/*
 * Reads a data file in a background job and words what the user is told about it.
 * start_load_worker starts the job with the body from load_job, which calls read_data_file and
 * posts the LoadOutcome to deliver. Exceptions from loading and parsing end in read_data_file as
 * an error text, so the receiver checks ok instead of catching. Apart from that path, load_notices
 * turns the LoadNotes of a read into translated texts.
 */
#include "workspace/load_worker.h"

#include "core/fileloader.h"
#include "core/i18n.h"
#include "core/log.h"

namespace tvx::gui {

std::string load_error_text(const std::exception& e) {
  // The cast looks at the dynamic type, so the exception has to arrive by reference as it was
  // thrown; a sliced copy would lose title and text.
  if (const auto* ft = dynamic_cast<const FileTypeError*>(&e)) return ft->title() + ": " + ft->text();
  return e.what();
}

LoadOutcome read_data_file(const std::string& path) {
  LoadOutcome out;
  try {
    LoadNotes notes;
    Table table = FileLoader().load(path, &notes);
    out.notes = notes;
    out.data = parse_dataframe(std::move(table));
    // Set last, so a throw from the loader or the parser leaves ok false. When the parser throws,
    // the notes of the load are already stored.
    out.ok = true;
  } catch (const std::exception& e) {
    module_log<"gui">()->error("load_data: failed to load file '{}': {}", path, e.what());
    out.error = load_error_text(e);
  } catch (...) {
    module_log<"gui">()->error("load_data: failed to load file '{}': unknown error", path);
    out.error = "unknown error";
  }
  return out;
}

std::string load_problems_text(const std::vector<std::pair<std::string, std::string>>& problems) {
  std::string text;
  for (const auto& [column, error] : problems) text += "Variable " + column + ": " + error + "\n";
  return text;
}

std::string one_column_notice(char separator) {
  std::string name;
  // A blank or a tab would be invisible in the message, so these two are named in words.
  if (separator == ' ') name = tr("lbl_separator_spaces");
  else if (separator == '\t') name = tr("lbl_separator_tabs");
  else name = tr("lbl_separator_character", {{"character", std::string(1, separator)}});
  return tr("msg_data_one_column", {{"separator", name}});
}

std::string words_missing_notice(const std::vector<std::pair<std::string, std::size_t>>& columns) {
  constexpr std::size_t kShown = 8;
  std::string list;
  for (std::size_t i = 0; i < columns.size() && i < kShown; ++i) {
    const auto& [name, count] = columns[i];
    list += (i == 0 ? "" : ", ") + (count == 1 ? tr("lbl_column_cell_one", {{"name", name}})
                                               : tr("lbl_column_cells", {{"name", name}, {"count", count}}));
  }
  // With 11 columns, the loop lists eight and this adds a count of 3.
  if (columns.size() > kShown) list += ", " + tr("lbl_more_columns", {{"count", columns.size() - kShown}});
  return tr("msg_words_missing", {{"columns", list}});
}

std::vector<std::string> load_notices(const LoadNotes& notes) {
  std::vector<std::string> out;
  if (notes.other_separator) out.push_back(one_column_notice(*notes.other_separator));
  if (!notes.words_missing.empty()) out.push_back(words_missing_notice(notes.words_missing));
  return out;
}

std::shared_ptr<JobState> start_load_worker(const std::string& path, PostFn post,
                                            std::function<void(LoadOutcome)> deliver) {
  return start_job("load_data", std::move(post), load_job(path, std::move(deliver)));
}

JobBody load_job(const std::string& path, std::function<void(LoadOutcome)> deliver) {
  // The path is captured by value, since the body may run after this function has returned.
  return [path, deliver = std::move(deliver)](const JobContext& job) {
    auto outcome = std::make_shared<LoadOutcome>(read_data_file(path));
    // The closure holds the outcome by pointer, so copying it does not copy the data read. It
    // moves the outcome out, so it is good for one run only.
    job.post([deliver, outcome] { deliver(std::move(*outcome)); });
  };
}

}  // namespace tvx::gui
