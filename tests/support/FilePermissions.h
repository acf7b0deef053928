#pragma once
// Real read-only and unreadable files in tests, also when the tests run as root: root passes every
// permission check through its capabilities to override them, which this drops (for the calling
// thread, while it lives) so that a file's mode holds as it does for a user.

#include <filesystem>

namespace testsupport {

class PermissionsApply {
 public:
  PermissionsApply();   // drops CAP_DAC_OVERRIDE and CAP_DAC_READ_SEARCH when held
  ~PermissionsApply();  // takes them back
  PermissionsApply(const PermissionsApply&) = delete;
  PermissionsApply& operator=(const PermissionsApply&) = delete;

 private:
  bool dropped_ = false;
};

// Sets a file's or folder's mode (e.g. 0444, 0555, 0) for its lifetime, and the old one back after.
class ModeFor {
 public:
  ModeFor(std::filesystem::path path, std::filesystem::perms mode);
  ~ModeFor();
  ModeFor(const ModeFor&) = delete;
  ModeFor& operator=(const ModeFor&) = delete;

 private:
  std::filesystem::path path_;
  std::filesystem::perms before_;
};

}  // namespace testsupport
