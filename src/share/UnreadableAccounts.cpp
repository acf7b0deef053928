#include "share/UnreadableAccounts.h"

#include <array>
#include <utility>

#include "kit/Log.h"
#include "kit/ui/AlertView.h"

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

// Each cause's line, with "%s" where the networks' names go: the file that did not give the log-in,
// and that nothing needs binding again once it reads. An expiry reached alone ends the binding.
struct CauseLine {
  PostingRefusal why;
  const char* before;
  const char* after;
};
constexpr CauseLine kCauseLines[] = {
    {PostingRefusal::Expired, "", "的授权已失效，请重新绑定"},
    {PostingRefusal::KeychainUnreadable, "钥匙串文件 keychain.json 无法读取，",
     "暂时无法分享；文件可以读取后无需重新绑定"},
    {PostingRefusal::KeychainDamaged, "钥匙串文件 keychain.json 已损坏并另存，",
     "暂时无法分享；放回完好的文件后无需重新绑定"},
    {PostingRefusal::TokenMissing, "钥匙串文件 keychain.json 中没有", "的密钥，暂时无法分享；放回原文件后无需重新绑定"},
    {PostingRefusal::SettingsUnreadable, "设置文件 lumora-defaults.json 无法读取，",
     "暂时无法分享；设置文件恢复后无需重新绑定"},
    {PostingRefusal::SettingsDamaged, "设置文件 lumora-defaults.json 已损坏并另存，",
     "暂时无法分享；放回完好的设置文件后无需重新绑定"},
    {PostingRefusal::LogInMissing, "设置文件 lumora-defaults.json 中没有",
     "的登录信息，暂时无法分享；放回原设置文件后无需重新绑定"},
    {PostingRefusal::TokenAndLogInMissing, "钥匙串文件 keychain.json 和设置文件 lumora-defaults.json 中都没有",
     "的登录信息，暂时无法分享；放回原文件后无需重新绑定"},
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
  if (userDbUnopened) line("分享账号（shared.sqlite）无法读取，各账号暂时显示为未绑定；文件恢复读取后无需重新绑定");
  if (!lostRowsFile.empty()) line(lostRowsLine(lostRowsFile));
  if (!choicesLost.empty()) line(choicesLostLine(choicesLost));
  for (const CauseLine& cause : kCauseLines) {
    if (auto names = namesFor(notices, cause.why); !names.empty()) line(cause.before + names + cause.after);
  }
  return message;
}

bool tellUnreadableAccounts() {
  const ShareInfoDao::Notices notices = ShareInfoDao::takeAccountsToTell();
  const bool userDbUnopened = ShareInfoDao::takeUnopenedUserDbToTell();
  const std::string lostRowsFile = ShareInfoDao::takeLostRowsToTell();
  const std::vector<std::string> choicesLost = ShareInfoDao::takeSharingChoicesLostToTell();
  if (notices.empty() && !userDbUnopened && lostRowsFile.empty() && choicesLost.empty()) return false;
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
  auto alert = kit::AlertView::make(title, accountsNoticeMessage(notices, userDbUnopened, lostRowsFile, choicesLost),
                                    nullptr, "确定");
  // Kept until seen: a launch that ends with the alert up tells it again at the next.
  alert->onClick = [notices](kit::AlertView&, int) { ShareInfoDao::forgetToldAccounts(notices); };
  alert->show();
  return true;
}

}  // namespace share
