#include "support/TempHome.h"

#include <cstdlib>
#include <system_error>

#include "kit/EventLoop.h"
#include "kit/Settings.h"
#include "kit/UserDefaults.h"

namespace testsupport {
namespace {

std::filesystem::path makeTemporaryFolder(const char* prefix) {
  std::string pattern = (std::filesystem::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
  if (!::mkdtemp(pattern.data())) throw std::runtime_error("cannot make a temporary home");
  return pattern;
}

// The home between tests. Work a test started may still write once its TempHome is gone (a picture
// cached on a worker after its screen closed); without a home of its own the kit would take the
// user's real folders, shared with the developer's app and with every other copy of the suite.
class ProcessHome {
 public:
  ProcessHome() : path_(makeTemporaryFolder("lumora-test-process")) {}
  ~ProcessHome() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

std::string homeBetweenTests() {
  static const ProcessHome home;
  return home.path().string();
}

}  // namespace

TempHome::TempHome() {
  path_ = makeTemporaryFolder("lumora-test");
  previousHome_ = homeBetweenTests();
  if (const char* old = std::getenv("LUMORA_HOME")) previousHome_ = old;
  ::setenv("LUMORA_HOME", path_.c_str(), 1);
  ::unsetenv("LUMORA_CONF");
  kit::Settings::clearOverrides();
  kit::Settings::reload();
  // Tests never depend on the machine's network or desktop session.
  kit::Settings::setOverride("network.kind", "wifi");
  kit::Settings::setOverride("keychain.backend", "file");
  kit::UserDefaults::reloadStandard();
}

TempHome::~TempHome() {
  kit::Settings::clearOverrides();
  if (previousHome_)
    ::setenv("LUMORA_HOME", previousHome_->c_str(), 1);
  else
    ::unsetenv("LUMORA_HOME");
  kit::Settings::reload();
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

void TempHome::restart() {
  kit::Settings::reload();
  kit::UserDefaults::reloadStandard();
}

void KitTest::SetUp() {
  kit::ensureEventLoop();
  home_.emplace();
}

void KitTest::TearDown() {
  // Let queued main-thread calls run while their owners' homes still exist.
  kit::processEvents();
  home_.reset();
}

}  // namespace testsupport
