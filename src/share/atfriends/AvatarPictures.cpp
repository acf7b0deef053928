/*
 * Loads and rounds an avatar on first request, then answers from a map keyed by path.
 */
#include "share/atfriends/AvatarPictures.h"

#include "ui/ImageScale.h"

std::optional<kit::Image> AvatarPictures::avatar(const std::filesystem::path& file) {
  if (auto cached = cache_.find(file); cached != cache_.end()) return cached->second;
  std::optional<kit::Image> picture;
  if (auto loaded = kit::Image::load(file)) picture = ImageScale::createRoundedRectImage(*loaded, {kSide, kSide});
  // Failures are kept too, so until forget() an unreadable file stays nothing.
  cache_[file] = picture;
  return picture;
}
