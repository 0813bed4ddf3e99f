#pragma once
// A second client of the test's X display, doing what a window manager does for the window tests
// that run the program as a process of its own: find its top-level window by name and send the
// close request of the title bar's close button. Xlib stays in x_client.cpp (its macros clash
// with our names).
#include <string>

namespace tvx::gui::testing {

class XClient {
 public:
  XClient();  // opens $DISPLAY
  ~XClient();
  XClient(const XClient&) = delete;
  XClient& operator=(const XClient&) = delete;
  bool ok() const { return display_ != nullptr; }

  // A child of the root window whose name starts with `prefix` and ends with `suffix`, or 0; its
  // whole name goes to `name`.
  unsigned long find_toplevel(const std::string& prefix, const std::string& suffix, std::string* name = nullptr) const;
  // WM_PROTOCOLS / WM_DELETE_WINDOW to the window, as a window manager sends it.
  void request_close(unsigned long window) const;

 private:
  void* display_ = nullptr;
};

}  // namespace tvx::gui::testing
