#pragma once
// The partner stand-ins a walk through the whole app meets (Sina Weibo, Tencent Weibo, QQ Connect),
// pointed at as scripts/run.sh points the app: the QQ log-in page and its Open API are the
// stand-in's own, not its echo. For the helper's lifetime.

#include "support/QQConnectStandin.h"
#include "support/SinaStandin.h"
#include "support/TencentStandin.h"

namespace testsupport {

class WalkPartnerStandins {
 public:
  WalkPartnerStandins() {
    qq_.pointOpenApiHere();
    qq_.pointLogInPageHere();
  }
  WalkPartnerStandins(const WalkPartnerStandins&) = delete;
  WalkPartnerStandins& operator=(const WalkPartnerStandins&) = delete;

 private:
  SinaStandin sina_;
  TencentStandin tencent_;
  QQConnectStandin qq_;
};

}  // namespace testsupport
