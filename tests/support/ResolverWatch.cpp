#include "support/ResolverWatch.h"

#include <arpa/inet.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <thread>

namespace testsupport {
namespace {

std::mutex& namesMutex() {
  static auto* mutex = new std::mutex;
  return *mutex;
}
std::vector<std::string>& names() {
  static auto* asked = new std::vector<std::string>;
  return *asked;
}

void heard(const char* name) {
  if (!name) return;
  std::lock_guard lock(namesMutex());
  names().emplace_back(name);
}

// The question's name of a DNS message (`bytes`), or nothing for what is none.
void heardQuestion(const void* message, std::size_t size) {
  const auto* bytes = static_cast<const unsigned char*>(message);
  if (size < 13 || ((bytes[4] << 8) | bytes[5]) == 0) return;
  std::string name;
  for (std::size_t at = 12; at < size && bytes[at] != 0;) {
    const std::size_t length = bytes[at];
    if (length > 63 || at + 1 + length > size) return;
    if (!name.empty()) name += '.';
    name.append(reinterpret_cast<const char*>(bytes + at + 1), length);
    at += 1 + length;
  }
  heard(name.c_str());
}

bool isResolverPort(const sockaddr* address) {
  if (!address) return false;
  in_port_t port = 0;
  if (address->sa_family == AF_INET) port = reinterpret_cast<const sockaddr_in*>(address)->sin_port;
  if (address->sa_family == AF_INET6) port = reinterpret_cast<const sockaddr_in6*>(address)->sin6_port;
  return port == htons(53) || port == htons(5353);
}

// The sockets connected to a resolver's port, by descriptor.
constexpr int kWatchedDescriptors = 1 << 16;
std::atomic<bool> gToResolver[kWatchedDescriptors];
bool toResolver(int fd) { return fd >= 0 && fd < kWatchedDescriptors && gToResolver[fd].load(); }

template <typename Function>
Function next(const char* name) {
  return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

}  // namespace

std::vector<std::string> namesAsked() {
  std::lock_guard lock(namesMutex());
  return names();
}

bool resolverWatched() {
  using Lookup = int (*)(const char*, const char*, const addrinfo*, addrinfo**);
  auto lookup = reinterpret_cast<Lookup>(::dlsym(RTLD_DEFAULT, "getaddrinfo"));
  const addrinfo numericOnly{.ai_flags = AI_NUMERICHOST};
  addrinfo* found = nullptr;
  if (lookup && lookup("lumora-watch-probe.invalid", nullptr, &numericOnly, &found) == 0) freeaddrinfo(found);
  for (const std::string& name : namesAsked())
    if (name == "lumora-watch-probe.invalid") return true;
  return false;
}

// ---- standard error ----

namespace {
struct ErrorText {
  std::mutex mutex;
  std::string text;
};
ErrorText& errorText() {
  static auto* text = new ErrorText;
  return *text;
}
}  // namespace

StandardErrorWatch::StandardErrorWatch() {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) return;
  const int passedOn = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
  ::dup2(ends[1], STDERR_FILENO);  // the copy at 2 is inherited by child processes, as stderr is
  ::close(ends[1]);
  // Reads for the rest of the process: child processes of the web engine may write to it to the end.
  std::thread([from = ends[0], passedOn] {
    char buffer[4096];
    for (;;) {
      const ssize_t got = ::read(from, buffer, sizeof buffer);
      if (got <= 0) return;
      {
        std::lock_guard lock(errorText().mutex);
        errorText().text.append(buffer, static_cast<std::size_t>(got));
      }
      if (passedOn >= 0) static_cast<void>(::write(passedOn, buffer, static_cast<std::size_t>(got)));
    }
  }).detach();
}

StandardErrorWatch& StandardErrorWatch::start() {
  static auto* watch = new StandardErrorWatch;
  return *watch;
}

std::string StandardErrorWatch::text() const {
  std::lock_guard lock(errorText().mutex);
  return errorText().text;
}

std::size_t StandardErrorWatch::size() const {
  std::lock_guard lock(errorText().mutex);
  return errorText().text.size();
}

}  // namespace testsupport

// ---- the lookups, defined again ----

using testsupport::heard;

