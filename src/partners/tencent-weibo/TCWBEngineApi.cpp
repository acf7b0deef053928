// The API operations of TCWBEngine: each builds its parameters and hands them to initRequest.
#include "kit/ui/AlertView.h"
#include "partners/tencent-weibo/TCWBEngine.h"
#include "partners/tencent-weibo/TencentWeiboSettings.h"

namespace {

// Shown by refuseMissingArgument when one person has to be named: the text says that at least one
// of the user name and fopenid must be filled in.
constexpr const char* kNameOrOpenIdMissing = "用户名和fopenid至少选填一个";
// The same message for operations that take lists of people.
constexpr const char* kNamesOrOpenIdsMissing = "names和fopenids至少选填一个";

// Parameters with "format" always set; texts added only when given; numbers always.
class Params {
 public:
  explicit Params(const std::string& format) { params_["format"] = format; }
  Params& text(const char* key, const TCWBText& value) {
    // Only an absent value leaves the key out. A present but empty string still sends the key with
    // an empty value, so this test is looser than given() below.
    if (value) params_[key] = *value;
    return *this;
  }
  Params& number(const char* key, long long value) {
    // Fixes the stored type as std::int64_t whatever type long long is on the platform, so each
    // number goes into the map in the same form.
    params_[key] = static_cast<std::int64_t>(value);
    return *this;
  }
  Params& data(const char* key, const std::optional<TCWBData>& value) {
    // Without data the key is left out, and the rest of the request is built as usual.
    if (value) params_[key] = *value;
    return *this;
  }
  Params& reserved(const TCWBParams& extra) {
    // Entries here replace values already set, so this belongs last in the chain. With "format"
    // set to "json", an extra entry "format" = "xml" leaves "xml" in the request; a text() or
    // number() call placed afterwards would win over the caller's entry instead.
    for (const auto& [key, value] : extra) params_.insert_or_assign(key, value);
    return *this;
  }
  // Moves the map out, so call it once and at the end. It returns by value, which lets the result
  // outlive the temporary builder in the chains below; the references returned by the other
  // methods die with that temporary.
  TCWBParams take() { return std::move(params_); }

 private:
  TCWBParams params_;
};

// An empty string counts as not given, which matters for the checks that need at least one of two
// arguments: name "" with no openid is refused just like no name at all.
bool given(const TCWBText& text) { return text && !text->empty(); }

// Reports kMissingArgument (205) to the caller without showing anything. The error lives on this
// stack frame, so a failure callback must copy what it wants to keep rather than store the
// pointer.
void failMissingArgument(const TCWBCallbacks& callbacks) {
  const TCWBError error = TCWBError::sdk(TCWBEngine::kMissingArgument);
  callbacks.fail(&error);
}

}  // namespace

// Used where the user should see why the call was refused; the timeline operations call
// failMissingArgument directly and so fail without an alert. It does not stop the operation by
// itself: each caller has to return right after it, or the request would still be sent.
void TCWBEngine::refuseMissingArgument(const std::string& message, const TCWBCallbacks& callbacks) {
  kit::AlertView::make("", message, nullptr, "确定")->show();
  failMissingArgument(callbacks);
}

// Each optional text is independent: a longitude without a latitude sends just the longitude, and
// absent content is not refused here. The caller's reserved entries are merged last and can
// therefore override any of the named values.
void TCWBEngine::postTextTweet(const std::string& format, TCWBText content, TCWBText clientIP, TCWBText longitude,
                               TCWBText latitude, TCWBParams parReserved, TCWBCallbacks callbacks) {
  auto params = Params(format)
                    .text("content", content)
                    .text("clientip", clientIP)
                    .text("longitude", longitude)
                    .text("latitude", latitude)
                    .reserved(parReserved)
                    .take();
  initRequest("t/add", "POST", std::move(params), TCWBPostDataType::Form, std::move(callbacks));
}

