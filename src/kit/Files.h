#pragma once
// File helpers. All report failures as kit::Error; none throws.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kit/Result.h"

namespace kit::files {

// Whether something is at the path, following links; false also when that cannot be told. Never
// the ground for removing or replacing anything: use presence().
bool exists(const std::filesystem::path& path);
bool isDirectory(const std::filesystem::path& path);

// Whether something is at the path, following links, where a wrong "absent" would cost data. Absent
// only when the folder that would hold it was reached and it is not there; an error (Io) when that
// cannot be told: a folder on the way missing as a whole or not a folder, a link (the path's own
// or a folder's on the way) whose target is gone, no right to look, a loop of links.
enum class Presence { Absent, Present };
Result<Presence> presence(const std::filesystem::path& path);

Result<std::string> readAll(const std::filesystem::path& path);
// The same for a file that may be larger than its reader can take: one longer than `maxBytes` fails
// (InvalidArgument) as soon as a read passes `maxBytes`; no more of it is held than that.
Result<std::string> readAtMost(const std::filesystem::path& path, std::uint64_t maxBytes);
// Where a write to `path` lands: the path itself, or, when it is a link (as a dotfile manager keeps
// a file), the file its links name in the end, which need not exist. A loop of links, or one that
// cannot be read, is an error (Io).
Result<std::filesystem::path> writeTarget(const std::filesystem::path& path);
// Writes to a temporary file beside the target ("<name>.tmp-<pid>-<n>", with the name cut to fit by
// nameFitting), flushes it and renames it over the target, so readers see the old or the new
// content, never a mix. Makes missing parent folders. A path that is
// a link is written through it: the file it names is replaced in its own folder (never made when
// missing) and the link stays.
// `mode` is the new file's permission bits: the user's alone by default (the app's files hold the
// user's data), never readable by others, not even for a moment.
Result<void> writeAtomically(const std::filesystem::path& path, std::string_view bytes, unsigned mode = 0600);
// The same for content made of pieces, written one after the other straight from where each lies
// (a header and a big payload need not be joined into one buffer first).
Result<void> writeAtomically(const std::filesystem::path& path, std::span<const std::string_view> pieces,
                             unsigned mode = 0600);
// The process that wrote a temporary file writeAtomically leaves behind when killed in the middle
// ("<name>.tmp-<pid>-<n>"), or an HTTP download's partial file ("<name>.part-<pid>-<n>", left by a
// process that ended while downloading); nullopt for any other name.
std::optional<int> temporaryFileWriter(std::string_view name);
// Removes the temporary files in `folder` whose writer is gone; those of a live process (still
// writing, or this one) are left. The number removed; a missing folder has none.
Result<std::size_t> removeLeftoverTemporaries(const std::filesystem::path& folder);
// The same for the temporary files of one file only ("<file>.tmp-<pid>-<n>"), in a folder where
// other writers' files are left alone.
Result<std::size_t> removeLeftoverTemporariesOf(const std::filesystem::path& file);
// The same, done the first time this process writes `file` and never again: a kept file rewritten
// often (the settings, the keychain) pays its folder's scan once. Failures are only logged.
void removeLeftoverTemporariesOnce(const std::filesystem::path& file);
// Whether the folder of `file` takes a new file now, as a write beside it needs (an atomic write makes
// its temporary there): an unnamed file made and dropped, so nothing is left should the process die
// here; where the file system has none, a temporary of `file`'s own name, removed at once.
Result<void> folderTakesNewFileBeside(const std::filesystem::path& file);
// The process that was writing an HTTP download's partial file ("<name>.part-<pid>-<n>", named so by
// the HTTP module beside the download's destination); nullopt for any other name.
std::optional<int> partialDownloadWriter(std::string_view name);
// Removes the partial download files in `folder` whose writer is gone (a process that ended while
// downloading); those of a live process are left. Nothing else in the folder is touched.
Result<std::size_t> removeLeftoverDownloads(const std::filesystem::path& folder);
// Appends, creating the file (0600) when missing.
Result<void> append(const std::filesystem::path& path, std::string_view bytes);

// Creates the folder with every missing intermediate folder, each made 0700; an existing folder is
// fine and keeps its mode.
Result<void> createDirectories(const std::filesystem::path& path);
// Makes the file the user's alone: creates it empty (0600, with its folders) when missing, else
// takes away what others may do with it; its content is left as it is. For files another library
// would create with wider modes (SQLite databases).
Result<void> ensurePrivateFile(const std::filesystem::path& path);
// Names (not paths) of the entries of a folder, sorted. NotFound only when nothing at all is at the
// path; a link whose target is gone is an error (Io), as is a folder that cannot be read.
Result<std::vector<std::string>> list(const std::filesystem::path& folder);
Result<void> copy(const std::filesystem::path& from, const std::filesystem::path& to);
Result<void> move(const std::filesystem::path& from, const std::filesystem::path& to);
// Renames a file beside itself as "<file>.<mark>" (then "-2", "-3", ... up to `most` names), never
// over an earlier one, so that whoever looks into them later finds each whole; a link is renamed,
// never followed. Answers the new name, or nothing when the file was gone meanwhile.
Result<std::optional<std::filesystem::path>> setAside(const std::filesystem::path& path, std::string_view mark,
                                                      int most = 100);
// setAside for a kept file that may be a link: the file the link names is set aside in its own
// folder and the link stays, so that the next write through it makes a new file there.
Result<std::optional<std::filesystem::path>> setAsideThroughLink(const std::filesystem::path& path,
                                                                 std::string_view mark);
// Removes a file or a whole folder; a missing path is fine.
Result<void> remove(const std::filesystem::path& path);
// Size in bytes of a file, or the sum of the files below a folder.
Result<std::uint64_t> size(const std::filesystem::path& path);

// A short name that stands for `text` in a file name (a long board name, a home's folder): the
// FNV-1a 64-bit hash in 16 hex digits. Stable across runs and builds; not a defence against anyone.
std::string nameDigest(std::string_view text);
// `name` when it and a suffix of `suffixBytes` fit the file-name limit (255 bytes); else its first
// bytes (whole characters of UTF-8), "~" and nameDigest(name), cut to fit.
std::string nameFitting(std::string_view name, std::size_t suffixBytes);

}  // namespace kit::files
