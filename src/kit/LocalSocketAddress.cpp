#include "kit/LocalSocketAddress.h"

#include <fcntl.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace kit {

namespace {

bool fits(const std::string& path, const sockaddr_un& address) { return path.size() < sizeof address.sun_path; }

}  // namespace

Result<LocalSocketAddress> LocalSocketAddress::of(const std::filesystem::path& socket) {
  LocalSocketAddress out;
  out.file_ = socket;
  out.address_.sun_family = AF_UNIX;
  std::string spelt = socket.string();
  if (!fits(spelt, out.address_)) {
    const auto folder = socket.parent_path();
    out.folder_.reset(::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!out.folder_.valid()) {
      return fail(ErrorCode::Io, "cannot open the socket's folder " + folder.string() + ": " + std::strerror(errno));
    }
    spelt = "/proc/self/fd/" + std::to_string(out.folder_.get()) + "/" + socket.filename().string();
    if (!fits(spelt, out.address_)) return fail(ErrorCode::Unsupported, "socket name too long: " + socket.string());
  }
  std::memcpy(out.address_.sun_path, spelt.c_str(), spelt.size() + 1);
  return out;
}

}  // namespace kit
