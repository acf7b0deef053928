#pragma once
// The desktop Secret Service through QtKeychain. Every call runs on a worker with a time limit, so a
// stuck session bus cannot hang the caller.

#include <string>

#include "kit/Result.h"

namespace kit::secretService {

// Whether the session bus offers a Secret Service (answers within half a second, or no).
bool available();
Result<void> write(const std::string& service, const std::string& account, const std::string& secret);
Result<std::string> read(const std::string& service, const std::string& account);
Result<void> remove(const std::string& service, const std::string& account);

}  // namespace kit::secretService
