/*
 * Builds and runs a message window that fits itself to its text. The free functions do the
 * arithmetic (limits, line splitting, wrapping, centring) without touching a widget; autosize
 * feeds them font measurements and applies their results. The constructor creates the widgets but
 * leaves the window withdrawn; an idle callback then runs finalize_and_show, which sizes, shows,
 * centres and focuses it in that order. These steps work on one shared State rather than on the
 * CustomMessageWindow object. Its shown flag decides whether a later change resizes at once or
 * waits for that first showing.
 */
#include "gui/message_window.h"

#include <algorithm>
#include <map>

#include "core/font_table.h"
#include "core/global_settings.h"
#include "core/i18n.h"
#include "core/log.h"
#include "core/process_state.h"
#include "core/utf8.h"
#include "gui/pellor_style.h"
#include "tk/style.h"
#include "tk/window_helpers.h"

namespace tvx::gui {

// --- Sizing rules ------------------------------------------------------------------------------

int message_max_w(int screen_w) { return static_cast<int>(screen_w * 0.75); }
int message_max_h(int screen_h) { return static_cast<int>(screen_h * 0.70); }

// A break ends the current line, and whatever follows the last break is added at the end, so the
// result has at least one element and a trailing break yields an empty last line: "a\r\nb\n" gives
// "a", "b" and "".
std::vector<std::string> message_lines(std::string_view message) {
  std::vector<std::string> lines;
  std::string current;
  for (std::size_t i = 0; i < message.size(); ++i) {
    const char c = message[i];
    if (c == '\n' || c == '\r') {
      lines.push_back(std::move(current));
      // A moved-from string has an unspecified value, so it is emptied before it is filled again.
      current.clear();
      if (c == '\r' && i + 1 < message.size() && message[i + 1] == '\n') ++i;
    } else {
      current.push_back(c);
    }
  }
  lines.push_back(std::move(current));
  return lines;
}

// The minimum is applied last and so wins over max_w, unlike in message_window_size. A widest line
// of 300 px asks for 476 and gets 520; one of 1000 px gets 1176 if max_w allows; with max_w at 480
// the answer is still 520.
int message_target_width(int widest_line_px, int max_w) {
  const int wanted = 90 + 64 + 22 + widest_line_px;
  return std::max(std::min(wanted, max_w), MESSAGE_MIN_W);
}

// Takes the 90 + 64 + 22 of message_target_width off again and divides the rest. A target of 1176
// and a zero of 8 px give 1000 / 8 = 125; a target of 520 and a zero of 12 px give 344 / 12 = 28,
// raised to 40. The 7 also keeps the divisor above zero.
int message_text_chars(int target_width, int zero_width) {
  const int avg = std::max(7, zero_width);
  const int usable = std::max(200, target_width - 176);
  return std::max(40, usable / avg);
}

// A counted value goes straight to the clamp, so 3 lines become 6 and 35 become 20. The estimate
// rounds down: 1000 characters at 80 per line give 12.
int message_text_lines(std::optional<int> display_lines, std::size_t message_chars, int chars_per_line) {
  int lines = 0;
  if (display_lines) {
    lines = *display_lines;
  } else {
    const std::size_t per = static_cast<std::size_t>(std::max(1, chars_per_line));
    // The quotient is capped at 2^30 before it is narrowed, so a very large length cannot overflow
    // the int.
    lines = std::max<long long>(MESSAGE_MIN_LINES,
                                static_cast<long long>(std::min<std::size_t>(message_chars / per, 1u << 30)));
  }
  return std::clamp(lines, MESSAGE_MIN_LINES, MESSAGE_MAX_LINES);
}

// Greedy wrapping: each round takes the characters that fit, then starts the next line after the
// last blank seen, or at the first character that did not fit if there was no blank. With 10 px
// per character and a width of 50, "ab cdef gh" breaks into "ab ", "cdef " and "gh", which counts
// as 3.
int wrapped_line_count(const std::vector<std::string>& lines, int width_px,
                       const std::function<int(const std::string&)>& measure) {
  // Character widths are summed (one measurement per distinct character), so a long message costs
  // a few hundred measurements, not one per prefix.
  std::map<std::string, int> widths;
  auto width_of = [&](const std::string& ch) {
    auto it = widths.find(ch);
    if (it == widths.end()) it = widths.emplace(ch, measure(ch)).first;
    return it->second;
  };
  int count = 0;
  for (const std::string& line : lines) {
    ++count;
    std::vector<std::string> chars;
    for (std::size_t i = 0; i < line.size();) {
      const std::size_t n = utf8::sequence_length(line, i);
      chars.push_back(line.substr(i, n));
      i += n;
    }
    std::size_t start = 0;
    while (start < chars.size()) {
      std::size_t end = start;
      std::size_t last_blank_end = 0;
      bool blank_seen = false;
      long long used = 0;
      while (end < chars.size()) {
        const bool blank = chars[end] == " ";
        const int w = width_of(chars[end]);
        // Blanks may hang past the edge, as in the text widget.
        if (!blank && used + w > width_px) break;
        used += w;
        ++end;
        if (blank) {
          last_blank_end = end;
          blank_seen = true;
        }
      }
      if (end >= chars.size()) break;
      std::size_t cut = blank_seen ? last_blank_end : end;
      // Happens when not even the first character fits. Taking one character anyway moves start
      // forward; without it the loop would never end.
      if (cut == start) cut = start + 1;
      start = cut;
      ++count;
    }
  }
  return count;
}

std::pair<int, int> message_window_size(int req_w, int req_h, int max_w, int max_h) {
  return {std::min(std::max(req_w, MESSAGE_MIN_W), max_w), std::min(std::max(req_h, MESSAGE_MIN_H), max_h)};
}

// Half the difference in size is added to the parent's corner: a 520 px window over an 800 px
// parent at x = 100 lands at 100 + 140 = 240. If the window is larger, the negative half is
// rounded down: -19 / 2 is -9 in C++ and is corrected to -10.
std::pair<int, int> centred_position(int parent_x, int parent_y, int parent_w, int parent_h, int w, int h, int screen_w,
                                     int screen_h) {
  int x = 0;
  int y = 0;
  // Tk reports a size of 1 x 1 for a window that has not been laid out yet, which is nothing to
  // centre on.
  if (parent_w > 1 && parent_h > 1) {
    x = parent_x + (parent_w - w) / 2;
    y = parent_y + (parent_h - h) / 2;
    // Python's // rounds down; C++ division truncates toward zero.
    if ((parent_w - w) % 2 != 0 && parent_w - w < 0) --x;
    if ((parent_h - h) % 2 != 0 && parent_h - h < 0) --y;
  } else {
    x = (screen_w - w) / 2;
    y = (screen_h - h) / 2;
    if ((screen_w - w) % 2 != 0 && screen_w - w < 0) --x;
    if ((screen_h - h) % 2 != 0 && screen_h - h < 0) --y;
  }
  return {std::max(0, x), std::max(0, y)};
}

MessageTypeLook message_type_look(std::string_view type) {
  if (type == "WARNING") return {"\u26A0", "test_yellow", "#9a6c00"};
  if (type == "INFO") return {"\u2714", "test_green", "#1e6b3c"};
  return {"\u26A0", "test_red", "#7f1f1f"};
}

// --- The window --------------------------------------------------------------------------------

struct CustomMessageWindow::State {
  tk::Widget window;
  tk::Widget parent;
  // The text used by the first sizing. change_message replaces it, so a change made before the
  // window is shown is the one that gets sized.
  std::string message;
  std::optional<std::string> extra_label;
  std::function<void()> extra_callback;
  int max_w = 0;
  int max_h = 0;
  std::optional<tk::Text> text_area;
  std::optional<tk::ttk::Scrollbar> v_scroll;
  std::optional<tk::ttk::Button> btn_close;
  tk::Widget extra_button;
  tk::Widget symbol;
  tk::Widget content;
  tk::Widget address_row;  // the caption and the entry of show_address, when shown
  tk::Widget address_entry;
  bool shown = false;  // sized and shown once
  int width = 0;       // the size set by the last sizing, 0 before
  int height = 0;
};

std::string CustomMessageWindow::BG() { return theme_bg(); }

// Puts the state in place first, since the callbacks registered on the way depend on it. Sizing
// waits for the idle callback at the end, so show_address and change_message can already be called
// before the first showing.
CustomMessageWindow::CustomMessageWindow(const tk::Widget& parent, const std::string& title, const std::string& message,
                                         const std::string& type, std::optional<std::string> btn,
                                         std::function<void()> btn_callback)
    : tk::Toplevel(parent, {{"-background", BG()}}), state_(std::make_shared<State>()) {
  // Hidden until it is sized, so it never flashes at the wrong size.
  withdraw();
  State& s = *state_;
  s.window = *this;
  s.parent = parent;
  s.message = message;
  s.extra_label = std::move(btn);
  s.extra_callback = std::move(btn_callback);
  auto& tcl = tk::Interp::get();
  s.max_w = message_max_w(tcl.screen_width());
  s.max_h = message_max_h(tcl.screen_height());
  // The idle and extra-button callbacks below hold the state only weakly, so it has to be kept
  // beyond this handle for them to still find it.
  keep(state_);

  this->title("[" + type + "] " + title);
  // Captured by value in the close handlers: the window outlives this object, so they must not
  // hold a pointer to it.
  const tk::Widget self = *this;
  protocol("WM_DELETE_WINDOW", [self] {
    if (self.exists()) close_window_of(self);
  });
  tk::set_window_icon(*this, get_icon_path(), get_icon_png_path());
  // On a screen so small that 75 % of it is less than the minimum, the upper limit wins, as in
  // message_window_size: the window must fit the screen.
  minsize(std::min(MESSAGE_MIN_W, s.max_w), std::min(MESSAGE_MIN_H, s.max_h));

  const std::string bg = BG();
  tk::ttk::Frame outer(*this, {{"-style", "content_frame.TFrame"}});
  outer.pack({{"-fill", "both"}, {"-expand", true}});

  tk::ttk::Frame bar(outer, {{"-style", "content_frame.TFrame"}});
  // Packed before the content: pack hands out space in order, so on a low window the text gives
  // way and the buttons stay visible.
  bar.pack({{"-side", "bottom"}, {"-fill", "x"}, {"-padx", 12}, {"-pady", tk::Obj::list({6, 12})}});
  s.btn_close.emplace(bar, tk::Options{{"-text", tr("btn_close")}, {"-style", NAV_NOT_SELECTED}});
  s.btn_close->on_command([self] { close_window_of(self); });
  s.btn_close->pack({{"-side", "right"}});
  if (s.extra_label) {
    tk::ttk::Button extra(bar, {{"-text", *s.extra_label}, {"-style", NAV_NOT_SELECTED}});
    std::weak_ptr<State> weak = state_;
    extra.on_command([weak] {
      if (auto state = weak.lock(); state && state->extra_callback) state->extra_callback();
    });
    extra.pack({{"-side", "right"}, {"-padx", tk::Obj::list({0, 8})}});
    s.extra_button = extra;
  }

  tk::ttk::Frame content(outer, {{"-style", "content_frame.TFrame"}});
  content.pack(
      {{"-side", "top"}, {"-fill", "both"}, {"-expand", true}, {"-padx", 12}, {"-pady", tk::Obj::list({12, 0})}});
  s.content = content;

  // The symbol column keeps its width whatever the symbol's size.
  tk::Frame symbol_column(content,
                          {{"-width", 80}, {"-background", bg}, {"-borderwidth", 0}, {"-highlightthickness", 0}});
  symbol_column.pack({{"-side", "left"}, {"-fill", "y"}, {"-padx", tk::Obj::list({0, 10})}});
  // With propagation off, the frame's own requested height counts. At 1 px it adds nothing to the
  // height of the row, and -fill y stretches it to the height of the text.
  symbol_column.cmd("configure", "-height", 1);
  tk::Interp::get().cmd("pack", "propagate", symbol_column.path(), 0);
  const MessageTypeLook look = message_type_look(type);
  tk::Label symbol(symbol_column, {{"-text", look.symbol},
                                   {"-font", tk::font_description("Arial", 34)},
                                   {"-foreground", theme_colour(look.color_key, look.fallback_color)},
                                   {"-background", bg},
                                   {"-borderwidth", 0}});
  symbol.pack({{"-side", "top"}, {"-anchor", "n"}});
  s.symbol = symbol;

  tk::ttk::Frame text_column(content, {{"-style", "content_frame.TFrame"}});
  text_column.pack({{"-side", "left"}, {"-fill", "both"}, {"-expand", true}});
  tk::Options text_options{
      {"-wrap", "word"},   {"-background", bg}, {"-foreground", theme_colour("text_fg", "#1a1a1a")},
      {"-relief", "flat"}, {"-borderwidth", 0}, {"-highlightthickness", 0},
      {"-padx", 8},        {"-pady", 6}};
  const auto& fonts = AppSettings::setting();
  if (auto it = fonts.find("result_text_font"); it != fonts.end())
    text_options.emplace_back("-font", font_obj(it->second));
  s.text_area.emplace(text_column, text_options);
  s.text_area->pack({{"-side", "left"}, {"-fill", "both"}, {"-expand", true}});
  s.text_area->insert("1.0", message);
  // Disabled only after the insert, because a disabled text widget ignores insertions made by the
  // program too.
  s.text_area->configure({{"-state", "disabled"}});
  s.v_scroll.emplace(text_column, tk::Options{{"-orient", "vertical"}, {"-style", V_SCROLLBAR_STYLE}});
  tk::ttk::link_scrollbar(*s.text_area, *s.v_scroll, true);

  // A transient of a withdrawn window would stay withdrawn with it (the root is hidden during
  // start-up), and the message would never be seen.
  try {
    const tk::Toplevel master = tk::Toplevel::from_path(parent.winfo_toplevel().path());
    if (master.state() != "withdrawn") transient(master);
  } catch (const std::exception& e) {
    get_logger("custom_error_window")->debug("CustomMessageWindow: transient failed: {}", e.what());
  }

  std::weak_ptr<State> weak = state_;
  after_idle([weak] {
    if (auto state = weak.lock()) finalize_and_show(*state);
  });
}

void CustomMessageWindow::close_window() const { close_window_of(*this); }

void CustomMessageWindow::show_address(const std::string& address) const {
  State& s = *state_;
  if (!s.window.exists()) return;
  if (s.address_row.valid() && s.address_row.exists()) s.address_row.destroy();
  // Under the text, as far from the left as the text is (the symbol column and its gap).
  tk::ttk::Frame row(s.content.winfo_parent(), {{"-style", "content_frame.TFrame"}});
  row.pack({{"-side", "top"},
            {"-fill", "x"},
            {"-padx", tk::Obj::list({12 + 80 + 10 + 8, 12})},
            {"-pady", tk::Obj::list({6, 0})},
            {"-after", s.content.path()}});
  tk::ttk::Label caption(row, {{"-text", tr("lbl_open_yourself")}, {"-style", "simple.TLabel"}});
  caption.pack({{"-side", "top"}, {"-anchor", "w"}});
  tk::ttk::Entry entry(row, {{"-width", 40}});
  entry.insert(0, address);
  entry.configure({{"-state", "readonly"}});
  entry.pack({{"-side", "top"}, {"-fill", "x"}, {"-pady", tk::Obj::list({2, 0})}});
  s.address_row = row;
  s.address_entry = entry;
  // autosize fixes the window's geometry, so a shown window does not grow for the new row by
  // itself. Before the first showing, finalize_and_show does the sizing.
  if (s.shown) autosize(s, s.message);
}

// Reuses the existing widgets, so the buttons, the extra callback and an address row shown earlier
// all stay as they are.
void CustomMessageWindow::change_message(const std::string& type, const std::string& title,
                                         const std::string& message) const {
  State& s = *state_;
  if (!s.window.exists()) return;
  tk::Toplevel::from_path(s.window.path()).title("[" + type + "] " + title);
  const MessageTypeLook look = message_type_look(type);
  s.symbol.configure({{"-text", look.symbol}, {"-foreground", theme_colour(look.color_key, look.fallback_color)}});
  s.message = message;
  s.text_area->configure({{"-state", "normal"}});
  s.text_area->erase("1.0", "end");
  s.text_area->insert("1.0", message);
  s.text_area->configure({{"-state", "disabled"}});
  if (!s.shown) return;  // sized when it is shown
  autosize(s, message);
  tk::Interp::get().update_idletasks();
  // autosize decided from its own line count; once the text is laid out, Tk's view replaces that
  // answer. A width of 1 means there is no layout yet, and the count stands.
  if (s.text_area->winfo_width() > 1) show_scrollbar(s, text_overflows(*s.text_area));
  tk::popup_focus(s.window);
}

tk::Widget CustomMessageWindow::address_entry() const { return state_->address_entry; }

// The event comes first, while the widgets still exist and a handler can read them.
void CustomMessageWindow::close_window_of(const tk::Widget& window) {
  if (!window.exists()) return;
  window.event_generate("<<SAVE_AND_CLOSE>>");
  if (!window.exists()) return;  // a handler of the event may have closed it already
  try {
    if (tk::grab_current() == window.path()) window.grab_release();
  } catch (const std::exception&) {
    // Releasing a grab that is gone is harmless.
  }
  window.destroy();
}

const tk::Widget& CustomMessageWindow::parent() const { return state_->parent; }
const std::string& CustomMessageWindow::message() const { return state_->message; }
const std::optional<std::string>& CustomMessageWindow::extra_button_label() const { return state_->extra_label; }
int CustomMessageWindow::MAX_W() const { return state_->max_w; }
int CustomMessageWindow::MAX_H() const { return state_->max_h; }
const tk::Text& CustomMessageWindow::text_area() const { return *state_->text_area; }
const tk::ttk::Scrollbar& CustomMessageWindow::v_scroll() const { return *state_->v_scroll; }
const tk::ttk::Button& CustomMessageWindow::btn_close() const { return *state_->btn_close; }
tk::Widget CustomMessageWindow::extra_button() const { return state_->extra_button; }
tk::Widget CustomMessageWindow::symbol_label() const { return state_->symbol; }
bool CustomMessageWindow::scrollbar_shown() const { return state_->v_scroll->winfo_manager() == "pack"; }

void CustomMessageWindow::_finalize_and_show() const { finalize_and_show(*state_); }
void CustomMessageWindow::_autosize_to_message(const std::string& message) const { autosize(*state_, message); }
void CustomMessageWindow::_center_over_parent() const { center_over_parent(*state_); }
void CustomMessageWindow::_on_extra_button() const {
  if (state_->extra_callback) state_->extra_callback();
}

// Sizes while still withdrawn, then maps and centres, because centring uses the width and height
// that autosize stored.
void CustomMessageWindow::finalize_and_show(State& s) {
  if (!s.window.exists()) return;
  autosize(s, s.message);
  s.shown = true;
  tk::Toplevel::from_path(s.window.path()).deiconify();
  center_over_parent(s);
  tk::Interp::get().update_idletasks();
  // Now that the text is laid out, let Tk's own view decide (the wrap above is an estimate).
  if (s.text_area->winfo_width() > 1) show_scrollbar(s, text_overflows(*s.text_area));
  tk::popup_focus(s.window);
}

bool CustomMessageWindow::text_overflows(const tk::Text& text) {
  const std::vector<tk::Obj> view = text.cmd("yview").to_list();
  return view.size() == 2 && (view[0].to_double() > 0.0 || view[1].to_double() < 1.0);
}

void CustomMessageWindow::show_scrollbar(State& s, bool show) {
  const tk::ttk::Scrollbar& bar = *s.v_scroll;
  const bool shown = bar.winfo_manager() == "pack";
  if (show && !shown) {
    // Goes before the text in the packing order; behind an expanding text it could be left without
    // room in a narrow window.
    bar.pack({{"-side", "right"}, {"-fill", "y"}, {"-before", s.text_area->path()}});
  } else if (!show && shown) {
    bar.pack_forget();
  }
}

// The order matters: the widest line gives the characters per line, these give the wrapped line
// count and height, and only then is the requested size read. A widest line of 1000 px, with a
// zero of 8 px and a large enough max_w, leads to a target of 1176, 125 characters, 1 display line
// and so the minimum height of 6.
void CustomMessageWindow::autosize(State& s, const std::string& message) {
  auto& tcl = tk::Interp::get();
  tcl.update_idletasks();
  const tk::Text& text = *s.text_area;
  tk::Obj font = text.cget("-font");
  // Captures font by reference: after a failure the replacement description is stored there, and
  // later calls use it directly.
  auto measure = [&](const std::string& line) {
    try {
      return tk::font_measure(font, line);
    } catch (const std::exception&) {
      // A named font that is gone: measure with its description instead.
      font = tk::font_description(tk::font_actual(font, "-family").str(), tk::font_actual(font, "-size").to_int());
      return tk::font_measure(font, line);
    }
  };
  int widest = 0;
  for (const auto& line : message_lines(message)) widest = std::max(widest, measure(line));
  const int target = message_target_width(widest, s.max_w);
  const int chars = message_text_chars(target, measure("0"));
  text.configure({{"-width", chars}});

  // A window that is not shown yet has no real text width, so Tk cannot count its display lines;
  // wrap the lines here at the width the text will have (characters x width of "0").
  tcl.update_idletasks();
  std::optional<int> display_lines;
  try {
    const int zero = measure("0");
    display_lines = wrapped_line_count(message_lines(message), chars * zero, measure);
  } catch (const std::exception&) {
    // Without a count, message_text_lines falls back to its estimate and the overflow is read from
    // Tk.
    display_lines.reset();
  }
  const int height = message_text_lines(display_lines, utf8::length(message), chars);
  text.configure({{"-height", height}});

  tcl.update_idletasks();
  // 25 display lines are clamped to a height of 20, so the scrollbar appears; 20 lines do without
  // it.
  const bool overflow = display_lines ? *display_lines > height : text_overflows(text);
  show_scrollbar(s, overflow);

  tcl.update_idletasks();
  const auto [w, h] = message_window_size(s.window.winfo_reqwidth(), s.window.winfo_reqheight(), s.max_w, s.max_h);
  tk::Toplevel::from_path(s.window.path()).geometry(std::to_string(w) + "x" + std::to_string(h));
  // Kept for center_over_parent, so that it works with the size just requested.
  s.width = w;
  s.height = h;
}

// A failure, such as a parent that no longer exists, is logged and leaves the window where it is,
// so finalize_and_show still goes on to focus it.
void CustomMessageWindow::center_over_parent(State& s) {
  try {
    auto& tcl = tk::Interp::get();
    tcl.update_idletasks();
    const tk::Widget& parent = s.parent;
    const auto [x, y] =
        centred_position(parent.winfo_rootx(), parent.winfo_rooty(), parent.winfo_width(), parent.winfo_height(),
                         s.width > 0 ? s.width : s.window.winfo_reqwidth(),
                         s.height > 0 ? s.height : s.window.winfo_reqheight(), tcl.screen_width(), tcl.screen_height());
    tk::Toplevel::from_path(s.window.path()).geometry("+" + std::to_string(x) + "+" + std::to_string(y));
  } catch (const std::exception& e) {
    get_logger("custom_error_window")->debug("CustomMessageWindow: centring failed: {}", e.what());
  }
}

}  // namespace tvx::gui
