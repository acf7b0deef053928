#include "kit/UrlHandover.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "kit/EventLoop.h"
#include "kit/FileDescriptor.h"
#include "kit/Files.h"
#include "kit/LocalSocketAddress.h"
#include "kit/Log.h"
#include "kit/Paths.h"
#include "kit/SharedFolder.h"

namespace kit {

namespace {

constexpr std::chrono::milliseconds kPeerReadLimit{5000};
constexpr std::size_t kMaxPending = 64;

// The home is where its one-copy lock lives (the preferences folder, HomeLock), spelt without
// links so that two spellings of one home meet.
std::string homeKey() {
  std::error_code ec;
  auto folder = std::filesystem::weakly_canonical(Paths::preferences(), ec);
  return files::nameDigest((ec ? Paths::preferences() : folder).string());
}

Result<LocalSocketAddress> socketAddress() {
  auto socket = UrlHandover::socketPath();
  if (!socket) return std::unexpected(socket.error());
  return LocalSocketAddress::of(*socket);
}

// One connect that never waits: 0 when connected, else the errno. A copy that takes no connection
// (stopped, or hung) leaves callers in its listen backlog, and once that is full a blocking connect
// would wait for it for ever; a Unix socket then answers EAGAIN at once.
int connectNow(int fd, const LocalSocketAddress& address) {
  for (;;) {
    if (::connect(fd, address.get(), address.size()) == 0) return 0;
    if (errno != EINTR) return errno;
  }
}

// Whether an app accepts connections on the socket (one that ended leaves the file behind): one
// with a full backlog listens too. Connected and closed at once: the app reads the close and hands
// nothing on.
bool anyoneListens(const LocalSocketAddress& address) {
  FileDescriptor sock(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!sock.valid()) return false;
  const int error = connectNow(sock.get(), address);
  return error == 0 || error == EAGAIN;
}

// A connection to the app, tried again while its backlog is full (the kernel offers nothing to
// poll for until a place frees up) until the deadline. NotFound when no app listens.
constexpr std::chrono::milliseconds kConnectFirstRetry{1};
constexpr std::chrono::milliseconds kConnectLongestRetry{50};

Result<FileDescriptor> connectBy(const LocalSocketAddress& address, std::chrono::steady_clock::time_point deadline) {
  FileDescriptor sock(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!sock.valid()) return fail(ErrorCode::Io, "no socket");
  auto retry = kConnectFirstRetry;
  for (;;) {
    const int error = connectNow(sock.get(), address);
    if (error == 0) return sock;
    if (error != EAGAIN) return fail(ErrorCode::NotFound, std::string("no running app: ") + std::strerror(error));
    if (std::chrono::steady_clock::now() >= deadline) {
      return fail(ErrorCode::Timeout, "the running app takes no connection");
    }
    std::this_thread::sleep_for(retry);
    retry = std::min(retry * 2, kConnectLongestRetry);
  }
}

bool waitFor(int fd, short events, std::chrono::steady_clock::time_point deadline) {
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd p{fd, events, 0};
    const int rc = ::poll(&p, 1, static_cast<int>(left.count()));
    if (rc > 0) return true;
    if (rc < 0 && errno != EINTR) return false;
  }
}

// Writes all of `bytes` to a non-blocking socket, waiting for room until the deadline.
Result<void> writeAll(int fd, std::string_view bytes, std::chrono::steady_clock::time_point deadline) {
  while (!bytes.empty()) {
    const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (!waitFor(fd, POLLOUT, deadline)) return fail(ErrorCode::Timeout, "the running app did not take the URL");
      continue;
    }
    if (n <= 0) return fail(ErrorCode::Network, "the running app closed the connection");
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return {};
}

// Reads up to "\n" (not included) within the deadline; nullopt on a close, a time-out or a line
// longer than `limit`.
std::optional<std::string> readLine(int fd, std::size_t limit, std::chrono::steady_clock::time_point deadline) {
  std::string line;
  char buffer[4096];
  while (true) {
    if (!waitFor(fd, POLLIN, deadline)) return std::nullopt;
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return std::nullopt;
    line.append(buffer, static_cast<std::size_t>(n));
    if (auto end = line.find('\n'); end != std::string::npos) {
      line.resize(end);
      return line;
    }
    if (line.size() > limit) return std::nullopt;
  }
}

}  // namespace

Result<std::filesystem::path> UrlHandover::socketPath() {
  auto folder = SharedFolder::path();
  if (!folder) return std::unexpected(folder.error());
  return *folder / ("app-" + homeKey() + ".sock");
}

struct UrlHandover::State {
  std::function<void(const std::string&)> handler;
  int listenFd = -1;
  int wakePipe[2] = {-1, -1};
  std::thread thread;
  std::string path;
  // Cleared when the server goes: URLs still queued for the main thread are then dropped.
  std::shared_ptr<std::atomic<bool>> alive = std::make_shared<std::atomic<bool>>(true);
};

Result<void> UrlHandover::send(const std::string& url, std::chrono::milliseconds timeout) {
  if (url.size() > kMaxUrlBytes || url.find('\n') != std::string::npos) {
    return fail(ErrorCode::InvalidArgument, "URL too long or with a line break");
  }
  // One wait for all of it: a copy that is stopped or hung holds up a launch no longer than this.
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  auto address = socketAddress();
  if (!address) return std::unexpected(address.error());
  auto sock = connectBy(*address, deadline);
  if (!sock) return std::unexpected(sock.error());
  if (auto written = writeAll(sock->get(), url + "\n", deadline); !written) return written;
  auto answer = readLine(sock->get(), 16, deadline);
  if (!answer) return fail(ErrorCode::Timeout, "the running app did not take the URL");
  if (*answer != "ok") return fail(ErrorCode::Other, "the running app refused the URL");
  return {};
}

