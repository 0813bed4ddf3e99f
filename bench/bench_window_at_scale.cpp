// The main window with a large table, as a user meets it: a CSV of 1,000,000 rows x 20 variables
// (10 continuous, 5 binary, 5 categorical) opened through the Open dialog, the descriptives run,
// Quick Statistics over all 20, then paging through Data Summary and through the results.
//
// A timer that asks to run every 10 ms measures how long the Tk thread was away: the largest gap
// between two of its runs is the longest time an event (a click, a key, a redraw) waited. Each
// step reports its time and that longest stall; a window that answers at once keeps it near 10 ms.
// Next to each stall stands the processor time the Tk thread itself used within it: a stall of
// work (the thread was busy) shows both near equal, a stall of waiting for a core (on a loaded
// machine, or behind the program's own workers) shows little processor time.
//
// Needs a display (run under Xvfb); not part of the test suite:
//   xvfb-run -a -s "-screen 0 1920x1080x24" build/bin/bench_window_at_scale [rows] [pages] [variables]
// `variables` is how many of the 20 (the first in column order) Quick Statistics runs over (default
// all 20): at a million rows the whole run takes minutes on its worker.
// The file is written once to $TVX_BENCH_DIR (default: the temporary folder).
#include <time.h>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "core/app_dir.h"
#include "core/cpu_count.h"
#include "core/global_settings.h"
#include "core/language.h"
#include "gui/data_summary_tab.h"
#include "gui/main_window.h"
#include "gui/quick_statistics_tab.h"
#include "tk/fake_dialogs.h"
#include "tk/interp.h"
#include "tk/widgets.h"
#include "workspace/background_job.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

// The processor time of the calling thread, in ms.
double thread_cpu_ms() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

fs::path bench_dir() {
  const char* env = std::getenv("TVX_BENCH_DIR");
  fs::path d = env ? fs::path(env) : fs::temp_directory_path() / "tvx_bench_window";
  fs::create_directories(d);
  return d;
}

// 10 continuous columns (normal and exponential), 5 binary 0/1 columns and 5 categorical columns
// of 3 to 7 levels, with the continuous ones shifted by the groups so that tests find effects.
fs::path write_table(std::size_t rows) {
  const fs::path p = bench_dir() / ("window_" + std::to_string(rows) + "_x20.csv");
  if (fs::exists(p)) return p;
  const fs::path tmp = p.string() + ".part";
  std::FILE* f = std::fopen(tmp.c_str(), "wb");
  if (!f) {
    std::perror("bench_window_at_scale: cannot write the table");
    std::exit(1);
  }
  std::mt19937_64 gen(20261216);
  std::normal_distribution<double> normal(50.0, 10.0);
  std::exponential_distribution<double> expo(0.1);
  std::string out;
  for (int i = 0; i < 10; ++i) out += "c" + std::to_string(i) + ",";
  for (int i = 0; i < 5; ++i) out += "b" + std::to_string(i) + ",";
  for (int i = 0; i < 5; ++i) out += "k" + std::to_string(i) + (i < 4 ? "," : "\n");
  char num[32];
  for (std::size_t r = 0; r < rows; ++r) {
    int bin[5], lev[5];
    for (int i = 0; i < 5; ++i) bin[i] = static_cast<int>(gen() % 2);
    for (int i = 0; i < 5; ++i) lev[i] = static_cast<int>(gen() % (3 + i));
    for (int i = 0; i < 10; ++i) {
      const double shift = i < 5 ? 2.0 * bin[i] : 1.5 * lev[i - 5];
      const double x = (i % 2 == 0 ? normal(gen) : expo(gen)) + shift;
      std::snprintf(num, sizeof num, "%.4f,", x);
      out += num;
    }
    for (int i = 0; i < 5; ++i) {
      out += static_cast<char>('0' + bin[i]);
      out += ',';
    }
    for (int i = 0; i < 5; ++i) {
      out += 'L';
      out += static_cast<char>('0' + lev[i]);
      out += i < 4 ? ',' : '\n';
    }
    if (out.size() > (1u << 20)) {
      std::fwrite(out.data(), 1, out.size(), f);
      out.clear();
    }
  }
  std::fwrite(out.data(), 1, out.size(), f);
  std::fclose(f);
  fs::rename(tmp, p);
  return p;
}

