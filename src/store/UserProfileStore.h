#pragma once
// The community profiles cached one per user in Documents/"user"/<id>.db, table "user" (the file
// is made by the community's client when the user logs in; these functions never create it).
// Values are bound as parameters; a numeric id is bound as an integer, so a match works whether the
// column holds integers or texts.

#include "kit/Result.h"
#include "model/UserInfo.h"

#include <filesystem>
#include <string>

namespace store {

// The user's file; InvalidArgument when the id cannot name a file, NotFound when there is none.
kit::Result<std::filesystem::path> userProfilePath(const std::string& userId);
// NotFound when the file or the user's row is missing; Io when the file does not open or read.
kit::Result<UserInfo> loadUserProfile(const std::string& userId);
// Replaces the user's row in the user's existing file.
kit::Result<void> saveUserProfile(const UserInfo& user);

}  // namespace store
