#pragma once
// Reading a data file into variables on a worker thread, and the texts the main window shows
// about the outcome.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "analysis/parse_dataframe.h"
#include "core/fileloader.h"
#include "workspace/background_job.h"

namespace tvx::gui {

// What a read gives: the variables and the columns that failed, or the error that stopped it.
struct LoadOutcome {
  bool ok = false;
  ParsedData data;
  std::string error;  // the text shown in place of {emessage} when !ok
  // What the read noticed beside the table (load_notices says it).
  LoadNotes notes;
};

// Reads and parses the file on the calling thread, logging as the loader does. Never throws:
// every failure comes back as !ok with its text.
LoadOutcome read_data_file(const std::string& path);

// The text of an error for the "Load Data" window. A refused file type reads
// "{title}: {text}", so the user sees both what was refused and why.
std::string load_error_text(const std::exception& e);

// One line "Variable {column}: {error}\n" per failed column, in column order.
std::string load_problems_text(const std::vector<std::pair<std::string, std::string>>& problems);

// What the "Load Data" window says of a file read as one column whose lines split evenly on
// `separator`, in the interface language.
std::string one_column_notice(char separator);
// The notice of cells read as missing from a word: each column with its count, the first few.
std::string words_missing_notice(const std::vector<std::pair<std::string, std::size_t>>& columns);

// Everything the "Load Data" window says of a read beside its variables and failed columns, one
// text per notice in the interface language (the one-column notice, the cells read as missing from a word); empty when
// there is nothing to say. The window and the command-line driver both say these.
std::vector<std::string> load_notices(const LoadNotes& notes);

// read_data_file as the body of a background job: the outcome goes to `deliver` through the
// job's hand-off.
JobBody load_job(const std::string& path, std::function<void(LoadOutcome)> deliver);

// Runs read_data_file as a background job and hands the outcome to `deliver` through `post`
// (which must run its closure on the Tk thread, in order). The worker touches nothing else.
std::shared_ptr<JobState> start_load_worker(const std::string& path, PostFn post,
                                            std::function<void(LoadOutcome)> deliver);

}  // namespace tvx::gui
