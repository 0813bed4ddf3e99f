#pragma once
// Process-wide values behind get/set pairs: the variable-typing thresholds, the image and icon
// paths, the documentation port and folder, and the flags that keep three windows single.
//
// Start-up replaces the relative default paths and the port before any window exists. Every
// value is safe to read from any thread (the thresholds are read while variables are typed,
// which may happen on a worker); writes come from the Tk thread.
#include <string>

namespace tvx {

int get_min_nr_categ();
void set_min_nr_categ(int value);
int get_max_nr_categ();
void set_max_nr_categ(int value);
int get_label_threshold();
void set_label_threshold(int value);

std::string get_icon_path();
void set_icon_path(std::string path);
std::string get_icon_png_path();
void set_icon_png_path(std::string path);
std::string get_image_path();
void set_image_path(std::string path);

// The documentation port is kept as text: at start it is the configured text (which nobody
// parses), then the port the documentation server really bound.
std::string get_docs_port();
void set_docs_port(std::string port);
void set_docs_port(int port);
// Always "docs": the configured DOCS_DIR is accepted but not used.
std::string get_docs_dir();

// Single-window flags. open_* sets the flag and returns true when it was clear, false when the
// window was already open (so an opener can test and set in one step).
bool is_editor_window_open();
bool open_editor_window();
void close_editor_window();
bool is_custom_stat_window_open();
bool open_custom_stat_window();
void close_custom_stat_window();
bool is_find_predictor_window_open();
bool open_find_predictor_window();
void close_find_predictor_window();

// Puts every value back to its initial state (tests).
void reset_process_state_for_tests();

}  // namespace tvx
