/*
 * Works out paths in Documents and its parent folder, and copies packaged files to them or deletes
 * them. getParentFolderName is the shared step for reaching the parent. The two setting-file
 * copies choose their folder through writableFolder, while copyConfigFileToWritableFolder goes
 * straight to the parent.
 */
#include "speech/frontend/support/FilePathUtilities.h"

#include <unistd.h>

#include <filesystem>

#include "kit/Files.h"
#include "kit/Log.h"
#include "kit/Paths.h"

namespace fs = std::filesystem;

namespace {

// The empty check matters because callers treat an empty string as "no folder".
bool writable(const std::string& folder) { return !folder.empty() && access(folder.c_str(), W_OK) == 0; }

std::string bundleFile(const std::string& name) { return kit::Paths::resource(name).string(); }

bool copyFile(const std::string& from, const std::string& to) { return kit::files::copy(from, to).has_value(); }

bool exists(const std::string& path) {
  std::error_code error;
  // With the error_code overload a path that cannot be examined counts as absent instead of
  // throwing.
  return fs::exists(path, error);
}

// Documents, or its parent when Documents is not writable (empty when neither is).
std::string writableFolder() {
  const std::string docs = FilePathUtilities::getDocumentDirectory();
  if (writable(docs)) return docs;
  const auto parent = FilePathUtilities::getParentFolderName(docs);
  return parent && writable(*parent) ? *parent : std::string();
}

}  // namespace

std::string FilePathUtilities::getDocumentDirectory() { return kit::Paths::documents().string(); }

std::string FilePathUtilities::getFileFullPathInDocument(const std::string& name) {
  const std::string path = getDocumentDirectory() + name;
  kit::log(kit::LogLevel::Debug, "getFileFullPathInDocument fileFullPath is %s", path.c_str());
  return path;
}

std::string FilePathUtilities::getFileFullPath(const std::string& name) {
  const std::string inDocs = getDocumentDirectory() + name;
  // Only the Documents path is tested; the fallback is returned whether or not a file is there.
  if (exists(inDocs)) return inDocs;
  const auto parent = getParentFolderName(getDocumentDirectory());
  return parent.value_or("") + "/" + name;
}

std::optional<std::string> FilePathUtilities::getParentFolderName(const std::string& path) {
  // size() is unsigned, so `size() - 2` below would wrap round for a shorter path.
  if (path.size() < 2) return std::nullopt;
  // Starting at the second-to-last character skips a trailing "/". For "/data/app/Documents/" the
  // search finds index 9 and the result is "/data/app"; for "/Documents" it finds index 0 and the
  // result is nullopt.
  const std::size_t slash = path.rfind('/', path.size() - 2);
  if (slash == std::string::npos || slash == 0 || slash == path.size() - 2) return std::nullopt;
  kit::log(kit::LogLevel::Debug, "character / is at: %zu", slash);
  return path.substr(0, slash);
}

bool FilePathUtilities::copySettingFileToDocumentFolderIfNotExist(const std::string& name) {
  const std::string folder = writableFolder();
  if (folder.empty()) return false;
  const std::string target = folder + "/" + name;
  // An existing file is left untouched and counts as success, so changes made to it survive later
  // calls.
  if (exists(target)) return true;
  return copyFile(bundleFile(name), target);
}

// Replaces whatever is at the target with the packaged file, and gives up if the existing one
// cannot be removed.
bool FilePathUtilities::copySettingFileToDocumentFolder(const std::string& name) {
  const std::string folder = writableFolder();
  if (folder.empty()) return false;
  const std::string target = folder + "/" + name;
  // An absent file is copied too: there is nothing to remove first.
  if (exists(target) && !kit::files::remove(target)) return false;
  return copyFile(bundleFile(name), target);
}

bool FilePathUtilities::deleteFileInDocFolder(const std::string& name) {
  return kit::files::remove(getDocumentDirectory() + "/" + name).has_value();
}

bool FilePathUtilities::deleteFileInFolder(const std::string& folder, const std::string& name) {
  // The two parts are joined without a separator, so `folder` has to end in "/": "/tmp/" and
  // "a.cfg" give "/tmp/a.cfg".
  const std::string path = folder + name;
  // A missing file is reported as false, the same as a failed removal.
  if (!exists(path)) return false;
  return kit::files::remove(path).has_value();
}

bool FilePathUtilities::copyConfigFileToWritableFolder(const std::string& name) {
  const std::string docs = getDocumentDirectory();
  kit::log(kit::LogLevel::Debug, "getDocumentDirectory is %s", docs.c_str());
  const auto parent = getParentFolderName(docs);
  if (!parent) return false;
  const std::string bundle = kit::Paths::resources().string();
  kit::log(kit::LogLevel::Debug, "bundlePath is %s", bundle.c_str());
  kit::log(kit::LogLevel::Debug, "parentFolder is %s", parent->c_str());
  const std::string from = bundle + "/" + name;
  // No writability test comes first; a parent that cannot be written shows up as a failed copy.
  const bool copied = copyFile(from, *parent + "/" + name);
  kit::log(kit::LogLevel::Debug,
           copied ? "copy srcPath %s to parentFolder %s successfully!" : "copy srcPath %s to parentFolder %s failed!",
           from.c_str(), parent->c_str());
  return copied;
}

// Gives the path that copyConfigFileToWritableFolder writes for the same name, without checking
// that the file exists.
std::optional<std::string> FilePathUtilities::getDocParentFolderByFileName(const std::string& name) {
  const auto parent = getParentFolderName(getDocumentDirectory());
  if (!parent) return std::nullopt;
  return *parent + "/" + name;
}
