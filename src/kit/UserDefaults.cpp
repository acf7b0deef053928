#include "kit/UserDefaults.h"

#include <memory>

#include "kit/EventLoop.h"
#include "kit/Files.h"
#include "kit/Log.h"
#include "kit/Paths.h"

namespace kit {
namespace {

constexpr const char* kDefaultsFileName = "lumora-defaults.json";

std::mutex& standardMutex() {
  static std::mutex m;
  return m;
}

std::unique_ptr<UserDefaults>& standardSlot() {
  static std::unique_ptr<UserDefaults> slot;
  return slot;
}

struct NotSavedHandler {
  std::mutex mutex;
  std::function<void(UserDefaults::NotSavedReason)> handler;
};
NotSavedHandler& notSavedHandler() {
  static NotSavedHandler held;
  return held;
}

}  // namespace

void UserDefaults::setOnChangeNotSaved(std::function<void(NotSavedReason)> handler) {
  NotSavedHandler& held = notSavedHandler();
  std::lock_guard lock(held.mutex);
  held.handler = std::move(handler);
}

void UserDefaults::tellNotSaved(NotSavedReason reason) {
  if (toldNotSaved_ || !hasEventLoop()) return;
  toldNotSaved_ = true;
  runOnMain(guard_, [reason] {
    NotSavedHandler& held = notSavedHandler();
    std::function<void(NotSavedReason)> handler;
    {
      std::lock_guard lock(held.mutex);
      handler = held.handler;
    }
    if (handler) handler(reason);
  });
}

bool UserDefaults::fileUnreadable() const {
  std::lock_guard lock(mutex_);
  return fileUnreadable_;
}

bool UserDefaults::readAgain() {
  bool read = false;
  {
    std::lock_guard lock(mutex_);
    read = readAgainLocked();
  }
  if (read) scheduleSave();
  return read;
}

bool UserDefaults::readAgainLocked() {
  if (!fileUnreadable_) return false;
  auto text = files::readAll(file_);
  if (!text) return false;
  auto parsed = Value::fromJson(*text);
  if (!parsed || !parsed->asDictionary()) return false;  // set aside only by a launch, never mid-run
  Dictionary values = std::move(*parsed->asDictionary());
  // What the file holds stands; what this launch set that the file lacks stays, to be saved with it.
  bool added = false;
  for (auto& [key, value] : values_) {
    if (values.contains(key)) {
      registered_.erase(key);
      continue;
    }
    values.emplace(key, std::move(value));
    added = true;
  }
  values_ = std::move(values);
  fileUnreadable_ = false;
  dirty_ = dirty_ || added;
  log(LogLevel::Warning, "user defaults file %s reads again; saving from now on", file_.c_str());
  return true;
}

bool UserDefaults::fileSetAside() const {
  std::lock_guard lock(mutex_);
  return fileSetAside_;
}

std::string UserDefaults::setAsideAs() const {
  std::lock_guard lock(mutex_);
  return setAsideAs_;
}

UserDefaults& UserDefaults::standard() {
  std::lock_guard lock(standardMutex());
  auto& slot = standardSlot();
  const auto file = Paths::preferences() / kDefaultsFileName;
  if (!slot) slot = std::make_unique<UserDefaults>(file);
  return *slot;
}

void UserDefaults::reloadStandard() {
  std::lock_guard lock(standardMutex());
  auto& slot = standardSlot();
  const auto file = Paths::preferences() / kDefaultsFileName;
  if (!slot) {
    slot = std::make_unique<UserDefaults>(file);
    return;
  }
  // The object stays (callers may hold the reference); only its content and file change.
  std::lock_guard inner(slot->mutex_);
  slot->file_ = file;
  slot->values_.clear();
  slot->dirty_ = false;
  slot->load();
}

UserDefaults::UserDefaults(std::filesystem::path file) : file_(std::move(file)) {
  std::lock_guard lock(mutex_);
  load();
}

void UserDefaults::load() {
  fileUnreadable_ = false;
  fileSetAside_ = false;
  setAsideAs_.clear();
  registered_.clear();
  toldNotSaved_ = false;
  choiceUnsaved_ = false;
  auto text = files::readAll(file_);
  if (!text && text.error().code == ErrorCode::NotFound) {
    // Only a file not there in a folder that was read is a first run; a link whose target is gone
    // or a folder away is "cannot tell": the file may come back with every choice in it.
    auto there = files::presence(file_);
    if (there && *there == files::Presence::Absent) return;  // first run: empty
    if (!there) text = std::unexpected(there.error());
  }
  if (!text) {
    // It may hold a stored log-in and every choice the user made: run on defaults in memory
    // and leave the file as it is, so a passing fault (permissions, an I/O error) loses nothing.
    fileUnreadable_ = true;
    log(LogLevel::Error, "user defaults file cannot be read (%s); running on defaults in memory, not saving",
        text.error().message.c_str());
    return;
  }
  auto parsed = Value::fromJson(*text);
  if (!parsed || !parsed->asDictionary()) {
    // A damaged file must not stop the app: start empty and keep the bad file for inspection.
    log(LogLevel::Error, "user defaults file %s is damaged; starting empty", file_.c_str());
    // Never over an earlier damaged file, and the file a link names, not the link.
    if (auto aside = files::setAsideThroughLink(file_, "damaged"); !aside) {
      // Kept where it is, it is kept whole: nothing is written over it.
      fileUnreadable_ = true;
      log(LogLevel::Error, "user defaults file not set aside: %s", aside.error().message.c_str());
    } else {
      fileSetAside_ = true;
      if (*aside) setAsideAs_ = (*aside)->filename().string();
    }
    return;
  }
  values_ = std::move(*parsed->asDictionary());
}

Found<Value> UserDefaults::lookUp(const std::string& key) const {
  std::lock_guard lock(mutex_);
  const bool fileTells = !fileUnreadable_ && !fileSetAside_;
  if (auto it = values_.find(key); it != values_.end() && (fileTells || !registered_.contains(key)))
    return std::optional(it->second);
  if (fileUnreadable_) return fail(ErrorCode::Io, "the settings file could not be read: " + key + " cannot be told");
  if (fileSetAside_)
    return fail(ErrorCode::Io, "the settings file was set aside as damaged: " + key + " cannot be told");
  return std::optional<Value>();
}

Found<std::string> UserDefaults::stringIfKnown(const std::string& key) const {
  auto found = lookUp(key);
  if (!found) return std::unexpected(found.error());
  if (!*found) return std::optional<std::string>();
  return std::optional(stringForKey(key));
}

bool UserDefaults::hasValue(const std::string& key) const {
  std::lock_guard lock(mutex_);
  return values_.count(key) > 0;
}

std::optional<Value> UserDefaults::value(const std::string& key) const {
  std::lock_guard lock(mutex_);
  auto it = values_.find(key);
  if (it == values_.end()) return std::nullopt;
  return it->second;
}

std::string UserDefaults::stringForKey(const std::string& key) const {
  auto v = value(key);
  if (!v) return {};
  if (const std::string* s = v->asString()) return *s;
  // Numbers read as their text, as the platform's string lookup does.
  if (auto i = v->asInteger(); i && v->type() == Value::Type::Integer) return std::to_string(*i);
  if (auto d = v->asDouble()) return std::to_string(*d);
  return {};
}

bool UserDefaults::boolForKey(const std::string& key) const {
  auto v = value(key);
  if (!v) return false;
  if (auto b = v->asBool()) return *b;
  if (auto i = v->asInteger()) return *i != 0;
  if (const std::string* s = v->asString()) return *s == "1" || *s == "YES" || *s == "yes" || *s == "true";
  return false;
}

std::int64_t UserDefaults::integerForKey(const std::string& key) const {
  auto v = value(key);
  if (!v) return 0;
  if (auto i = v->asInteger()) return *i;
  if (auto b = v->asBool()) return *b ? 1 : 0;
  if (const std::string* s = v->asString()) return std::strtoll(s->c_str(), nullptr, 10);
  return 0;
}

double UserDefaults::doubleForKey(const std::string& key) const {
  auto v = value(key);
  if (!v) return 0;
  if (auto d = v->asDouble()) return *d;
  if (auto b = v->asBool()) return *b ? 1 : 0;
  if (const std::string* s = v->asString()) return std::strtod(s->c_str(), nullptr);
  return 0;
}

std::optional<Date> UserDefaults::dateForKey(const std::string& key) const {
  auto v = value(key);
  return v ? v->asDate() : std::nullopt;
}

Dictionary UserDefaults::dictionaryForKey(const std::string& key) const {
  auto v = value(key);
  if (v && v->asDictionary()) return *v->asDictionary();
  return {};
}

Array UserDefaults::arrayForKey(const std::string& key) const {
  auto v = value(key);
  if (v && v->asArray()) return *v->asArray();
  return {};
}

void UserDefaults::set(const std::string& key, Value value) {
  if (value.isNull()) {  // setting nothing removes, as the platform does
    remove(key);
    return;
  }
  {
    std::lock_guard lock(mutex_);
    registered_.erase(key);
    auto it = values_.find(key);
    if (it != values_.end() && it->second == value) return;
    values_[key] = std::move(value);
    dirty_ = true;
  }
  scheduleSave();
}

void UserDefaults::setChoice(const std::string& key, Value value) {
  {
    std::lock_guard lock(mutex_);
    choiceUnsaved_ = true;
    // Told at once, not at the save, which may never come (nothing changed) or come late; a file
    // mended since is read first.
    if (fileUnreadable_ && !readAgainLocked()) tellNotSaved(NotSavedReason::FileUnreadable);
  }
  set(key, std::move(value));
}

void UserDefaults::registerDefault(const std::string& key, Value value) {
  {
    std::lock_guard lock(mutex_);
    if (values_.contains(key)) return;
    values_[key] = std::move(value);
    registered_.insert(key);
    dirty_ = true;
  }
  scheduleSave();
}

void UserDefaults::remove(const std::string& key) {
  {
    std::lock_guard lock(mutex_);
    registered_.erase(key);
    if (values_.erase(key) == 0) return;
    dirty_ = true;
  }
  scheduleSave();
}

void UserDefaults::scheduleSave() {
  if (!hasEventLoop()) return;
  {
    std::lock_guard lock(mutex_);
    if (saveScheduled_) return;
    saveScheduled_ = true;
  }
  runOnMain(guard_, [this] {
    {
      std::lock_guard lock(mutex_);
      saveScheduled_ = false;
    }
    (void)synchronize();
  });
}

Result<void> UserDefaults::synchronize() {
  std::lock_guard writing(writeMutex_);
  std::string text;
  std::filesystem::path file;
  bool choice = false;  // a choice of the user's goes with this write
  {
    std::lock_guard lock(mutex_);
    if (fileUnreadable_) return fail(ErrorCode::Io, "user defaults not saved: their file could not be read");
    if (!dirty_ && files::exists(file_)) return {};
    choice = choiceUnsaved_;
    text = Value(values_).toJson(true);
    file = file_;
    dirty_ = false;
    choiceUnsaved_ = false;
  }
  // What a write cut short by a kill left beside the file goes before this process's first write.
  files::removeLeftoverTemporariesOnce(file);
  auto written = files::writeAtomically(file, text);
  if (!written) {
    std::lock_guard lock(mutex_);
    dirty_ = true;
    if (choice) {
      choiceUnsaved_ = true;
      tellNotSaved(NotSavedReason::WriteFailed);
    }
    log(LogLevel::Error, "user defaults not saved: %s", written.error().message.c_str());
  }
  return written;
}

}  // namespace kit
