#include "kit/Keychain.h"

#include <sys/stat.h>

#include <mutex>

#include "kit/Files.h"
#include "kit/Log.h"
#include "kit/Paths.h"
#include "kit/Settings.h"
#include "kit/Value.h"
#include "kit/qt/SecretService.h"

namespace kit::Keychain {
namespace {

constexpr const char* kFileName = "keychain.json";

std::mutex& fileMutex() {
    static std::mutex m;
    return m;
}

bool useSecretService() {
    static const bool use = [] {
        const std::string backend = Settings::string("keychain.backend");
        if (backend == "file") return false;
        if (backend == "secret-service") return true;
        return secretService::available();
    }();
    return use;
}

std::filesystem::path keychainFile() { return Paths::preferences() / kFileName; }

// The stored entries. A missing file is an empty keychain; a file that cannot be read is an error, so
// that a write never replaces secrets it could not see; a damaged file is set aside for inspection
// (still private to the user) and the keychain starts empty.
Result<Dictionary> readFile() {
    const auto path = keychainFile();
    auto text = files::readAll(path);
    if (!text) {
        if (text.error().code == ErrorCode::NotFound) return Dictionary{};
        return std::unexpected(text.error());
    }
    auto parsed = Value::fromJson(*text);
    if (!parsed || !parsed->asDictionary()) {
        logText(LogLevel::Error, "keychain file is damaged; set aside, starting empty");
        if (auto moved = files::move(path, path.string() + ".damaged"); !moved) return std::unexpected(moved.error());
        return Dictionary{};
    }
    return *parsed->asDictionary();
}

Result<void> writeFile(const Dictionary& entries) {
    const auto path = keychainFile();
    // Only the user may read it, from the moment the file exists.
    return files::writeAtomically(path, Value(entries).toJson(), S_IRUSR | S_IWUSR);
}

std::string entryKey(const std::string& service, const std::string& account) { return service + "\n" + account; }

}  // namespace

std::string backendName() { return useSecretService() ? "secret-service" : "file"; }

Result<void> setSecret(const std::string& service, const std::string& account, const std::string& secret) {
    if (useSecretService()) return secretService::write(service, account, secret);
    std::lock_guard lock(fileMutex());
    auto entries = readFile();
    if (!entries) return std::unexpected(entries.error());
    (*entries)[entryKey(service, account)] = Value(secret);
    return writeFile(*entries);
}

Result<std::string> secret(const std::string& service, const std::string& account) {
    if (useSecretService()) return secretService::read(service, account);
    std::lock_guard lock(fileMutex());
    const auto entries = readFile();
    if (!entries) return std::unexpected(entries.error());
    auto it = entries->find(entryKey(service, account));
    if (it == entries->end() || !it->second.asString()) return fail(ErrorCode::NotFound, "no secret stored");
    return *it->second.asString();
}

Result<void> removeSecret(const std::string& service, const std::string& account) {
    if (useSecretService()) return secretService::remove(service, account);
    std::lock_guard lock(fileMutex());
    auto entries = readFile();
    if (!entries) return std::unexpected(entries.error());
    if (entries->erase(entryKey(service, account)) == 0) return {};
    return writeFile(*entries);
}

}  // namespace kit::Keychain