// Runs every 10 ms on the Tk thread and keeps the largest gap between two runs.
class StallMeter {
 public:
  explicit StallMeter(tvx::tk::Interp& tcl) : tcl_(tcl) { arm(); }
  ~StallMeter() {
    stopped_ = true;
    tcl_.after_cancel(timer_);
  }
  void reset() {
    worst_ = 0;
    worst_cpu_ = 0;
    over_ = 0;
    last_ = Clock::now();
    last_cpu_ = thread_cpu_ms();
  }
  double worst_ms() const { return worst_; }
  // The Tk thread's processor time within the longest stall.
  double worst_cpu_ms() const { return worst_cpu_; }
  int over_100ms() const { return over_; }

 private:
  void arm() {
    last_ = Clock::now();
    last_cpu_ = thread_cpu_ms();
    timer_ = tcl_.after(10, [this] { tick(); });
  }
  void tick() {
    if (stopped_) return;
    const double gap = ms_since(last_);
    if (gap > worst_) {
      worst_ = gap;
      worst_cpu_ = thread_cpu_ms() - last_cpu_;
    }
    if (gap > 100.0) ++over_;
    arm();
  }

  tvx::tk::Interp& tcl_;
  tvx::tk::TimerId timer_ = 0;
  Clock::time_point last_ = Clock::now();
  double last_cpu_ = 0;
  double worst_ = 0;
  double worst_cpu_ = 0;
  int over_ = 0;
  bool stopped_ = false;
};

struct StepResult {
  std::string name;
  double ms = 0;
  double worst_stall_ms = 0;
  double worst_stall_cpu_ms = 0;
  int stalls_over_100ms = 0;
  bool finished = false;
};

class StallSession {
 public:
  explicit StallSession(tvx::tk::Interp& tcl) : tcl_(tcl), meter_(tcl) {}

  // Runs `start` on the Tk thread, then the event loop until `done` holds (or `limit_s` passed).
  StepResult step(const std::string& name, const std::function<void()>& start, const std::function<bool()>& done,
                  double limit_s) {
    std::fprintf(stderr, "%s ...\n", name.c_str());
    meter_.reset();
    const auto t0 = Clock::now();
    start();
    StepResult r{name};
    r.finished = pump_until(done, limit_s);
    r.ms = ms_since(t0);
    // One more tick after the step: a stall at its very end is counted too.
    pump_for(30);
    r.worst_stall_ms = meter_.worst_ms();
    r.worst_stall_cpu_ms = meter_.worst_cpu_ms();
    r.stalls_over_100ms = meter_.over_100ms();
    std::fprintf(stderr, "  %.0f ms, longest stall %.0f ms (%.0f ms busy)%s\n", r.ms, r.worst_stall_ms,
                 r.worst_stall_cpu_ms, r.finished ? "" : " (timed out)");
    results_.push_back(r);
    return r;
  }

  bool pump_until(const std::function<bool()>& done, double limit_s) {
    const auto end = Clock::now() + std::chrono::duration<double>(limit_s);
    while (!done()) {
      if (Clock::now() > end) return false;
      if (!tcl_.do_one_event(false)) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
  }
  void pump_for(int ms) {
    const auto end = Clock::now() + std::chrono::milliseconds(ms);
    while (Clock::now() < end)
      if (!tcl_.do_one_event(false)) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }

  const std::vector<StepResult>& results() const { return results_; }

 private:
  tvx::tk::Interp& tcl_;
  StallMeter meter_;
  std::vector<StepResult> results_;
};

}  // namespace

