/*
 * Builds the advert payload from the current set and applies at most one fault to it. The request
 * handler and payloadFor() both go through payload(), so for the same set, fault and version a
 * caller can compute the exact bytes a client receives. Requests and setters share one State
 * behind a mutex.
 */
#include "speech/SpeechAdverts.h"

#include <mutex>
#include <nlohmann/json.hpp>

#include "speech/SpeechService.h"

namespace standins::speech {

struct SpeechAdverts::State {
  std::mutex mutex;
  AdvertSet set;
  AdvertFault fault = AdvertFault::None;
};

namespace {

// Removes every occurrence of each marker but leaves what stood between them, so an address "u"
// and link text "link" run together as "ulink". Each pass shortens the line, so the loops end.
std::string withoutAnchors(std::string line) {
  for (const std::string marker : {"<a href=\"", "\">", "</a>"})
    for (std::size_t at = line.find(marker); at != std::string::npos; at = line.find(marker))
      line.erase(at, marker.size());
  return line;
}

std::string setJson(const AdvertSet& set, AdvertFault fault, const std::string& ver) {
  nlohmann::json json;
  json["version"] = fault == AdvertFault::SameVersion ? ver : set.version;
  json["lstexts"] = nlohmann::json::array();
  for (const std::string& text : set.texts) json["lstexts"].push_back({{"text", text}});
  json["animation"] = {{"link", set.animationLink}};
  json["adlinks"] = nlohmann::json::array();
  for (const std::string& line : set.linkLines)
    json["adlinks"].push_back({{"link", fault == AdvertFault::LinksWithoutAnchors ? withoutAnchors(line) : line}});
  std::string text = json.dump();
  // Half of the text still opens the object but never closes it, so it cannot parse. The cut comes
  // before payload() measures the text, so the length prefix stays right and only the JSON is
  // broken.
  if (fault == AdvertFault::JsonUnparsable) text.resize(text.size() / 2);
  return text;
}

// Shifting makes the result independent of the host's byte order: 300 becomes the bytes 0, 0, 1,
// 44.
std::string bigEndian(std::uint32_t value) {
  return {static_cast<char>(value >> 24), static_cast<char>(value >> 16), static_cast<char>(value >> 8),
          static_cast<char>(value)};
}

std::string payload(const AdvertSet& set, AdvertFault fault, const std::string& ver) {
  const std::string json = setJson(set, fault, ver);
  const std::string gif = fault == AdvertFault::NoGif ? std::string() : set.gif;
  // Too long: the length covers the JSON, the GIF and one byte more than was sent.
  const std::size_t claimed = fault == AdvertFault::LengthTooLong ? json.size() + gif.size() + 1 : json.size();
  return bigEndian(static_cast<std::uint32_t>(claimed)) + json + gif;
}

}  // namespace

std::string tinyGif() {
  static const unsigned char kGif[] = {'G',  'I',  'F',  '8',  '9',  'a',  1, 0, 1, 0,    0x80, 0, 0,   0xff, 0x80,
                                       0x00, 0xff, 0xff, 0xff, 0x21, 0xf9, 4, 0, 0, 0,    0,    0, ',', 0,    0,
                                       0,    0,    1,    0,    1,    0,    0, 2, 2, 0x44, 1,    0, ';'};
  // The length is passed because the data contains zero bytes; a string made from the pointer
  // alone would stop at the first.
  return std::string(reinterpret_cast<const char*>(kGif), sizeof kGif);
}

SpeechAdverts::SpeechAdverts(SpeechService& service) : state_(std::make_shared<State>()) {
  // A weak pointer lets the handler outlast this object: it then answers 10110 and touches no
  // freed state.
  std::weak_ptr<State> weak = state_;
  service.setHandler("iad", "udw", [weak](const SpeechRequest& request, MsspReply& reply) {
    auto state = weak.lock();
    if (!state) return reply.setRet(10110);
    // Held while the payload is built, so the set and the fault belong to the same moment.
    std::lock_guard lock(state->mutex);
    reply.addPart("binary/userdata+advert", "", payload(state->set, state->fault, request.param("ver")));
  });
}

// Replaces the whole set, GIF and version included, and leaves the fault as it was.
void SpeechAdverts::setSet(AdvertSet set) {
  std::lock_guard lock(state_->mutex);
  state_->set = std::move(set);
}

void SpeechAdverts::setFault(AdvertFault fault) {
  std::lock_guard lock(state_->mutex);
  state_->fault = fault;
}

std::string SpeechAdverts::payloadFor(const std::string& ver) const {
  std::lock_guard lock(state_->mutex);
  return payload(state_->set, state_->fault, ver);
}

}  // namespace standins::speech
