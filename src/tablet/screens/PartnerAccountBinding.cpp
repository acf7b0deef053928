#include "tablet/screens/PartnerAccountBinding.h"

#include <map>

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

}  // namespace PartnerAccounts