extern "C" {

__attribute__((visibility("default"))) int getaddrinfo(const char* node, const char* service, const addrinfo* hints,
                                                       addrinfo** found) {
  heard(node);
  static auto real = testsupport::next<int (*)(const char*, const char*, const addrinfo*, addrinfo**)>("getaddrinfo");
  return real(node, service, hints, found);
}

__attribute__((visibility("default"))) int getaddrinfo_a(int mode, gaicb* list[], int count, sigevent* event) {
  for (int i = 0; i < count; ++i)
    if (list[i]) heard(list[i]->ar_name);
  static auto real = testsupport::next<int (*)(int, gaicb**, int, sigevent*)>("getaddrinfo_a");
  return real(mode, list, count, event);
}

__attribute__((visibility("default"))) hostent* gethostbyname(const char* name) {
  heard(name);
  static auto real = testsupport::next<hostent* (*)(const char*)>("gethostbyname");
  return real(name);
}

__attribute__((visibility("default"))) hostent* gethostbyname2(const char* name, int family) {
  heard(name);
  static auto real = testsupport::next<hostent* (*)(const char*, int)>("gethostbyname2");
  return real(name, family);
}

__attribute__((visibility("default"))) int gethostbyname_r(const char* name, hostent* out, char* buffer, size_t length,
                                                           hostent** result, int* error) {
  heard(name);
  static auto real =
      testsupport::next<int (*)(const char*, hostent*, char*, size_t, hostent**, int*)>("gethostbyname_r");
  return real(name, out, buffer, length, result, error);
}

__attribute__((visibility("default"))) int gethostbyname2_r(const char* name, int family, hostent* out, char* buffer,
                                                            size_t length, hostent** result, int* error) {
  heard(name);
  static auto real =
      testsupport::next<int (*)(const char*, int, hostent*, char*, size_t, hostent**, int*)>("gethostbyname2_r");
  return real(name, family, out, buffer, length, result, error);
}

// The res_ queries, by both of the names the C library gives them.
#define LUMORA_WATCH_QUERY(name)                                                                                  \
  __attribute__((visibility("default"))) int name(const char* domain, int type, int klass, unsigned char* answer, \
                                                  int length) {                                                   \
    heard(domain);                                                                                                \
    static auto real = testsupport::next<int (*)(const char*, int, int, unsigned char*, int)>(#name);             \
    return real(domain, type, klass, answer, length);                                                             \
  }
#define LUMORA_WATCH_NQUERY(name)                                                                                     \
  __attribute__((visibility("default"))) int name(struct __res_state* state, const char* domain, int type, int klass, \
                                                  unsigned char* answer, int length) {                                \
    heard(domain);                                                                                                    \
    static auto real =                                                                                                \
        testsupport::next<int (*)(struct __res_state*, const char*, int, int, unsigned char*, int)>(#name);           \
    return real(state, domain, type, klass, answer, length);                                                          \
  }
LUMORA_WATCH_QUERY(__res_query)
LUMORA_WATCH_QUERY(__res_search)
LUMORA_WATCH_NQUERY(__res_nquery)
LUMORA_WATCH_NQUERY(__res_nsearch)

// The sockets of libraries that ask a resolver themselves.
__attribute__((visibility("default"))) int connect(int fd, const sockaddr* address, socklen_t length) {
  if (fd >= 0 && fd < testsupport::kWatchedDescriptors)
    testsupport::gToResolver[fd].store(testsupport::isResolverPort(address));
  static auto real = testsupport::next<int (*)(int, const sockaddr*, socklen_t)>("connect");
  return real(fd, address, length);
}

__attribute__((visibility("default"))) ssize_t send(int fd, const void* bytes, size_t length, int flags) {
  if (testsupport::toResolver(fd)) testsupport::heardQuestion(bytes, length);
  static auto real = testsupport::next<ssize_t (*)(int, const void*, size_t, int)>("send");
  return real(fd, bytes, length, flags);
}

__attribute__((visibility("default"))) ssize_t sendto(int fd, const void* bytes, size_t length, int flags,
                                                      const sockaddr* to, socklen_t toLength) {
  if (to ? testsupport::isResolverPort(to) : testsupport::toResolver(fd)) testsupport::heardQuestion(bytes, length);
  static auto real =
      testsupport::next<ssize_t (*)(int, const void*, size_t, int, const sockaddr*, socklen_t)>("sendto");
  return real(fd, bytes, length, flags, to, toLength);
}

namespace {
void heardMessage(int fd, const msghdr* message) {
  if (!message) return;
  const auto* to = static_cast<const sockaddr*>(message->msg_name);
  if (!(to ? testsupport::isResolverPort(to) : testsupport::toResolver(fd))) return;
  std::string whole;
  for (size_t i = 0; i < message->msg_iovlen; ++i)
    whole.append(static_cast<const char*>(message->msg_iov[i].iov_base), message->msg_iov[i].iov_len);
  testsupport::heardQuestion(whole.data(), whole.size());
}
}  // namespace

__attribute__((visibility("default"))) ssize_t sendmsg(int fd, const msghdr* message, int flags) {
  heardMessage(fd, message);
  static auto real = testsupport::next<ssize_t (*)(int, const msghdr*, int)>("sendmsg");
  return real(fd, message, flags);
}

__attribute__((visibility("default"))) int sendmmsg(int fd, mmsghdr* messages, unsigned int count, int flags) {
  for (unsigned int i = 0; i < count; ++i) heardMessage(fd, &messages[i].msg_hdr);
  static auto real = testsupport::next<int (*)(int, mmsghdr*, unsigned int, int)>("sendmmsg");
  return real(fd, messages, count, flags);
}

}  // extern "C"
