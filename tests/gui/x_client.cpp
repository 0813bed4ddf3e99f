#include "x_client.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace tvx::gui::testing {

namespace {
Display* dpy(void* d) { return static_cast<Display*>(d); }

std::string window_name(Display* d, Window w) {
  char* name = nullptr;
  std::string out;
  if (XFetchName(d, w, &name) && name) {
    out = name;
    XFree(name);
  }
  return out;
}
}  // namespace

XClient::XClient() : display_(XOpenDisplay(nullptr)) {}

XClient::~XClient() {
  if (display_) XCloseDisplay(dpy(display_));
}

unsigned long XClient::find_toplevel(const std::string& prefix, const std::string& suffix, std::string* name) const {
  if (!display_) return 0;
  Display* d = dpy(display_);
  Window root = 0, parent = 0, *kids = nullptr;
  unsigned n = 0;
  Window found = 0;
  if (XQueryTree(d, DefaultRootWindow(d), &root, &parent, &kids, &n)) {
    for (unsigned i = 0; i < n && !found; ++i) {
      const std::string text = window_name(d, kids[i]);
      if (text.rfind(prefix, 0) == 0 && text.size() >= prefix.size() + suffix.size() && text.ends_with(suffix)) {
        found = kids[i];
        if (name) *name = text;
      }
    }
    if (kids) XFree(kids);
  }
  return found;
}

void XClient::request_close(unsigned long window) const {
  if (!display_) return;
  Display* d = dpy(display_);
  XEvent ev{};
  ev.xclient.type = ClientMessage;
  ev.xclient.window = window;
  ev.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
  ev.xclient.format = 32;
  ev.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
  ev.xclient.data.l[1] = CurrentTime;
  XSendEvent(d, window, False, NoEventMask, &ev);
  XFlush(d);
}

}  // namespace tvx::gui::testing
