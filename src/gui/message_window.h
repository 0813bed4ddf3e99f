#pragma once
// The program's own window for errors, warnings, confirmations and notices: a coloured symbol,
// the message as read-only word-wrapped text sized to fit, a Close button and optionally one
// extra action button. It never grabs the input; several may be open at once.
//
// Constructing it is all it takes to show it (at the next idle moment). The object is a handle:
// the window and its callbacks live on after the handle goes, until close_window() or the
// destruction of the parent. Tk thread only.
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tk/widgets.h"

namespace tvx::gui {

// --- The sizing rules, without a display ----------------------------------------------------

inline constexpr int MESSAGE_MIN_W = 520;
inline constexpr int MESSAGE_MIN_H = 240;
inline constexpr int MESSAGE_MIN_LINES = 6;
inline constexpr int MESSAGE_MAX_LINES = 20;

// 75 % of the screen width and 70 % of its height, whole pixels.
int message_max_w(int screen_w);
int message_max_h(int screen_h);
// The message split at its line breaks ("\n", "\r\n", "\r"); an empty message is one empty line.
std::vector<std::string> message_lines(std::string_view message);
// 90 + 64 + 22 + the widest line, at most max_w, then at least 520.
int message_target_width(int widest_line_px, int max_w);
// Characters per line of the text: max(40, max(200, target - 176) / max(7, zero_width)).
int message_text_chars(int target_width, int zero_width);
// Text height in lines from the counted display lines, or (when they could not be counted) the
// estimate max(6, length / chars) with the length in characters; then clamped to [6, 20].
int message_text_lines(std::optional<int> display_lines, std::size_t message_chars, int chars_per_line);
// How many lines `lines` take when word-wrapped at `width_px` pixels, as the text widget wraps:
// at the last blank that fits, or inside a word that is wider than the line on its own.
// `measure` gives the width of a text in pixels.
int wrapped_line_count(const std::vector<std::string>& lines, int width_px,
                       const std::function<int(const std::string&)>& measure);
// The window size from its requested size: width max(520, w) then at most max_w, height
// max(240, h) then at most max_h (so the upper limits win on small screens).
std::pair<int, int> message_window_size(int req_w, int req_h, int max_w, int max_h);
// Top-left corner of a w x h window over a parent (centred when the parent is more than 1 pixel
// wide and high, else centred on the screen); negative coordinates become 0.
std::pair<int, int> centred_position(int parent_x, int parent_y, int parent_w, int parent_h, int w, int h, int screen_w,
                                     int screen_h);

// The symbol, theme key and fallback colour of a message type; unknown types look like "ERROR".
struct MessageTypeLook {
  std::string symbol;
  std::string color_key;
  std::string fallback_color;
};
MessageTypeLook message_type_look(std::string_view type);

// --- The window -------------------------------------------------------------------------------

class CustomMessageWindow : public tk::Toplevel {
 public:
  CustomMessageWindow(const CustomMessageWindow&) = delete;
  CustomMessageWindow(CustomMessageWindow&&) = default;
  CustomMessageWindow& operator=(CustomMessageWindow&&) = default;

  // Builds the window over `parent` titled "[{type}] {title}" and shows it when Tk is next idle.
  // With `btn`, an extra button of that text calls `btn_callback` (when set) on every press and
  // leaves the window open.
  CustomMessageWindow(const tk::Widget& parent, const std::string& title, const std::string& message,
                      const std::string& type = "ERROR", std::optional<std::string> btn = std::nullopt,
                      std::function<void()> btn_callback = {});

  // Shows an address or a path under the message in a read-only entry, selectable and copied
  // with the usual keys, after the caption (translated text "lbl_open_yourself"), so the user
  // can reach it another way. Replaces one shown before.
  void show_address(const std::string& address) const;
  // The window turns into another message: type, title and text replaced and sized anew, in
  // place (a notice that became a failure). Harmless when the window is gone.
  void change_message(const std::string& type, const std::string& title, const std::string& message) const;
  // The entry of show_address; an invalid handle when there is none.
  tk::Widget address_entry() const;

  // Fires <<SAVE_AND_CLOSE>> on the window, releases a grab if one is held and destroys it.
  // Harmless when the window is gone already.
  void close_window() const;

  // The current theme's background, read anew each time.
  static std::string BG();

  const tk::Widget& parent() const;
  const std::string& message() const;
  const std::optional<std::string>& extra_button_label() const;
  int MIN_W() const { return MESSAGE_MIN_W; }
  int MIN_H() const { return MESSAGE_MIN_H; }
  int MAX_W() const;
  int MAX_H() const;
  const tk::Text& text_area() const;
  const tk::ttk::Scrollbar& v_scroll() const;
  const tk::ttk::Button& btn_close() const;
  // The extra button; an invalid handle when there is none.
  tk::Widget extra_button() const;
  // The label showing the type's symbol.
  tk::Widget symbol_label() const;

  // Whether the vertical scrollbar is shown beside the text.
  bool scrollbar_shown() const;

  // The steps of showing, callable again (e.g. by tests) once the window exists.
  void _finalize_and_show() const;
  void _autosize_to_message(const std::string& message) const;
  void _center_over_parent() const;
  void _on_extra_button() const;

  struct State;

 private:
  // The steps work on the shared state, so the window behaves the same after this handle goes.
  static void close_window_of(const tk::Widget& window);
  static void finalize_and_show(State& state);
  static void autosize(State& state, const std::string& message);
  static void center_over_parent(State& state);
  static bool text_overflows(const tk::Text& text);
  static void show_scrollbar(State& state, bool show);

  std::shared_ptr<State> state_;
};

}  // namespace tvx::gui
