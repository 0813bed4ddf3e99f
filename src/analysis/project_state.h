#pragma once
// What a project file holds: the variables, the results of both statistics tabs, the generation
// flags, and the plain states of the tabs that keep one. A ".torvx" file is one gzip stream of
// the encoded state (project_records.h has the records inside).
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/project_records.h"
#include "analysis/stat_analysis.h"
#include "core/plain_value.h"

namespace tvx {

inline constexpr std::string_view PROJECT_EXTENSION = ".torvx";
// The format written inside the payload; a file of a newer one is refused by name. Versions 1
// (without the table of shared arrays) and 2 (combined figures kept as opaque data) are still read.
inline constexpr std::int64_t PROJECT_FORMAT_VERSION = 3;
inline constexpr std::int64_t PROJECT_OLDEST_FORMAT_VERSION = 1;
// No project expands beyond this: a stream that would is refused instead of filling the memory.
// A file also declares its payload's length in its gzip header and is refused as soon as it
// unpacks beyond that (files of earlier versions, without it, are held to this bound alone).
inline constexpr std::size_t PROJECT_MAX_PAYLOAD = std::size_t{64} << 30;

using CombinedPlots = std::vector<std::shared_ptr<pcomb::CombinedPlot>>;

struct ProjectState {
  StatvarList variables;
  StatvarList desc_vars;
  std::vector<std::shared_ptr<StatAnalysis>> qstats;
  std::vector<std::shared_ptr<StatAnalysis>> cstats;
  bool gen_desc = false;
  bool gen_qstat = false;
  bool gen_cstat = false;
  // The Multiple Comparisons and Plot Combiner tab states: plain data kept as read until their tabs
  // take them.
  PlainMap mcorr_state;
  CombinedPlots combined_plots;
  PlainMap pcomb_state;
  // What an open set aside or could not take as it was saved, one sentence each naming the part;
  // never written.
  std::vector<std::string> warnings;
};

// Told how far a save or an open has come, from 0 to 1, on the thread doing it. It may throw to
// stop the work; a save stopped this way leaves an existing file as it was.
using ProjectProgress = std::function<void(double done)>;

// The payload (before compression). Encoding the same state twice gives the same bytes.
// `progress` is told how much of the encoding is done as its columns and figures are written.
std::string encode_project(const ProjectState& state, const ProjectProgress& progress = {});
// Throws ProjectFormatError (or DecodeError from the plain codec) naming what is wrong; nothing
// of a refused payload is kept.
ProjectState decode_project(std::string_view payload);

// A copy of the state that shares nothing the interface thread may change while a worker saves
// it: every variable and result is copied (the columns and figure documents inside are immutable
// and stay shared), the results refer to the copied variables, variables shared between lists
// and results stay shared. Encoding the copy gives the bytes the state gave when it was taken.
ProjectState project_snapshot(const ProjectState& state);

// Writes the compressed payload to a temporary file beside `path` and moves it over `path` in
// one step: a failed save leaves an existing file as it was.
void save_project_file(const std::filesystem::path& path, const ProjectState& state,
                       const ProjectProgress& progress = {});
// Reads, decompresses (refusing more than `max_payload` or than the header declares) and decodes
// a whole file. The stream is unpacked piece by piece and its structure and shape followed as
// it arrives, so a file that unpacks to something other than one encoded project is refused at
// its first wrong item, not after it has filled the memory.
// What an open has read, for those who watch its work: the file's bytes, the payload unpacked
// from them, and the part of it handed to the decoder (never beyond an item refused by its place).
struct ProjectLoadCounts {
  std::uint64_t file_read = 0;
  std::uint64_t unpacked = 0;
  std::uint64_t handed = 0;
  // The memory that decoding the bytes handed takes, as the check of the payload's shape reckons it,
  // and what the check allows it (twice the bytes, an allowance and the variables' needs).
  std::uint64_t reckoned = 0;
  std::uint64_t allowed = 0;
};
ProjectState load_project_file(const std::filesystem::path& path, std::size_t max_payload = PROJECT_MAX_PAYLOAD,
                               const ProjectProgress& progress = {}, ProjectLoadCounts* counts = nullptr);
// The payload of a project file read from `in` (of `file_size` bytes, 0 when unknown), checked
// as above. Throws ProjectFormatError or DecodeError.
std::string read_project_payload(std::istream& in, std::uint64_t file_size,
                                 std::size_t max_payload = PROJECT_MAX_PAYLOAD);

}  // namespace tvx
