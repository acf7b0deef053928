// kit::SystemSound: short sounds by id. The sounds are played by the audio device module
// (kit/modules/AudioModule.h), loaded with the first sound played on screen; offscreen only the log
// of what was played is kept.

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "kit/qt/AudioDevices.h"
#include "kit/ui/Application.h"
#include "kit/ui/Internal.h"

namespace kit::SystemSound {
namespace {
struct Sounds {
  unsigned next = 1;
  std::map<unsigned, std::string> paths;
  std::vector<std::string> played;
  bool devicesUsed = false;  // a sound went to the audio device module
};

Sounds& sounds() {
  static Sounds* s = new Sounds();  // process lifetime
  return *s;
}
}  // namespace

unsigned create(const std::string& path) {
  if (!std::filesystem::exists(path)) return 0;
  Sounds& s = sounds();
  const unsigned id = s.next++;
  s.paths[id] = path;
  return id;
}

void play(unsigned id) {
  Sounds& s = sounds();
  auto it = s.paths.find(id);
  if (it == s.paths.end()) return;
  s.played.push_back(it->second);
  if (ui::platformIsOffscreen()) return;
  // Without the module no sound plays (the loader logged why); the app goes on silently.
  if (auto devices = audioDevices()) {
    s.devicesUsed = true;
    (*devices)->playSound(id, it->second);
  }
}

void dispose(unsigned id) {
  Sounds& s = sounds();
  s.paths.erase(id);
  // Players are only made by playing; disposing never loads the module.
  if (!s.devicesUsed) return;
  if (auto devices = audioDevices()) (*devices)->disposeSound(id);
}

const std::vector<std::string>& playedLog() { return sounds().played; }
void clearPlayedLog() { sounds().played.clear(); }

}  // namespace kit::SystemSound
