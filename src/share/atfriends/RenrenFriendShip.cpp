/*
 * Asks the shared Renren client for the friends and turns its single reply into cache entries. The
 * client answers through the delegate methods, and waiting_ records whether such an answer is
 * still due, which decides whether cancel has to detach from the client. After an answer of either
 * kind the instance releases itself, so callers must not keep a pointer to it beyond that.
 */
#include "share/atfriends/RenrenFriendShip.h"

#include "kit/Log.h"
#include "kit/UserDefaults.h"
#include "partners/renren/RORequestParam.h"
#include "partners/renren/ROResponseItem.h"
#include "partners/renren/Renren.h"

namespace {

// An id may come as a number or a text; both end up as text, and other types as empty.
std::string textOf(const kit::Dictionary& dictionary, const char* key) {
  auto found = dictionary.find(key);
  if (found == dictionary.end()) return {};
  if (const std::string* text = found->second.asString()) return *text;
  if (auto number = found->second.asInteger()) return std::to_string(*number);
  return {};
}

}  // namespace

RenrenFriendShip::RenrenFriendShip() : FriendFetcher(atfriends::kRenrenIndex), renren_(&Renren::sharedRenren()) {}

RenrenFriendShip::~RenrenFriendShip() { cancel(); }

RenrenFriendShip& RenrenFriendShip::shareInstant(kit::Guarded<GetFriendShip> delegate) {
  return FetcherSlot<RenrenFriendShip>::shareInstant(delegate);
}

void RenrenFriendShip::getRenrenFriends(const std::string& page, const std::string& count) {
  if (!renren_->isSessionValid()) {
    kit::logText(kit::LogLevel::Warning, "Renren session not valid: no friends fetched");
    // No request went out, so waiting_ stays false and the instance remains in its slot.
    return reportFailure();
  }
  auto param = std::make_shared<ROGetFriendsInfoRequestParam>();
  param->page = page;
  param->count = count;
  param->fields = "name";
  // Set before the call, so that an answer arriving during it would not be overwritten.
  waiting_ = true;
  renren_->getFriendsInfo(param, kit::Guarded<RenrenDelegate>(this));
}

void RenrenFriendShip::renrenRequestDidReturnResponse(Renren&, const std::shared_ptr<ROResponse>& response) {
  waiting_ = false;
  std::vector<FriendEntry> entries;
  if (const ROResponseItems* items = response ? response->items() : nullptr) {
    for (const auto& item : *items) {
      if (!item) continue;
      const kit::Dictionary& raw = item->responseDictionary();
      FriendEntry entry{textOf(raw, "id"), textOf(raw, "name"), textOf(raw, "tinyurl"), std::nullopt};
      // A friend without an id could not be told apart in the cache, so it is left out.
      if (!entry.id.empty()) entries.push_back(std::move(entry));
    }
  }
  const std::string ownId = kit::UserDefaults::standard().stringForKey("rr-session_UserId");
  // The instance goes whether or not the cache took the rows; the delegate has heard the outcome
  // by then.
  importFriends("renren_" + ownId, std::move(entries), [](bool) { releaseInstant(); });
}

void RenrenFriendShip::renrenRequestFailWithError(Renren&, const ROError& error) {
  waiting_ = false;
  kit::log(kit::LogLevel::Warning, "renren friends failed: %d", error.code());
  // This must come before the release: it copies the delegate into the posted report, and
  // releaseInstant then sets the fetcher's own to null.
  reportFailure();
  releaseInstant();
}

void RenrenFriendShip::cancel() {
  // The client keeps no request of ours to stop; it only must not call us any more.
  if (waiting_) renren_->setRenrenDelegate(nullptr);
  // cancel runs again from the destructor a turn later; with the flag cleared it cannot detach a
  // delegate that someone else has set on the shared client meanwhile.
  waiting_ = false;
}
