/*
 * Gathers the logged-in account's friends page by page and imports them as one list. A start at
 * cursor 0 empties sina_friends_; the reply handler appends the page's entries and asks for the
 * next page itself, and the import waits until a reply's cursor is no longer positive. request_
 * holds the running request, and both the reply and the failure handler clear it before doing
 * anything else.
 */
#include "share/atfriends/SinaWeiboFriendShip.h"

#include "kit/Log.h"
#include "partners/sina/SinaWeibo.h"
#include "share/atfriends/FriendAvatarFiles.h"
#include "share/send/ShareClients.h"

namespace {

// Ids may arrive as text or as integers: "123" and 123 both give "123". Null and other kinds give
// an empty string.
std::string textOf(const kit::Value* value) {
  if (!value) return {};
  if (const std::string* text = value->asString()) return *text;
  if (auto number = value->asInteger()) return std::to_string(*number);
  return {};
}

// "idstr" wins over "id". With neither, the id stays empty and the reply handler drops the entry.
FriendEntry entryOf(const kit::Value& user) {
  std::string id = textOf(user.find("idstr"));
  if (id.empty()) id = textOf(user.find("id"));
  return {id, textOf(user.find("screen_name")), textOf(user.find("profile_image_url")), std::nullopt};
}

}  // namespace

SinaWeiboFriendShip::~SinaWeiboFriendShip() { cancel(); }

std::optional<std::filesystem::path> SinaWeiboFriendShip::getWeiboImgFolder() { return atfriends::getWeiboImgFolder(); }

void SinaWeiboFriendShip::getNext_cursor(long long cursor) {
  SinaWeibo* client = ShareClients::shared().sina();
  if (!client) return reportFailure();
  // The account is noted at the first page, so the import key stays the same for the whole walk.
  if (cursor == 0) {
    sina_friends_.clear();
    userId_ = client->userID();
  }
  const kit::Guarded<SinaWeiboRequestDelegate> self(static_cast<SinaWeiboRequestDelegate*>(this),
                                                    SinaWeiboRequestDelegate::lifeGuard().token());
  // A client without a valid log-in answers through requestDidFailWithError once this returns.
  request_ = client->requestWithURL(
      kFriendsPath, {{"uid", client->userID()}, {"count", std::string(kPageSize)}, {"cursor", std::to_string(cursor)}},
      "GET", self);
}

void SinaWeiboFriendShip::requestDidFinishLoadingWithResult(SinaWeiboRequest&, const kit::Value& result) {
  request_.reset();
  const kit::Value* next = result.find("next_cursor");
  // Without a cursor there is no telling whether more pages follow, so the partial list is not
  // imported.
  if (!next || !next->asInteger()) {
    kit::logText(kit::LogLevel::Warning, "friends reply without next_cursor");
    return reportFailure();
  }
  cur_cursor_ = *next->asInteger();
  if (const kit::Value* users = result.find("users"); users && users->asArray()) {
    for (const kit::Value& user : *users->asArray()) {
      FriendEntry entry = entryOf(user);
      if (!entry.id.empty()) sina_friends_.push_back(std::move(entry));
    }
  }
  // Replies with cursors 200, 400 and 0 make three requests: for cursor 0, 200 and 400. The last
  // reply falls through to the import.
  if (cur_cursor_ > 0) return getNext_cursor(cur_cursor_);
  importFriends("sina_" + userId_, std::move(sina_friends_), [](bool imported) {
    if (imported) releaseInstant();
  });
  sina_friends_.clear();
}

void SinaWeiboFriendShip::requestDidFailWithError(SinaWeiboRequest*, const SinaWeiboError& error) {
  request_.reset();
  kit::log(kit::LogLevel::Warning, "didFailWithError %d", error.code);
  reportFailure();
}

void SinaWeiboFriendShip::cancel() {
  // The pointer is shared, so dropping it alone need not stop the request.
  if (request_) request_->disconnect();
  request_.reset();
}

void SinaWeiboFriendShip::reset() {
  cancel();
  cur_cursor_ = 0;
  sina_friends_.clear();
}
