/*
 * Two scoped guards: one clears override bits in the calling thread's effective capabilities, the
 * other changes a path's mode, and each destructor undoes its constructor's change.
 */
#include "support/FilePermissions.h"

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace testsupport {

namespace {

// Capabilities 1 and 2 give the mask 0b110; both are below 32, so data[0] holds them.
constexpr unsigned kOverrides = (1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH);

// The thread's own capability sets (libcap is not needed for two bits).
bool readCapabilities(__user_cap_data_struct (&data)[2]) {
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  return ::syscall(SYS_capget, &header, data) == 0;
}

bool writeCapabilities(__user_cap_data_struct (&data)[2]) {
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  return ::syscall(SYS_capset, &header, data) == 0;
}

}  // namespace

PermissionsApply::PermissionsApply() {
  __user_cap_data_struct data[2]{};
  if (!readCapabilities(data) || (data[0].effective & kOverrides) == 0) return;
  // The permitted set keeps the bits, which lets the destructor raise them again.
  data[0].effective &= ~kOverrides;
  dropped_ = writeCapabilities(data);
}

PermissionsApply::~PermissionsApply() {
  if (!dropped_) return;
  __user_cap_data_struct data[2]{};
  if (!readCapabilities(data)) return;
  // capset refuses effective bits outside the permitted set, hence the mask.
  data[0].effective |= kOverrides & data[0].permitted;
  (void)writeCapabilities(data);
}

ModeFor::ModeFor(std::filesystem::path path, std::filesystem::perms mode) : path_(std::move(path)) {
  before_ = std::filesystem::status(path_).permissions();
  std::filesystem::permissions(path_, mode);
}

ModeFor::~ModeFor() {
  // Without the error_code, a path already deleted would throw out of the destructor and terminate
  // the program.
  std::error_code ignored;
  std::filesystem::permissions(path_, before_, ignored);
}

}  // namespace testsupport
