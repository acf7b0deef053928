#include "share/UnreadableAccounts.h"

#include <array>
#include <utility>

#include "kit/Log.h"
#include "kit/ui/AlertView.h"
#include "net/VanuUtils.h"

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

bool anyToBindAgain(const ShareInfoDao::Notices& notices) {
  for (const auto& entry : notices)
    if (entry.second != PostingRefusal::CannotTellNow) return true;
  return false;
}

}  // namespace

std::string accountsNoticeMessage(const ShareInfoDao::Notices& notices) {
  std::string message;
  const auto line = [&](const std::string& text) { message += (message.empty() ? "" : "\n") + text; };
  if (auto names = namesFor(notices, PostingRefusal::TokenUnreadable); !names.empty())
    line("已保存的" + names + "账号无法安全读取，请重新绑定");
  if (auto names = namesFor(notices, PostingRefusal::Expired); !names.empty()) line(names + "的授权已失效，请重新绑定");
  if (auto names = namesFor(notices, PostingRefusal::CannotTellNow); !names.empty())
    line("设置文件无法读取，" + names + "本次无法分享；设置文件恢复后无需重新绑定");
  return message;
}

bool tellUnreadableAccounts() {
  const ShareInfoDao::Notices notices = ShareInfoDao::takeAccountsToTell();
  if (notices.empty()) return false;
  std::string providers;
  ShareInfoDao store;
  for (const auto& [provider, why] : notices) {
    providers += (providers.empty() ? "" : ", ") + provider;
    // Only an unbinding is written; what cannot be read this launch stays as it is stored.
    if (why == PostingRefusal::CannotTellNow) continue;
    if (!store.markNotBound(provider)) kit::log(kit::LogLevel::Warning, "%s stays marked bound", provider.c_str());
  }
  // The community log-in is the id in the defaults; without its password (in the keychain) it
  // cannot post, so it ends as an unbinding ends it.
  if (notices.contains("vanu")) VanuUtils::forgetLogIn();
  kit::log(kit::LogLevel::Warning, "share accounts that cannot share are told: %s", providers.c_str());
  const char* title = anyToBindAgain(notices) ? kAccountsUnreadableTitle : kAccountsCannotShareNowTitle;
  auto alert = kit::AlertView::make(title, accountsNoticeMessage(notices), nullptr, "确定");
  // Kept until seen: a launch that ends with the alert up tells it again at the next.
  alert->onClick = [notices](kit::AlertView&, int) { ShareInfoDao::forgetToldAccounts(notices); };
  alert->show();
  return true;
}

}  // namespace share