void TCWBEngine::postPictureTweet(const std::string& format, TCWBText content, TCWBText clientIP,
                                  std::optional<TCWBData> pic, TCWBText compatibleFlag, TCWBText longitude,
                                  TCWBText latitude, TCWBParams parReserved, TCWBCallbacks callbacks) {
  auto params = Params(format)
                    .text("compatibleflag", compatibleFlag)
                    .text("content", content)
                    .text("clientip", clientIP)
                    .data("pic", pic)
                    .text("longitude", longitude)
                    .text("latitude", latitude)
                    .reserved(parReserved)
                    .take();
  // The picture is raw data and not text, so this post goes out as multipart where the text-only
  // posts use a form. The encoding stays multipart even when no picture was given.
  initRequest("t/add_pic", "POST", std::move(params), TCWBPostDataType::Multipart, std::move(callbacks));
}

void TCWBEngine::postPictureURLTweet(const std::string& format, TCWBText content, TCWBText clientIP, TCWBText picURL,
                                     TCWBText compatibleFlag, TCWBText longitude, TCWBText latitude,
                                     TCWBParams /*parReserved*/, TCWBCallbacks callbacks) {
  // The picture is named by its address, which is plain text, so a form body is enough here,
  // unlike in postPictureTweet.
  auto params = Params(format)
                    .text("compatibleflag", compatibleFlag)
                    .text("content", content)
                    .text("clientip", clientIP)
                    .text("pic_url", picURL)
                    .text("longitude", longitude)
                    .text("latitude", latitude)
                    .take();
  initRequest("t/add_pic_url", "POST", std::move(params), TCWBPostDataType::Form, std::move(callbacks));
}

void TCWBEngine::getHomeTimeline(const std::string& format, int pageFlag, int pageTime, int reqNum, int type,
                                 int contentType, TCWBParams /*parReserved*/, TCWBCallbacks callbacks) {
  // All of these are plain ints, so none can be left out: a pageTime of 0 is sent as pagetime 0,
  // not dropped.
  auto params = Params(format)
                    .number("pagetime", pageTime)
                    .number("pageflag", pageFlag)
                    .number("reqnum", reqNum)
                    .number("type", type)
                    .number("contenttype", contentType)
                    .take();
  initRequest("statuses/home_timeline", "GET", std::move(params), TCWBPostDataType::None, std::move(callbacks));
}

void TCWBEngine::getUserTimeline(const std::string& format, int pageFlag, int pageTime, int reqNum, TCWBText lastid,
                                 TCWBText fopenID, TCWBText name, int type, int contentType, TCWBParams /*parReserved*/,
                                 TCWBCallbacks callbacks) {
  // Checked before anything is built, so a refused call never reaches initRequest and cannot start
  // a token refresh or a request. One of the two is enough, and when both are given both are sent.
  if (!given(fopenID) && !given(name)) {
    failMissingArgument(callbacks);
    return;
  }
  // The check above and text() differ on empty strings: with fopenID "" and name "abc" the call
  // passes, and "fopenids" is sent empty beside "names" = "abc". Pass nullopt to keep a key out.
  auto params = Params(format)
                    .number("pagetime", pageTime)
                    .number("reqnum", reqNum)
                    .text("lastid", lastid)
                    .text("fopenids", fopenID)
                    .text("names", name)
                    .number("pageflag", pageFlag)
                    .number("type", type)
                    .number("contentType", contentType)
                    .take();
  initRequest("statuses/user_timeline", "GET", std::move(params), TCWBPostDataType::None, std::move(callbacks));
}

void TCWBEngine::gethtTimeline(const std::string& format, int reqNum, TCWBText tweetID, TCWBText time, int pageFlag,
                               int flag, TCWBText htText, TCWBText htID, int type, int contentType,
                               TCWBParams /*parReserved*/, TCWBCallbacks callbacks) {
  // The topic can be named by its text or by its id; with neither there is nothing to ask for, and
  // the call fails without an alert.
  if (!given(htID) && !given(htText)) {
    failMissingArgument(callbacks);
    return;
  }
  // A named builder instead of one chain, because the topic keys depend on the branch below.
  Params params(format);
  params.number("reqnum", reqNum)
      .text("tweetid", tweetID)
      .text("time", time)
      .number("pageflag", pageFlag)
      .number("flag", flag)
      .number("type", type)
      .number("contentType", contentType);
  // The text wins when both are given: htText "music" with htID "42" sends httext "music" and htid
  // "0", and the 42 is not used. Only without a text does the given id go out, and then httext is
  // left out entirely.
  if (given(htText))
    params.text("httext", htText).text("htid", std::string("0"));
  else
    params.text("htid", htID);
  initRequest("statuses/ht_timeline_ext", "GET", params.take(), TCWBPostDataType::None, std::move(callbacks));
}

