/*
 * Counts the users of each engine family and makes its init and fini calls under that family's
 * lock. If a new wrapper begins before the old one ends, the count goes 1, 2, 1 and fini is not
 * called.
 */
#include "speech/frontend/support/EngineFamilies.h"

#include <mutex>

#include "speech/frontend/support/EngineLogFolder.h"

namespace {

struct Family {
  std::mutex mutex;
  EngineFamilyCalls calls{nullptr, nullptr};  // from the latest begin
  int users = 0;
  bool ended = false;  // ended at the application's quit
};

Family& familyOf(EngineFamily family) {
  static Family recognition;
  static Family synthesis;
  return family == EngineFamily::Recognition ? recognition : synthesis;
}

void finiOf(Family& f) {
  if (f.calls.fini != nullptr) f.calls.fini();
}

}  // namespace

int beginEngineUse(EngineFamily family, EngineFamilyCalls calls, const std::string& config, bool alreadyUser) {
  Family& f = familyOf(family);
  std::lock_guard lock(f.mutex);
  f.calls = calls;
  useAppLogFolderForEngine();
  const int code = calls.init(config.c_str());
  if (code != 0) {
    if (family == EngineFamily::Synthesis && f.users == 0) finiOf(f);
    return code;
  }
  f.ended = false;
  // A wrapper that begins again is not counted twice, so its single end still balances.
  if (!alreadyUser) ++f.users;
  return 0;
}

void endEngineUse(EngineFamily family) {
  Family& f = familyOf(family);
  std::lock_guard lock(f.mutex);
  if (f.users == 0) return;
  if (--f.users == 0 && !f.ended) finiOf(f);
}

int engineUsers(EngineFamily family) {
  Family& f = familyOf(family);
  std::lock_guard lock(f.mutex);
  return f.users;
}

void endEngineFamilyAtQuit(EngineFamily family) {
  Family& f = familyOf(family);
  std::lock_guard lock(f.mutex);
  if (f.users > 0 && !f.ended) finiOf(f);
  // The count stays as it is: later ends still lower it but skip fini, until a successful begin
  // clears the flag.
  f.ended = true;
}
