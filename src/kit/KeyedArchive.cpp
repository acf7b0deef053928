/*
 * Wraps a Value in a small JSON envelope and unwraps it again, checking the envelope before
 * handing anything back. The file functions only add reading and atomic writing around the byte
 * functions.
 */
#include "kit/KeyedArchive.h"

#include "kit/Files.h"

namespace kit {
namespace {

constexpr const char* kArchiverName = "kit.KeyedArchive";
constexpr std::int64_t kArchiveVersion = 1;

}  // namespace

std::string archiveToBytes(const Value& root, const std::string& rootKey) {
  Dictionary top;
  // The root key sits one level down, so even a key named "$version" cannot clash with the
  // envelope's own.
  top.emplace(rootKey, root);
  Dictionary archive;
  archive.emplace("$archiver", Value(kArchiverName));
  archive.emplace("$version", Value(static_cast<long long>(kArchiveVersion)));
  archive.emplace("$top", Value(std::move(top)));
  return Value(std::move(archive)).toJson(true);
}

Result<Value> unarchiveFromBytes(std::string_view bytes, const std::string& rootKey) {
  auto parsed = Value::fromJson(bytes);
  if (!parsed) return fail(ErrorCode::Parse, "archive is not readable: " + parsed.error().message);
  const Value* archiver = parsed->find("$archiver");
  if (!archiver || !archiver->asString() || *archiver->asString() != kArchiverName)
    return fail(ErrorCode::Parse, "not a keyed archive");
  const Value* version = parsed->find("$version");
  // Version 1 or lower passes and 2 is refused, so raising kArchiveVersion makes earlier readers
  // reject new archives.
  if (!version || !version->asInteger() || *version->asInteger() > kArchiveVersion)
    return fail(ErrorCode::Parse, "keyed archive of an unknown version");
  const Value* top = parsed->find("$top");
  const Value* root = top ? top->find(rootKey) : nullptr;
  if (!root) return fail(ErrorCode::Parse, "keyed archive lacks the root key " + rootKey);
  // Copied out, since root points into parsed, which ends with this call.
  return *root;
}

Result<void> archiveToFile(const std::filesystem::path& path, const Value& root, const std::string& rootKey) {
  return files::writeAtomically(path, archiveToBytes(root, rootKey));
}

Result<Value> unarchiveFromFile(const std::filesystem::path& path, const std::string& rootKey) {
  auto bytes = files::readAll(path);
  // Passed on unchanged, so callers can tell a missing file from a malformed one.
  if (!bytes) return std::unexpected(bytes.error());
  return unarchiveFromBytes(*bytes, rootKey);
}

}  // namespace kit