void TCWBEngine::gethtRecentUsed(const std::string& format, int reqNum, int page, int sortType,
                                 TCWBParams /*parReserved*/, TCWBCallbacks callbacks) {
  auto params = Params(format).number("reqnum", reqNum).number("page", page).number("sorttype", sortType).take();
  initRequest("ht/recent_used", "GET", std::move(params), TCWBPostDataType::None, std::move(callbacks));
}

void TCWBEngine::getTransTweet(const std::string& format, int flag, TCWBText rootID, int pageFlag, TCWBText pageTime,
                               int reqNum, TCWBText tweetID, TCWBParams /*parReserved*/, TCWBCallbacks callbacks) {
  // pagetime is a text here, not a number as in getHomeTimeline, so a caller can leave it out by
  // passing nullopt. The tweet's id travels under the key "twitterid".
  auto params = Params(format)
                    .number("flag", flag)
                    .number("pageflag", pageFlag)
                    .number("reqnum", reqNum)
                    .text("rootid", rootID)
                    .text("pagetime", pageTime)
                    .text("twitterid", tweetID)
                    .take();
  initRequest("t/re_list", "GET", std::move(params), TCWBPostDataType::None, std::move(callbacks));
}

void TCWBEngine::gethtFavList(const std::string& format, int reqNum, int pageFlag, TCWBText pageTime, TCWBText lastID,
                              TCWBParams /*parReserved*/, TCWBCallbacks callbacks) {
  // The two paging positions, pagetime and lastid, may be left out, while reqnum and pageflag are
  // sent on every call.
  auto params = Params(format)
                    .number("reqnum", reqNum)
                    .number("pageflag", pageFlag)
                    .text("pagetime", pageTime)
                    .text("lastid", lastID)
                    .take();
  initRequest("fav/list_ht", "GET", std::move(params), TCWBPostDataType::None, std::move(callbacks));
}

void TCWBEngine::getUserInfo(const std::string& format, TCWBParams /*parReserved*/, TCWBCallbacks callbacks) {
  // The operation itself names no person and contributes only the format.
  initRequest("user/info", "GET", Params(format).take(), TCWBPostDataType::None, std::move(callbacks));
}

void TCWBEngine::getOtherUserInfo(const std::string& format, TCWBText name, TCWBText openID, TCWBParams /*parReserved*/,
                                  TCWBCallbacks callbacks) {
  // The callbacks are still intact here: they are moved only in the initRequest call below, so the
  // refusal can use them.
  if (!given(name) && !given(openID)) {
    refuseMissingArgument(kNameOrOpenIdMissing, callbacks);
    return;
  }
  // One person is asked for, so the keys are the singular "name" and "fopenid"; getInfos uses the
  // plural ones.
  auto params = Params(format).text("name", name).text("fopenid", openID).take();
  initRequest("user/other_info", "GET", std::move(params), TCWBPostDataType::None, std::move(callbacks));
}

void TCWBEngine::getInfos(const std::string& format, TCWBText names, TCWBText fopenids, TCWBParams /*parReserved*/,
                          TCWBCallbacks callbacks) {
  // No check is made here: with neither list given, the call still goes to initRequest with only
  // the format set.
  auto params = Params(format).text("names", names).text("fopenids", fopenids).take();
  initRequest("user/infos", "GET", std::move(params), TCWBPostDataType::None, std::move(callbacks));
}

