#pragma once
// The kit's modules: parts of the platform layer built as shared libraries that a program loads the
// first time it needs them (the web engine, the audio devices, the HTTP exchanges), so that its start
// maps none of the large libraries behind them. A module links Qt or libcurl and nothing of ours;
// what it needs of the kit it is handed through the interface of its entry point. Each interface is
// a header of this folder (HttpModule.h, AudioModule.h, WebEngineModule.h), and every one reports
// failure as a result: a kit::Result, or for a page's load the same form holding the page's failure
// (kit::WebLoadOutcome), whose code the web view's delegates read.
//
// A module is looked for, in turn, in the installed layout (<program's folder>/../lib/lumora/, as
// `cmake --install` puts it) and where the build tree made it. It stays loaded to the end of the
// process.

#include <atomic>
#include <mutex>
#include <string>

#include "kit/Result.h"

namespace kit::modules {

// A module as its user knows it.
struct ModuleFile {
  const char* name;       // what the log calls it: "http", "audio", "web engine"
  const char* fileName;   // "liblumora_webengine.so"
  const char* builtAt;    // the module's path in the build tree ("" for none)
  const char* entryName;  // the entry point's name, which carries the interface's version
};

// A module's entry point, and the file it was found in.
struct Entry {
  void* address = nullptr;
  std::string path;
};

// The address of `entryName` in module `fileName`, loading the module if need be; `builtAt` is the
// module's path in the build tree ("" for none). A module of another version is refused.
Result<Entry> entryPoint(const std::string& fileName, const std::string& builtAt, const char* entryName);

// Looks the module's entry point up and logs the answer, one line in one form for every module:
// "module <name>: loaded <path>" or "module <name>: cannot load: <why>".
Result<void*> loadLogged(const ModuleFile& file);

// One module, loaded the first time get() is called, from any thread: `start` calls the entry point
// and gives the module's object. The answer, an error included, is kept, so a later or concurrent
// call gets the same one and a module that cannot load is logged once. Lives to the end of the
// process, as the module does (a function-local static).
template <typename Seam>
class LoadOnce {
 public:
  using Start = Seam* (*)(void* entry);

  LoadOnce(const ModuleFile& file, Start start) : file_(file), start_(start) {}

  const Result<Seam*>& get() {
    std::call_once(once_, [this] {
      Result<void*> entry = loadLogged(file_);
      if (entry)
        answer_ = start_(*entry);
      else
        answer_ = std::unexpected(entry.error());
      asked_.store(true, std::memory_order_release);
    });
    return answer_;
  }

  // Whether get() has given its answer (whichever it was): for work that needs no module when none
  // was loaded.
  bool asked() const { return asked_.load(std::memory_order_acquire); }

 private:
  ModuleFile file_;
  Start start_;
  std::once_flag once_;
  std::atomic<bool> asked_{false};
  Result<Seam*> answer_;
};

}  // namespace kit::modules
