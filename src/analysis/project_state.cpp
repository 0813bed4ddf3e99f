// The project payload: {"format": "torvx", "version": 2, "pool": [Statvar...], "state":
// ProjectState}, with the long arrays of numbers in the codec's table of shared arrays (a result's
// figure over a million rows holds the data again; in the table they are stored once). Version 1
// is the same without the table. The pool holds every variable once: first those of `variables`, then those of
// `desc_vars` that are not among them, then those only results refer to, in the order the results
// list them. Everything else refers to the pool by index, so shared variables stay shared.
#include "analysis/project_state.h"

#include <fmt/format.h>
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <fstream>
#include <functional>
#include <mutex>
#include <new>
#include <optional>
#include <thread>
#include <unordered_map>

#include "analysis/project_checks.h"
#include "analysis/project_shape.h"
#include "core/cpu_count.h"
#include "core/gzip_file.h"
#include "core/log_escape.h"
#include "core/plain_codec.h"
#include "core/regular_file.h"
#include "core/run_indexed.h"

namespace tvx {

namespace {

constexpr const char* kFormat = "torvx";
// The file is read in pieces of this size while it is unpacked.
constexpr std::size_t kReadPiece = std::size_t{1} << 20;
// Memory set aside up front for the payload is never more than this many times the file's size:
// a header may declare any size, and only the data that arrives may claim memory.
constexpr std::uint64_t kReserveRatio = 64;

const char* const kRequired[] = {"variables", "desc_vars", "qstats", "cstats", "gen_desc", "gen_qstat", "gen_cstat"};

struct Pool {
  StatvarList vars;
  VarIds ids;
  void add(const StatvarPtr& v) {
    if (!v || ids.count(v.get())) return;
    ids.emplace(v.get(), vars.size());
    vars.push_back(v);
  }
};

PlainList refs(const StatvarList& list, const VarIds& ids) {
  PlainList out;
  for (const StatvarPtr& v : list) out.push_back(VarRef{ids.at(v.get())});
  return out;
}

PlainList results(const std::vector<std::shared_ptr<StatAnalysis>>& list, const VarIds& ids) {
  PlainList out;
  for (const auto& a : list) out.push_back(stat_analysis_record(*a, ids));
  return out;
}

const PlainValue* map_field(const PlainMap& m, const std::string& key) {
  for (const auto& [k, v] : m) {
    if (k.is<std::string>() && k.as<std::string>() == key) return &v;
  }
  return nullptr;
}

// The tab states and the combined figures are plain data: no record of any kind (none is known
// there yet) and no variable reference may hide in them.
void check_plain_only(const PlainValue& v, const char* key) {
  if (v.is<PlainRecord>())
    throw ProjectFormatError(std::string(key) + ": an unknown record type '" + v.as<PlainRecord>().type + "'");
  if (v.is<VarRef>()) throw ProjectFormatError(std::string(key) + ": a variable reference is not allowed here");
  if (v.is<PlainList>()) {
    for (const PlainValue& e : v.as<PlainList>()) check_plain_only(e, key);
  } else if (v.is<PlainMap>()) {
    for (const auto& [k, e] : v.as<PlainMap>()) check_plain_only(e, key);
  }
}

}  // namespace

std::string encode_project(const ProjectState& s, const ProjectProgress& progress) {
  Pool pool;
  for (const StatvarPtr& v : s.variables) pool.add(v);
  for (const StatvarPtr& v : s.desc_vars) pool.add(v);
  for (const auto* list : {&s.qstats, &s.cstats}) {
    for (const auto& a : *list) {
      for (const StatvarPtr& v : referenced_variables(*a)) pool.add(v);
    }
  }
  PlainList pool_records;
  for (const StatvarPtr& v : pool.vars) pool_records.push_back(statvar_record(*v));

  PlainRecord state{"ProjectState",
                    {{"variables", refs(s.variables, pool.ids)},
                     {"desc_vars", refs(s.desc_vars, pool.ids)},
                     {"qstats", results(s.qstats, pool.ids)},
                     {"cstats", results(s.cstats, pool.ids)},
                     {"gen_desc", s.gen_desc},
                     {"gen_qstat", s.gen_qstat},
                     {"gen_cstat", s.gen_cstat}}};
  // The three tab states are written only when there is something in them; they read as empty
  // when absent.
  if (!s.mcorr_state.empty()) state.fields.emplace_back("mcorr_state", s.mcorr_state);
  if (!s.combined_plots.empty()) {
    PlainList plots;
    for (const auto& p : s.combined_plots) plots.emplace_back(combined_plot_record(*p));
    state.fields.emplace_back("combined_plots", std::move(plots));
  }
  if (!s.pcomb_state.empty()) state.fields.emplace_back("pcomb_state", s.pcomb_state);

  const PlainMap top{
      {"format", kFormat}, {"version", PROJECT_FORMAT_VERSION}, {"pool", pool_records}, {"state", state}};
  return encode_plain(top, {.share_arrays = true, .progress = progress});
}

namespace {

ProjectState decode_project_value(const PlainValue& top) {
  if (!top.is<PlainMap>()) throw ProjectFormatError("the file holds no project");
  const PlainMap& m = top.as<PlainMap>();
  const PlainValue* format = map_field(m, "format");
  if (!format || !format->is<std::string>() || format->as<std::string>() != kFormat)
    throw ProjectFormatError("the file holds no project");
  const PlainValue* version = map_field(m, "version");
  if (!version || !version->is<std::int64_t>()) throw ProjectFormatError("the project has no format version");
  if (version->as<std::int64_t>() < PROJECT_OLDEST_FORMAT_VERSION ||
      version->as<std::int64_t>() > PROJECT_FORMAT_VERSION)
    throw ProjectFormatError("the project was written in format version " +
                             std::to_string(version->as<std::int64_t>()) +
                             ", which this version of the program cannot read");
  for (const auto& [k, v] : m) {
    if (!k.is<std::string>() || (k.as<std::string>() != "format" && k.as<std::string>() != "version" &&
                                 k.as<std::string>() != "pool" && k.as<std::string>() != "state"))
      throw ProjectFormatError("the project has an unknown part");
  }
  const PlainValue* pool_value = map_field(m, "pool");
  const PlainValue* state_value = map_field(m, "state");
  if (!pool_value || !pool_value->is<PlainList>()) throw ProjectFormatError("the project has no variable pool");
  if (!state_value) throw ProjectFormatError("the project has no state");

  // The variables are made first, so that every reference can be resolved while reading.
  VarPool pool;
  for (const PlainValue& rec : pool_value->as<PlainList>()) {
    auto v = std::make_shared<Statvar>();
    read_statvar_record(rec, *v);
    pool.push_back(std::move(v));
  }
  RecordReader r(*state_value, "ProjectState");
  for (const char* key : kRequired) {
    if (!r.optional(key)) throw ProjectFormatError(std::string("the project lacks the required key '") + key + "'");
  }
  ProjectState s;
  const auto var_list = [&](const char* key) {
    const PlainValue& v = r.required(key);
    if (!v.is<PlainList>()) r.fail(key, "a list of variables was expected");
    StatvarList out;
    for (const PlainValue& e : v.as<PlainList>()) {
      if (!e.is<VarRef>()) r.fail(key, "a variable reference was expected");
      if (e.as<VarRef>().id >= pool.size()) r.fail(key, "a variable reference is outside the pool");
      out.push_back(pool[e.as<VarRef>().id]);
    }
    return out;
  };
  const auto result_list = [&](const char* key) {
    const PlainValue& v = r.required(key);
    if (!v.is<PlainList>()) r.fail(key, "a list of results was expected");
    std::vector<std::shared_ptr<StatAnalysis>> out;
    for (const PlainValue& e : v.as<PlainList>()) out.push_back(read_stat_analysis_record(e, pool));
    return out;
  };
  const auto flag = [&](const char* key) {
    const PlainValue& v = r.required(key);
    if (!v.is<bool>()) r.fail(key, "a boolean was expected");
    return v.as<bool>();
  };
  s.variables = var_list("variables");
  s.desc_vars = var_list("desc_vars");
  s.qstats = result_list("qstats");
  s.cstats = result_list("cstats");
  const int threads = static_cast<int>(std::min(usable_cpu_count(), 4u));
  // In one run on several threads: each variable described again from its column, and each
  // pairing of columns the results read worked out once for all of them (200 results of ten
  // pairings read ten). The first damaged variable (by its place in the pool) is named whatever
  // thread found it; what a variable's column gives in place of its stored descriptives is said
  // in the order of the pool.
  ResultReadCache cache;
  cache.plan(s.qstats);
  const std::size_t pairings = cache.plan(s.cstats);
  std::vector<std::optional<std::string>> taken(pool.size());
  // The pairings go first: each reads two columns, a variable one.
  run_indexed(
      pairings + pool.size(), threads,
      [&](std::size_t i, std::size_t) {
        if (i < pairings) {
          cache.work_out(i);
          return;
        }
        try {
          taken[i - pairings] = check_read_variable(*pool[i - pairings]);
        } catch (const ProjectFormatError& err) {
          throw ProjectFormatError("pool[" + std::to_string(i - pairings) + "]: " + err.what());
        }
      },
      {}, ErrorRule::RunAllRethrowLowest);
  std::vector<std::string> warnings;
  for (std::size_t i = 0; i < pool.size(); ++i)
    if (taken[i]) warnings.push_back(fmt::format("pool[{}] ('{}'): {}", i, escape_for_log(pool[i]->name), *taken[i]));
  // Then the results, on several threads, the first damaged one (by its place) named.
  for (const auto& [key, list] : {std::pair{"qstats", &s.qstats}, std::pair{"cstats", &s.cstats}}) {
    const auto where = [&](std::size_t i) { return std::string(key) + "[" + std::to_string(i) + "]"; };
    std::vector<std::vector<std::string>> said(list->size());
    run_indexed(
        list->size(), threads,
        [&](std::size_t i, std::size_t) {
          try {
            said[i] = check_read_result(*(*list)[i], cache);
          } catch (const ProjectFormatError& err) {
            throw ProjectFormatError(where(i) + ": " + err.what());
          }
        },
        {}, ErrorRule::RunAllRethrowLowest);
    for (std::size_t i = 0; i < list->size(); ++i)
      for (const std::string& w : said[i]) warnings.push_back(where(i) + ": " + w);
  }
  s.gen_desc = flag("gen_desc");
  s.gen_qstat = flag("gen_qstat");
  s.gen_cstat = flag("gen_cstat");
  if (const PlainValue* v = r.optional("mcorr_state")) {
    if (!v->is<PlainMap>()) r.fail("mcorr_state", "a map was expected");
    check_plain_only(*v, "mcorr_state");
    s.mcorr_state = v->as<PlainMap>();
  }
  if (const PlainValue* v = r.optional("combined_plots")) {
    if (!v->is<PlainList>()) r.fail("combined_plots", "a list was expected");
    for (const PlainValue& e : v->as<PlainList>()) s.combined_plots.push_back(read_combined_plot_record(e));
  }
  if (const PlainValue* v = r.optional("pcomb_state")) {
    if (!v->is<PlainMap>()) r.fail("pcomb_state", "a map was expected");
    check_plain_only(*v, "pcomb_state");
    s.pcomb_state = v->as<PlainMap>();
  }
  r.finish();
  for (std::string& w : check_read_project(s)) warnings.push_back(std::move(w));
  s.warnings = std::move(warnings);
  return s;
}

// The project of a decoded payload; running out of memory while its records are read is said
// as what it is.
ProjectState project_of(const PlainValue& top) {
  try {
    return decode_project_value(top);
  } catch (const std::bad_alloc&) {
    throw ProjectFormatError("the project needs more memory than is available to read its records");
  } catch (const std::length_error&) {
    throw ProjectFormatError("the project needs more memory than is available to read its records");
  }
}

}  // namespace

namespace {

// A payload that ends before its first item does is no project at all (a short text, a JSON
// text's first bytes read as the head of an item): said as such, not as a truncated project.
void check_ended(const PlainStreamCheck& check, const ProjectShape& shape) {
  if (!check.complete() && !shape.begun()) throw ProjectFormatError("the file is not a project");
}

}  // namespace

ProjectState decode_project(std::string_view payload) {
  // Its shape first: a payload that cannot be a project is refused at its first wrong item, before
  // the decoder sets anything aside for it.
  ProjectShape shape;
  try {
    PlainStreamCheck check(DecodeLimits{}, payload.size(), &shape);
    check.feed(payload);
    check_ended(check, shape);
  } catch (const ShapeError& e) {
    throw ProjectFormatError(e.what());
  }
  return project_of(decode_plain(payload));
}

ProjectState project_snapshot(const ProjectState& s) {
  std::unordered_map<const Statvar*, StatvarPtr> copies;
  const auto copy_of = [&](const StatvarPtr& v) -> StatvarPtr {
    if (!v) return v;
    auto [it, fresh] = copies.try_emplace(v.get());
    if (fresh) it->second = std::make_shared<Statvar>(*v);
    return it->second;
  };
  const auto copy_list = [&](const StatvarList& list) {
    StatvarList out;
    out.reserve(list.size());
    for (const StatvarPtr& v : list) out.push_back(copy_of(v));
    return out;
  };
  ProjectState out;
  out.variables = copy_list(s.variables);
  out.desc_vars = copy_list(s.desc_vars);
  out.qstats = rebound_copies(s.qstats, copy_of);
  out.cstats = rebound_copies(s.cstats, copy_of);
  out.gen_desc = s.gen_desc;
  out.gen_qstat = s.gen_qstat;
  out.gen_cstat = s.gen_cstat;
  out.mcorr_state = s.mcorr_state;
  // A copy of a record shares its figure and sources: no figure is copied here.
  for (const auto& p : s.combined_plots) out.combined_plots.push_back(std::make_shared<pcomb::CombinedPlot>(*p));
  out.pcomb_state = s.pcomb_state;
  return out;
}

namespace {

// The share of a save's time its encoding takes (the rest is compressing and writing), and the
// share of an open's time its unpacking takes (the rest is decoding), as measured on a project
// of a million rows: what the progress of the whole is reckoned with.
constexpr double kSaveEncodeShare = 0.45;
constexpr double kOpenUnpackShare = 0.8;
// A save compresses its payload in pieces of this size, telling its progress after each.
constexpr std::size_t kSavePiece = std::size_t{8} << 20;

void tell(const ProjectProgress& progress, double done) {
  if (progress) progress(done);
}

}  // namespace

void save_project_file(const std::filesystem::path& path, const ProjectState& state, const ProjectProgress& progress) {
  tell(progress, 0.0);
  const std::string payload = encode_project(state, [&](double done) { tell(progress, kSaveEncodeShare * done); });
  tell(progress, kSaveEncodeShare);
  AtomicFile file(path);
  // The fast level on several threads: a project of a million rows is mostly figure data, and
  // level 6 takes several times as long for a file a little smaller. The header declares the
  // payload's length, so that a reader can refuse a stream that unpacks beyond it.
  GzipWriter gz([&](std::string_view bytes) { file.write(bytes); },
                {.level = 1, .threads = std::min(usable_cpu_count(), 8u), .declared_size = payload.size()});
  for (std::size_t at = 0; at < payload.size(); at += kSavePiece) {
    gz.write(std::string_view(payload).substr(at, kSavePiece));
    const double written = static_cast<double>(std::min(at + kSavePiece, payload.size()));
    tell(progress, kSaveEncodeShare + (1.0 - kSaveEncodeShare) * 0.99 * written / static_cast<double>(payload.size()));
  }
  gz.finish();
  file.commit();
  tell(progress, 1.0);
}

namespace {

// Fills up to n bytes of the file into buf; 0 at its end. Throws on a read failure.
using PieceReader = std::function<std::size_t(char* buf, std::size_t n)>;

// Where the unpacked payload goes: told the size the header declares (if any) before the first
// bytes, then the bytes in order, each time with how far the payload may be decoded (the check
// holds back a variable until its record is checked whole).
struct PayloadTarget {
  std::function<void(std::optional<std::uint64_t> declared)> start;
  std::function<void(std::string_view bytes, std::uint64_t ready)> append;
};

void unpack_pieces(const PieceReader& read_piece, std::size_t max_payload, const PayloadTarget& target,
                   ProjectLoadCounts* counts) {
  ProjectShape shape;
  std::optional<PlainStreamCheck> check;
  GzipReader* reader = nullptr;
  std::uint64_t handed = 0;
  GzipReader gz(
      [&](std::string_view bytes) {
        // The header has been read before the first byte of output: its declared size bounds the
        // payload from here on.
        if (!check) {
          const std::optional<std::uint64_t> declared = reader->declared_size();
          check.emplace(DecodeLimits{}, declared, &shape);
          target.start(declared);
        }
        if (counts) counts->unpacked = reader->produced();
        // Checked before the decoder is handed them: it never sees the bytes of an item that
        // cannot stand where it is.
        check->feed(bytes);
        if (counts) {
          counts->reckoned = shape.memory();
          counts->allowed = shape.bound();
        }
        target.append(bytes, shape.hold_from().value_or(handed + bytes.size()));
        handed += bytes.size();
        if (counts) counts->handed = handed;
      },
      max_payload);
  reader = &gz;
  std::string piece(kReadPiece, '\0');
  try {
    for (std::size_t got; (got = read_piece(piece.data(), piece.size())) > 0;)
      gz.feed(std::string_view(piece.data(), got));
    gz.finish();
    if (!check) throw ProjectFormatError("the file is not a project: it is empty");
    check_ended(*check, shape);
  } catch (const ProjectFormatError&) {
    throw;
  } catch (const ShapeError& e) {
    // Well formed, but no project: said as the content's fault, as the records' checks say theirs.
    throw ProjectFormatError(e.what());
  } catch (const DecodeError&) {
    throw;
  } catch (const std::bad_alloc&) {
    // The memory ran out holding the payload: say where, not what the allocator said.
    throw ProjectFormatError(fmt::format(
        "the project is too large for the memory available: it was refused after {} bytes of its payload", handed));
  } catch (const std::length_error&) {
    throw ProjectFormatError(fmt::format(
        "the project is too large for the memory available: it was refused after {} bytes of its payload", handed));
  } catch (const std::exception& e) {
    throw ProjectFormatError(std::string("the file is not a project: ") + e.what());
  }
}

// Memory set aside for a payload declared `declared` bytes long in a file of `file_size`.
std::size_t reserve_for(std::uint64_t declared, std::uint64_t file_size, std::size_t max_payload) {
  return static_cast<std::size_t>(std::min({declared, std::uint64_t{max_payload}, file_size * kReserveRatio}));
}

std::string read_payload_pieces(const PieceReader& read_piece, std::uint64_t file_size, std::size_t max_payload) {
  std::string payload;
  unpack_pieces(read_piece, max_payload,
                {[&](std::optional<std::uint64_t> declared) {
                   if (declared) payload.reserve(reserve_for(*declared, file_size, max_payload));
                 },
                 [&](std::string_view bytes, std::uint64_t) { payload += bytes; }},
                nullptr);
  return payload;
}

// A payload unpacked on one thread and decoded on another as it arrives. With a declared size
// that the file can account for, the bytes go into a buffer of that size and the decoder reads
// each as soon as it is there; otherwise the decoder waits for the whole payload.
class ArrivingPayload {
 public:
  // Thrown to the decoder when the bytes it waits for will not come: the unpacking's own error is
  // the one to report.
  struct Ended {};