Result<std::unique_ptr<UrlHandover>> UrlHandover::listen(std::function<void(const std::string&)> handler) {
  auto address = socketAddress();
  if (!address) return std::unexpected(address.error());
  // A socket file nobody answers on is left from an app that ended without removing it.
  if (anyoneListens(*address)) return fail(ErrorCode::Other, "another app already listens for this home");
  ::unlink(address->file().c_str());
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return fail(ErrorCode::Io, "no socket");
  if (::bind(fd, address->get(), address->size()) != 0 || ::listen(fd, 16) != 0) {
    ::close(fd);
    return fail(ErrorCode::Io, std::string("cannot listen: ") + std::strerror(errno));
  }
  std::unique_ptr<UrlHandover> server(new UrlHandover());
  server->state_ = std::make_shared<State>();
  auto& state = *server->state_;
  state.handler = std::move(handler);
  state.listenFd = fd;
  state.path = address->file().string();
  if (::pipe2(state.wakePipe, O_CLOEXEC) != 0) return fail(ErrorCode::Io, "no pipe");
  state.thread = std::thread([raw = server.get()] { raw->acceptLoop(); });
  return server;
}

UrlHandover::~UrlHandover() {
  if (!state_) return;
  state_->alive->store(false);
  if (state_->wakePipe[1] >= 0) {
    const char c = 0;
    (void)!::write(state_->wakePipe[1], &c, 1);
  }
  if (state_->thread.joinable()) state_->thread.join();
  ::unlink(state_->path.c_str());
  ::close(state_->listenFd);
  ::close(state_->wakePipe[0]);
  ::close(state_->wakePipe[1]);
}

// A connection whose URL has not fully arrived: the accept thread reads every such connection as
// its bytes come, so a caller that connects and stays silent delays nobody else.
struct UrlHandover::Pending {
  // Shared: closed once, whichever side lets go last (the accept thread or the main thread).
  std::shared_ptr<FileDescriptor> client;
  std::string bytes;
  std::chrono::steady_clock::time_point deadline;
};

void UrlHandover::acceptLoop() {
  std::vector<Pending> pending;
  while (true) {
    std::vector<pollfd> fds = {{state_->listenFd, POLLIN, 0}, {state_->wakePipe[0], POLLIN, 0}};
    for (const Pending& p : pending) fds.push_back({p.client->get(), POLLIN, 0});
    int waitMs = -1;
    if (!pending.empty()) {
      auto first = pending.front().deadline;
      for (const Pending& p : pending) first = std::min(first, p.deadline);
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(first - std::chrono::steady_clock::now());
      waitMs = static_cast<int>(std::max<std::int64_t>(0, left.count()) + 1);
    }
    if (::poll(fds.data(), fds.size(), waitMs) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (fds[1].revents) return;
    const auto now = std::chrono::steady_clock::now();
    std::vector<Pending> waiting;
    for (std::size_t i = 0; i < pending.size(); ++i) {
      Pending& p = pending[i];
      const bool ready = fds[i + 2].revents != 0;
      if (ready ? readMore(p) : now < p.deadline) waiting.push_back(std::move(p));
    }
    pending = std::move(waiting);
    if (fds[0].revents & POLLIN) {
      const int client = ::accept4(state_->listenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
      if (client >= 0) admit(client, pending);
    }
  }
}

void UrlHandover::admit(int fd, std::vector<Pending>& pending) {
  auto client = std::make_shared<FileDescriptor>(fd);
  ucred peer{};
  socklen_t length = sizeof peer;
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0 || peer.uid != ::getuid()) {
    kit::log(LogLevel::Warning, "URL hand-over refused: the caller is another user");
    return;
  }
  // Silent callers cannot pile up without bound: the oldest gives way.
  if (pending.size() >= kMaxPending) pending.erase(pending.begin());
  pending.push_back({std::move(client), {}, std::chrono::steady_clock::now() + kPeerReadLimit});
}

bool UrlHandover::readMore(Pending& p) {
  char buffer[4096];
  while (true) {
    const ssize_t n = ::recv(p.client->get(), buffer, sizeof buffer, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return std::chrono::steady_clock::now() < p.deadline;
    if (n <= 0) return false;
    p.bytes.append(buffer, static_cast<std::size_t>(n));
    if (const auto end = p.bytes.find('\n'); end != std::string::npos) {
      p.bytes.resize(end);
      dispatch(p);
      return false;
    }
    if (p.bytes.size() > kMaxUrlBytes) return false;
  }
}

void UrlHandover::dispatch(Pending& p) {
  // The answer goes out only after the handler ran on the main thread.
  runOnMain([alive = state_->alive, handler = state_->handler, client = std::move(p.client), url = std::move(p.bytes)] {
    if (!alive->load()) return;
    handler(url);
    // The socket is non-blocking: wait for room, briefly, as the caller waits for this answer.
    const auto deadline = std::chrono::steady_clock::now() + kPeerReadLimit;
    std::string_view answer = "ok\n";
    while (!answer.empty() && waitFor(client->get(), POLLOUT, deadline)) {
      const ssize_t n = ::send(client->get(), answer.data(), answer.size(), MSG_NOSIGNAL);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return;
      answer.remove_prefix(static_cast<std::size_t>(n));
    }
  });
}

}  // namespace kit