int main(int argc, char** argv) {
  using namespace tvx;
  using namespace tvx::gui;
  const std::size_t rows = argc > 1 ? std::stoull(argv[1]) : 1'000'000;
  const int pages = argc > 2 ? std::stoi(argv[2]) : 10;
  const int chosen = argc > 3 ? std::clamp(std::stoi(argv[3]), 2, 20) : 20;

  std::fprintf(stderr, "writing the table of %zu rows ...\n", rows);
  const fs::path file = write_table(rows);
  const fs::path app = bench_dir() / "app";
  fs::create_directories(app);

  tk::Interp tcl;
  set_app_dir_for_tests(app);
  GUISettings::reset_for_tests();
  set_language("en");
  auto dialogs = std::make_shared<tk::FakeDialogs>();
  tk::set_dialogs(dialogs);
  tcl.cmd("wm", "geometry", ".", "200x100+0+0");
  const tk::Toplevel root = tk::root();
  tk::Toplevel top(static_cast<const tk::Widget&>(root));
  top.geometry("1400x900+0+0");
  tcl.update();

  std::vector<std::string> messages;
  KestrovaGUI::Options o;
  o.window = top;
  o.size_window = false;
  o.show_message = [&](const ShownMessage& m) { messages.push_back(m.title + ": " + m.text); };
  auto gui = std::make_unique<KestrovaGUI>("bench", std::nullopt, o);
  tcl.update();

  StallSession s(tcl);
  const double limit = 3600;
  s.step(
      "open the file (Open dialog, reading, variables)",
      [&] {
        dialogs->answer_open(file.string());
        gui->select_file();
      },
      [&] { return !gui->file_reading() && gui->variables().size() == 20; }, limit);
  s.step(
      "descriptives of the 20 variables", [] {},
      [&] { return gui->generated_descriptive() && !gui->progressbar().shown(); }, limit);

  QstatsContentFrameWidget* qtab = nullptr;
  s.step(
      "Quick Statistics: open the tab and the chooser",
      [&] {
        gui->switch_to_qstats();
        qtab = dynamic_cast<QstatsContentFrameWidget*>(gui->tab(NavOption::QSTAT));
        if (qtab) qtab->empty_choose_button().invoke();
      },
      [&] { return qtab && qtab->chooser(); }, 60);
  if (!qtab || !qtab->chooser()) {
    std::fprintf(stderr, "the chooser did not open\n");
    return 1;
  }
  const std::string over = chosen == 20 ? std::string("all 20") : "the first " + std::to_string(chosen);
  s.step(
      "Quick Statistics over " + over + " (" + std::to_string(chosen * (chosen - 1) / 2) +
          " pairs and the regressions)",
      [&] {
        if (chosen == 20) {
          qtab->chooser_select_all()->cmd("invoke");
        } else {
          const tk::Widget list = *qtab->chooser_list();
          list.cmd("selection", "set", 0, chosen - 1);
        }
        qtab->chooser_analyse()->cmd("invoke");
      },
      [&] { return !qtab->running() && !gui->qstats().empty(); }, limit);
  const std::size_t results = gui->qstats().size();
  s.step(
      "results shown", [] {}, [&] { return qtab->results_visible(); }, 60);
  s.step(
      "results: page forward " + std::to_string(pages) + " times",
      [&] {
        for (int i = 0; i < pages; ++i) {
          qtab->wheel_step(1);
          s.pump_for(50);
        }
      },
      [] { return true; }, 60);

  DataSummaryTab* dtab = nullptr;
  s.step(
      "Data Summary: back to the tab",
      [&] {
        gui->switch_to_descriptives();
        dtab = dynamic_cast<DataSummaryTab*>(gui->tab(NavOption::DESC));
      },
      [&] { return dtab && !dtab->draw_pending(); }, 60);
  if (dtab) {
    s.step(
        "Data Summary: page forward " + std::to_string(pages) + " times",
        [&] {
          for (int i = 0; i < pages; ++i) {
            dtab->_on_mousewheel(1);
            s.pump_until([&] { return !dtab->draw_pending(); }, 30);
            s.pump_for(50);
          }
        },
        [&] { return !dtab->draw_pending(); }, 60);
  }
  s.step(
      "close the window", [&] { gui.reset(); }, [] { return true; }, 60);

  double load1 = 0;
  if (std::FILE* la = std::fopen("/proc/loadavg", "r")) {
    if (std::fscanf(la, "%lf", &load1) != 1) load1 = 0;
    std::fclose(la);
  }
  std::printf("window at scale: %zu rows x 20 variables, %zu results, load average %.2f, %u cores\n", rows, results,
              load1, tvx::usable_cpu_count());
  std::printf("%-64s %10s %14s %12s %12s\n", "step", "time (ms)", "stall (ms)", "busy (ms)", ">100 ms");
  bool all = true;
  for (const StepResult& r : s.results()) {
    std::printf("%-64s %10.0f %14.0f %12.0f %12d%s\n", r.name.c_str(), r.ms, r.worst_stall_ms, r.worst_stall_cpu_ms,
                r.stalls_over_100ms, r.finished ? "" : "  (timed out)");
    all = all && r.finished;
  }
  for (const std::string& m : messages) std::printf("message shown: %s\n", m.c_str());
  std::fflush(stdout);
  // Pictures of the last pages may still be drawn on their workers. They read process-wide state
  // (the renderer's tables, the figure cache) that is torn down after main returns, so every job
  // ends here first, as the program ends its jobs before it returns.
  const auto joining = Clock::now();
  JobPool::instance().shutdown();
  std::printf("background jobs ended after the window closed: %.0f ms\n", ms_since(joining));
  tk::set_dialogs(nullptr);
  set_app_dir_for_tests({});
  return all ? 0 : 1;
}
