// Drops a file on an X11 window the way a desktop file manager does (the XDND protocol), so
// that window tests can reach the app's file drop through the real window system.
// Usage: xdnd-drop WINDOW-ID FILE   (exit 0 when the window took the drop)
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Shared by A and Send, so main must open the display before calling either.
Display* dpy;
// False makes the server create the atom if no client has used the name yet, so the result is
// usable even then.
Atom A(const char* name) { return XInternAtom(dpy, name, False); }

void Send(Window target, Atom type, long l0, long l1, long l2, long l3, long l4) {
  XEvent ev{};
  ev.xclient.type = ClientMessage;
  ev.xclient.display = dpy;
  ev.xclient.window = target;
  ev.xclient.message_type = type;
  // Format 32 selects the five long slots of the message; the meaning of each depends on the
  // message type.
  ev.xclient.format = 32;
  ev.xclient.data.l[0] = l0;
  ev.xclient.data.l[1] = l1;
  ev.xclient.data.l[2] = l2;
  ev.xclient.data.l[3] = l3;
  ev.xclient.data.l[4] = l4;
  XSendEvent(dpy, target, False, NoEventMask, &ev);
  XFlush(dpy);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: xdnd-drop WINDOW-ID FILE\n");
    return 2;
  }
  dpy = XOpenDisplay(nullptr);
  if (!dpy) {
    std::fprintf(stderr, "xdnd-drop: no X display\n");
    return 1;
  }
  // Base 0 accepts both decimal and 0x-prefixed window ids.
  const Window target = std::strtoul(argv[1], nullptr, 0);
  const std::string uri = std::string("file://") + argv[2] + "\r\n";
  const Atom aware = A("XdndAware"), enter = A("XdndEnter"), position = A("XdndPosition"),
             status = A("XdndStatus"), drop = A("XdndDrop"), finished = A("XdndFinished"),
             selection = A("XdndSelection"), copy = A("XdndActionCopy"), uriList = A("text/uri-list");

  // The window must say it takes drops, and which version of the protocol it speaks.
  Atom type;
  int format;
  unsigned long items, after;
  unsigned char* data = nullptr;
  long version = 0;
  // Xlib hands out format 32 properties as an array of long, even where long has 64 bits, hence
  // the cast. A missing property leaves version at 0 and fails the check below.
  if (XGetWindowProperty(dpy, target, aware, 0, 1, False, AnyPropertyType, &type, &format, &items, &after, &data) ==
          Success &&
      data && items == 1)
    version = *reinterpret_cast<long*>(data);
  if (data) XFree(data);
  if (version < 3) {
    std::fprintf(stderr, "xdnd-drop: window 0x%lx takes no drops\n", target);
    return 1;
  }
  // Both sides must speak the same version, so the lower of the window's and 5 is announced.
  version = std::min(version, 5L);

  // Never mapped; it gives the drag a source id and an owner for the selection. Ownership is taken
  // before the first message because the target fetches the data through that selection.
  const Window source = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 0, 0, 1, 1, 0, 0, 0);
  XSetSelectionOwner(dpy, selection, source, CurrentTime);
  int x = 0, y = 0;
  Window child;
  XWindowAttributes attrs;
  XGetWindowAttributes(dpy, target, &attrs);
  // The position message carries root coordinates, so the middle of the target is translated.
  XTranslateCoordinates(dpy, target, DefaultRootWindow(dpy), attrs.width / 2, attrs.height / 2, &x, &y, &child);

  // The version sits in the top byte, so 5 is sent as 0x05000000. The low bit stays 0, meaning the
  // types are listed in the message itself.
  Send(target, enter, static_cast<long>(source), version << 24, static_cast<long>(uriList), 0, 0);
  // x fills the upper 16 bits and y the lower: 300, 200 packs to 0x012C00C8.
  Send(target, position, static_cast<long>(source), 0, (x << 16) | (y & 0xFFFF), CurrentTime, static_cast<long>(copy));

  bool dropped = false;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < until) {
    // XNextEvent blocks on an empty queue, which would defeat the ten second limit, so the loop
    // polls and sleeps 10 ms instead.
    if (!XPending(dpy)) {
      struct timespec ts{0, 10 * 1000 * 1000};
      nanosleep(&ts, nullptr);
      continue;
    }
    XEvent ev;
    XNextEvent(dpy, &ev);
    // The drop waits for the window's answer, whose bit 0 means it accepts. Later status messages
    // are ignored, so the drop is sent once.
    if (ev.type == ClientMessage && ev.xclient.message_type == status && !dropped) {
      if (!(ev.xclient.data.l[1] & 1)) {
        std::fprintf(stderr, "xdnd-drop: the window refused the file\n");
        return 1;
      }
      Send(target, drop, static_cast<long>(source), 0, CurrentTime, 0, 0);
      dropped = true;
    } else if (ev.type == SelectionRequest) {
      // The window asks for the dropped file's address.
      XSelectionRequestEvent& req = ev.xselectionrequest;
      XEvent reply{};
      reply.xselection.type = SelectionNotify;
      reply.xselection.display = dpy;
      reply.xselection.requestor = req.requestor;
      reply.xselection.selection = req.selection;
      reply.xselection.target = req.target;
      reply.xselection.time = req.time;
      // None tells the requestor the conversion failed; it stands unless the file's type was asked
      // for.
      reply.xselection.property = None;
      if (req.target == uriList) {
        XChangeProperty(dpy, req.requestor, req.property, uriList, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(uri.data()), static_cast<int>(uri.size()));
        reply.xselection.property = req.property;
      }
      XSendEvent(dpy, req.requestor, False, NoEventMask, &reply);
      XFlush(dpy);
    } else if (ev.type == ClientMessage && ev.xclient.message_type == finished) {
      // Closing the connection destroys the source window and its selection, so it waits until the
      // target reports it is done.
      XCloseDisplay(dpy);
      return 0;
    }
  }
  std::fprintf(stderr, "xdnd-drop: the window did not finish the drop\n");
  return 1;
}
