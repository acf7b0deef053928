/*
 * Keeps one table from interface-file name to the function that builds the screen; registering,
 * looking up and making all go through it.
 */
#include "kit/ui/ScreenFactory.h"

#include <map>

#include "kit/Log.h"
#include "kit/ui/ViewController.h"

namespace kit::ScreenFactory {
namespace {
// Built on the first call, so a registration made by a static object in another source file finds
// it ready, whatever order the files initialise in.
std::map<std::string, Maker>& makers() {
  static std::map<std::string, Maker> table;
  return table;
}
}  // namespace

// A later maker for the same name replaces the earlier one.
void add(const std::string& nibName, Maker maker) { makers()[nibName] = std::move(maker); }

bool has(const std::string& nibName) { return makers().count(nibName) != 0; }

void remove(const std::string& nibName) { makers().erase(nibName); }

std::shared_ptr<ViewController> make(const std::string& nibName) {
  auto it = makers().find(nibName);
  if (it == makers().end()) {
    kit::log(LogLevel::Error, "no screen is registered for the interface file \"%s\"", nibName.c_str());
    return nullptr;
  }
  return it->second(nibName);
}

std::vector<std::string> names() {
  std::vector<std::string> out;
  for (auto& [name, maker] : makers()) out.push_back(name);
  return out;
}

}  // namespace kit::ScreenFactory