void TCWBEngine::getFriendIdolList(const std::string& format, int reqNum, int startIndex, int install,
                                   TCWBParams /*parReserved*/, TCWBCallbacks callbacks) {
  auto params =
      Params(format).number("reqnum", reqNum).number("startindex", startIndex).number("install", install).take();
  initRequest("friends/idollist", "GET", std::move(params), TCWBPostDataType::None, std::move(callbacks));
}

void TCWBEngine::getFriendFansList(const std::string& format, int reqNum, int startIndex, int mode, int install,
                                   int sex, TCWBParams /*parReserved*/, TCWBCallbacks callbacks) {
  auto params = Params(format)
                    .number("reqnum", reqNum)
                    .number("startindex", startIndex)
                    .number("mode", mode)
                    .number("install", install)
                    .number("sex", sex)
                    .take();
  initRequest("friends/fanslist", "GET", std::move(params), TCWBPostDataType::None, std::move(callbacks));
}

void TCWBEngine::getFriendMutualList(const std::string& format, TCWBText name, TCWBText fopenID, int reqNum,
                                     int startIndex, int install, TCWBParams /*parReserved*/, TCWBCallbacks callbacks) {
  // The mutual list belongs to a named person, so one of the two is required; getFriendIdolList
  // and getFriendFansList take no person and need no such check.
  if (!given(name) && !given(fopenID)) {
    refuseMissingArgument(kNameOrOpenIdMissing, callbacks);
    return;
  }
  auto params = Params(format)
                    .text("name", name)
                    .text("fopenid", fopenID)
                    .number("reqnum", reqNum)
                    .number("startindex", startIndex)
                    .number("install", install)
                    .take();
  initRequest("friends/mutual_list", "GET", std::move(params), TCWBPostDataType::None, std::move(callbacks));
}

void TCWBEngine::getFriendIntimateList(const std::string& format, int reqNum, TCWBParams /*parReserved*/,
                                       TCWBCallbacks callbacks) {
  initRequest("friends/get_intimate_friends", "GET", Params(format).number("reqnum", reqNum).take(),
              TCWBPostDataType::None, std::move(callbacks));
}

void TCWBEngine::checkFriend(const std::string& format, TCWBText names, TCWBText fopenIDs, int flag,
                             TCWBParams /*parReserved*/, TCWBCallbacks callbacks) {
  // An empty list string counts as no list, so passing "" for both ends in the alert and error
  // 205.
  if (!given(names) && !given(fopenIDs)) {
    refuseMissingArgument(kNamesOrOpenIdsMissing, callbacks);
    return;
  }
  auto params = Params(format).number("flag", flag).text("names", names).text("fopenids", fopenIDs).take();
  initRequest("friends/check", "GET", std::move(params), TCWBPostDataType::None, std::move(callbacks));
}

void TCWBEngine::addFriends(const std::string& format, TCWBText names, TCWBText openIDs, TCWBParams /*parReserved*/,
                            TCWBCallbacks callbacks) {
  if (!given(names) && !given(openIDs)) {
    refuseMissingArgument(kNamesOrOpenIdsMissing, callbacks);
    return;
  }
  // The list of names travels under "name" here, although checkFriend sends its list under
  // "names"; the ids use "fopenids" in both. Keep the keys apart when sharing code between the
  // two.
  auto params = Params(format).text("name", names).text("fopenids", openIDs).take();
  initRequest("friends/add", "POST", std::move(params), TCWBPostDataType::Form, std::move(callbacks));
}

void TCWBEngine::getAroundNews(const std::string& format, TCWBText longitude, TCWBText latitude,
                               const std::string& pageInfo, int pageSize, TCWBParams /*parReserved*/,
                               TCWBCallbacks callbacks) {
  // pageInfo is a plain string and converts to a TCWBText that is present, so "pageinfo" is sent
  // even when it is empty. The coordinates, in contrast, are dropped when absent.
  auto params = Params(format)
                    .text("longitude", longitude)
                    .text("latitude", latitude)
                    .text("pageinfo", pageInfo)
                    .number("pagesize", pageSize)
                    .take();
  initRequest("lbs/get_around_new", "POST", std::move(params), TCWBPostDataType::Form, std::move(callbacks));
}

