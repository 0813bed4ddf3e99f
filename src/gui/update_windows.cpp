/*
 * Leads from the update offer through the download to the start of the installer. Yes closes the
 * offer and opens the download window; poll then repeats on a Tk timer until the download has a
 * result, and a good one goes on to installer_ready. Progress and result are fetched by poll, so
 * the windows are touched on the Tk thread alone. Window and timer callbacks hold a weak reference
 * to alive_ and do nothing once this object is gone.
 */
#include "gui/update_windows.h"

#include "core/i18n.h"
#include "core/log.h"
#include "core/log_escape.h"
#include "core/process_state.h"
#include "core/themes.h"
#include "gui/top_bar.h"
#include "tk/interp.h"
#include "tk/style.h"
#include "tk/window_helpers.h"

namespace tvx::gui {
namespace {

// Makes a window of fixed size tied to its parent. transient needs a Toplevel, so the parent's
// path is wrapped as one.
tk::Toplevel small_window(const tk::Widget& parent, const std::string& title, const std::string& size) {
  tk::Toplevel w(parent, {{"-background", DEFAULT_THEME_BG}});
  w.title(title);
  w.geometry(size);
  w.resizable(false, false);
  w.transient(tk::Toplevel::from_path(parent.path()));
  tk::set_window_icon(w, get_icon_path(), get_icon_png_path());
  return w;
}

}  // namespace

UpdateWindows::UpdateWindows(UpdateHost host) : host_(std::move(host)) {}

UpdateWindows::~UpdateWindows() {
  *alive_ = false;
  // An exception leaving a destructor would end the program, so Tk errors are swallowed here; the
  // download below is released in either case.
  try {
    if (poll_id_) tk::Interp::get().after_cancel(poll_id_);
    if (offer_) offer_->destroy();
    if (progress_) progress_->destroy();
  } catch (...) {
  }
  // The download's destructor cancels and joins its thread and removes its folder.
  download_.reset();
}

// Tk is asked whether the window exists, because offer_ still holds its handle after the user has
// closed it.
std::string UpdateWindows::offer_window() const { return offer_ && offer_->exists() ? offer_->path() : std::string(); }

std::string UpdateWindows::download_window() const {
  return progress_ && progress_->exists() ? progress_->path() : std::string();
}

void UpdateWindows::show_update_prompt(const std::string& download_url) {
  if (!offer_window().empty() || !download_window().empty()) return;  // one offer per start
  offer_ = small_window(host_.parent, "Update Available", "300x150");
  const tk::ttk::Label text(*offer_, {{"-text", tr("msg_update_available")},
                                      {"-font", role_font("title_font_italic")},
                                      {"-background", DEFAULT_THEME_BG}});
  text.pack({{"-pady", tk::Obj::list({10, 0})}});
  const tk::ttk::Frame row(*offer_, {{"-style", "content_frame.TFrame"}});
  row.pack({{"-pady", 10}});
  yes_.emplace(row, tk::Options{{"-text", tr("btn_yes")}, {"-width", 10}, {"-style", "nav_not_selected.TButton"}});
  const tk::ttk::Button no(row, {{"-text", tr("btn_no")}, {"-width", 10}, {"-style", "nav_not_selected.TButton"}});
  yes_->pack({{"-side", "left"}, {"-padx", tk::Obj::list({0, 10})}});
  no.pack({{"-side", "left"}});
  std::weak_ptr<bool> weak = alive_;
  // The address is captured by value, since the button is pressed long after this call has
  // returned.
  yes_->on_command([this, weak, download_url] {
    if (!weak.lock()) return;
    offer_->destroy();
    show_download_progress(download_url);
  });
  // One closure serves both the No button and the window's close box.
  auto close = [this, weak] {
    if (weak.lock()) offer_->destroy();
  };
  no.on_command(close);
  offer_->protocol("WM_DELETE_WINDOW", close);
}

void UpdateWindows::show_download_progress(const std::string& download_url) {
  if (!download_window().empty()) return;
  progress_ = small_window(host_.parent, "Downloading Update", "400x100");
  // The caption belongs to the style, not to the bar, so the percentage of an earlier download
  // would still be there.
  tk::Style().configure(kBarStyle, {{"-text", ""}});
  bar_.emplace(*progress_, tk::Options{{"-style", kBarStyle},
                                       {"-orient", "horizontal"},
                                       {"-mode", "determinate"},
                                       {"-maximum", 100},
                                       {"-value", 0}});
  bar_->pack({{"-fill", "x"}, {"-expand", 1}, {"-padx", 20}, {"-pady", 30}});

  // The address is set on a copy, so the host's settings stay the same from one offer to the next.
  DownloadSettings settings = host_.download;
  settings.url = download_url;
  download_ = std::make_unique<UpdateDownload>(std::move(settings));
  std::weak_ptr<bool> weak = alive_;
  progress_->protocol("WM_DELETE_WINDOW", [this, weak] {
    if (!weak.lock()) return;
    // Only asks the download to stop; the next poll finds the window gone and ends the polling.
    if (download_) download_->cancel();
    progress_->destroy();
  });
  download_->start();
  poll_id_ = tk::Interp::get().after(100, [this, weak] {
    if (weak.lock()) poll();
  });
}

// Runs once per timer and sets the next one itself while there is no result. The id is cleared
// first, as this timer has fired and there is nothing left to cancel.
void UpdateWindows::poll() {
  poll_id_ = 0;
  if (!download_) return;
  const UpdateDownload::Poll p = download_->poll();
  // Checked before bar_ is used, because the bar was destroyed along with its window.
  if (download_window().empty()) {
    // Closed by the user: the cancelled download removes its folder; nothing is shown.
    download_->cancel();
    return;
  }
  if (p.percent) {
    bar_->value(*p.percent);
    tk::Style().configure(kBarStyle, {{"-text", std::to_string(*p.percent) + "%"}});
  }
  if (!p.result) {
    std::weak_ptr<bool> weak = alive_;
    poll_id_ = tk::Interp::get().after(100, [this, weak] {
      if (weak.lock()) poll();
    });
    return;
  }
  progress_->destroy();
  if (p.result->ok) {
    installer_ready();
    return;
  }
  // A cancelled download ends without a message, as the user asked for it.
  if (!p.result->cancelled && host_.show_error)
    host_.show_error(tr("msg_error"), tr("msg_download_failed", {{"reason", p.result->error}}));
}

// A host without a confirm_discard prompt counts as having agreed.
void UpdateWindows::installer_ready() {
  // The user's work comes first: Cancel keeps the program and drops the installer.
  if (host_.confirm_discard && !host_.confirm_discard()) {
    module_log<"update">()->info("Update: installation cancelled before the start; installer removed");
    download_->discard();
    return;
  }
  // launch gives an empty text on success and otherwise the reason, which is logged in escaped
  // form and shown to the user.
  const std::string fault = download_->launch(*host_.launcher);
  if (!fault.empty()) {
    module_log<"update">()->error("Update: {}", escape_for_log(fault));
    download_->discard();
    if (host_.show_error) host_.show_error(tr("msg_error"), tr("msg_download_failed", {{"reason", fault}}));
    return;
  }
  module_log<"update">()->info("Update: installer started: {}", download_->installer().string());
  // Comes last: both failure paths return above, so the program ends only after the installer has
  // started.
  if (host_.quit) host_.quit();
}

}  // namespace tvx::gui