  ArrivingPayload(std::uint64_t file_size, std::size_t max_payload) : file_size_(file_size), max_(max_payload) {}

  PayloadTarget target() {
    return {[this](std::optional<std::uint64_t> declared) {
              std::lock_guard lock(m_);
              if (declared && *declared > 0 && *declared == reserve_for(*declared, file_size_, max_)) {
                // Not zeroed: a page of it takes memory only once the bytes for it arrive.
                buffer_.reset(new (std::nothrow) char[static_cast<std::size_t>(*declared)]);
                if (buffer_) size_ = static_cast<std::size_t>(*declared);
              }
              if (!buffer_ && declared) whole_.reserve(reserve_for(*declared, file_size_, max_));
              started_ = true;
              cv_.notify_all();
            },
            [this](std::string_view bytes, std::uint64_t ready) {
              if (abandoned_) throw Abandoned{};
              if (!buffer_) {
                whole_ += bytes;
                return;
              }
              // The header's size is checked by the unpacking: no more than that arrives.
              std::memcpy(buffer_.get() + filled_unlocked_, bytes.data(),
                          std::min(bytes.size(), size_ - filled_unlocked_));
              filled_unlocked_ += std::min(bytes.size(), size_ - filled_unlocked_);
              std::lock_guard lock(m_);
              filled_ = std::max(filled_, std::min<std::size_t>(filled_unlocked_, ready));
              if (waiting_for_ <= filled_) cv_.notify_all();
            }};
  }

