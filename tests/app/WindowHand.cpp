// A program that does to another program's window what the user's hand and window manager do, on
// the X display that DISPLAY names, for tests that run the real app as a process of its own:
//   close PID        asks the window to close, as a window manager's close button does
//                    (WM_DELETE_WINDOW), and ends with 0 once the X server has passed the message
//                    on; with 1 when PID shows no window (yet) or the server refused the message
//   click PID X Y    clicks the pointer's first button at X, Y of the window (X's test extension,
//                    so the press reaches the app as a real one), and ends with 0; 1 as above
//   shown PID        ends with 0 when PID shows a window, 1 when not
//   pixel PID X Y    prints the colour at X, Y of the window as RRGGBB (hex) and ends with 0; 1 as
//                    above
// The window is PID's mapped top-level window (its _NET_WM_PID).
//
// Every request is handled by the X server before the hand lets go of its connection: a server that
// finds a client's connection hung up closes it without reading what the client wrote last, so a
// close or a button's release written just before a disconnect is lost whenever the server comes to
// it late, as it does on a loaded machine.

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <thread>

namespace {

xcb_atom_t atom(xcb_connection_t* x, const char* name) {
  auto* reply =
      xcb_intern_atom_reply(x, xcb_intern_atom(x, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
  const xcb_atom_t found = reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
  std::free(reply);
  return found;
}

std::optional<std::uint32_t> pidOf(xcb_connection_t* x, xcb_window_t window, xcb_atom_t pidAtom) {
  auto* reply = xcb_get_property_reply(x, xcb_get_property(x, 0, window, pidAtom, XCB_ATOM_CARDINAL, 0, 1), nullptr);
  std::optional<std::uint32_t> pid;
  if (reply && xcb_get_property_value_length(reply) == 4)
    pid = *static_cast<std::uint32_t*>(xcb_get_property_value(reply));
  std::free(reply);
  return pid;
}

bool viewable(xcb_connection_t* x, xcb_window_t window) {
  auto* reply = xcb_get_window_attributes_reply(x, xcb_get_window_attributes(x, window), nullptr);
  const bool shown = reply && reply->map_state == XCB_MAP_STATE_VIEWABLE;
  std::free(reply);
  return shown;
}

std::optional<xcb_window_t> windowOf(xcb_connection_t* x, xcb_window_t root, std::uint32_t pid) {
  const xcb_atom_t pidAtom = atom(x, "_NET_WM_PID");
  auto* tree = xcb_query_tree_reply(x, xcb_query_tree(x, root), nullptr);
  if (!tree) return std::nullopt;
  std::optional<xcb_window_t> found;
  const xcb_window_t* children = xcb_query_tree_children(tree);
  for (int i = xcb_query_tree_children_length(tree) - 1; i >= 0 && !found; --i) {
    if (pidOf(x, children[i], pidAtom) == pid && viewable(x, children[i])) found = children[i];
  }
  std::free(tree);
  return found;
}

// Whether the server passed the message on to the window's client (it may refuse it: the window
// gone meanwhile).
bool close(xcb_connection_t* x, xcb_window_t window) {
  xcb_client_message_event_t message{};
  message.response_type = XCB_CLIENT_MESSAGE;
  message.format = 32;
  message.window = window;
  message.type = atom(x, "WM_PROTOCOLS");
  message.data.data32[0] = atom(x, "WM_DELETE_WINDOW");
  message.data.data32[1] = XCB_CURRENT_TIME;
  xcb_generic_error_t* error = xcb_request_check(
      x, xcb_send_event_checked(x, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&message)));
  if (!error) return true;
  std::fprintf(stderr, "lumora-window-hand: the X server refused the close (error %d)\n", error->error_code);
  std::free(error);
  return false;
}

// Returns once the server has handled every request sent before (a round trip answers only then).
void handled(xcb_connection_t* x) { std::free(xcb_get_input_focus_reply(x, xcb_get_input_focus(x), nullptr)); }

void click(xcb_connection_t* x, xcb_window_t root, xcb_window_t window, int atX, int atY) {
  auto* at = xcb_translate_coordinates_reply(
      x, xcb_translate_coordinates(x, window, root, static_cast<std::int16_t>(atX), static_cast<std::int16_t>(atY)),
      nullptr);
  if (!at) return;
  xcb_test_fake_input(x, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, root, at->dst_x, at->dst_y, 0);
  std::free(at);
  xcb_flush(x);
  // The press comes once the pointer rests there, as a hand's does: a press right after the move
  // may reach the window before the move does, where the pointer was.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  xcb_test_fake_input(x, XCB_BUTTON_PRESS, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
  xcb_flush(x);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  xcb_test_fake_input(x, XCB_BUTTON_RELEASE, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
}

// The colour at X, Y of the window (24 or 32 bits a pixel, as Xvfb and a desktop give them).
std::optional<std::uint32_t> pixel(xcb_connection_t* x, xcb_window_t window, int atX, int atY) {
  auto* image = xcb_get_image_reply(x,
                                    xcb_get_image(x, XCB_IMAGE_FORMAT_Z_PIXMAP, window, static_cast<std::int16_t>(atX),
                                                  static_cast<std::int16_t>(atY), 1, 1, ~0u),
                                    nullptr);
  std::optional<std::uint32_t> colour;
  if (image && xcb_get_image_data_length(image) >= 4) {
    const std::uint8_t* bytes = xcb_get_image_data(image);
    colour = (std::uint32_t{bytes[2]} << 16) | (std::uint32_t{bytes[1]} << 8) | bytes[0];
  }
  std::free(image);
  return colour;
}

int usage() {
  std::fprintf(stderr, "usage: lumora-window-hand close PID | click PID X Y | shown PID | pixel PID X Y\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return usage();
  const std::string what = argv[1];
  const auto pid = static_cast<std::uint32_t>(std::strtoul(argv[2], nullptr, 10));
  if (what != "close" && what != "shown" && !((what == "click" || what == "pixel") && argc == 5)) return usage();
  int screenNumber = 0;
  xcb_connection_t* x = xcb_connect(nullptr, &screenNumber);
  if (xcb_connection_has_error(x)) {
    std::fprintf(stderr, "lumora-window-hand: no X display\n");
    return 2;
  }
  xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(x));
  for (int i = 0; i < screenNumber; ++i) xcb_screen_next(&screens);
  const xcb_window_t root = screens.data->root;
  const auto window = windowOf(x, root, pid);
  if (!window) {
    xcb_disconnect(x);
    return 1;
  }
  int status = 0;
  if (what == "close")
    status = close(x, *window) ? 0 : 1;
  else if (what == "click")
    click(x, root, *window, std::atoi(argv[3]), std::atoi(argv[4]));
  if (what == "pixel") {
    const auto colour = pixel(x, *window, std::atoi(argv[3]), std::atoi(argv[4]));
    if (colour)
      std::printf("%06x\n", *colour);
    else
      status = 1;
  }
  handled(x);
  xcb_disconnect(x);
  return status;
}
