#include "share/VanuSignIn.h"

#include "kit/Log.h"
#include "kit/NotificationCenter.h"
#include "net/VanuUtils.h"
#include "share/ShareInfoDao.h"

namespace share {

bool signInToVanu(const std::string& userId, const std::string& password, const std::string& name,
                  const std::string& loginType) {
  // The community's record carries the user id where the partners keep their tokens.
  if (VanuUtils::saveUserId(userId, password, name, loginType) &&
      ShareInfoDao().insert({"vanu", userId, userId, "xauth", userId, true, true})) {
    kit::NotificationCenter::defaultCenter().post(kVanuSignedInNotification);
    return true;
  }
  kit::logText(kit::LogLevel::Warning, "the community log-in could not be stored");
  // Half a log-in would show the community bound in one place and not in another.
  VanuUtils::clearUserLoginData();
  (void)ShareInfoDao().insert({"vanu", "", "", "", "", false, false});
  return false;
}

}  // namespace share