  // Thrown to the unpacking once the decoder has refused the payload: nothing after is needed.
  struct Abandoned {};
  void abandon() { abandoned_ = true; }
  bool abandoned() const { return abandoned_; }

  // The unpacking has ended, with its error or none.
  void end(std::exception_ptr error) {
    std::lock_guard lock(m_);
    // A payload unpacked whole and checked may be decoded whole; of a refused one, nothing more.
    if (!error) filled_ = filled_unlocked_;
    ended_ = true;
    error_ = std::move(error);
    cv_.notify_all();
  }

  // The buffer the payload arrives in, once the header is known; none when the decoder must wait
  // for the whole payload.
  std::optional<std::string_view> arriving() {
    std::unique_lock lock(m_);
    cv_.wait(lock, [this] { return started_ || ended_; });
    if (!buffer_) return std::nullopt;
    return std::string_view(buffer_.get(), size_);
  }

  const char* await(const char* end) {
    const std::size_t want = static_cast<std::size_t>(end - buffer_.get());
    std::unique_lock lock(m_);
    waiting_for_ = want;
    cv_.wait(lock, [&] { return filled_ >= want || ended_; });
    waiting_for_ = SIZE_MAX;
    if (filled_ < want) throw Ended{};
    return buffer_.get() + filled_;
  }

