/*
 * Calls one callback when the network may have changed, without saying what did. News comes in two
 * ways: from a kernel route socket, read when the Qt event loop finds it readable, and from a file
 * watcher over a folder named later. The two are independent, so without the socket the watcher
 * still reports.
 */
#include "kit/NetworkWatch.h"

#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QFileSystemWatcher>
#include <QSocketNotifier>

#include <array>
#include <cerrno>
#include <filesystem>

#include "kit/FileDescriptor.h"
#include "kit/Log.h"

namespace kit {
// Held by NetworkWatch::Impl, so not file-private (see the code map's "Naming and format").
namespace networkwatch_detail {

// A route socket that hears links, addresses and routes come, go and change state.
FileDescriptor openRouteNews() {
  // Non-blocking, because readRouteNews reads until nothing is left; a blocking socket would then
  // hold up the event loop.
  FileDescriptor socket(::socket(AF_NETLINK, SOCK_RAW | SOCK_NONBLOCK | SOCK_CLOEXEC, NETLINK_ROUTE));
  if (!socket.valid()) return socket;
  sockaddr_nl address{};
  address.nl_family = AF_NETLINK;
  address.nl_groups = RTMGRP_LINK | RTMGRP_IPV4_IFADDR | RTMGRP_IPV6_IFADDR | RTMGRP_IPV4_ROUTE | RTMGRP_IPV6_ROUTE;
  // Binding is what joins the groups. A failed bind drops the socket, so valid() covers both
  // steps.
  if (::bind(socket.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) socket.reset();
  return socket;
}

}  // namespace networkwatch_detail

struct NetworkWatch::Impl {
  std::function<void()> onChange;
  FileDescriptor routeNews = networkwatch_detail::openRouteNews();
  // Declared after the descriptor so that it is destroyed first, while the descriptor it listens
  // on is still open.
  std::unique_ptr<QSocketNotifier> routeNewsRead;
  QFileSystemWatcher files;

  explicit Impl(std::function<void()> fn) : onChange(std::move(fn)) {
    if (routeNews.valid()) {
      routeNewsRead = std::make_unique<QSocketNotifier>(routeNews.get(), QSocketNotifier::Read);
      QObject::connect(routeNewsRead.get(), &QSocketNotifier::activated, [this] { readRouteNews(); });
    } else {
      log(LogLevel::Warning, "network watch: no route socket (%d): link changes are not told", errno);
    }
    QObject::connect(&files, &QFileSystemWatcher::directoryChanged, [this] { onChange(); });
    QObject::connect(&files, &QFileSystemWatcher::fileChanged, [this] { onChange(); });
  }

  void readRouteNews() {
    // Only that something changed matters: drain the batch, then one look for all of it.
    std::array<char, 8192> buffer{};
    // Ten waiting messages lead to one onChange; a wake-up that reads nothing leads to none, save
    // for lost news.
    bool heard = false;
    while (::recv(routeNews.get(), buffer.data(), buffer.size(), 0) > 0) heard = true;
    if (heard || errno == ENOBUFS) onChange();  // ENOBUFS: news was lost, so look anyway
  }

  // Replaces whatever was watched before. For a folder holding eth0 it watches the folder, eth0
  // and eth0/operstate. Entries are listed once, so one that appears later is itself watched only
  // after another call. A missing folder leaves nothing watched.
  void watch(const std::filesystem::path& folder) {
    // Qt warns when given an empty list, hence the checks here and before addPaths.
    if (!files.files().isEmpty()) files.removePaths(files.files());
    if (!files.directories().isEmpty()) files.removePaths(files.directories());
    QStringList paths;
    std::error_code ec;
    if (std::filesystem::is_directory(folder, ec)) paths << QString::fromStdString(folder.string());
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
      paths << QString::fromStdString(it->path().string());
      std::error_code probe;
      if (std::filesystem::exists(it->path() / "operstate", probe))
        paths << QString::fromStdString((it->path() / "operstate").string());
    }
    if (!paths.isEmpty()) files.addPaths(paths);
  }
};

NetworkWatch::NetworkWatch(std::function<void()> onChange) : impl_(std::make_unique<Impl>(std::move(onChange))) {}

NetworkWatch::~NetworkWatch() = default;

void NetworkWatch::watchFolder(const std::string& folder) { impl_->watch(folder); }

bool NetworkWatch::hearsTheKernel() const { return impl_->routeNews.valid(); }

}  // namespace kit
