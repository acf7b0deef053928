#pragma once
// The advert download, served on a SpeechService:
//   "iad"/"udw"  the advert payload as one "binary/userdata+advert" part: a 4-byte big-endian
//                length, that much JSON ("version", "lstexts", "animation", "adlinks") and the GIF.
// The engine asks for it after logging in with the advert user (SpeechAccounts answers that).
// Switches spoil the payload on purpose. Threads: the handler runs on the service's connection
// threads; the set and the switch are guarded by one mutex.

#include <memory>
#include <string>
#include <vector>

namespace standins::speech {

class SpeechService;

// A one-frame 1x1 GIF, the animation of a set that names none.
std::string tinyGif();

struct AdvertSet {
  std::string version = "2.0";
  std::vector<std::string> texts;      // "lstexts"
  std::string animationLink;           // "animation"."link"
  std::vector<std::string> linkLines;  // "adlinks", each in anchor form: text <a href="url">link</a> text
  std::string gif = tinyGif();
};

enum class AdvertFault {
  None,
  SameVersion,          // "version" is the one the request named in "ver"
  LengthTooLong,        // the length names more bytes than follow it
  JsonUnparsable,       // the JSON is cut short
  LinksWithoutAnchors,  // every link line loses its anchor markers
  NoGif,                // nothing after the JSON
};

class SpeechAdverts {
 public:
  // Registers the handler on service (which must outlive this object's use).
  explicit SpeechAdverts(SpeechService& service);

  void setSet(AdvertSet set);
  void setFault(AdvertFault fault);

  // The payload this stand-in sends to a request naming version ver.
  std::string payloadFor(const std::string& ver) const;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace standins::speech
