#pragma once
// Asks the recipe service once per launch whether a newer version exists and offers it in an alert:
// "马上升级" opens the download address, "不再提醒" remembers the version so that it is not offered
// again, "取消" does nothing (the same offer returns at the next launch).
//
// The request runs on a thread of its own; alerts are shown and answered on the main thread. A
// download address is opened only when it is a web address or the configured store page; an offer
// with any other address counts as an offer without one.

#include <optional>
#include <string>
#include <string_view>

#include "kit/LifeGuard.h"
#include "kit/ui/AlertView.h"

namespace app {

// The `info` of an update-check reply.
struct UpdateOffer {
  std::string update;  // "1" when an update exists
  std::string version;
  std::string appUrl;
  std::string detail;
};

class AppUpdateManager : public kit::AlertViewDelegate {
 public:
  static constexpr int kTimeoutSeconds = 60;

  AppUpdateManager() = default;

  // 0: the start-up check, silent unless something new is offered; any other value also reports
  // that there is nothing new, and ignores "不再提醒".
  int mode() const { return mode_; }
  void setMode(int mode) { mode_ = mode; }

  // Starts the check in the background and returns at once.
  void checkUpdate();
  // The check's request address (vid is the bundle version).
  static std::string updateCheckUrl();
  // The reply's offer; nothing when it is not a successful reply with all four info fields.
  static std::optional<UpdateOffer> parseReply(std::string_view body);

  void showSoftwareUpdate(const UpdateOffer& offer);
  void showNoUpdate();
  void showSoftwareUpdate2(const UpdateOffer& offer);
  void alertViewClickedButton(kit::AlertView& alert, int buttonIndex) override;

  const std::string& newVersion() const { return newVersion_; }
  const std::string& appUrl() const { return appUrl_; }
  // Checks whose reply (or failure) has been handled on the main thread.
  int checksFinished() const { return checksFinished_; }
  const kit::LifeGuard& lifeGuard() const { return guard_; }

 private:
  void handleReply(const std::optional<UpdateOffer>& offer);
  void showOfferAlert(const UpdateOffer& offer, bool withNotRemind);

  int mode_ = 0;
  std::string newVersion_;
  std::string appUrl_;
  int checksFinished_ = 0;
  kit::LifeGuard guard_;
};

}  // namespace app
