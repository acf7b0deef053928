#include <QSoundEffect>
#include <QUrl>

#include <filesystem>
#include <map>
#include <memory>

#include "kit/qt/Convert.h"
#include "kit/ui/Application.h"
#include "kit/ui/Internal.h"

namespace kit::SystemSound {
namespace {
struct Sounds {
  unsigned next = 1;
  std::map<unsigned, std::string> paths;
  std::map<unsigned, std::unique_ptr<QSoundEffect>> players;
  std::vector<std::string> played;
};

Sounds& sounds() {
  static Sounds* s = new Sounds();  // process lifetime: players must not die after Qt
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
  auto& player = s.players[id];
  if (!player) {
    player = std::make_unique<QSoundEffect>();
    player->setSource(QUrl::fromLocalFile(toQString(it->second)));
  }
  player->play();
}

void dispose(unsigned id) {
  Sounds& s = sounds();
  s.paths.erase(id);
  s.players.erase(id);
}

const std::vector<std::string>& playedLog() { return sounds().played; }
void clearPlayedLog() { sounds().played.clear(); }

}  // namespace kit::SystemSound
