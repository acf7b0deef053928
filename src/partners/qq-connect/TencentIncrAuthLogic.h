#pragma once
// The log-in delegate of an incremental authorisation or a re-authorisation: turns the log-in's
// outcome into tencentDidUpdate / tencentFailedUpdate (1 failed, 2 cancelled, 3 no network) on the
// facade, and reports its action (when set) on success.

#include <optional>
#include <string>

#include "kit/Guarded.h"
#include "partners/qq-connect/OpenApiDelegates.h"

class TencentOAuth;

inline constexpr int kTencentUpdateFailed = 1;
inline constexpr int kTencentUpdateCancelled = 2;
inline constexpr int kTencentUpdateNoNetwork = 3;

class TencentIncrAuthLogic : public TencentLoginDelegate {
 public:
  explicit TencentIncrAuthLogic(TencentOAuth* facade);

  void tencentDidLogin() override;
  void tencentDidNotLogin(bool cancelled) override;
  void tencentDidNotNetWork() override;

  TencentOAuth* tencentOAuth() const;
  void setTencentOAuth(TencentOAuth* facade);
  const std::optional<std::string>& reportAction() const { return reportAction_; }
  void setReportAction(std::optional<std::string> action) { reportAction_ = std::move(action); }

 private:
  kit::Guarded<OpenApiFacade> facade_;
  TencentOAuth* oauth_ = nullptr;
  std::optional<std::string> reportAction_;
};
