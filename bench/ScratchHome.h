#pragma once
// A temporary LUMORA_HOME for a benchmark run, made before the kit first asks for a folder and
// removed at the end: a run never touches the user's own folders (or another run's).

#include <stdlib.h>

#include <filesystem>
#include <string>
#include <system_error>

namespace bench {

class ScratchHome {
 public:
  ScratchHome() {
    std::string pattern = (std::filesystem::temp_directory_path() / "lumora-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data())) path_ = pattern;
    ::setenv("LUMORA_HOME", path_.empty() ? "/nonexistent/lumora-bench" : path_.c_str(), 1);
  }
  ~ScratchHome() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  ScratchHome(const ScratchHome&) = delete;
  ScratchHome& operator=(const ScratchHome&) = delete;

 private:
  std::filesystem::path path_;
};

}  // namespace bench
