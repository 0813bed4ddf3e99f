#include "x_client.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace tvx::gui::testing {

namespace {
Display* dpy(void* d) { return static_cast<Display*>(d); }

// Another process's window can go between the listing and the reading of its name. That error of
// this connection is passed over (Xlib's default handler would end the test program); errors of
// other connections, such as Tk's, go on to the handler that was there before.
XErrorHandler previous_handler = nullptr;
Display* quiet_display = nullptr;
int pass_over_gone_windows(Display* d, XErrorEvent* e) {
  if (d == quiet_display && e->error_code == BadWindow) return 0;
  return previous_handler ? previous_handler(d, e) : 0;
}

std::string window_name(Display* d, Window w) {
  char* name = nullptr;
  std::string out;
  XSync(d, False);
  quiet_display = d;
  previous_handler = XSetErrorHandler(pass_over_gone_windows);
  if (XFetchName(d, w, &name) && name) {
    out = name;
    XFree(name);
  }
  XSync(d, False);  // the reply's errors arrive while the handler is ours
  XSetErrorHandler(previous_handler);
  quiet_display = nullptr;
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
