#pragma once
// Typed user preferences kept in Library/Preferences. Reads and writes are in memory and thread-safe;
// synchronize() writes the whole set to its file atomically, so a crash never leaves half a file.
// Values set and synchronised survive a restart. As on the platform, a change is also written on its
// own at the next turn of the main loop, so a value the code forgot to synchronise is not lost.
// A file that reads as damaged is set aside and the set starts empty; a file that cannot be read (no
// right to, an I/O error, a folder in its place, a link whose target is gone) is left alone: the set
// lives in memory, is not saved, and the first choice of the user's that cannot be saved is told
// (setChoice, onChangeNotSaved).
// A file kept as a link is read and written through the link, which stays.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <string>

#include "kit/LifeGuard.h"
#include "kit/Result.h"
#include "kit/Value.h"

namespace kit {

class UserDefaults {
 public:
  // The one set of the current home (Paths::preferences()).
  static UserDefaults& standard();
  // Forgets the in-memory set and reads it again from the file of the current home, as a restart
  // does. Tests call it after changing LUMORA_HOME; values not synchronised are lost.
  static void reloadStandard();

  explicit UserDefaults(std::filesystem::path file);

  bool hasValue(const std::string& key) const;
  std::optional<Value> value(const std::string& key) const;

  // The key's value, nothing when the set holds none and its file was read (or is a first run's), or
  // an error while the file could not be read or was set aside as damaged and the key was not set
  // since: the file may hold it. What decides a write reads through this, never through the reads
  // below, which take "cannot tell" for a missing key.
  Found<Value> lookUp(const std::string& key) const;
  // lookUp as stringForKey reads the value.
  Found<std::string> stringIfKnown(const std::string& key) const;

  // Missing keys (and values of another type) read as "", false, 0, 0.0, nothing, {}.
  std::string stringForKey(const std::string& key) const;
  bool boolForKey(const std::string& key) const;
  std::int64_t integerForKey(const std::string& key) const;
  double doubleForKey(const std::string& key) const;
  std::optional<Date> dateForKey(const std::string& key) const;
  Dictionary dictionaryForKey(const std::string& key) const;
  Array arrayForKey(const std::string& key) const;

  void set(const std::string& key, Value value);
  // A value the app starts with where the set holds none (the launch's defaults): set as by set()
  // when the key is missing, but while the file could not be read (or was set aside) it stands for
  // nothing the user chose, so lookUp gives "cannot tell" for it until it is set.
  void registerDefault(const std::string& key, Value value);
  // A setting the user chose (a switch, an answer): set as by set(), and when it cannot be saved the
  // app is told (onChangeNotSaved). The app's own bookkeeping uses set(), which only logs.
  void setChoice(const std::string& key, Value value);
  void remove(const std::string& key);

  // Writes the set atomically when it changed since the last write; fails without writing when
  // the file could not be read.
  Result<void> synchronize();

  const std::filesystem::path& file() const { return file_; }

  // Why a choice of the user's was not saved: its file could not be read at launch (it is then never
  // written over), or a write failed (a full disk, a folder that takes no file).
  enum class NotSavedReason { FileUnreadable, WriteFailed };
  // Called on the main thread the first time a choice of the user's (setChoice) cannot be saved in a
  // launch, with why, so that the app can tell the user once rather than at each tap.
  static void setOnChangeNotSaved(std::function<void(NotSavedReason)> handler);

  // The file was there but could not be read (no right, an I/O error, a folder in its place, a link
  // whose target is gone): what is missing from the set is "cannot tell", not absent.
  bool fileUnreadable() const;
  // A file that could not be read, read again (the user may have mended it since): true when it now
  // reads, its values then taking the place of what the launch ran on (keys the file lacks keep
  // what was set meanwhile), and saving starts again; false when it still cannot be read, or was
  // never unreadable and so needs no reading. A choice of the user's (setChoice) tries it first too.
  bool readAgain();
  // The file read as damaged at launch and was set aside: what is missing from the set may be in the
  // file set aside (the user's backup put back brings it), so it is not absent either.
  bool fileSetAside() const;
  // The name it was set aside as ("lumora-defaults.json.damaged"), "" when it was not: what the user
  // is told to put back.
  std::string setAsideAs() const;

 private:
  void load();
  bool readAgainLocked();  // under mutex_
  void scheduleSave();
  void tellNotSaved(NotSavedReason reason);  // under mutex_

  std::filesystem::path file_;
  mutable std::mutex mutex_;
  // Held from taking the set to renaming its file, so that writes reach the disk in the order their
  // sets were taken: an older set never lands over a newer one.
  std::mutex writeMutex_;
  Dictionary values_;
  bool dirty_ = false;
  bool saveScheduled_ = false;
  // The file exists but could not be read: it is never written over (only a damaged one is set aside).
  bool fileUnreadable_ = false;
  bool fileSetAside_ = false;         // the file was damaged and set aside at load
  std::string setAsideAs_;            // the name it was set aside as
  std::set<std::string> registered_;  // keys holding a registered default, neither read nor set since
  bool choiceUnsaved_ = false;        // a setChoice not yet written
  bool toldNotSaved_ = false;         // onChangeNotSaved has been called for this launch's set
  LifeGuard guard_;                   // the scheduled save is dropped with the object
};

}  // namespace kit
