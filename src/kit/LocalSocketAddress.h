#pragma once
// The address of a local (Unix) socket file, for bind() and connect(). A socket's address holds
// at most 107 bytes of path; a socket deeper than that (a long home or TMPDIR) is addressed through
// a descriptor of its folder, "/proc/self/fd/<n>/<name>", which the kernel resolves to the same
// file: the socket stays where every program looks for it, only its spelling is short.

#include <sys/socket.h>
#include <sys/un.h>

#include <filesystem>

#include "kit/FileDescriptor.h"
#include "kit/Result.h"

namespace kit {

class LocalSocketAddress {
 public:
  // Io when a socket too deep for its path cannot have its folder opened.
  static Result<LocalSocketAddress> of(const std::filesystem::path& socket);

  const sockaddr* get() const { return reinterpret_cast<const sockaddr*>(&address_); }
  socklen_t size() const { return sizeof address_; }
  // The socket file as the file system names it (to remove it).
  const std::filesystem::path& file() const { return file_; }

 private:
  LocalSocketAddress() = default;
  sockaddr_un address_{};
  std::filesystem::path file_;
  // Open for as long as the address spells the socket through it.
  FileDescriptor folder_;
};

}  // namespace kit
