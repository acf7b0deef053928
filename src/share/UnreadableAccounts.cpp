#include "share/UnreadableAccounts.h"

#include <array>
#include <utility>

#include "kit/Files.h"
#include "kit/Keychain.h"
#include "kit/Log.h"
#include "kit/Paths.h"
#include "kit/UserDefaults.h"
#include "kit/ui/AlertView.h"
#include "store/FileFix.h"

namespace share {
namespace {

// The networks as the share settings name them, in their order.
constexpr std::array<std::pair<const char*, const char*>, 5> kNetworkNames{{
    {"vanu", "VANU微博"},
    {"sina", "新浪微博"},
    {"qq", "腾讯微博"},
    {"qzone", "QQ空间"},
    {"weixin", "微信"},
}};

std::string namesFor(const ShareInfoDao::Notices& notices, PostingRefusal why) {
  std::string names;
  for (const auto& [provider, name] : kNetworkNames) {
    const auto found = notices.find(provider);
    if (found != notices.end() && found->second == why) names += (names.empty() ? "" : "、") + std::string(name);
  }
  return names;
}

// What a file set aside this launch is called, for the line that tells how to put it back; `kept` is
// the file's own name, said when the name is not known.
std::string asideOr(const std::string& aside, const char* kept) {
  return aside.empty() ? std::string("以 ") + kept + ".damaged 开头的文件" : aside;
}

// Files an earlier launch set aside beside the keychain ("keychain.json.refused",
// "keychain.json.damaged-2"), which may hold the tokens it lacks.
std::string keychainFilesSetAside() {
  std::string names;
  const auto listed = kit::files::list(kit::Paths::preferences());
  for (const std::string& name : listed.value_or(std::vector<std::string>{})) {
    if (!name.starts_with("keychain.json.refused") && !name.starts_with("keychain.json.damaged")) continue;
    names += (names.empty() ? "" : "、") + name;
  }
  return names;
}

std::filesystem::path keychainPath() { return kit::Paths::preferences() / "keychain.json"; }

// A fix the user can make to the file as it is now, with what follows it; "" when the file shows none.
std::string fixOf(const std::filesystem::path& file, const char* after) {
  const auto fix = store::fileFix(file);
  return fix ? "：" + *fix + "；" + after : std::string();
}

// Each cause's line, around the networks' names: the file that did not give the log-in, what became
// of it (its name when it was set aside), and that nothing needs binding again once it is back. An
// expiry reached alone ends the binding.
std::string causeLine(PostingRefusal why, const std::string& names) {
  switch (why) {
    case PostingRefusal::None:
      return "";
    case PostingRefusal::Expired:
      return names + "的授权已失效，请重新绑定";
    case PostingRefusal::KeychainUnreadable: {
      const std::string fix = fixOf(keychainPath(), "之后无需重新绑定");
      return "钥匙串文件 keychain.json 无法读取，" + names + "暂时无法分享" +
             (fix.empty() ? "；文件可以读取后无需重新绑定" : fix);
    }
    case PostingRefusal::KeychainRefused: {
      const std::string fix = fixOf(keychainPath(), "之后无需重新绑定");
      return "钥匙串文件 keychain.json 可能被他人改动过，为安全起见没有读取，" + names + "暂时无法分享" +
             (fix.empty() ? "；把它改为只有你可以读写的普通文件后无需重新绑定" : fix);
    }
    case PostingRefusal::KeychainDamaged:
      return "钥匙串文件 keychain.json 已损坏，已另存为 " + asideOr(kit::Keychain::setAsideAs(), "keychain.json") +
             "，" + names + "暂时无法分享；把完好的文件放回为 keychain.json 后无需重新绑定";
    case PostingRefusal::TokenMissing: {
      const std::string aside = keychainFilesSetAside();
      if (aside.empty())
        return "钥匙串文件 keychain.json 中没有" + names + "的密钥，暂时无法分享；放回原文件后无需重新绑定";
      return "钥匙串文件 keychain.json 中没有" + names + "的密钥，暂时无法分享；它们可能在之前另存的 " + aside +
             " 中，把该文件改名为 keychain.json 放回后无需重新绑定";
    }
    case PostingRefusal::SettingsUnreadable: {
      const std::string fix = fixOf(kit::UserDefaults::standard().file(), "之后无需重新绑定");
      return "设置文件 lumora-defaults.json 无法读取，" + names + "暂时无法分享" +
             (fix.empty() ? "；设置文件恢复后无需重新绑定" : fix);
    }
    case PostingRefusal::SettingsDamaged:
      return "设置文件 lumora-defaults.json 已损坏，已另存为 " +
             asideOr(kit::UserDefaults::standard().setAsideAs(), "lumora-defaults.json") + "，" + names +
             "暂时无法分享；把完好的设置文件放回为 lumora-defaults.json 后无需重新绑定";
    case PostingRefusal::LogInMissing:
      return "设置文件 lumora-defaults.json 中没有" + names + "的登录信息，暂时无法分享；放回原设置文件后无需重新绑定";
    case PostingRefusal::TokenAndLogInMissing:
      return "钥匙串文件 keychain.json 和设置文件 lumora-defaults.json 中都没有" + names +
             "的登录信息，暂时无法分享；放回原文件后无需重新绑定";
  }
  return "";
}

// The causes in the order their lines are told.
constexpr PostingRefusal kCauses[] = {
    PostingRefusal::Expired,         PostingRefusal::KeychainUnreadable, PostingRefusal::KeychainRefused,
    PostingRefusal::KeychainDamaged, PostingRefusal::TokenMissing,       PostingRefusal::SettingsUnreadable,
    PostingRefusal::SettingsDamaged, PostingRefusal::LogInMissing,       PostingRefusal::TokenAndLogInMissing,
};

bool anyExpired(const ShareInfoDao::Notices& notices) {
  for (const auto& entry : notices)
    if (unbindsTheAccount(entry.second)) return true;
  return false;
}

// The line for the accounts' rows the database lost and the launch could not write again, by the
// file that kept it from doing so.
std::string lostRowsLine(const std::string& file) {
  if (file == ShareInfoDao::kBothAccountFilesLost)
    return "钥匙串文件 keychain.json 和分享账号文件 shared.sqlite "
           "都已丢失，各账号暂时显示为未绑定；放回这两个文件后无需重新绑定，"
           "否则请重新绑定";
  if (file == "shared.sqlite")
    return "分享账号文件 shared.sqlite 中没有账号记录，且无法写入，各账号暂时显示为未绑定；文件可以写入后无需重新绑定";
  const std::string which = file == "keychain.json" ? "钥匙串文件 keychain.json" : "设置文件 lumora-defaults.json";
  return "分享账号文件 shared.sqlite 中没有账号记录，" + which +
         " 暂时无法读取，已绑定的账号无法恢复，暂时显示为未绑定；" + which + " 可以读取后无需重新绑定";
}

// The line for the accounts written again without the choice of whether to share to them.
std::string choicesLostLine(const std::vector<std::string>& providers) {
  ShareInfoDao::Notices named;
  for (const std::string& provider : providers) named[provider] = PostingRefusal::None;
  return "分享账号文件 shared.sqlite 中的记录已丢失，" + namesFor(named, PostingRefusal::None) +
         "已恢复绑定，但是否分享到这些网络的选择无法找回，已暂时关闭；请在分享时重新选择";
}

}  // namespace

std::string accountsNoticeMessage(const ShareInfoDao::Notices& notices, bool userDbUnopened,
                                  const std::string& lostRowsFile, const std::vector<std::string>& choicesLost) {
  std::string message;
  const auto line = [&](const std::string& text) { message += (message.empty() ? "" : "\n") + text; };
  if (userDbUnopened) {
    const std::string fix = fixOf(ShareInfoDao::userDbPath(), "之后重新启动本应用，无需重新绑定");
    line("分享账号文件 shared.sqlite 无法读取，各账号暂时显示为未绑定" +
         (fix.empty() ? std::string("；文件恢复读取后无需重新绑定") : fix));
  }
  if (!lostRowsFile.empty()) line(lostRowsLine(lostRowsFile));
  if (!choicesLost.empty()) line(choicesLostLine(choicesLost));
  for (PostingRefusal why : kCauses) {
    if (auto names = namesFor(notices, why); !names.empty()) line(causeLine(why, names));
  }
  return message;
}

bool tellUnreadableAccounts() {
  const ShareInfoDao::Notices notices = ShareInfoDao::takeAccountsToTell();
  const bool userDbUnopened = ShareInfoDao::takeUnopenedUserDbToTell();
  const std::string lostRowsFile = ShareInfoDao::takeLostRowsToTell();
  const std::vector<std::string> choicesLost = ShareInfoDao::takeSharingChoicesLostToTell();
  if (notices.empty() && !userDbUnopened && lostRowsFile.empty() && choicesLost.empty()) return false;
  // A keychain file this launch narrowed to the user alone is told with the rest, not on its own.
  std::string message = accountsNoticeMessage(notices, userDbUnopened, lostRowsFile, choicesLost);
  if (const std::string mode = kit::Keychain::takeNarrowedMode(); !mode.empty())
    message += "\n钥匙串文件 keychain.json 的权限原为 " + mode + "，已改为只有本人可以读写（0600）";
  std::string providers;
  ShareInfoDao store;
  for (const auto& [provider, why] : notices) {
    providers += (providers.empty() ? "" : ", ") + provider;
    // Only an unbinding is written; what cannot be read this launch stays as it is stored.
    if (!unbindsTheAccount(why)) continue;
    if (!store.markNotBound(provider)) kit::log(kit::LogLevel::Warning, "%s stays marked bound", provider.c_str());
  }
  kit::log(kit::LogLevel::Warning, "share accounts that cannot share are told: %s%s%s", providers.c_str(),
           userDbUnopened ? " (shared.sqlite unopened)" : "", lostRowsFile.empty() ? "" : " (shared.sqlite rows lost)");
  const char* title = anyExpired(notices) ? kAccountsUnreadableTitle : kAccountsCannotShareNowTitle;
  auto alert = kit::AlertView::make(title, message, nullptr, "确定");
  // Kept until seen: a launch that ends with the alert up tells it again at the next.
  alert->onClick = [notices](kit::AlertView&, int) { ShareInfoDao::forgetToldAccounts(notices); };
  alert->show();
  return true;
}

}  // namespace share
