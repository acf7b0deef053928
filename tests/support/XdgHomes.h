#pragma once
// Several homes of one user, as on a desktop without LUMORA_HOME: each home's files in the XDG
// folders under a folder of its own, and one runtime folder for all of them (the user's, where the
// user's programs meet: pasteboards, the scheme registry, the hand-over sockets); TMPDIR too is
// each home's, to share nothing with another run of the tests. `use(name)` points
// this program's environment, and so that of the programs it starts next, at one home; the
// environment is put back when this goes. Make it in the test body, so that it goes before the
// fixture's own home does.

#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "kit/Files.h"

namespace testsupport {

class XdgHomes {
 public:
  explicit XdgHomes(std::filesystem::path root) : root_(std::move(root)) {
    for (const char* name : {"LUMORA_HOME", "HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME",
                             "XDG_STATE_HOME", "XDG_RUNTIME_DIR", "TMPDIR"}) {
      const char* value = std::getenv(name);
      saved_[name] = value ? std::optional<std::string>(value) : std::nullopt;
    }
  }
  ~XdgHomes() {
    for (const auto& [name, value] : saved_) {
      if (value)
        ::setenv(name.c_str(), value->c_str(), 1);
      else
        ::unsetenv(name.c_str());
    }
  }
  XdgHomes(const XdgHomes&) = delete;
  XdgHomes& operator=(const XdgHomes&) = delete;

  void use(const std::string& home) {
    const auto folder = root_ / home;
    ::unsetenv("LUMORA_HOME");
    ::setenv("HOME", folder.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (folder / ".config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (folder / ".local/share").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (folder / ".cache").c_str(), 1);
    ::setenv("XDG_STATE_HOME", (folder / ".local/state").c_str(), 1);
    // The app's tmp folder would otherwise be the machine's, shared with every other test run.
    (void)kit::files::createDirectories(folder / "tmp");
    ::setenv("TMPDIR", (folder / "tmp").c_str(), 1);
    (void)kit::files::createDirectories(root_ / "runtime");
    ::setenv("XDG_RUNTIME_DIR", (root_ / "runtime").c_str(), 1);
  }

 private:
  std::filesystem::path root_;
  std::map<std::string, std::optional<std::string>> saved_;
};

}  // namespace testsupport
