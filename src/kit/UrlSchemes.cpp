/*
 * Keeps a JSON map from URL scheme to argument list in the shared folder, and starts the program
 * listed for a URL. Changes go through update, which reads the file, alters the map in memory and
 * writes it back while holding an exclusive lock. Lookups take the same lock shared, but go on
 * without it when the wait runs out. No state stays in memory between calls, so a change by
 * another program shows at the next lookup.
 */
#include "kit/UrlSchemes.h"

#include <spawn.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <map>

#include <nlohmann/json.hpp>

#include "kit/FileDescriptor.h"
#include "kit/Files.h"
#include "kit/Log.h"
#include "kit/ProgramEnvironment.h"
#include "kit/SharedFolder.h"

namespace kit::UrlSchemes {

namespace {

using Registry = std::map<std::string, std::vector<std::string>>;

// The lock is a file of its own because each write replaces the registry by rename: a lock taken
// on the registry would stay with the replaced file and no longer keep others out.
struct RegistryPaths {
  std::filesystem::path file, lock;
};

Result<RegistryPaths> registryPaths() {
  auto folder = SharedFolder::path();
  if (!folder) return std::unexpected(folder.error());
  return RegistryPaths{*folder / "url-schemes.json", *folder / "url-schemes.lock"};
}

// Text that is not a JSON object gives an empty map. A bad entry is dropped alone and the others
// stay.
Registry parse(const std::string& text) {
  Registry out;
  auto json = nlohmann::json::parse(text, nullptr, false);
  if (!json.is_object()) return out;
  for (auto& [scheme, argv] : json.items()) {
    if (!isValidScheme(scheme) || !argv.is_array() || argv.empty()) continue;
    std::vector<std::string> args;
    for (auto& a : argv) {
      if (!a.is_string()) {
        // Emptying the list drops the entry below: ["/opt/a", 3] is skipped whole, not cut down to
        // its first argument.
        args.clear();
        break;
      }
      args.push_back(a.get<std::string>());
    }
    if (!args.empty()) out[scheme] = std::move(args);
  }
  return out;
}

Registry readRegistry(const RegistryPaths& paths) {
  auto text = files::readAll(paths.file);
  return text ? parse(*text) : Registry{};
}

Result<void> writeRegistry(const RegistryPaths& paths, const Registry& registry) {
  nlohmann::json json = nlohmann::json::object();
  for (auto& [scheme, argv] : registry) json[scheme] = argv;
  return files::writeAtomically(paths.file, json.dump(2) + "\n");
}

// One read-modify-write of the registry under its lock. Without the lock another program's change,
// made at the same time, could be lost: past kLockWait the change is not made and the error says
// which lock was held (the caller tells the user or its log).
template <class Change>
Result<void> update(Change change) {
  auto paths = registryPaths();
  if (!paths) return std::unexpected(paths.error());
  // Must stay in scope until the write has returned, so that no other change falls between the
  // read and the write.
  auto lock = FileDescriptor::lock(paths->lock, LOCK_EX, kLockWait);
  if (!lock) return std::unexpected(lock.error());
  Registry registry = readRegistry(*paths);
  change(registry);
  return writeRegistry(*paths, registry);
}

// The path must be absolute since posix_spawn searches no PATH, and a relative one would depend on
// the launching program's working directory. Whether the program exists is not checked.
Result<void> checkHandler(const std::vector<std::string>& argv) {
  if (argv.empty() || !std::filesystem::path(argv.front()).is_absolute()) {
    return fail(ErrorCode::InvalidArgument, "a handler needs the program's absolute path");
  }
  return {};
}

}  // namespace

bool isValidScheme(std::string_view scheme) {
  if (scheme.empty() || !std::isalpha(static_cast<unsigned char>(scheme.front()))) return false;
  return std::all_of(scheme.begin(), scheme.end(),
                     [](unsigned char c) { return std::isalnum(c) || c == '+' || c == '-' || c == '.'; });
}

// Cuts at the first colon, so "Foo:a:b" gives "foo", while "/tmp/a:b" gives nothing because
// "/tmp/a" is no valid scheme.
std::string schemeOf(std::string_view url) {
  const auto colon = url.find(':');
  if (colon == std::string_view::npos) return {};
  std::string scheme(url.substr(0, colon));
  if (!isValidScheme(scheme)) return {};
  std::transform(scheme.begin(), scheme.end(), scheme.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return scheme;
}

Result<void> registerHandler(const std::string& scheme, const std::vector<std::string>& argv) {
  return registerHandlers({scheme}, argv);
}

Result<void> registerHandlers(const std::vector<std::string>& schemes, const std::vector<std::string>& argv) {
  for (const auto& scheme : schemes) {
    if (!isValidScheme(scheme)) return fail(ErrorCode::InvalidArgument, "not a URL scheme: " + scheme);
  }
  if (auto checked = checkHandler(argv); !checked) return checked;
  return update([&](Registry& registry) {
    // The added colon lets schemeOf fold the case: "Foo" is stored as "foo", the key handlerFor
    // looks up.
    for (const auto& scheme : schemes) registry[schemeOf(scheme + ":")] = argv;
  });
}

Result<void> unregisterHandler(const std::string& scheme) {
  // An invalid scheme gives an empty key, which parse never lets into the map, so the erase
  // removes nothing.
  const std::string key = schemeOf(scheme + ":");
  return update([&](Registry& registry) { registry.erase(key); });
}

std::optional<std::vector<std::string>> handlerFor(std::string_view url) {
  const std::string scheme = schemeOf(url);
  if (scheme.empty()) return std::nullopt;
  auto paths = registryPaths();
  if (!paths) return std::nullopt;
  // A short wait lets a change under way land first; past it (a program that keeps the lock, on
  // the main thread's time) the registry is read as it stands, whole, since changes replace it by
  // rename.
  const auto lock = FileDescriptor::lock(paths->lock, LOCK_SH, kReadLockWait);
  if (!lock) {
    kit::log(LogLevel::Info, "URL scheme registry read without its lock: %s", lock.error().message.c_str());
  }
  Registry registry = readRegistry(*paths);
  auto it = registry.find(scheme);
  if (it == registry.end()) return std::nullopt;
  return it->second;
}

Result<int> launch(const std::string& url) {
  auto handler = handlerFor(url);
  if (!handler) return fail(ErrorCode::NotFound, "no program takes URLs of scheme " + schemeOf(url));
  std::vector<std::string> args = *handler;
  args.push_back(url);
  std::vector<char*> argv;
  // These pointers lead into args, so the URL has to be appended before this loop: a later
  // push_back could move the strings.
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  // posix_spawn, not a shell: the URL is one argument whatever it holds.
  programs::Environment environment;
  const int rc = ::posix_spawn(&pid, argv.front(), nullptr, nullptr, argv.data(), environment.entries());
  // posix_spawn returns the error number itself, so the message is made from rc, not errno.
  if (rc != 0) return fail(ErrorCode::Io, "cannot start " + args.front() + ": " + std::strerror(rc));
  kit::log(LogLevel::Info, "opened a URL of scheme %s in %s", schemeOf(url).c_str(), args.front().c_str());
  return static_cast<int>(pid);
}

}  // namespace kit::UrlSchemes
