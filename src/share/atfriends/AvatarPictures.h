#pragma once
// Friends' avatars as the rows draw them: the file decoded once and cut to a 42 x 42 rounded
// rectangle, kept until the file is written again. Main thread only.

#include <filesystem>
#include <map>
#include <optional>

#include "kit/Image.h"

class AvatarPictures {
 public:
  static constexpr double kSide = 42;

  // The avatar in that file, or nothing when it cannot be read.
  std::optional<kit::Image> avatar(const std::filesystem::path& file);
  // The file changed: the next avatar() reads it again.
  void forget(const std::filesystem::path& file) { cache_.erase(file); }

 private:
  std::map<std::filesystem::path, std::optional<kit::Image>> cache_;
};
