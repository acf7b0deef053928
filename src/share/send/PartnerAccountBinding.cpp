#include "share/send/PartnerAccountBinding.h"

#include <map>

#include "share/send/QZoneAccountBinding.h"
#include "share/send/SinaAccountBinding.h"
#include "share/send/TencentWeiboAccountBinding.h"

namespace {
std::map<PartnerAccount, std::shared_ptr<PartnerAccountBinding>>& bindings() {
  static std::map<PartnerAccount, std::shared_ptr<PartnerAccountBinding>> all;
  return all;
}
}  // namespace

namespace PartnerAccounts {

void setBinding(PartnerAccount account, std::shared_ptr<PartnerAccountBinding> binding) {
  if (binding) bindings()[account] = std::move(binding);
  else bindings().erase(account);
}

std::shared_ptr<PartnerAccountBinding> binding(PartnerAccount account) {
  auto it = bindings().find(account);
  return it == bindings().end() ? nullptr : it->second;
}

void installPartnerBindings(SinaWeibo* sinaweibo) {
  if (sinaweibo) setBinding(PartnerAccount::Sina, std::make_shared<SinaAccountBinding>(sinaweibo));
  setBinding(PartnerAccount::TencentWeibo, std::make_shared<TencentWeiboAccountBinding>());
  setBinding(PartnerAccount::QZone, std::make_shared<QZoneAccountBinding>());
}

}  // namespace PartnerAccounts
