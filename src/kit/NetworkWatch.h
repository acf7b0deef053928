#pragma once
// Tells when the machine's network may have changed, so that a monitor looks again only then: the
// kernel's news of links, addresses and routes (a netlink route socket) and changes in a folder of
// interface files (the interfaces folder a look reads: the folder, each interface's folder and its
// "operstate"). It says nothing about what changed; the owner looks. Main thread only.

#include <functional>
#include <memory>
#include <string>

namespace kit {

class NetworkWatch {
 public:
  // onChange runs on the main thread, once for each batch of news.
  explicit NetworkWatch(std::function<void()> onChange);
  ~NetworkWatch();
  NetworkWatch(const NetworkWatch&) = delete;
  NetworkWatch& operator=(const NetworkWatch&) = delete;

  // Watches this folder in place of the last one (and its interfaces as they stand now; called
  // again after each change, the watch follows interfaces that come and go).
  void watchFolder(const std::string& folder);
  // Whether the kernel's news can be heard: without it a link going up or down is not told (the
  // files under /sys say nothing when they change), and the owner must look again on its own.
  bool hearsTheKernel() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace kit