  // After end(): the unpacking's error, and the payload when it went to whole_.
  std::exception_ptr error() const { return error_; }
  std::string take_whole() { return std::move(whole_); }

 private:
  const std::uint64_t file_size_;
  const std::size_t max_;
  std::mutex m_;
  std::condition_variable cv_;
  std::unique_ptr<char[]> buffer_;
  std::size_t size_ = 0;
  std::size_t filled_unlocked_ = 0;  // the unpacking thread's own count
  std::size_t filled_ = 0;
  std::size_t waiting_for_ = SIZE_MAX;
  bool started_ = false, ended_ = false;
  std::atomic<bool> abandoned_ = false;
  std::exception_ptr error_;
  std::string whole_;
};

}  // namespace

std::string read_project_payload(std::istream& in, std::uint64_t file_size, std::size_t max_payload) {
  return read_payload_pieces(
      [&](char* buf, std::size_t n) {
        in.read(buf, static_cast<std::streamsize>(n));
        if (in.bad()) throw std::runtime_error("the file cannot be read");
        return static_cast<std::size_t>(in.gcount());
      },
      file_size, max_payload);
}

ProjectState load_project_file(const std::filesystem::path& path, std::size_t max_payload,
                               const ProjectProgress& progress, ProjectLoadCounts* counts) {
  tell(progress, 0.0);
  // A regular file only: a pipe named "work.torvx" would block the load for ever.
  RegularFile file(path);
  const double size = std::max<double>(1.0, static_cast<double>(file.size()));
  std::uint64_t read = 0;
  const PieceReader read_piece = [&](char* buf, std::size_t n) {
    const std::size_t got = file.read(buf, n);
    read += got;
    if (counts) counts->file_read = read;
    tell(progress, kOpenUnpackShare * std::min(1.0, static_cast<double>(read) / size));
    return got;
  };
  // Unpacking and decoding take about as long as each other: the file is unpacked on a thread
  // of its own while this one decodes what has arrived.
  ArrivingPayload payload(file.size(), max_payload);
  std::thread unpacking([&] {
    std::exception_ptr error;
    try {
      unpack_pieces(read_piece, max_payload, payload.target(), counts);
    } catch (...) {
      error = std::current_exception();
    }
    payload.end(error);
  });
  std::optional<PlainValue> top;
  std::exception_ptr decode_error;
  try {
    if (const std::optional<std::string_view> arriving = payload.arriving())
      top = decode_plain(*arriving, DecodeLimits{}, [&](const char* end) { return payload.await(end); });
  } catch (const ArrivingPayload::Ended&) {
  } catch (...) {
    // The rest of the file is not unpacked: a refused payload costs no more than its bytes so far.
    decode_error = std::current_exception();
    payload.abandon();
  }
  unpacking.join();
  // The unpacking's refusal comes first, as it would if the whole file were unpacked before
  // decoding: a file is refused with the same message either way. An unpacking stopped by the
  // decoder's refusal has none of its own.
  if (payload.error() && !payload.abandoned()) std::rethrow_exception(payload.error());
  if (decode_error) std::rethrow_exception(decode_error);
  ProjectState state = top ? project_of(*top) : decode_project(payload.take_whole());
  tell(progress, 1.0);
  return state;
}

}  // namespace tvx
