#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "core/gzip_file.h"
#include "core/process_mark.h"

#include "../gzip_header.h"
#include "../temp_dir.h"

namespace tvx {
namespace {

// Text that compresses about as well as a project's: numbers of a few digits with separators.
std::string sample_text(std::size_t size, unsigned seed) {
  std::mt19937 gen(seed);
  std::string s;
  s.reserve(size + 16);
  while (s.size() < size) s += std::to_string(gen() % 100000) + (gen() % 7 ? "," : "\n");
  s.resize(size);
  return s;
}

std::string compress(std::string_view data, const GzipOptions& options, std::size_t piece) {
  std::string out;
  GzipWriter w([&](std::string_view s) { out += s; }, options);
  for (std::size_t at = 0; at < data.size(); at += piece) w.write(data.substr(at, piece));
  w.finish();
  return out;
}

TEST(GzipStream, BlocksOnSeveralThreadsMakeOneStreamThatReadsBackInAnyPieces) {
  const std::string data = sample_text((std::size_t{9} << 20) + 12345, 7);
  const std::string one = compress(data, {.level = 1, .threads = 1}, 1 << 20);
  for (unsigned threads : {1u, 3u}) {
    for (std::size_t piece : {std::size_t{1000}, std::size_t{5} << 20}) {
      SCOPED_TRACE(testing::Message() << threads << " threads, pieces of " << piece);
      const std::string gz = compress(data, {.level = 1, .threads = threads, .declared_size = data.size()}, piece);
      // Primed blocks cost almost nothing against one stream.
      EXPECT_LT(gz.size(), one.size() + one.size() / 100 + 64);
      EXPECT_EQ(gzip_decompress(gz, data.size()), data);
      std::string back;
      GzipReader r([&](std::string_view s) { back += s; }, data.size());
      for (std::size_t at = 0; at < gz.size(); at += 7) r.feed(std::string_view(gz).substr(at, 7));
      r.finish();
      EXPECT_EQ(r.declared_size(), data.size());
      EXPECT_TRUE(back == data);
    }
  }
  // An empty stream and one of a single byte.
  EXPECT_EQ(gzip_decompress(gzip_compress(""), 0), "");
  EXPECT_EQ(gzip_decompress(compress("x", {.threads = 4}, 1), 1), "x");
}

// The blocks sit at the same places of the input whatever the pieces it arrives in, and each is
// deflated alone: the stream is the same bytes on any number of threads. 17 MiB on 2 threads is
// written straight from the caller's memory in windows of 8 blocks, more than one at a time.
TEST(GzipStream, TheStreamIsTheSameWhateverTheThreadsAndThePieces) {
  const std::string data = sample_text((std::size_t{17} << 20) + 12345, 11);
  const GzipOptions one{.level = 1, .threads = 1};
  const std::string expected = compress(data, one, data.size());
  for (unsigned threads : {1u, 2u, 3u}) {
    for (std::size_t piece : {std::size_t{1000}, std::size_t{5} << 20, data.size()}) {
      SCOPED_TRACE(testing::Message() << threads << " threads, pieces of " << piece);
      GzipOptions o = one;
      o.threads = threads;
      EXPECT_TRUE(compress(data, o, piece) == expected);
    }
  }
}

// A sink that fails (a full disk) ends the write with its error while other blocks are still
// being deflated, and is handed nothing after it.
TEST(GzipStream, AFailingSinkEndsTheWriteWithItsError) {
  const std::string data = sample_text(std::size_t{12} << 20, 5);
  for (unsigned threads : {1u, 3u}) {
    SCOPED_TRACE(testing::Message() << threads << " threads");
    int calls = 0;
    GzipWriter w(
        [&](std::string_view) {
          // The header, two blocks, then the failure.
          if (++calls == 4) throw std::runtime_error("disk full");
        },
        {.level = 1, .threads = threads});
    try {
      w.write(data);
      ADD_FAILURE() << "the write went on past the failing sink";
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), "disk full");
    }
    EXPECT_EQ(calls, 4);
  }
}

