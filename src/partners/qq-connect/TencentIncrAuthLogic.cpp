/*
 * Forwards the outcome of a log-in to the facade's update callbacks. The outcome methods ask
 * tencentOAuth for the facade first and do nothing once it is gone.
 */
#include "partners/qq-connect/TencentIncrAuthLogic.h"

#include "partners/qq-connect/TCDataReport.h"
#include "partners/qq-connect/TencentOAuth.h"

TencentIncrAuthLogic::TencentIncrAuthLogic(TencentOAuth* facade) { setTencentOAuth(facade); }

// The guard tells whether the facade still lives and oauth_ carries its full type. The raw pointer
// must not be used without this check, and setTencentOAuth has to set both together.
TencentOAuth* TencentIncrAuthLogic::tencentOAuth() const { return facade_.get() ? oauth_ : nullptr; }

void TencentIncrAuthLogic::setTencentOAuth(TencentOAuth* facade) {
  // Held weakly: the log-in may outlive the facade that started it.
  oauth_ = facade;
  facade_ = facade ? kit::Guarded<OpenApiFacade>(static_cast<OpenApiFacade*>(facade)) : nullptr;
}

void TencentIncrAuthLogic::tencentDidLogin() {
  TencentOAuth* facade = tencentOAuth();
  if (!facade) return;
  if (reportAction_) TCDataReport::reportData(false, reportAction_, facade->appId());
  facade->tencentDidUpdate();
}

void TencentIncrAuthLogic::tencentDidNotLogin(bool cancelled) {
  if (TencentOAuth* facade = tencentOAuth())
    facade->tencentFailedUpdate(cancelled ? kTencentUpdateCancelled : kTencentUpdateFailed);
}

void TencentIncrAuthLogic::tencentDidNotNetWork() {
  if (TencentOAuth* facade = tencentOAuth()) facade->tencentFailedUpdate(kTencentUpdateNoNetwork);
}
