#pragma once
// What a user sees of a program's start, from outside it: its top-level window on the X display,
// found by the process id the window names (_NET_WM_PID), and the window's pixels read back from
// the server as they stand on screen. The start bench polls them for the first frame that shows
// what the program draws first, with no word from the program itself.

#include <xcb/xcb.h>

#include <sys/types.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

namespace bench {

// A window's pixels (32-bit words of the server's own depth-24 layout), row by row.
struct WindowImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> pixels;
  bool operator==(const WindowImage&) const = default;
};

class ScreenWatch {
 public:
  ScreenWatch() : connection_(xcb_connect(nullptr, nullptr)) {
    if (xcb_connection_has_error(connection_)) return;
    root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
    pidAtom_ = atom("_NET_WM_PID");
  }
  ~ScreenWatch() { xcb_disconnect(connection_); }
  ScreenWatch(const ScreenWatch&) = delete;
  ScreenWatch& operator=(const ScreenWatch&) = delete;

  bool ready() const { return !xcb_connection_has_error(connection_) && pidAtom_ != XCB_ATOM_NONE; }

  // The viewable top-level window of process `pid`, if it has one yet.
  std::optional<xcb_window_t> windowOf(pid_t pid) {
    xcb_query_tree_reply_t* tree = xcb_query_tree_reply(connection_, xcb_query_tree(connection_, root_), nullptr);
    if (!tree) return std::nullopt;
    std::optional<xcb_window_t> found;
    const xcb_window_t* children = xcb_query_tree_children(tree);
    for (int i = 0, n = xcb_query_tree_children_length(tree); i < n && !found; ++i)
      if (pidOf(children[i]) == pid && viewable(children[i])) found = children[i];
    std::free(tree);
    return found;
  }

  // What `window` shows now; nothing when it cannot be read (not viewable, gone).
  std::optional<WindowImage> imageOf(xcb_window_t window) {
    xcb_get_geometry_reply_t* geometry =
        xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, window), nullptr);
    if (!geometry) return std::nullopt;
    WindowImage image{geometry->width, geometry->height, {}};
    std::free(geometry);
    xcb_get_image_reply_t* reply = xcb_get_image_reply(
        connection_,
        xcb_get_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, window, 0, 0, static_cast<std::uint16_t>(image.width),
                      static_cast<std::uint16_t>(image.height), ~0u),
        nullptr);
    if (!reply) return std::nullopt;
    const auto* data = reinterpret_cast<const std::uint32_t*>(xcb_get_image_data(reply));
    const std::size_t words = static_cast<std::size_t>(xcb_get_image_data_length(reply)) / 4;
    if (words >= static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height))
      image.pixels.assign(data, data + static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height));
    std::free(reply);
    if (image.pixels.empty()) return std::nullopt;
    for (std::uint32_t& p : image.pixels) p &= 0xffffffu;
    return image;
  }

 private:
  xcb_atom_t atom(const char* name) {
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        connection_, xcb_intern_atom(connection_, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
    const xcb_atom_t found = reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
    std::free(reply);
    return found;
  }

  pid_t pidOf(xcb_window_t window) {
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        connection_, xcb_get_property(connection_, 0, window, pidAtom_, XCB_ATOM_CARDINAL, 0, 1), nullptr);
    pid_t pid = 0;
    if (reply && xcb_get_property_value_length(reply) == 4)
      pid = static_cast<pid_t>(*static_cast<const std::uint32_t*>(xcb_get_property_value(reply)));
    std::free(reply);
    return pid;
  }

  bool viewable(xcb_window_t window) {
    xcb_get_window_attributes_reply_t* reply =
        xcb_get_window_attributes_reply(connection_, xcb_get_window_attributes(connection_, window), nullptr);
    const bool shown = reply && reply->map_state == XCB_MAP_STATE_VIEWABLE;
    std::free(reply);
    return shown;
  }

  xcb_connection_t* connection_;
  xcb_window_t root_ = XCB_NONE;
  xcb_atom_t pidAtom_ = XCB_ATOM_NONE;
};

}  // namespace bench