TEST(GzipStream, TheDeclaredSizeBoundsWhatIsUnpacked) {
  const std::string data = sample_text(std::size_t{4} << 20, 3);
  const std::string plain = gzip_compress(data, 1);
  // Declared smaller than it is: refused before the rest is unpacked.
  {
    std::uint64_t produced = 0;
    GzipReader r([&](std::string_view s) { produced += s.size(); }, std::uint64_t{1} << 40);
    try {
      r.feed(test_gzip::declaring(plain, 100000));
      ADD_FAILURE() << "accepted";
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), "the gzip stream unpacks beyond the size its header declares");
    }
    EXPECT_LE(produced, 100000u);
  }
  // Declared larger: the stream ends short of it.
  {
    GzipReader r([](std::string_view) {}, std::uint64_t{1} << 40);
    r.feed(test_gzip::declaring(plain, data.size() + 1));
    EXPECT_THROW(r.finish(), std::runtime_error);
  }
  // The writer holds a stream to the size it declared.
  GzipWriter w([](std::string_view) {}, {.declared_size = 10});
  w.write("short");
  EXPECT_THROW(w.finish(), std::runtime_error);
}

// A process id that no process has: a child that has ended and been reaped.
pid_t ended_process() {
  const pid_t pid = ::fork();
  if (pid == 0) ::_exit(0);
  int status = 0;
  ::waitpid(pid, &status, 0);
  return pid;
}

TEST(GzipFile, AWriteRemovesTheTemporaryFilesOfKilledWritesAndNothingElse) {
  const auto dir = std::filesystem::temp_directory_path() / ("tvx_stale_tmp_" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  const std::string dead = std::to_string(ended_process());
  const std::string alive = std::to_string(::getppid());
  const auto touch = [&](const std::string& name) { std::ofstream(dir / name) << "partial"; };
  const std::string stale = "p.torvx.tvx-save-" + dead + "-a1B2c3.tmp";
  const std::string other_stale = "other.torvx.tvx-save-" + dead + "-zzzzzz.tmp";
  const std::vector<std::string> kept = {
      "p.torvx.tvx-save-" + alive + "-a1B2c3.tmp",  // a save under way in a running process
      "p.torvx.tvx-save-" + dead + "-a1B2c.tmp",    // not our pattern: five letters
      "p.torvx.tvx-save-" + dead + "-a1B2c3.tmp.bak",
      "tvx-save-" + dead + "-a1B2c3.tmp",  // no target name
      "p.torvx.a1B2c3.tmp",                // a name of an earlier version, or of someone else
      "notes.tmp",
  };
  touch(stale);
  touch(other_stale);
  for (const auto& name : kept) touch(name);
  std::filesystem::create_directories(dir / ("d.torvx.tvx-save-" + dead + "-a1B2c3.tmp"));  // not a file
  // A write of this process that is still open is not touched by another write.
  AtomicFile open(dir / "q.torvx");
  open.write("q");

  write_file_atomically(dir / "p.torvx", "saved");

  EXPECT_FALSE(std::filesystem::exists(dir / stale));
  EXPECT_FALSE(std::filesystem::exists(dir / other_stale));
  for (const auto& name : kept) EXPECT_TRUE(std::filesystem::exists(dir / name)) << name;
  EXPECT_TRUE(std::filesystem::is_directory(dir / ("d.torvx.tvx-save-" + dead + "-a1B2c3.tmp")));
  EXPECT_TRUE(std::filesystem::exists(open.temporary_path()));
  open.commit();
  std::ifstream q(dir / "q.torvx");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(q), {}), "q");
  // An abandoned write removes its own temporary file.
  std::filesystem::path abandoned;
  {
    AtomicFile f(dir / "r.torvx");
    abandoned = f.temporary_path();
    f.write("r");
  }
  EXPECT_FALSE(std::filesystem::exists(abandoned));
  EXPECT_FALSE(std::filesystem::exists(dir / "r.torvx"));
  std::filesystem::remove_all(dir);
}

