/*
 * Collects the idol list page by page into one array and hands it to the cache only when the last
 * page is in, so a failure halfway leaves the cached rows alone. Each reply either asks for the
 * next page, starts the import or reports a failure. in_progress_ covers the time a page request
 * is out. A successful import releases the instance, while a failed one leaves it in the slot for
 * another start.
 */
#include "share/atfriends/QQWeiboFriendShip.h"

#include <cstdlib>

#include "kit/Log.h"
#include "partners/tencent-weibo/TCWBEngine.h"
#include "partners/tencent-weibo/TencentWeiboSettings.h"

namespace {

std::unique_ptr<QQWeiboFriendShip>& slot() {
  static std::unique_ptr<QQWeiboFriendShip> instance;
  return instance;
}

// Integers are accepted as well as texts, so an id sent as a number still becomes a usable key.
std::string textOf(const kit::Value* value) {
  if (!value) return {};
  if (const std::string* text = value->asString()) return *text;
  if (auto number = value->asInteger()) return std::to_string(*number);
  return {};
}

// A missing field counts as 0, which is why a reply without "ret" or "errcode" passes as accepted.
// A text such as "30" gives 30, and one without leading digits gives 0.
std::int64_t numberOf(const kit::Value* value) {
  if (!value) return 0;
  if (auto number = value->asInteger()) return *number;
  if (const std::string* text = value->asString()) return text->empty() ? 0 : std::atoll(text->c_str());
  return 0;
}

}  // namespace

QQWeiboFriendShip::QQWeiboFriendShip() : FriendFetcher(atfriends::kQqIndex) {}
// A virtual call in a destructor runs this class's own cancel, so the engine's requests are
// stopped before the members go.
QQWeiboFriendShip::~QQWeiboFriendShip() { cancel(); }

QQWeiboFriendShip* QQWeiboFriendShip::current() { return slot().get(); }

QQWeiboFriendShip& QQWeiboFriendShip::shareInstant() {
  if (!slot()) slot() = std::make_unique<QQWeiboFriendShip>();
  return *slot();
}

QQWeiboFriendShip& QQWeiboFriendShip::shareInstant(kit::Guarded<GetFriendShip> delegate, const std::string& uid) {
  if (!slot()) {
    slot() = std::make_unique<QQWeiboFriendShip>();
    slot()->setDelegate(delegate);
    slot()->setQqUid(uid);
  }
  return *slot();
}

void QQWeiboFriendShip::releaseInstant() {
  if (!slot()) return;
  // The slot is empty from here on, so a new instance can be made at once. The old one lives until
  // the next turn of the main loop because the caller may be one of its own callbacks. A shared
  // pointer is used so that the posted closure can be copied.
  std::shared_ptr<QQWeiboFriendShip> gone(slot().release());
  gone->setDelegate(nullptr);
  gone->cancel();
  kit::runOnMain([gone] {});
}

void QQWeiboFriendShip::getFriends(const std::string& /*accessToken*/, const std::string& /*accessTokenSecret*/,
                                   int reqNum, int cursor) {
  kit::log(kit::LogLevel::Debug, "getFriends reqNum:%d cursor:%d", reqNum, cursor);
  if (in_progress_) return;
  // Any other cursor keeps the records collected so far and adds to them.
  if (cursor == 0) {
    qq_friends_.clear();
    next_page_ = 0;
  }
  requestPage(cursor);
}

void QQWeiboFriendShip::requestPage(int startIndex) {
  in_progress_ = true;
  namespace tc = tencentweibo::settings;
  engine_ = std::make_unique<TCWBEngine>(tc::appKey.string(), tc::appSecret.string(), tc::redirectUri.string());
  engine_->getFriendIdolList("json", kPageSize, startIndex, 0, {},
                             TCWBCallbacks::of(
                                 this, [this](const kit::Value& reply) { successTCCallBack(reply); },
                                 [this](const TCWBError* error) { failureTCCallBack(error); }));
}

void QQWeiboFriendShip::successTCCallBack(const kit::Value& reply) {
  in_progress_ = false;
  if (numberOf(reply.find("ret")) != 0 || numberOf(reply.find("errcode")) != 0) {
    kit::log(kit::LogLevel::Warning, "idollist refused: ret %lld errcode %lld",
             static_cast<long long>(numberOf(reply.find("ret"))),
             static_cast<long long>(numberOf(reply.find("errcode"))));
    return reportFailure();
  }
  const kit::Value* data = reply.find("data");
  // No data dictionary is taken as the end of the list: what the earlier pages brought is
  // imported.
  if (!data || !data->asDictionary()) return import_qq_friends();
  if (const kit::Value* info = data->find("info"); info && info->asArray()) {
    const kit::Array& page = *info->asArray();
    qq_friends_.insert(qq_friends_.end(), page.begin(), page.end());
  }
  // Here hasnext 1 means that nothing follows. With 0 the start index moves on by a page, so a
  // list begun at 0 asks for 0, 30, 60 and so on.
  if (numberOf(data->find("hasnext")) == 1) return import_qq_friends();
  next_page_ += kPageSize;
  requestPage(next_page_);
}

void QQWeiboFriendShip::failureTCCallBack(const TCWBError* error) {
  kit::log(kit::LogLevel::Warning, "failureTCCallBack: %s %d %s", error ? error->domain.c_str() : "no reply",
           error ? error->code : 0, error ? error->description.c_str() : "");
  // Cleared before the report, so a listener can start a new fetch from its error call.
  in_progress_ = false;
  reportFailure();
}

void QQWeiboFriendShip::import_qq_friends() {
  std::vector<FriendEntry> entries;
  entries.reserve(qq_friends_.size());
  for (const kit::Value& record : qq_friends_) {
    // The account name in "name" serves as the id and "nick" as the display name; a record without
    // an account name is dropped.
    FriendEntry entry{textOf(record.find("name")), textOf(record.find("nick")), {}, std::nullopt};
    if (entry.id.empty()) continue;
    // A friend who set no nickname goes by the account name: a blank row could be picked but
    // named no one.
    if (entry.screen_name.empty()) entry.screen_name = entry.id;
    // The size is a path part added to the base address. Without a base the address stays empty
    // rather than becoming a bare "/50".
    if (std::string head = textOf(record.find("head")); !head.empty()) entry.profile_image_url = head + "/50";
    entries.push_back(std::move(entry));
  }
  importFriends("qq_" + qqUid_, std::move(entries), [this](bool imported) {
    if (imported)
      releaseInstant();
    else
      reset();
  });
}

void QQWeiboFriendShip::getFriend_inter() { getFriends(token_, token_sec_, kPageSize, 0); }

// The collected records stay; the next start at cursor 0 clears them.
void QQWeiboFriendShip::reset() {
  next_page_ = 0;
  in_progress_ = false;
}

void QQWeiboFriendShip::cancel() {
  if (engine_) engine_->cancelAllRequest();
}
