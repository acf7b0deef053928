#include "share/ShareAccountSave.h"

#include "kit/Keychain.h"
#include "kit/Log.h"
#include "kit/Paths.h"
#include "kit/UserDefaults.h"
#include "kit/ui/AlertView.h"
#include "share/ShareInfoDao.h"
#include "store/FileFix.h"

namespace share {

bool saveAccount(const ShareInfo& record) {
  if (ShareInfoDao().insert(record)) return true;
  const std::filesystem::path refusedBy = ShareInfoDao::lastRefusedBy();
  kit::log(kit::LogLevel::Warning, "the %s share account could not be stored%s%s", record.provider.c_str(),
           refusedBy.empty() ? "" : ": refused by ", refusedBy.filename().c_str());
  kit::AlertView::make(kAccountNotSavedTitle, accountNotSavedMessage(refusedBy), nullptr, "确定")->show();
  return false;
}

std::string accountNotSavedMessage(const std::filesystem::path& refusedBy) {
  // A file that shows what keeps it from the app is named with its fix: a retry would meet it again.
  if (refusedBy.empty()) return kAccountNotSavedMessage;
  // The accounts' database is opened again at the retry (share/AccountsJudgedAgain.h): once mended,
  // a retry takes the change.
  if (auto fix = store::fileFix(refusedBy))
    return std::string("账号信息未能保存到本机，账号保持原样：") + *fix +
           (refusedBy == ShareInfoDao::userDbPath() ? "；之后重试即可" : "");
  return std::string("账号信息未能保存到本机（") + refusedBy.filename().string() +
         " 未能写入），账号保持原样；请稍后重试";
}

std::optional<std::string> whyALogInCannotBeKept() {
  constexpr const char* kNothingSent = "登录信息无法保存到本机，所以没有登录";
  // A file the user mended since the launch is read again here, at the retry the refusal asked for.
  kit::UserDefaults& defaults = kit::UserDefaults::standard();
  if (defaults.fileUnreadable() && !defaults.readAgain()) {
    kit::log(kit::LogLevel::Warning, "a log-in is refused before it is sent: the settings file cannot be read");
    return std::string("设置文件 lumora-defaults.json 无法读取，") + kNothingSent + "：" +
           store::fileFixOrCheck(defaults.file()) + "；之后重试即可";
  }
  if (auto keychain = kit::Keychain::readyToStore(); !keychain) {
    kit::log(kit::LogLevel::Warning, "a log-in is refused before it is sent: %s", keychain.error().describe().c_str());
    const std::string fix = store::fileFixOrCheck(kit::Paths::preferences() / "keychain.json");
    if (kit::Keychain::isRefusal(keychain.error()))
      return std::string("钥匙串文件 keychain.json 可能被他人改动过，为安全起见没有读取，") + kNothingSent + "：" +
             fix + "；之后重试即可";
    return std::string("钥匙串文件 keychain.json 无法读写，") + kNothingSent + "：" + fix + "；之后重试即可";
  }
  if (auto accounts = ShareInfoDao().takesWrites(); !accounts) {
    kit::log(kit::LogLevel::Warning, "a log-in is refused before it is sent: %s", accounts.error().describe().c_str());
    return std::string("分享账号文件 shared.sqlite 无法读写，") + kNothingSent + "：" +
           store::fileFixOrCheck(ShareInfoDao::userDbPath()) + "；之后重试即可";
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
