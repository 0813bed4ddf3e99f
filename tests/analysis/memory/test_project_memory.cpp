// The memory an open of a project file takes, counted by the allocator: this program replaces the
// global operator new and delete with ones that keep the bytes in use and their peak. A small file
// whose payload holds a huge well-formed item (lists of empty lists, nulls, one-letter maps, dates,
// references, records of nothing) is refused within a bound, wherever the item stands; a real
// project opens within twice what it holds, plus a little.
#include <gtest/gtest.h>

#include <malloc.h>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <new>
#include <optional>
#include <random>
#include <string>

#include "analysis/parse_dataframe.h"
#include "analysis/project_state.h"
#include "core/gzip_file.h"
#include "core/plain_codec.h"

#include "../../drawn_project.h"
#include "../../gzip_header.h"
#include "../../temp_dir.h"

namespace {

std::atomic<std::int64_t> g_in_use{0};
std::atomic<std::int64_t> g_peak{0};

void* counted(std::size_t n, std::size_t align = 0) {
  void* p = align > alignof(std::max_align_t) ? std::aligned_alloc(align, (n + align - 1) / align * align)
                                              : std::malloc(n ? n : 1);
  if (!p) throw std::bad_alloc();
  const auto size = static_cast<std::int64_t>(malloc_usable_size(p));
  const std::int64_t now = g_in_use.fetch_add(size) + size;
  std::int64_t peak = g_peak.load();
  while (now > peak && !g_peak.compare_exchange_weak(peak, now)) {
  }
  return p;
}

void* counted_nothrow(std::size_t n, std::size_t align = 0) noexcept {
  try {
    return counted(n, align);
  } catch (...) {
    return nullptr;
  }
}

void uncounted(void* p) noexcept {
  if (!p) return;
  g_in_use.fetch_sub(static_cast<std::int64_t>(malloc_usable_size(p)));
  std::free(p);
}

}  // namespace