// The temporary name carries its writer's process id and start, so that a file is kept exactly
// while its writer runs: a dead writer's goes, also when its id now belongs to another program.
TEST(GzipFile, ATemporaryFileIsKeptWhileItsWriterRunsAndRemovedOnceItIsGone) {
  const tvx_test::TempDir dir("tvx_stale_mark_");
  const ProcessMark self = own_process_mark();
  ASSERT_NE(self.start, 0u) << "the process's start cannot be read";
  const ProcessMark parent{static_cast<long>(::getppid()), process_start_time(::getppid()).value_or(0)};
  ASSERT_NE(parent.start, 0u);
  const ProcessMark dead{static_cast<long>(ended_process()), 4242};
  const auto name = [](const ProcessMark& m) { return "p.torvx.tvx-save-" + process_mark_text(m) + "-a1B2c3.tmp"; };
  const auto touch = [&](const std::string& n) { std::ofstream(dir.path() / n) << "partial"; };
  struct Case {
    ProcessMark writer;
    bool kept;
    const char* what;
  };
  const Case cases[] = {
      {parent, true, "a save under way in another running program"},
      {dead, false, "a killed program's save"},
      {{parent.pid, parent.start + 1}, false, "a killed program whose id another program has now"},
      {{self.pid, self.start + 1}, false, "a killed program whose id this process has now"},
  };
  // A write of this process (its start removes what is stale already; the files come after it).
  AtomicFile own(dir.path() / "own.torvx");
  for (const Case& c : cases) touch(name(c.writer));
  EXPECT_NE(own.temporary_path().filename().string().find(".tvx-save-" + process_mark_text(self) + "-"),
            std::string::npos)
      << own.temporary_path();

  EXPECT_EQ(remove_stale_temporary_files(dir.path()), 3u);
  for (const Case& c : cases) EXPECT_EQ(std::filesystem::exists(dir.path() / name(c.writer)), c.kept) << c.what;
  EXPECT_TRUE(std::filesystem::exists(own.temporary_path()));
}

// A journal names every write under way, so that the program's start removes what a killed save
// left wherever it was writing, and nothing else.
TEST(GzipFile, TheJournalLetsAStartRemoveTheFilesOfKilledSavesAnywhere) {
  const tvx_test::TempDir journal("tvx_journal_"), far("tvx_journal_far_");
  set_temporary_file_journal(journal.path());
  const ProcessMark parent{static_cast<long>(::getppid()), process_start_time(::getppid()).value_or(0)};
  const ProcessMark dead{static_cast<long>(ended_process()), 4242};
  const auto temp = [&](const ProcessMark& m, const char* unique) {
    const auto p = far.path() / ("w.torvx.tvx-save-" + process_mark_text(m) + "-" + unique + ".tmp");
    std::ofstream(p) << "partial";
    return p;
  };
  const auto entry = [&](const ProcessMark& m, const char* unique, const std::filesystem::path& names) {
    const auto e = journal.path() / ("save-" + process_mark_text(m) + "-" + unique);
    std::ofstream(e) << names.string() << "\n";
    return e;
  };
  {
    // A write of this process has its entry while it runs, and none once it ends.
    AtomicFile f(far.path() / "saved.torvx");
    std::size_t entries = 0;
    for (const auto& e : std::filesystem::directory_iterator(journal.path()))
      entries += e.path().filename().string().starts_with("save-" + process_mark_text(own_process_mark()));
    EXPECT_EQ(entries, 1u);
    f.write("x");
    f.commit();
  }
  const auto killed = temp(dead, "aaaaaa"), running = temp(parent, "bbbbbb"), foreign = temp(parent, "cccccc");
  const auto killed_entry = entry(dead, "aaaaaa", killed), running_entry = entry(parent, "bbbbbb", running);
  // A dead writer's entry may only remove its own writer's file.
  const auto lying_entry = entry(dead, "dddddd", foreign);
  const auto plain = far.path() / "notes.txt";
  std::ofstream(plain) << "mine";
  const auto plain_entry = entry(dead, "eeeeee", plain);

  EXPECT_EQ(remove_stale_journaled_temporary_files(), 1u);
  set_temporary_file_journal({});

  EXPECT_FALSE(std::filesystem::exists(killed));
  EXPECT_FALSE(std::filesystem::exists(killed_entry));
  EXPECT_TRUE(std::filesystem::exists(running));
  EXPECT_TRUE(std::filesystem::exists(running_entry));
  EXPECT_TRUE(std::filesystem::exists(foreign));
  EXPECT_TRUE(std::filesystem::exists(plain));
  EXPECT_FALSE(std::filesystem::exists(lying_entry));
  EXPECT_FALSE(std::filesystem::exists(plain_entry));
  std::size_t left = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(journal.path())) ++left;
  EXPECT_EQ(left, 1u);  // the running program's entry
}

}  // namespace
}  // namespace tvx
