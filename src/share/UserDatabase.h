#pragma once
// The user database the app opens at launch: the seed friend cache copied into Documents when it
// is missing, and Documents/sqlite/"shared.sqlite" with table share_info, kept open for the life of
// the process and handed to the share-account store.

#include <filesystem>

namespace share {

// Documents/"weibo_friends.sqlite3".
std::filesystem::path friendDatabasePath();
// Copies the package's seed friend database into Documents, atomically, when it is not there yet
// or the copy there is not a sound database (logged, and set aside as "<name>.damaged", a folder
// in its place too). A failed copy is logged and start-up goes on.
void seedFriendDatabase();
// Opens the user database and makes it the one the share-account stores use for the rest of the
// process. False, logged, when it does not open.
bool useUserDb();
// seedFriendDatabase, then useUserDb.
bool initUserDb();

}  // namespace share
