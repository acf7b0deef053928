#pragma once
// A file the app keeps and could not use, told to the user: its name, why as far as the file and
// its folders show it, and a fix the user can make. The app runs as the user, never with more
// rights: a file of another user's (a backup put back by root, a copy made under sudo) can be given
// back with chown or moved aside, never mended with chmod, which only its owner may run; one of the
// user's own that the user may not read or write is mended with chmod; a link whose target is away,
// by putting the target back. Looked at when told, so a file mended meanwhile is told as it is now.
// Any thread.

#include <filesystem>
#include <optional>
#include <string>

namespace store {

enum class Kept { File, Folder };

// "cookbook.db（/home/u/Documents/cookbook.db）属于其他用户 nobody，…：请用 sudo chown u '…' 把它归还给你，
// 或把它移到别处" and the like; nothing when neither the file nor its folders show a fault the user
// could mend (an I/O error, a full disk), where the caller says what it can.
std::optional<std::string> fileFix(const std::filesystem::path& file, Kept kept = Kept::File);

// fileFix, or a line that names the file and asks the user to look at it when it shows no fault.
std::string fileFixOrCheck(const std::filesystem::path& file, Kept kept = Kept::File);

}  // namespace store