void* operator new(std::size_t n) { return counted(n); }
void* operator new[](std::size_t n) { return counted(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept { return counted_nothrow(n); }
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept { return counted_nothrow(n); }
void* operator new(std::size_t n, std::align_val_t a) { return counted(n, static_cast<std::size_t>(a)); }
void* operator new[](std::size_t n, std::align_val_t a) { return counted(n, static_cast<std::size_t>(a)); }
void operator delete(void* p) noexcept { uncounted(p); }
void operator delete[](void* p) noexcept { uncounted(p); }
void operator delete(void* p, std::size_t) noexcept { uncounted(p); }
void operator delete[](void* p, std::size_t) noexcept { uncounted(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { uncounted(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { uncounted(p); }
void operator delete(void* p, std::align_val_t) noexcept { uncounted(p); }
void operator delete[](void* p, std::align_val_t) noexcept { uncounted(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { uncounted(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { uncounted(p); }

namespace tvx {
namespace {

constexpr std::int64_t kMiB = 1 << 20;

// The peak of the bytes in use while `run` runs, above those in use before it.
std::int64_t peak_during(const std::function<void()>& run) {
  const std::int64_t before = g_in_use.load();
  g_peak.store(before);
  run();
  return g_peak.load() - before;
}

// A small project: two variables of 200 rows with their descriptives and figures, and a t-test;
// with `noise`, a third variable of 400,000 random numbers that do not compress (so that a bomb
// beside them declares a payload the file can account for, and is decoded while it is unpacked).
PlainValue small_project_tree(bool noise = false) {
  Table t;
  std::vector<double> y;
  std::vector<std::string> g;
  for (int i = 0; i < 200; ++i) {
    y.push_back(10.0 + 0.37 * (i % 17) + (i % 2 ? 1.5 : 0.0));
    g.push_back(i % 2 ? "treated" : "control");
  }
  t.add_column("y", Column::floats(y));
  t.add_column("g", Column::texts(g));
  ProjectState s = tvx_test::drawn_project(std::move(t));
  auto r = std::make_shared<StatAnalysis>(s.variables[0], s.variables[1]);
  r->run_specifc_test(StatAnalysis::TEST_TTEST, 500, 0.6);
  s.qstats.push_back(r);
  s.gen_desc = s.gen_qstat = true;
  if (noise) {
    std::mt19937_64 gen(7);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    std::vector<double> x(400'000);
    for (double& e : x) e = u(gen);
    auto v = std::make_shared<Statvar>("noise", Column::floats(std::move(x)));
    s.variables.push_back(v);
  }
  return decode_plain(encode_project(s));
}

PlainValue& part(PlainValue& top, const std::string& name) {
  for (auto& [k, v] : std::get<PlainMap>(top))
    if (k.as<std::string>() == name) return v;
  throw std::runtime_error("no part " + name);
}

PlainValue& field(PlainValue& record, const std::string& name) {
  auto& r = std::get<PlainRecord>(record);
  for (auto& [k, v] : r.fields)
    if (k == name) return v;
  r.fields.emplace_back(name, PlainNull{});
  return r.fields.back().second;
}

PlainValue& state_field(PlainValue& top, const std::string& name) { return field(part(top, "state"), name); }
PlainValue& pool_var(PlainValue& top, std::size_t i) { return std::get<PlainList>(part(top, "pool")).at(i); }
PlainValue& first_result(PlainValue& top) { return std::get<PlainList>(state_field(top, "qstats")).at(0); }

std::string cbor_head(int major, std::uint64_t arg) {
  std::string h(1, static_cast<char>((major << 5) | 27));
  for (int i = 7; i >= 0; --i) h += static_cast<char>((arg >> (8 * i)) & 0xFF);
  return h;
}
std::string cbor_text(const std::string& t) { return std::string(1, static_cast<char>(0x60 + t.size())) + t; }
std::string tag(std::uint64_t t) { return cbor_head(6, t); }
std::string record(const std::string& type, std::uint64_t fields) {
  return tag(plain_tag::kRecord) + "\x82" + cbor_text(type) + cbor_head(5, fields);
}
const std::string kMarker = "\x01bomb goes here\x01";

// A payload of `head`, then `unit` `count` times, then `tail`.
struct Payload {
  std::string head, unit;
  std::uint64_t count;
  std::string tail;
  std::uint64_t size() const { return head.size() + unit.size() * count + tail.size(); }
};

// The project with the item that `place` marks replaced by `bomb_head` and `count` units.
Payload inside(const std::function<void(PlainValue&)>& place, const std::string& bomb_head, const std::string& unit,
               std::uint64_t count, bool noise = false) {
  PlainValue top = small_project_tree(noise);
  place(top);
  const std::string bytes = encode_plain(top);
  const std::string marker = cbor_text(kMarker);
  const std::size_t at = bytes.find(marker);
  if (at == std::string::npos) throw std::runtime_error("marker not written");
  return {bytes.substr(0, at) + bomb_head, unit, count, bytes.substr(at + marker.size())};
}

std::string gzip_of(const Payload& p) {
  std::string gz;
  GzipWriter w([&](std::string_view b) { gz += b; }, {.level = 1, .threads = 4});
  w.write(p.head);
  std::string piece;
  const std::uint64_t per_piece = std::max<std::uint64_t>(1, (std::uint64_t{1} << 20) / p.unit.size());
  for (std::uint64_t i = 0; i < per_piece; ++i) piece += p.unit;
  for (std::uint64_t done = 0; done < p.count; done += per_piece)
    w.write(std::string_view(piece).substr(0, p.unit.size() * std::min(per_piece, p.count - done)));
  w.write(p.tail);
  w.finish();
  return gz;
}

void set_marker(PlainValue& v) { v = kMarker; }

const std::string kEmptyList = "\x80";
const std::string kNull = "\xF6";
const std::string kFigureTag = tag(plain_tag::kFigure);

struct Bomb {
  const char* name;
  Payload payload;
  const char* message;  // a part of the refusal's text
  // Read whole before it is refused (a list that waits for its variable's rows), never decoded.
  bool read_whole = false;
  // The bytes of real data the payload holds before the item (a shared array): the open holds
  // them, and a payload that was not declared grows to twice them as it arrives.
  std::uint64_t data = 0;
};

std::vector<Bomb> bombs() {
  std::string map_a;  // {"a": 0}
  map_a = std::string("\xA1") + cbor_text("a") + '\0';
  std::string lists_of_maps = cbor_head(4, 50'000);
  for (int i = 0; i < 50'000; ++i) lists_of_maps += map_a;
  std::string sixteen_keys = "\xB0";
  for (char c = 'a'; c < 'a' + 16; ++c) sixteen_keys += cbor_text(std::string(1, c)) + '\0';
  const std::string var_ref = tag(plain_tag::kVarRef) + '\0';
  const std::string date = tag(plain_tag::kDate) + '\0';
  std::string many_nulls = cbor_text("figure") + kFigureTag + cbor_head(4, 200'000);
  many_nulls += std::string(200'000, '\xF6');
  const std::string empty_result = record("StatAnalysis", 0);
  const std::string bare_result =
      record("StatAnalysis", 2) + cbor_text("statvars") + "\x81" + var_ref + cbor_text("result_text") + cbor_text("");
  const std::string bare_variable = record("Statvar", 8) + cbor_text("name") + cbor_text("") + cbor_text("type") +
                                    cbor_text("") + cbor_text("descriptives") + "\xA0" + cbor_text("data") + kNull +
                                    cbor_text("figure") + kNull + cbor_text("has_outliers") + "\xF4" +
                                    cbor_text("_data_original") + kNull + cbor_text("normality_override") + kNull;
  // A list among the first variable's descriptives, which stand before its data column as files
  // of earlier versions have them.
  const auto before_data = [](PlainValue& top) {
    auto& fields = std::get<PlainRecord>(pool_var(top, 0)).fields;
    std::get<PlainMap>(field(pool_var(top, 0), "descriptives")).emplace_back("modes", kMarker);
    const auto desc =
        std::find_if(fields.begin(), fields.end(), [](const auto& f) { return f.first == "descriptives"; });
    const auto data = std::find_if(fields.begin(), fields.end(), [](const auto& f) { return f.first == "data"; });
    std::iter_swap(desc, data);
  };
  const auto result_field = [](const char* name) {
    return [name](PlainValue& top) { set_marker(field(first_result(top), name)); };
  };
  std::vector<Bomb> out = {
      {"lists of one-letter maps in a result's text",
       inside(result_field("result_text"), cbor_head(4, 1000), lists_of_maps, 1000),
       "StatAnalysis.result_text: a list of 1000 items where a text belongs"},
      {"lists of one-letter maps in a result's figure",
       inside(result_field("figure"), kFigureTag + cbor_head(4, 1000), lists_of_maps, 1000), "StatAnalysis.figure"},
      {"empty lists in a variable's figure",
       inside([](PlainValue& top) { set_marker(field(pool_var(top, 0), "figure")); },
              kFigureTag + cbor_head(4, 50'000'000), kEmptyList, 50'000'000),
       "pool[0]: Statvar.figure"},
      {"empty lists as a result's variables",
       inside(result_field("statvars"), cbor_head(4, 50'000'000), kEmptyList, 50'000'000),
       "StatAnalysis.statvars: 50000000 slots, where the pool has 2 variables"},
      {"a result of 256 fields of 200,000 nulls",
       inside([](PlainValue& top) { set_marker(first_result(top)); }, record("StatAnalysis", 256), many_nulls, 256),
       "ProjectState.qstats[0]: a StatAnalysis record of 256 fields, where it has at most 33"},
      {"nulls in a result's figure",
       inside(result_field("figure"), kFigureTag + cbor_head(4, 51'200'000), kNull, 51'200'000), "StatAnalysis.figure"},
      {"nulls in a result's figure, beside 3 MB of noise",
       inside(result_field("figure"), kFigureTag + cbor_head(4, 51'200'000), kNull, 51'200'000, true),
       "StatAnalysis.figure"},
      {"maps of sixteen one-letter keys in a tab state",
       inside([](PlainValue& top) { set_marker(state_field(top, "mcorr_state")); },
              "\xA1" + cbor_text("x") + cbor_head(4, 2'000'000), sixteen_keys, 2'000'000),
       "ProjectState.mcorr_state"},
      {"dates in a variable's descriptives",
       inside(
           [](PlainValue& top) {
             std::get<PlainMap>(field(pool_var(top, 0), "descriptives")).emplace_back("modes", kMarker);
           },
           cbor_head(4, 10'000'000), date, 10'000'000),
       "pool[0]: Statvar.descriptives['modes']: a list of 10000000 values, more than the 200 rows of its variable"},
      {"dates in the descriptives, before the data (older files)",
       inside(before_data, cbor_head(4, 10'000'000), date, 10'000'000),
       "pool[0]: Statvar.descriptives['modes']: a list of 10000000 values before its variable's data, more than "
       "4194304"},
      {"fewer dates in the descriptives, before the data",
       inside(before_data, cbor_head(4, 2'000'000), date, 2'000'000),
       "pool[0]: Statvar.descriptives['modes']: a list of 2000000 values, more than the 200 rows of its variable",
       true},
      {"fewer dates there, beside 3 MB of noise", inside(before_data, cbor_head(4, 3'500'000), date, 3'500'000, true),
       "pool[0]: Statvar.descriptives['modes']: a list of 3500000 values, more than the 200 rows of its variable",
       true},
      {"variable references in the state's variables",
       inside([](PlainValue& top) { set_marker(state_field(top, "variables")); }, cbor_head(4, 10'000'000), var_ref,
              10'000'000),
       "ProjectState.variables: 10000000 variables, where the pool has 2"},
      {"variable references in a tab state",
       inside([](PlainValue& top) { set_marker(state_field(top, "pcomb_state")); },
              "\xA1" + cbor_text("x") + cbor_head(4, 10'000'000), var_ref, 10'000'000),
       "ProjectState.pcomb_state: a variable reference is not allowed here"},
      {"empty records as results",
       inside([](PlainValue& top) { set_marker(state_field(top, "qstats")); }, cbor_head(4, 2'000'000), empty_result,
              2'000'000),
       "ProjectState.qstats[0]: StatAnalysis record lacks the required field 'result_text'"},
      {"results of only their required fields",
       inside([](PlainValue& top) { set_marker(state_field(top, "cstats")); }, cbor_head(4, 2'000'000), bare_result,
              2'000'000),
       "ProjectState.cstats["},
      {"variables with an empty name in the pool",
       inside([](PlainValue& top) { set_marker(part(top, "pool")); }, cbor_head(4, 2'000'000), bare_variable,
              2'000'000),
       "pool["},
      {"maps nested a million deep in a figure",
       inside(result_field("figure"), kFigureTag, "\xA1" + cbor_text("a"), 1'000'000), "nested too deeply"},
  };
  // Empty arrays in the table of shared arrays, before the project.
  {
    PlainValue top = small_project_tree();
    const std::string bytes = encode_plain(top);
    out.push_back({"empty arrays in the table of shared arrays",
                   {"\xD9\xD9\xF7" + tag(plain_tag::kArrayTable) + "\x82" + cbor_head(4, 20'000'000),
                    tag(plain_tag::kFloat64LE) + "\x40", 20'000'000, bytes.substr(3)},
                   "array 0 of the project's table of arrays: 0 items, fewer than an array the project shares"});
  }
  // One shared array of zeros, named by a reference of five bytes wherever it stands: a figure's
  // traces, the data of variables, the columns of a table. Each reference becomes the whole array.
  const auto over_shared = [](std::uint64_t values, const std::function<void(PlainValue&)>& place,
                              const std::string& bomb_head, const std::string& unit, std::uint64_t count,
                              const std::string& after = {}) {
    Payload p = inside(place, bomb_head, unit, count);
    p.head = "\xD9\xD9\xF7" + tag(plain_tag::kArrayTable) + "\x82\x81" + tag(plain_tag::kFloat64LE) +
             cbor_head(2, 8 * values) + std::string(8 * values, '\0') + p.head.substr(3);
    p.tail = after + p.tail;
    return Bomb{"", p, "", true, 8 * values};
  };
  const auto named = [](const char* name, Bomb b, const char* message) {
    b.name = name;
    b.message = message;
    return b;
  };
  const std::string ref = tag(plain_tag::kArrayRef) + '\0';
  const std::string trace = "\xA1" + cbor_text("x") + ref;
  const std::string shared_column = tag(plain_tag::kColumn) + "\xA3" + cbor_text("kind") + cbor_text("float") +
                                    cbor_text("name") + cbor_text("v") + cbor_text("values") + ref;
  // Of names of their own: a column of the same name and array is read once and shared.
  const auto variable_of_shared = [&](int i) {
    const std::string name = "v" + std::to_string(i);
    return record("Statvar", 8) + cbor_text("name") + cbor_text(name) + cbor_text("type") + cbor_text("continuous") +
           cbor_text("data") + tag(plain_tag::kColumn) + "\xA3" + cbor_text("kind") + cbor_text("float") +
           cbor_text("name") + cbor_text(name) + cbor_text("values") + ref + cbor_text("descriptives") + "\xA0" +
           cbor_text("figure") + kNull + cbor_text("has_outliers") + "\xF4" + cbor_text("_data_original") + kNull +
           cbor_text("normality_override") + kNull;
  };
  std::string variables_of_shared = cbor_head(4, 1'000);
  for (int i = 0; i < 999; ++i) variables_of_shared += variable_of_shared(i);
  std::string labels = cbor_head(4, 100'000);
  for (int i = 0; i < 100'000; ++i) labels += cbor_text("a");
  const std::string table_head = tag(plain_tag::kTable) + "\xA4" + cbor_text("rows") + cbor_head(0, 10'000'000) +
                                 cbor_text("columns") + labels + cbor_text("data") + cbor_head(4, 100'000);
  const std::string long_key = cbor_head(3, 1 << 20) + std::string(1 << 20, 'k');
  out.push_back(
      named("2,000 traces of a figure over one array of a million numbers",
            over_shared(1'000'000, result_field("figure"),
                        kFigureTag + "\xA1" + cbor_text("data") + cbor_head(4, 2'000), trace, 2'000),
            "ProjectState.qstats[0]: StatAnalysis.figure: a reference to a shared array here takes the memory"));
  out.push_back(
      named("1,000 traces of a figure over one array of ten million zeros",
            over_shared(10'000'000, result_field("figure"),
                        kFigureTag + "\xA1" + cbor_text("data") + cbor_head(4, 1'000), trace, 1'000),
            "ProjectState.qstats[0]: StatAnalysis.figure: a reference to a shared array here takes the memory"));
  out.push_back(named("1,000 variables whose data is one array of ten million zeros",
                      over_shared(
                          10'000'000, [](PlainValue& top) { set_marker(part(top, "pool")); }, variables_of_shared,
                          variable_of_shared(999), 1),
                      "Statvar.data: a reference to a shared array here takes the memory"));
  out.push_back(
      named("100,000 columns of a pairwise table over one array of ten million zeros",
            over_shared(10'000'000, result_field("pairwise_table"), table_head, shared_column, 100'000,
                        cbor_text("attrs") + "\xA0"),
            "ProjectState.qstats[0]: StatAnalysis.pairwise_table: a reference to a shared array here takes the "
            "memory"));
  out.push_back({"a key of a megabyte 500 times in a figure",
                 inside(result_field("figure"), kFigureTag + cbor_head(5, 500), long_key + kNull, 500),
                 "ProjectState.qstats[0]: StatAnalysis.figure: a key of 1048576 bytes, longer than the 4096 a key may "
                 "have"});
  out.push_back({"500 keys of 512 KB in a tab state",
                 inside([](PlainValue& top) { set_marker(state_field(top, "mcorr_state")); }, cbor_head(5, 500),
                        cbor_head(3, 1 << 19) + std::string(1 << 19, 'k') + kNull, 500),
                 "ProjectState.mcorr_state: a key of 524288 bytes, longer than the 262144 a key may have"});
  // The nested maps close at their innermost value.
  for (Bomb& b : out)
    if (b.payload.unit == "\xA1" + cbor_text("a")) b.payload.tail = std::string(1, '\0') + b.payload.tail;
  return out;
}

// Each shape is refused, declared or not, within this much memory (the file's unpacked payload is
// tens to hundreds of megabytes; a decoder that built it would take gigabytes).
constexpr std::int64_t kBombBound = 192 * kMiB;

TEST(ProjectMemory, SmallFilesWithHugeItemsInsideARecordAreRefusedWithinABound) {
  const tvx_test::TempDir dir("tvx_project_memory_");
  const auto path = dir.path() / "bomb.torvx";
  for (const Bomb& b : bombs()) {
    const std::string gz = gzip_of(b.payload);
    for (const bool declared : {false, true}) {
      SCOPED_TRACE(std::string(b.name) + (declared ? ", declared" : ", not declared"));
      std::ofstream(path, std::ios::binary | std::ios::trunc)
          << (declared ? test_gzip::declaring(gz, b.payload.size()) : gz);
      ASSERT_LT(std::filesystem::file_size(path) * 10, b.payload.size());
      std::string refusal;
      ProjectLoadCounts counts;
      const auto start = std::chrono::steady_clock::now();
      const std::int64_t peak = peak_during([&] {
        try {
          load_project_file(path, PROJECT_MAX_PAYLOAD, {}, &counts);
        } catch (const std::exception& e) {
          refusal = e.what();
        }
      });
      EXPECT_NE(refusal.find(b.message), std::string::npos) << refusal.substr(0, 500);
      EXPECT_EQ(refusal.find("kkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkk"), std::string::npos);
      EXPECT_EQ(refusal.find("memory than is available"), std::string::npos) << refusal;
      EXPECT_EQ(refusal.find("bad_alloc"), std::string::npos) << refusal;
      EXPECT_LT(peak, kBombBound + 2 * static_cast<std::int64_t>(b.data)) << peak / kMiB << " MiB; " << refusal;
      // Refused long before the end of its payload.
      if (!b.read_whole) {
        EXPECT_LT(counts.unpacked, b.payload.size() / 2);
      }
      // For the record only, never a bound: the time the refusal took.
      const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      std::printf("%-50s %-13s payload %5.0f MB, file %4.0f KB: %5.0f MB at most in use, %4.0f MB unpacked, %.2f s\n",
                  b.name, declared ? "declared" : "not declared", b.payload.size() / 1e6,
                  std::filesystem::file_size(path) / 1e3, static_cast<double>(peak) / 1e6, counts.unpacked / 1e6,
                  seconds);
    }
  }
}

// A real project of 200,000 rows in seven variables with their figures and four results opens
// within twice the memory the opened project holds, plus a little (the unpacked payload, which
// the open holds while it decodes, is smaller than what it holds).
TEST(ProjectMemory, ARealProjectOpensWithinTwiceWhatItHolds) {
  const tvx_test::TempDir dir("tvx_project_memory_");
  const auto path = dir.path() / "real.torvx";
  std::uint64_t payload = 0;
  {
    constexpr std::size_t kRows = 200'000;
    std::mt19937_64 gen(42);
    std::normal_distribution<double> normal(50.0, 10.0);
    Table t;
    for (int c = 0; c < 3; ++c) {
      std::vector<double> v(kRows);
      for (double& x : v) x = normal(gen);
      t.add_column("x" + std::to_string(c), Column::floats(std::move(v)));
    }
    std::vector<std::int64_t> b(kRows);
    for (auto& x : b) x = static_cast<std::int64_t>(gen() % 2);
    t.add_column("b", Column::ints(std::move(b)));
    for (int c = 0; c < 2; ++c) {
      std::vector<std::string> v(kRows);
      for (auto& x : v) x = "level " + std::to_string(gen() % (3 + c));
      t.add_column("k" + std::to_string(c), Column::texts(std::move(v)));
    }
    // A categorical variable of as many categories as rows: its descriptives list them all and its
    // bar chart has six values for each (label, count, colour, the axis's order and ticks).
    std::vector<std::string> ids(kRows);
    for (std::size_t i = 0; i < kRows; ++i) ids[i] = "id" + std::to_string(i);
    t.add_column("id", Column::texts(std::move(ids)));
    ProjectState s;
    s.variables = parse_dataframe(std::move(t)).variables;
    s.variables.back()->change_type(Statvar::TYPE_CATEGORICAL);
    for (auto& v : s.variables) {
      v->generate_descriptives();
      v->draw_desc_plot(400, 0.75);
    }
    s.desc_vars = s.variables;
    const auto run = [&](std::size_t a, std::size_t by, std::string_view test) {
      auto r = std::make_shared<StatAnalysis>(s.variables[a], s.variables[by]);
      r->run_specifc_test(test, 500, 0.6);
      s.qstats.push_back(r);
    };
    run(0, 3, StatAnalysis::TEST_TTEST);
    run(1, 4, StatAnalysis::TEST_ANOVA);
    run(3, 5, StatAnalysis::TEST_CHISQUARE);
    run(0, 2, StatAnalysis::TEST_PEARSONCORRELATION);
    s.gen_desc = s.gen_qstat = true;
    payload = encode_project(s).size();
    save_project_file(path, s);
  }
  const std::int64_t before = g_in_use.load();
  std::optional<ProjectState> opened;
  ProjectLoadCounts counts;
  const std::int64_t peak = peak_during([&] { opened = load_project_file(path, PROJECT_MAX_PAYLOAD, {}, &counts); });
  const std::int64_t holds = g_in_use.load() - before;
  ASSERT_EQ(opened->variables.size(), 7u);
  const DescriptiveValue* categories = opened->variables.back()->descriptives().find("categories");
  ASSERT_NE(categories, nullptr);
  EXPECT_EQ(std::get<std::vector<Value>>(*categories).size(), 200'000u);
  ASSERT_EQ(opened->qstats.size(), 4u);
  std::printf("payload %.0f MB, reckoned %.0f MB; the opened project holds %.0f MB, the open took %.0f MB at most\n",
              payload / 1e6, counts.reckoned / 1e6, holds / 1e6, peak / 1e6);
  EXPECT_GT(holds, 20 * kMiB);
  EXPECT_LT(peak, 2 * holds + 16 * kMiB);
  // The payload's reckoning stays well inside what the check allows for the payload's bytes.
  EXPECT_LT(counts.reckoned, 2 * payload);
}

// A wide table as the driver saves it (32 rows of random numbers in 20,000 columns, each variable
// described and drawn): its many small records weigh several times their bytes once decoded, and
// it opens, within twice what the opened project holds plus a little.
TEST(ProjectMemory, AWideTableOpens) {
  const tvx_test::TempDir dir("tvx_project_memory_");
  const auto path = dir.path() / "wide.torvx";
  constexpr std::size_t kColumns = 20'000, kRows = 32;
  std::uint64_t payload = 0;
  {
    std::mt19937_64 gen(3);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    Table t;
    for (std::size_t c = 0; c < kColumns; ++c) {
      std::vector<double> v(kRows);
      for (double& x : v) x = u(gen);
      t.add_column("V" + std::to_string(c + 1), Column::floats(std::move(v)));
    }
    ProjectState s = tvx_test::drawn_project(std::move(t));
    s.gen_desc = true;
    payload = encode_project(s).size();
    save_project_file(path, s);
  }
  const std::int64_t before = g_in_use.load();
  std::optional<ProjectState> opened;
  ProjectLoadCounts counts;
  std::string refusal;
  const std::int64_t peak = peak_during([&] {
    try {
      opened = load_project_file(path, PROJECT_MAX_PAYLOAD, {}, &counts);
    } catch (const std::exception& e) {
      refusal = e.what();
    }
  });
  const std::int64_t holds = g_in_use.load() - before;
  std::printf(
      "payload %.1f MB, file %.1f MB, reckoned %.1f MB; the opened project holds %.0f MB, the open took %.0f MB at "
      "most\n",
      payload / 1e6, std::filesystem::file_size(path) / 1e6, counts.reckoned / 1e6, holds / 1e6, peak / 1e6);
  ASSERT_TRUE(opened) << refusal;
  ASSERT_EQ(opened->variables.size(), kColumns);
  EXPECT_EQ(opened->desc_vars.size(), kColumns);
  EXPECT_EQ(opened->variables.back()->data()->size(), kRows);
  EXPECT_LT(peak, 2 * holds + 16 * kMiB);
}

}  // namespace
}  // namespace tvx
