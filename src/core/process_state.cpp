/*
 * Holds process-wide settings in two ways: numbers and window flags are separate atomics, while
 * the texts share one struct behind one mutex. The text getters and setters go through read and
 * write, which take the lock and pass strings by value, so no caller keeps a reference into the
 * shared struct. Values are stored as given, without range checks, and two related values cannot
 * be changed in one step.
 */
#include "core/process_state.h"

#include <atomic>
#include <mutex>

namespace tvx {

namespace {

// The initial paths are the start-up configuration's defaults, relative to the program folder.
constexpr const char* kInitialIconPath = "src/img/icon.ico";
constexpr const char* kInitialIconPngPath = "src/img/icon.png";
constexpr const char* kInitialImagePath = "src/img/pelloran2_500x500.png";
constexpr const char* kInitialDocsPort = "8081";
constexpr int kInitialMinNrCateg = 5;
constexpr int kInitialMaxNrCateg = 20;
constexpr int kInitialLabelThreshold = 30;

// Each threshold is atomic alone: a reader may see a new minimum beside an old maximum.
std::atomic<int> g_min_nr_categ{kInitialMinNrCateg};
std::atomic<int> g_max_nr_categ{kInitialMaxNrCateg};
std::atomic<int> g_label_threshold{kInitialLabelThreshold};

std::atomic<bool> g_editor_open{false};
std::atomic<bool> g_custom_stat_open{false};
std::atomic<bool> g_find_predictor_open{false};

struct Texts {
  std::string icon_path = kInitialIconPath;
  std::string icon_png_path = kInitialIconPngPath;
  std::string image_path = kInitialImagePath;
  std::string docs_port = kInitialDocsPort;
};

// Guards the struct returned by texts(); a reference from there is to be used only while this is
// held.
std::mutex g_mutex;
// Built at first use, so it is ready even for a call made during static initialisation.
Texts& texts() {
  static Texts t;
  return t;
}

// The member pointer picks the field, and the returned copy is made before the lock is released.
std::string read(std::string Texts::*field) {
  std::lock_guard lock(g_mutex);
  return texts().*field;
}

void write(std::string Texts::*field, std::string value) {
  std::lock_guard lock(g_mutex);
  texts().*field = std::move(value);
}

}  // namespace

int get_min_nr_categ() { return g_min_nr_categ.load(); }
void set_min_nr_categ(int value) { g_min_nr_categ.store(value); }
int get_max_nr_categ() { return g_max_nr_categ.load(); }
void set_max_nr_categ(int value) { g_max_nr_categ.store(value); }
int get_label_threshold() { return g_label_threshold.load(); }
void set_label_threshold(int value) { g_label_threshold.store(value); }

std::string get_icon_path() { return read(&Texts::icon_path); }
void set_icon_path(std::string path) { write(&Texts::icon_path, std::move(path)); }
std::string get_icon_png_path() { return read(&Texts::icon_png_path); }
void set_icon_png_path(std::string path) { write(&Texts::icon_png_path, std::move(path)); }
std::string get_image_path() { return read(&Texts::image_path); }
void set_image_path(std::string path) { write(&Texts::image_path, std::move(path)); }

std::string get_docs_port() { return read(&Texts::docs_port); }
void set_docs_port(std::string port) { write(&Texts::docs_port, std::move(port)); }
// Converts to text and forwards to the string overload, so 8081 is stored as "8081".
void set_docs_port(int port) { set_docs_port(std::to_string(port)); }
std::string get_docs_dir() { return "docs"; }

bool is_editor_window_open() { return g_editor_open.load(); }
// exchange returns the earlier value, so of two simultaneous callers just one gets true. The close
// function clears the flag whoever calls it, so a caller that got false must leave it alone.
bool open_editor_window() { return !g_editor_open.exchange(true); }
void close_editor_window() { g_editor_open.store(false); }
bool is_custom_stat_window_open() { return g_custom_stat_open.load(); }
bool open_custom_stat_window() { return !g_custom_stat_open.exchange(true); }
void close_custom_stat_window() { g_custom_stat_open.store(false); }
bool is_find_predictor_window_open() { return g_find_predictor_open.load(); }
bool open_find_predictor_window() { return !g_find_predictor_open.exchange(true); }
void close_find_predictor_window() { g_find_predictor_open.store(false); }

void reset_process_state_for_tests() {
  g_min_nr_categ.store(kInitialMinNrCateg);
  g_max_nr_categ.store(kInitialMaxNrCateg);
  g_label_threshold.store(kInitialLabelThreshold);
  g_editor_open.store(false);
  g_custom_stat_open.store(false);
  g_find_predictor_open.store(false);
  std::lock_guard lock(g_mutex);
  // A fresh Texts takes its defaults from the member initialisers, so a field added there is reset
  // here as well.
  texts() = Texts{};
}

}  // namespace tvx
