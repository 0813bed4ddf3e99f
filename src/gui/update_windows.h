#pragma once
// The update offer ("Update Available", Yes / No) and the download window ("Downloading
// Update", a progress bar), thin views over core/update_download.h.
//
// After a verified download the host is asked about unsaved work (Save, Don't Save, Cancel):
// Cancel keeps the program running and removes the installer; otherwise the installer starts by
// its absolute path and the program ends the normal way (the host's quit), never by exit().
// Tk thread only.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/update_download.h"
#include "tk/widgets.h"

namespace tvx::gui {

struct UpdateHost {
  tk::Widget parent;                      // the main window
  std::function<bool()> confirm_discard;  // the unsaved-work prompt
  std::function<void()> quit;             // the program's normal end
  std::function<void(const std::string& title, const std::string& text)> show_error;
  DownloadSettings download;  // url is set per offer
  std::shared_ptr<InstallerLauncher> launcher = system_installer_launcher();
};

class UpdateWindows {
 public:
  explicit UpdateWindows(UpdateHost host);
  ~UpdateWindows();
  UpdateWindows(const UpdateWindows&) = delete;
  UpdateWindows& operator=(const UpdateWindows&) = delete;

  // The offer window; Yes opens the download window, No and the close box close it.
  void show_update_prompt(const std::string& download_url);
  // The download window; starts the download and polls it every 100 ms.
  void show_download_progress(const std::string& download_url);

  // For tests: the Tk paths of the windows while they exist ("" otherwise), of the offer's Yes
  // button and the download bar, and the download of the last offer.
  std::string offer_window() const;
  std::string download_window() const;
  std::string yes_button() const { return yes_ ? yes_->path() : std::string(); }
  std::string progress_bar() const { return bar_ ? bar_->path() : std::string(); }
  UpdateDownload* download() const { return download_.get(); }

  // The style of the download bar: a child of the shared bar's style, so its caption does not
  // repaint the main window's bar.
  static constexpr const char* kBarStyle = "update.text.Horizontal.TProgressbar";

 private:
  void poll();
  void installer_ready();

  UpdateHost host_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  std::optional<tk::Toplevel> offer_, progress_;
  std::optional<tk::ttk::Button> yes_;
  std::optional<tk::ttk::Progressbar> bar_;
  std::unique_ptr<UpdateDownload> download_;
  std::uint64_t poll_id_ = 0;
};

}  // namespace tvx::gui