void TCWBEngine::getAroundPeople(const std::string& format, TCWBText longitude, TCWBText latitude,
                                 const std::string& pageInfo, int pageSize, int gender, TCWBParams /*parReserved*/,
                                 TCWBCallbacks callbacks) {
  // Builds the same position and paging values as getAroundNews, with the gender added as a number
  // that is always sent.
  auto params = Params(format)
                    .text("longitude", longitude)
                    .text("latitude", latitude)
                    .text("pageinfo", pageInfo)
                    .number("pagesize", pageSize)
                    .number("gender", gender)
                    .take();
  initRequest("lbs/get_around_people", "POST", std::move(params), TCWBPostDataType::Form, std::move(callbacks));
}

void TCWBEngine::rebroadWB(const std::string& format, TCWBText content, TCWBText clientip, TCWBText longitude,
                           TCWBText latitude, TCWBText reid, TCWBPostDataType postDataType, TCWBCallbacks callbacks) {
  auto params = Params(format)
                    .text("content", content)
                    .text("clientip", clientip)
                    .text("reid", reid)
                    .text("longitude", longitude)
                    .text("latitude", latitude)
                    .take();
  // The body's encoding is the caller's choice here, whereas the other posts fix it themselves.
  // Every value above is text, so nothing in this operation itself demands multipart.
  initRequest("t/re_add", "POST", std::move(params), postDataType, std::move(callbacks));
}

void TCWBEngine::repeatMsg(const std::string& format, TCWBText content, TCWBText clientip, TCWBText longitude,
                           TCWBText latitude, TCWBText picURL, TCWBText videoURL, TCWBText musicURL,
                           TCWBText musicTitle, TCWBText musicAuthor, TCWBText syncflag, TCWBText compatibleflag,
                           TCWBParams parReserved, TCWBCallbacks callbacks) {
  // Picture, video and music are all passed as addresses or texts, so one form body can carry any
  // mix of them, and those not given leave no key behind. The reserved entries come last and can
  // replace any value set before them.
  auto params = Params(format)
                    .text("content", content)
                    .text("clientip", clientip)
                    .text("longitude", longitude)
                    .text("latitude", latitude)
                    .text("pic_url", picURL)
                    .text("video_url", videoURL)
                    .text("music_url", musicURL)
                    .text("music_author", musicAuthor)
                    .text("music_title", musicTitle)
                    .text("syncflag", syncflag)
                    .text("compatibleflag", compatibleflag)
                    .reserved(parReserved)
                    .take();
  initRequest("t/add_multi", "POST", std::move(params), TCWBPostDataType::Form, std::move(callbacks));
}

void TCWBEngine::getViedoMsg(const std::string& format, TCWBText videoURL, TCWBCallbacks callbacks) {
  // An absent videoURL is not refused: the request then carries just the format from here.
  initRequest("t/getvideoinfo", "POST", Params(format).text("video_url", videoURL).take(), TCWBPostDataType::Form,
              std::move(callbacks));
}

void TCWBEngine::getMapRegoc(const std::string& lnglat, const std::string& reqSrc, TCWBParams parReserved,
                             TCWBCallbacks callbacks) {
  // Built directly and not with Params, because this call has no format argument and must not send
  // a "format" key.
  TCWBParams params{{"lnglat", lnglat}, {"reqsrc", reqSrc}};
  // The same precedence as Params::reserved: a caller's "lnglat" or "reqsrc" replaces the
  // argument's value.
  for (const auto& [key, value] : parReserved) params.insert_or_assign(key, value);
  // The engine is passed as a delegate guarded by its own life token, since the reply comes later
  // and the engine may have been destroyed by then.
  auto request =
      TCWBRequest::requestWithURL(tencentweibo::settings::geocodeHost.string() + "/rgeoc/", "GET", std::move(params),
                                  TCWBPostDataType::None, {}, kit::Guarded<WBRequestDelegate>(this, guard_.token()));
  // Going to start directly skips initRequest, so this lookup also works without a log-in. The
  // callbacks travel with the request so that its reply can be routed back to this caller.
  start(std::move(request), std::move(callbacks));
}
