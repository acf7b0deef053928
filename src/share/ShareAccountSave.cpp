#include "share/ShareAccountSave.h"

#include "kit/Keychain.h"
#include "kit/Log.h"
#include "kit/UserDefaults.h"
#include "kit/ui/AlertView.h"
#include "share/ShareInfoDao.h"

namespace share {

bool saveAccount(const ShareInfo& record) {
  if (ShareInfoDao().insert(record)) return true;
  kit::log(kit::LogLevel::Warning, "the %s share account could not be stored", record.provider.c_str());
  kit::AlertView::make(kAccountNotSavedTitle, kAccountNotSavedMessage, nullptr, "确定")->show();
  return false;
}

std::optional<std::string> whyALogInCannotBeKept() {
  constexpr const char* kNothingSent = "登录信息无法保存到本机，所以没有登录";
  const kit::UserDefaults& defaults = kit::UserDefaults::standard();
  if (defaults.fileUnreadable()) {
    kit::log(kit::LogLevel::Warning, "a log-in is refused before it is sent: the settings file cannot be read");
    return std::string("设置文件 lumora-defaults.json 无法读取，") + kNothingSent + "；请检查该文件的读写权限后重试";
  }
  if (auto keychain = kit::Keychain::readyToStore(); !keychain) {
    kit::log(kit::LogLevel::Warning, "a log-in is refused before it is sent: %s", keychain.error().describe().c_str());
    if (kit::Keychain::isRefusal(keychain.error()))
      return std::string(
                 "钥匙串文件 keychain.json 属于其他用户、其他用户可以写入或不是普通文件，为安全起见没有读取，") +
             kNothingSent + "；请把它改为只有本人可以读写的普通文件（chmod 600 keychain.json）后重试";
    return std::string("钥匙串文件 keychain.json 或它所在的文件夹无法读写，") + kNothingSent + "；请检查读写权限后重试";
  }
  if (auto accounts = ShareInfoDao().takesWrites(); !accounts) {
    kit::log(kit::LogLevel::Warning, "a log-in is refused before it is sent: %s", accounts.error().describe().c_str());
    return std::string("分享账号文件 shared.sqlite 无法读写，") + kNothingSent + "；请检查该文件的读写权限后重试";
  }
  return std::nullopt;
}

bool logInCanBeKept() {
  const auto why = whyALogInCannotBeKept();
  if (!why) return true;
  tellLogInNotKept(*why);
  return false;
}

void tellLogInNotKept(const std::string& why) {
  kit::AlertView::make(kLogInNotKeptTitle, why, nullptr, "确定")->show();
}

}  // namespace share
